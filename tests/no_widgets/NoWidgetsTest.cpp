// A host without a display runs a QCoreApplication only: a widget would end
// the process there. The control shows terminal prompts (Auto) or fails with
// a VeltoWebError (Gui), and has no look to give.
#include "ControlState.h"
#include "common/TtyIo.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltoweb;

namespace {

class NoWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")).toLocal8Bit());
        controlState() = ControlState{};
        ctrl.setStp(dir.filePath(QStringLiteral("no-such-folder")));
        ctrl.setDwp(dir.path());
    }
    void TearDown() override
    {
        VeltoWebCtrl::setFrontEnd(FrontEnd::Auto);
        controlState() = ControlState{};
    }

    QTemporaryDir dir;
    VeltoWebCtrl ctrl;
};

TEST_F(NoWidgetsTest, AutoShowsTheTerminalPrompts)
{
    VeltoWebCtrl::setFrontEnd(FrontEnd::Auto);
    QFile in(dir.filePath(QStringLiteral("in"))), out(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(in.open(QIODevice::ReadWrite) && out.open(QIODevice::ReadWrite));
    tty::Redirect(in.handle(), out.handle());
    const QString status = ctrl.GetStatusInf();  // the status-error prompt, given up at end of input
    tty::Redirect(-1, -1);
    EXPECT_EQ(status, QString());
    out.seek(0);
    EXPECT_TRUE(out.readAll().contains("== Errore in status.inf =="));
}

TEST_F(NoWidgetsTest, GuiFailsWith429AndNoWidgetIsMade)
{
    VeltoWebCtrl::setFrontEnd(FrontEnd::Gui);
    try {
        ctrl.GetStatusInf();
        ADD_FAILURE() << "GetStatusInf returned";
    } catch (const VeltoWebError &e) {
        EXPECT_EQ(e.number(), 429);
        EXPECT_TRUE(e.text().contains(QStringLiteral("QApplication"))) << e.text().toStdString();
    }
    EXPECT_THROW(ctrl.GetSetOptions(), VeltoWebError);
    EXPECT_NO_THROW(ctrl.ShowReport());
    EXPECT_EQ(ctrl.createWidget(), nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
