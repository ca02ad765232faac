// The control's members: each delegates to the session core.
#include <veltoweb/VeltoWebCtrl.h>

#include "Formats.h"
#include "Session.h"
#include "SessionState.h"
#include "Settings.h"
#include "StatusFile.h"
#include "Ui.h"

#include "Failure.h"

#include <new>

using namespace veltoweb;

namespace {

// Runs a member: VeltoWebError travels to the host as it is; any other
// exception becomes one too, so a host never sees a foreign exception type.
template <typename F>
auto guarded(F &&member) -> decltype(member())
{
    try {
        return member();
    } catch (const VeltoWebError &) {
        throw;
    } catch (const std::bad_alloc &) {
        Fail(FailureNumber::OutOfMemory, QStringLiteral("Out of memory."));
    } catch (const std::exception &e) {
        Fail(FailureNumber::Internal, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

}  // namespace

VeltoWebCtrl::VeltoWebCtrl(QObject *parent) : QObject(parent) {}
VeltoWebCtrl::~VeltoWebCtrl() = default;

QString VeltoWebCtrl::stp() const { return sessionState().statusFilePath; }
void VeltoWebCtrl::setStp(const QString &value) { sessionState().statusFilePath = NormalizePath(value); }
QString VeltoWebCtrl::dwp() const { return sessionState().downloadPath; }
void VeltoWebCtrl::setDwp(const QString &value) { sessionState().downloadPath = NormalizePath(value); }
QString VeltoWebCtrl::ext() const { return sessionState().extParam; }
void VeltoWebCtrl::setExt(const QString &value) { sessionState().extParam = value; }

QString VeltoWebCtrl::GetStatusInf()
{
    return guarded([] { return QueryStatus(sessionState(), currentUi()); });
}

QString VeltoWebCtrl::GetCli()
{
    return guarded([] {
        SessionState &s = sessionState();
        QueryStatus(s, currentUi());
        return s.clientCode;
    });
}

QString VeltoWebCtrl::DownloadUpdates(const QString &uListStr, const QString &sListStr)
{
    return guarded([&] {
        SessionState &s = sessionState();
        s.uList = uListStr;
        s.sList = sListStr;
        s.historyText.clear();
        s.resultText.clear();
        s.reportText.clear();
        RunSession(s, currentUi());
        return s.resultText + QStringLiteral("$!$") + s.historyText;
    });
}

void VeltoWebCtrl::GetSetOptions()
{
    guarded([] {
        SessionState &s = sessionState();
        s.dialogChoice = currentUi().showOptions(s);
    });
}

void VeltoWebCtrl::CancelUpdate()
{
    sessionState().cancelRequested = true;
}

void VeltoWebCtrl::ShowReport()
{
    try {
        SessionState &s = sessionState();
        if (s.downloadPath.isEmpty())
            s.downloadPath = ReadSetting(SettingKey::DownloadPath);
        currentUi().showTextFile(s.downloadPath + QStringLiteral("/rep.log"));
    } catch (...) {
        // Showing the report never fails towards the host.
    }
}

void VeltoWebCtrl::setFrontEnd(FrontEnd frontEnd)
{
    setChosenFrontEnd(frontEnd);
}
