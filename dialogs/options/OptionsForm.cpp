#include "options/OptionsForm.h"

#include "Forms.h"

#include "common/Controls.h"
#include "common/ItalianQt.h"
#include "common/Placement.h"
#include "common/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veltoweb {

OptionsForm::OptionsForm(Folders &folders, Ui &ui, QWidget *parent)
    : QDialog(parent), model_(folders, ui)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Configurazione"));
    // Fixed dialog border, no system menu and no close, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    // The window's outer size is taken as its inner area: the window manager's
    // frame comes on top and differs from desktop to desktop.
    setFixedSize(Px(4950), Px(2655));

    // The two labels take the size of their texts.
    PlaceControl<QLabel>(this, "Label1", PxRect(120, 120, 2730, 195),
                         QStringLiteral("Path name completo del file 'status.inf':"))->adjustSize();
    text1_ = PlaceControl<QLineEdit>(this, "Text1", PxRect(120, 360, 3735, 315));
    auto *browseStat = PlaceControl<QPushButton>(this, "cmdBrowseStat", PxRect(3960, 360, 765, 315),
                                                 QStringLiteral("Sfoglia"));
    auto *open = PlaceControl<QPushButton>(this, "cmdOpen", PxRect(2280, 720, 1575, 315),
                                           QStringLiteral("Apri 'status.inf' ..."));
    PlaceControl<QLabel>(this, "Label2", PxRect(120, 1260, 1965, 195),
                         QStringLiteral("Path name di scaricamento:"))->adjustSize();
    text2_ = PlaceControl<QLineEdit>(this, "Text2", PxRect(120, 1500, 3735, 315));
    auto *browseDown = PlaceControl<QPushButton>(this, "cmdBrowseDown", PxRect(3960, 1500, 765, 315),
                                                 QStringLiteral("Sfoglia"));
    auto *okButton = PlaceControl<QPushButton>(this, "cmdOK", PxRect(1050, 2040, 1095, 375), QStringLiteral("OK"));
    auto *cancel = PlaceControl<QPushButton>(this, "cmdCancel", PxRect(2340, 2040, 1095, 375), QStringLiteral("Annulla"));
    apply_ = PlaceControl<QPushButton>(this, "cmdApply", PxRect(3630, 2040, 1095, 375), QStringLiteral("Applica"));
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
    connect(apply_, &QPushButton::clicked, this, [this, okButton] {
        // "Applica" is disabled by the Apply: the focus goes to OK rather than
        // to the next field, whose selected text would look like a failed
        // check; a failed check takes it to its field.
        okButton->setFocus(Qt::OtherFocusReason);
        model_.apply();
    });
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

Choice ShowOptionsQt(Folders &f, Ui &ui)
{
    const ItalianQtTexts italian;  // the fields' context menus
    OptionsForm form(f, ui);
    form.exec();
    // The form closes only through OK (after a successful Apply) or "Annulla".
    return form.model().answer().value_or(Choice::GiveUp);
}

}  // namespace veltoweb
