// The control's members: each delegates to the session core.
#include <veltoweb/VeltoWebCtrl.h>

#include "Formats.h"
#include "Session.h"
#include "SessionState.h"
#include "Settings.h"
#include "StatusFile.h"
#include "Ui.h"

using namespace veltoweb;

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
    return QueryStatus(sessionState());
}

QString VeltoWebCtrl::GetCli()
{
    SessionState &s = sessionState();
    QueryStatus(s);
    return s.clientCode;
}

QString VeltoWebCtrl::DownloadUpdates(const QString &uListStr, const QString &sListStr)
{
    SessionState &s = sessionState();
    s.uList = uListStr;
    s.sList = sListStr;
    s.historyText.clear();
    s.resultText.clear();
    s.reportText.clear();
    RunSession(s);
    return s.resultText + QStringLiteral("$!$") + s.historyText;
}

void VeltoWebCtrl::GetSetOptions()
{
    currentUi().showOptions();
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
