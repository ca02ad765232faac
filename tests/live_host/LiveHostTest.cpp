// A host application's window stays live while a session runs: its button
// calls CancelUpdate during a slow download served by the test server, and
// the session ends as the progress window's stop button would end it. The
// members that show windows fail at once when called meanwhile.
#include "Scripted.h"
#include "TestServer.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace veltoweb::test {
namespace {

constexpr int kSize = 400000;

// Clicks the button captioned caption of every message box that shows up
// while it lives, and remembers the boxes' texts; before it does, calls
// whileShown (with the box).
class BoxAnswerer {
public:
    explicit BoxAnswerer(const QString &caption, std::function<void(QMessageBox *)> whileShown = {})
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, caption, whileShown] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove(QLatin1Char('&')) == caption) {
                        texts << box->text();
                        if (whileShown)
                            whileShown(box);
                        b->click();
                        return;
                    }
            }
        });
        timer_.start(50);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// The visible progress window, nullptr when none is shown.
QWidget *ProgressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmDownload") && w->isVisible())
            return w;
    return nullptr;
}

class LiveHostTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        setUi(nullptr);     // the registered front end: the Qt windows
        setClock(nullptr);  // the system's clock
        VeltoWebCtrl::setFrontEnd(FrontEnd::Gui);
        writeFile(QStringLiteral("st/status.inf"), "[Status]\r\ncc=1\r\n");
        QDir().mkpath(path("down"));
        ctrl.setStp(path("st"));
        ctrl.setDwp(path("down"));
        Reply slow = Reply::generated(kSize);
        slow.rate = 20000;  // twenty seconds for the whole file
        server.serve("/agg/BIG.BIN", slow);
    }
    void TearDown() override
    {
        VeltoWebCtrl::setFrontEnd(FrontEnd::Auto);
        CoreTest::TearDown();
    }

    QString download()
    {
        const QString uList = QStringLiteral("UPDAGG01#agg#0#Info#BIG.BIN %1 -1 P TAG001 Grande#@").arg(kSize);
        const QString sList = QStringLiteral("SITI#@&main=%1&").arg(QString::fromStdString(server.url("")));
        return ctrl.DownloadUpdates(uList, sList);
    }

    TestServer server;
    VeltoWebCtrl ctrl;
};

TEST_F(LiveHostTest, HostButtonCancelsTheSessionAndOtherMembersFailMeanwhile)
{
    QWidget host;
    host.setObjectName(QStringLiteral("host"));
    auto *cancel = new QPushButton(QStringLiteral("CancelUpdate"), &host);
    cancel->setGeometry(10, 10, 120, 30);
    QObject::connect(cancel, &QPushButton::clicked, &ctrl, &VeltoWebCtrl::CancelUpdate);
    auto *other = new QPushButton(QStringLiteral("Other"), &host);
    other->setGeometry(10, 50, 120, 30);
    int otherClicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
    host.resize(200, 90);
    host.show();

    // Once bytes are coming: the members that show windows are refused, then
    // the host's button is clicked as a user would.
    std::vector<int> refusals;
    bool clicked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *progress = ProgressWindow();
        auto *received = progress ? progress->findChild<QLabel *>(QStringLiteral("lblBytesReceivedTot")) : nullptr;
        if (clicked || !received || received->text().isEmpty() || received->text() == QLatin1String("0"))
            return;
        for (const std::function<void()> &member : std::vector<std::function<void()>>{
                 [&] { ctrl.GetCli(); }, [&] { ctrl.GetStatusInf(); }, [&] { ctrl.GetSetOptions(); },
                 [&] { download(); }}) {
            try {
                member();
            } catch (const VeltoWebError &e) {
                refusals.push_back(e.number());
            }
        }
        clicked = true;
        // Through the host's window, as the window system delivers a click:
        // a window blocked by a modal one never gets it.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, cancel->geometry().center());
    });
    driver.start(100);
    // The box the run shows at its end is modal to the progress window alone.
    const BoxAnswerer ok(QStringLiteral("OK"), [&](QMessageBox *) {
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, other->geometry().center());
    });

    QElapsedTimer elapsed;
    elapsed.start();
    const QString result = download();

    EXPECT_TRUE(clicked);
    EXPECT_EQ(refusals, std::vector<int>({17, 17, 17, 17}));
    EXPECT_TRUE(result.startsWith(QStringLiteral("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@")))
        << result.toStdString();
    EXPECT_EQ(ok.texts, QStringList({QStringLiteral("Scaricamento interrotto !")}));
    EXPECT_EQ(otherClicks, 1);
    EXPECT_LT(elapsed.elapsed(), 15000) << "the session did not stop before the file was whole";
    EXPECT_LT(QFileInfo(path("down/BIG.BIN")).size(), kSize);
    // Once the session is over the members work again.
    EXPECT_EQ(ctrl.GetCli(), QStringLiteral("1"));
}

}  // namespace
}  // namespace veltoweb::test
