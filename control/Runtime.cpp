// The library's module-level objects: the control state, the front end (built
// by the factory the front end registered), the clock, and the failure type.
#include "Clock.h"
#include "Failure.h"
#include "ControlState.h"
#include "Ui.h"

#include <QDateTime>
#include <vector>

#include "text/Formats.h"

namespace veltoweb {

VeltoWebError::VeltoWebError(int number, const QString &text)
    : std::runtime_error(text.toStdString()), number_(number), text_(text)
{
}

void Fail(int number, const QString &text)
{
    throw VeltoWebError(number, text);
}

ControlState &controlState()
{
    static ControlState state;
    return state;
}

namespace {

class SystemClock : public Clock {
public:
    DateTime now() override
    {
        QDateTime dt = QDateTime::currentDateTime();
        dt.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
        return ToDateTime(dt);
    }
    std::chrono::steady_clock::time_point steadyNow() override { return std::chrono::steady_clock::now(); }
};

std::unique_ptr<Clock> &clockSlot()
{
    static std::unique_ptr<Clock> clock;
    return clock;
}

std::unique_ptr<Ui> &uiSlot()
{
    static std::unique_ptr<Ui> ui;
    return ui;
}

UiFactory &uiFactorySlot()
{
    static UiFactory factory = nullptr;
    return factory;
}

FrontEnd &frontEndSlot()
{
    static FrontEnd frontEnd = FrontEnd::Auto;
    return frontEnd;
}

}  // namespace

Clock &currentClock()
{
    auto &slot = clockSlot();
    if (!slot)
        slot = std::make_unique<SystemClock>();
    return *slot;
}

void setClock(std::unique_ptr<Clock> clock)
{
    clockSlot() = std::move(clock);
}

void SetUiFactory(UiFactory factory)
{
    uiFactorySlot() = factory;
}

Ui &currentUi()
{
    auto &slot = uiSlot();
    if (!slot) {
        const UiFactory factory = uiFactorySlot();
        if (!factory)
            Fail(FailureNumber::Internal, QStringLiteral("No front end is registered to show the windows."));
        slot = factory(frontEndSlot());
    }
    return *slot;
}

void setUi(std::unique_ptr<Ui> ui)
{
    uiSlot() = std::move(ui);
}

void setChosenFrontEnd(FrontEnd frontEnd)
{
    frontEndSlot() = frontEnd;
    // The next window uses the new front end. The ones used before are kept
    // (each is a pointer's size): a session running when the host switches
    // still shows its windows through the one it started with.
    static std::vector<std::unique_ptr<Ui>> retired;
    if (uiSlot())
        retired.push_back(std::move(uiSlot()));
}

}  // namespace veltoweb
