// A host application that embeds the VeltoWeb control: the control's square in
// the window, a field for each property, the two lists, a button for each member
// and a read-only log of results and failures.
#include <veltoweb/VeltoWebCtrl.h>

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace {

class HostWindow : public QWidget {
public:
    HostWindow()
    {
        setWindowTitle(QStringLiteral("VeltoWeb host example"));

        // The control's look: a small yellow square, like any embedded control.
        QWidget *square = ctrl_.createWidget(this);
        auto *title = new QLabel(QStringLiteral("VeltoWebCtrl embedded on the left.\n"
                                                "Edit a property and press Enter to set it."));
        auto *top = new QHBoxLayout;
        top->addWidget(square);
        top->addWidget(title, 1);

        // The three properties: Enter (or leaving the field) sets the property.
        auto *props = new QFormLayout;
        stp_ = propertyField(props, QStringLiteral("stp (status folder)"),
                             [this](const QString &v) { ctrl_.setStp(v); });
        dwp_ = propertyField(props, QStringLiteral("dwp (download folder)"),
                             [this](const QString &v) { ctrl_.setDwp(v); });
        ext_ = propertyField(props, QStringLiteral("ext (extra parameter)"),
                             [this](const QString &v) { ctrl_.setExt(v); });

        // The two lists for DownloadUpdates.
        uList_ = new QPlainTextEdit;
        sList_ = new QPlainTextEdit;
        uList_->setPlaceholderText(QStringLiteral("update list, e.g. UPDAGG01#agg01#0#Info#FILE.EXE 1024 17 P TAG001 Descr#@"));
        sList_->setPlaceholderText(QStringLiteral("site list, e.g. SITI#@&main=http://127.0.0.1:8080&"));
        uList_->setMaximumHeight(70);
        sList_->setMaximumHeight(50);
        props->addRow(QStringLiteral("uListStr"), uList_);
        props->addRow(QStringLiteral("sListStr"), sList_);

        // One button per member.
        auto *buttons = new QGridLayout;
        addMember(buttons, 0, QStringLiteral("GetStatusInf"), [this] { return ctrl_.GetStatusInf(); });
        addMember(buttons, 1, QStringLiteral("GetCli"), [this] { return ctrl_.GetCli(); });
        addMember(buttons, 2, QStringLiteral("DownloadUpdates"), [this] {
            return ctrl_.DownloadUpdates(uList_->toPlainText(), sList_->toPlainText());
        });
        addMember(buttons, 3, QStringLiteral("GetSetOptions"), [this] { ctrl_.GetSetOptions(); return QString(); });
        addMember(buttons, 4, QStringLiteral("ShowReport"), [this] { ctrl_.ShowReport(); return QString(); });
        // CancelUpdate stays usable while DownloadUpdates runs: the session keeps
        // the host's events flowing, and this button only raises the stop flag.
        cancel_ = addMember(buttons, 5, QStringLiteral("CancelUpdate"), [this] { ctrl_.CancelUpdate(); return QString(); });

        log_ = new QPlainTextEdit;
        log_->setReadOnly(true);
        log_->setMinimumHeight(160);

        auto *layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addLayout(props);
        layout->addLayout(buttons);
        layout->addWidget(new QLabel(QStringLiteral("Results and failures:")));
        layout->addWidget(log_, 1);

        refreshProperties();
        resize(640, 560);
    }

private:
    QLineEdit *propertyField(QFormLayout *form, const QString &label, std::function<void(const QString &)> set)
    {
        auto *edit = new QLineEdit;
        form->addRow(label, edit);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, set] {
            set(edit->text());
            refreshProperties();  // shows the value as the control keeps it (normalised folders)
        });
        return edit;
    }

    QPushButton *addMember(QGridLayout *grid, int index, const QString &name, std::function<QString()> call)
    {
        auto *button = new QPushButton(name);
        grid->addWidget(button, index / 3, index % 3);
        members_.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, button, name, call] { run(button, name, call); });
        return button;
    }

    // Calls one member; a failure never leaves this function (Qt's event handlers must not throw).
    void run(QPushButton *button, const QString &name, const std::function<QString()> &call)
    {
        const bool blocking = button != cancel_;
        if (blocking)
            setInputsEnabled(false);  // nothing else while a member runs; CancelUpdate stays on
        try {
            const QString result = call();
            log(QStringLiteral("%1 returned: \"%2\"").arg(name, result));
        } catch (const veltoweb::VeltoWebError &e) {
            log(QStringLiteral("%1 failed: error %2: %3").arg(name).arg(e.number()).arg(e.text()));
        } catch (const std::exception &e) {
            log(QStringLiteral("%1 failed: %2").arg(name, QString::fromLocal8Bit(e.what())));
        }
        if (blocking)
            setInputsEnabled(true);
        refreshProperties();  // members may have filled the folders from the settings or the dialog
    }

    void setInputsEnabled(bool on)
    {
        for (QPushButton *b : members_)
            if (b != cancel_)
                b->setEnabled(on);
        for (QWidget *w : std::initializer_list<QWidget *>{stp_, dwp_, ext_, uList_, sList_})
            w->setEnabled(on);
    }

    void refreshProperties()
    {
        stp_->setText(ctrl_.stp());
        dwp_->setText(ctrl_.dwp());
        ext_->setText(ctrl_.ext());
    }

    void log(const QString &line) { log_->appendPlainText(line); }

    VeltoWebCtrl ctrl_;
    QLineEdit *stp_ = nullptr, *dwp_ = nullptr, *ext_ = nullptr;
    QPlainTextEdit *uList_ = nullptr, *sList_ = nullptr, *log_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QList<QPushButton *> members_;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    HostWindow window;
    window.show();
    return app.exec();
}
