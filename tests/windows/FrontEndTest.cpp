// The front end registers itself with the core: with no window installed, the
// core builds the front end that the choice asks for.
#include "FrontEnds.h"
#include "Scripted.h"

using namespace veltoweb;

namespace {

class FrontEndTest : public test::CoreTest {
protected:
    void TearDown() override
    {
        setChosenFrontEnd(FrontEnd::Auto);
        CoreTest::TearDown();
    }

    // Which front end the core shows its windows with.
    static const char *frontEndInUse()
    {
        Ui *ui = &currentUi();
        if (dynamic_cast<QtUi *>(ui))
            return "Qt";
        return dynamic_cast<TtyUi *>(ui) ? "Tty" : "other";
    }
};

TEST_F(FrontEndTest, TheRegisteredFrontEndFollowsTheChoice)
{
    setUi(nullptr);
    EXPECT_STREQ(frontEndInUse(), "Qt");  // Auto, and a QApplication exists

    VeltoWebCtrl::setFrontEnd(FrontEnd::Tty);
    EXPECT_STREQ(frontEndInUse(), "Tty");

    VeltoWebCtrl::setFrontEnd(FrontEnd::Gui);
    EXPECT_STREQ(frontEndInUse(), "Qt");
}

}  // namespace
