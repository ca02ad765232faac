// The front end registers itself with the core: with no window installed, the
// core builds the dispatcher over the forms that the front end chosen asks for.
#include "FormsUi.h"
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

    // The table of forms the core's current front end shows its windows with.
    static const Forms *formsInUse()
    {
        auto *front = dynamic_cast<FormsUi *>(&currentUi());
        return front ? &front->forms() : nullptr;
    }
};

TEST_F(FrontEndTest, TheRegisteredFrontEndFollowsTheChoice)
{
    setUi(nullptr);
    EXPECT_EQ(formsInUse(), &QtForms());  // Auto, and a QApplication exists

    VeltoWebCtrl::setFrontEnd(FrontEnd::Tty);
    EXPECT_EQ(formsInUse(), &TtyForms());

    VeltoWebCtrl::setFrontEnd(FrontEnd::Gui);
    EXPECT_EQ(formsInUse(), &QtForms());
}

}  // namespace
