#include "options/OptionsForm.h"

#include "Forms.h"

#include "common/Placement.h"
#include "common/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veltoweb {

namespace {

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, QRect r)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    l->adjustSize();  // sized to its text
    return l;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text, QRect r)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    return b;
}

QLineEdit *MakeField(QWidget *parent, const char *name, QRect r)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    return e;
}

}  // namespace

OptionsForm::OptionsForm(SessionState &s, Ui &ui, QWidget *parent)
    : QDialog(parent), model_(s, ui)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Configurazione"));
    // Fixed dialog border, no system menu and no close, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    // The window's outer size is taken as its inner area: the window manager's
    // frame comes on top and differs from desktop to desktop.
    setFixedSize(Px(4950), Px(2655));

    MakeLabel(this, "Label1", QStringLiteral("Path name completo del file 'status.inf':"), PxRect(120, 120, 2730, 195));
    text1_ = MakeField(this, "Text1", PxRect(120, 360, 3735, 315));
    auto *browseStat = MakeButton(this, "cmdBrowseStat", QStringLiteral("Sfoglia"), PxRect(3960, 360, 765, 315));
    auto *open = MakeButton(this, "cmdOpen", QStringLiteral("Apri 'status.inf' ..."), PxRect(2280, 720, 1575, 315));
    MakeLabel(this, "Label2", QStringLiteral("Path name di scaricamento:"), PxRect(120, 1260, 1965, 195));
    text2_ = MakeField(this, "Text2", PxRect(120, 1500, 3735, 315));
    auto *browseDown = MakeButton(this, "cmdBrowseDown", QStringLiteral("Sfoglia"), PxRect(3960, 1500, 765, 315));
    auto *okButton = MakeButton(this, "cmdOK", QStringLiteral("OK"), PxRect(1050, 2040, 1095, 375));
    auto *cancel = MakeButton(this, "cmdCancel", QStringLiteral("Annulla"), PxRect(2340, 2040, 1095, 375));
    apply_ = MakeButton(this, "cmdApply", QStringLiteral("Applica"), PxRect(3630, 2040, 1095, 375));
    okButton->setDefault(true);

    // Model -> widgets.
    model_.onTextChanged = [this](FolderField f, const QString &t) {
        QLineEdit *e = field(f);
        if (e->text() != t) {
            const QSignalBlocker block(e);
            e->setText(t);
        }
    };
    model_.onApplyEnabled = [this](bool on) { apply_->setEnabled(on); };
    model_.onSelectField = [this](FolderField f) {
        QLineEdit *e = field(f);
        e->setSelection(0, static_cast<int>(e->text().size()));
        e->setFocus(Qt::OtherFocusReason);
    };
    // Widgets -> model.
    connect(text1_, &QLineEdit::textChanged, this, [this](const QString &t) { model_.setText(FolderField::Status, t); });
    connect(text2_, &QLineEdit::textChanged, this, [this](const QString &t) { model_.setText(FolderField::Download, t); });
    connect(apply_, &QPushButton::clicked, this, [this] { model_.apply(); });
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (model_.ok())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &OptionsForm::reject);
    connect(browseStat, &QPushButton::clicked, this, [this] { model_.browse(FolderField::Status); });
    connect(browseDown, &QPushButton::clicked, this, [this] { model_.browse(FolderField::Download); });
    connect(open, &QPushButton::clicked, this, [this] { model_.openStatusFile(); });

    // Load.
    CentreOnScreen(*this);
    model_.load();
    apply_->setEnabled(model_.applyEnabled());
}

void OptionsForm::reject()
{
    model_.cancel();
    QDialog::reject();
}

Choice ShowOptionsQt(SessionState &s, Ui &ui)
{
    OptionsForm form(s, ui);
    form.exec();
    // The form closes only through OK (after a successful Apply) or "Annulla".
    return form.model().answer().value_or(Choice::GiveUp);
}

}  // namespace veltoweb
