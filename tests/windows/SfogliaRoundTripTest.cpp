// The configuration dialog with the real Qt windows behind its buttons:
// "Sfoglia" opens the folder browser, the folder chosen there comes back
// into the field; "Apri 'status.inf' ..." opens the viewer on the field's folder.
#include "FrontEnds.h"
#include "Scripted.h"
#include "options/OptionsForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

using namespace veltoweb;

namespace {

class SfogliaRoundTripTest : public test::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        setUi(std::make_unique<QtUi>());
        QDir().mkpath(path("chosen/inner"));
    }

    QWidget *current = nullptr;  // the configuration dialog, which is not the window to act on

    // Runs `act` on the next modal window that opens, from the event loop.
    void onNextModal(std::function<void(QWidget *)> act)
    {
        QWidget *options = current;
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, act, options] {
            if (QWidget *w = QApplication::activeModalWidget(); w && w != options) {
                timer->stop();
                timer->deleteLater();
                act(w);
            }
        });
        timer->start();
    }
};

}  // namespace

TEST_F(SfogliaRoundTripTest, ChosenFolderComesBackAndAnnullaKeepsTheField)
{
    OptionsForm form(control(), currentUi());
    form.show();
    current = &form;
    auto *text2 = form.findChild<QLineEdit *>(QStringLiteral("Text2"));
    ASSERT_NE(text2, nullptr);
    text2->setText(path("start"));

    // Ok in the browser after typing a folder: the field takes it.
    onNextModal([this](QWidget *browser) {
        auto *box = browser->findChild<QLineEdit *>(QStringLiteral("txtPath"));
        ASSERT_NE(box, nullptr);
        box->selectAll();
        QTest::keyClicks(box, path("chosen/inner"));  // typed, as a user does
        browser->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
    });
    form.findChild<QPushButton *>(QStringLiteral("cmdBrowseDown"))->click();
    EXPECT_EQ(text2->text(), path("chosen/inner"));

    // Annulla in the browser: the field keeps its text.
    onNextModal([](QWidget *browser) { browser->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click(); });
    form.findChild<QPushButton *>(QStringLiteral("cmdBrowseDown"))->click();
    EXPECT_EQ(text2->text(), path("chosen/inner"));
}

TEST_F(SfogliaRoundTripTest, OpenStatusShowsTheFileOfTheFieldsFolder)
{
    writeFile(QStringLiteral("stat/status.inf"), "[Status]\r\ncc=1\r\n");
    OptionsForm form(control(), currentUi());
    form.show();
    current = &form;
    form.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(path("stat"));
    QString shown;
    onNextModal([&shown](QWidget *viewer) {
        for (auto *t : viewer->findChildren<QPlainTextEdit *>())
            shown += t->toPlainText();
        for (auto *t : viewer->findChildren<QTextEdit *>())
            shown += t->toPlainText();
        viewer->close();
    });
    form.findChild<QPushButton *>(QStringLiteral("cmdOpen"))->click();
    EXPECT_TRUE(shown.contains(QStringLiteral("cc=1"))) << shown.toStdString();
}
