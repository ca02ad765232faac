// The control's members: each delegates to the session core.
#include <veltoweb/VeltoWebCtrl.h>

#include "text/Formats.h"
#include "ControlState.h"
#include "Log.h"
#include "Session.h"
#include "SessionState.h"
#include "Settings.h"
#include "lists/StatusFile.h"
#include "Ui.h"

#include "Failure.h"

#include <QFileInfo>
#include <new>
#include <stdexcept>

using namespace veltoweb;

namespace {

// The member that shows windows or runs a session, while it does. The host's
// own windows stay live meanwhile (a session may take minutes), so one of its
// handlers could call another such member: that one fails at once instead of
// opening windows or a session inside the first.
class MemberInProgress {
public:
    explicit MemberInProgress(const char *member)
    {
        if (running_)
            Fail(FailureNumber::Busy, QStringLiteral("%1 cannot run while %2 is running: only CancelUpdate, ShowReport "
                                                     "and the properties may be called meanwhile.")
                                          .arg(QLatin1String(member), QLatin1String(running_)));
        running_ = member;
    }
    ~MemberInProgress() { running_ = nullptr; }
    MemberInProgress(const MemberInProgress &) = delete;
    MemberInProgress &operator=(const MemberInProgress &) = delete;

private:
    static inline const char *running_ = nullptr;
};

// Runs a member: VeltoWebError travels to the host as it is; any other
// exception becomes one too, so a host never sees a foreign exception type.
// A logic error is a fault of this code: logged, and an assertion in a debug
// build; the host gets failure 51 and lives on.
template <typename F>
auto guarded(const char *name, F &&member) -> decltype(member())
{
    try {
        const MemberInProgress inProgress(name);
        return member();
    } catch (const VeltoWebError &) {
        throw;
    } catch (const std::bad_alloc &) {
        qCWarning(lcSession, "%s: out of memory", name);
        Fail(FailureNumber::OutOfMemory, QStringLiteral("Out of memory."));
    } catch (const std::logic_error &e) {
        qCCritical(lcSession, "%s: a fault of the control: %s", name, e.what());
        Q_ASSERT_X(false, name, e.what());
        Fail(FailureNumber::Internal, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (const std::exception &e) {
        qCWarning(lcSession, "%s: %s", name, e.what());
        Fail(FailureNumber::Internal, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

}  // namespace

VeltoWebCtrl::VeltoWebCtrl(QObject *parent) : QObject(parent) {}
VeltoWebCtrl::~VeltoWebCtrl() = default;

QString VeltoWebCtrl::stp() const { return controlState().statusFilePath; }
void VeltoWebCtrl::setStp(const QString &value) { controlState().statusFilePath = NormalizePath(value); }
QString VeltoWebCtrl::dwp() const { return controlState().downloadPath; }
void VeltoWebCtrl::setDwp(const QString &value) { controlState().downloadPath = NormalizePath(value); }
QString VeltoWebCtrl::ext() const { return controlState().extParam; }
void VeltoWebCtrl::setExt(const QString &value) { controlState().extParam = value; }

QString VeltoWebCtrl::GetStatusInf()
{
    return guarded("GetStatusInf", [] { return QueryStatus(controlState(), currentUi()); });
}

QString VeltoWebCtrl::GetCli()
{
    return guarded("GetCli", [] {
        ControlState &c = controlState();
        QueryStatus(c, currentUi());
        return c.clientCode;
    });
}

QString VeltoWebCtrl::DownloadUpdates(const QString &uListStr, const QString &sListStr)
{
    return guarded("DownloadUpdates", [&] {
        // A session of its own: nothing of an earlier one is left in it.
        SessionState s;
        s.uList = uListStr;
        s.sList = sListStr;
        RunSession(controlState(), s, currentUi());
        return s.resultText + QStringLiteral("$!$") + s.historyText;
    });
}

void VeltoWebCtrl::GetSetOptions()
{
    guarded("GetSetOptions", [] { currentUi().showOptions(controlState()); });
}

void VeltoWebCtrl::CancelUpdate()
{
    if (SessionState *running = controlState().running)
        running->cancelRequested = true;
}

void VeltoWebCtrl::ShowReport()
{
    try {
        ControlState &c = controlState();
        if (c.downloadPath.isEmpty())
            c.downloadPath = ReadSetting(SettingKey::DownloadPath);
        // An absolute name: viewers and openers must not take a relative one for an address.
        currentUi().showTextFile(QFileInfo(c.downloadPath + QStringLiteral("/rep.log")).absoluteFilePath());
    } catch (const std::exception &e) {
        // Showing the report never fails towards the host.
        qCWarning(lcSession, "ShowReport: the report is not shown: %s", e.what());
    }
}

void VeltoWebCtrl::setFrontEnd(FrontEnd frontEnd)
{
    setChosenFrontEnd(frontEnd);
}
