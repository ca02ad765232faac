// The session core linked without the front end (this program links only
// veltoweb_core, on QtCore): the members a host calls, first with no front end
// registered, then with a front end of the test's own registered from above.
#include "ControlState.h"
#include "Ui.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltoweb;

namespace {

// A front end that gives up at every window and logs what it was asked.
class GiveUpUi : public Ui {
public:
    static QStringList log;

    Choice showOptions(Folders &) override { return answer("options"); }
    Choice showStatErr(Folders &) override { return answer("statErr"); }
    Choice showPathErr(Folders &) override { return answer("pathErr"); }
    Choice showLowSpeed() override { return answer("lowSpeed"); }
    Choice showPart(const QString &) override { return answer("part"); }
    void runInProgressWindow(ProgressTask &) override { log << QStringLiteral("progress"); }
    QString showPathBrowser(FolderField, const QString &) override { return QString(); }
    void showStatFile(const QString &, ShowMode) override {}
    MsgAnswer messageBox(const MessageBoxSpec &) override { return MsgAnswer::No; }
    void beep() override {}
    void showTextFile(const QString &path) override { log << QStringLiteral("text:") + path; }

private:
    static Choice answer(const char *window)
    {
        log << QLatin1String(window);
        return Choice::GiveUp;
    }
};

QStringList GiveUpUi::log;

std::unique_ptr<Ui> MakeGiveUpUi(FrontEnd) { return std::make_unique<GiveUpUi>(); }

class CoreAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")).toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("st"))));
        controlState() = ControlState{};
        GiveUpUi::log.clear();
    }
    void TearDown() override
    {
        SetUiFactory(nullptr);
        setUi(nullptr);
        controlState() = ControlState{};
    }

    QTemporaryDir dir;
};

TEST_F(CoreAlone, WithoutAFrontEndAWindowFailsTowardsTheHost)
{
    SetUiFactory(nullptr);
    setUi(nullptr);
    VeltoWebCtrl ctrl;
    try {
        ctrl.GetSetOptions();
        FAIL() << "no failure";
    } catch (const VeltoWebError &e) {
        EXPECT_EQ(e.number(), 51);
    }
    ctrl.ShowReport();  // never fails towards the host
}

TEST_F(CoreAlone, AFrontEndRegisteredFromAboveShowsTheWindows)
{
    SetUiFactory(&MakeGiveUpUi);
    setUi(nullptr);
    VeltoWebCtrl ctrl;
    ctrl.setStp(dir.filePath(QStringLiteral("st")));
    ctrl.setDwp(dir.filePath(QStringLiteral("missing")));

    // No status.inf: the status-error prompt, given up.
    EXPECT_EQ(ctrl.GetStatusInf(), QString());
    EXPECT_EQ(GiveUpUi::log, QStringList{QStringLiteral("statErr")});

    QFile status(dir.filePath(QStringLiteral("st/status.inf")));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.write("[Status]\r\ncc=C1\r\nprod=P1\r\n");
    status.close();
    EXPECT_EQ(ctrl.GetStatusInf(), QStringLiteral("cc=C1&prod=P1"));
    EXPECT_EQ(ctrl.GetCli(), QStringLiteral("C1"));

    // A download folder that does not exist: the bad-path prompt, given up.
    EXPECT_EQ(ctrl.DownloadUpdates(QString(), QString()),
              QStringLiteral("INTERRUZIONE:@Scaricamento interrotto dall'utente per problemi nel pathname di "
                             "destinazione@$!$"));
    ctrl.ShowReport();
    EXPECT_EQ(GiveUpUi::log, QStringList({QStringLiteral("statErr"), QStringLiteral("pathErr"),
                                          QStringLiteral("text:") + dir.filePath(QStringLiteral("missing/rep.log"))}));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
