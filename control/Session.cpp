#include "Session.h"

#include "Clock.h"
#include "DownloadRun.h"
#include "Engine.h"
#include "EngineText.h"
#include "Failure.h"
#include "FolderFiles.h"
#include "FolderLookup.h"
#include "Formats.h"
#include "Journal.h"
#include "ListParser.h"
#include "FetchAhead.h"
#include "RateCap.h"
#include "ListSerials.h"
#include "ListTrust.h"
#include "Report.h"
#include "Settings.h"
#include "Ui.h"

namespace veltoweb {

namespace {

const char *const kBadFolderText =
    "INTERRUZIONE:@Scaricamento interrotto dall'utente per problemi nel pathname di destinazione@";

// Runs a step whose failure is skipped (the early steps of a session).
template <typename F>
void trapped(F &&step)
{
    try {
        step();
    } catch (...) {
    }
}

// The directory test: passes for an existing entry of any kind; a path that
// cannot be examined fails it.
bool entryExists(const QString &path)
{
    return LookUpFolder(path) == LookupKind::Name;
}

QString historyEntry(const SessionState &s, const UpdateEntry &u, DateTime end)
{
    // A site named by its URL (PredefSite) keeps its login to itself.
    const QString site =
        (s.curSite >= 1 && s.curSite <= s.sites.size()) ? WithoutUserInfo(s.sites.at(s.curSite).name) : QString();
    const QStringList fields = {s.clientCode, u.dir, s.productCode, FormatDateMDY(u.startTime),
                                FormatTimeHM(u.startTime), FormatDateMDY(end), FormatTimeHM(end), site};
    QString out;
    for (const QString &f : fields)
        out += f + QLatin1Char('@');
    return out;
}

// Everything after the engine's session opened: the lists, the report, the
// journal, one download run per update, and the closing files.
void runOpenedSession(SessionState &s, Ui &ui, Engine &engine)
{
    s.lowSpeedDelay = 60;
    s.lowSpeedMin = 500;
    s.lowSpeedFraction = 0.65f;

    // The list's signature and serial before anything is read from it; the
    // serial is recorded once both lists are accepted, before any fetch.
    const QString stateFolder = StateFolder();
    const ListSignature signature = CheckListTrust(s.uList, QDateTime::currentDateTimeUtc(), stateFolder);
    ParseUpdateList(s);
    ParseSiteList(s);
    // Files to fetch and nowhere to fetch them from: refused before any request.
    if (s.files.size() > 0)
        RequireUsableSite(s);
    AcceptListSerial(signature, stateFolder);
    BeginReport(s);
    LoadJournal(s);
    s.verifiedFiles.clear();  // nothing on disk is taken as verified by an earlier session

    for (int i = 1; i <= s.updateCount; ++i) {
        s.completionMode = false;
        if (s.updates.at(i).state == UpdateState::Partial) {
            s.dialogChoice = ui.showPart(s.updates.at(i).name);
            if (s.dialogChoice == Choice::GiveUp) {
                // "Non scaricarlo" skips this update only; the answer must not end the session.
                s.dialogChoice = Choice::GoAhead;
                continue;
            }
            if (s.dialogChoice == Choice::GoAhead)
                s.completionMode = true;
        }
        s.curUpdate = i;
        DownloadRun run(s, ui);
        ui.runInProgressWindow(run);
        if (s.cancelRequested || s.abortOnError || s.dialogChoice == Choice::GiveUp)
            break;
        s.historyText += historyEntry(s, s.updates.at(i), currentClock().now());
    }

    FinishReport(s);
    engine.end();
    if (s.runCount > 0)
        SaveJournal(s);
    AppendReportFile(s);
}

}  // namespace

void RunSession(SessionState &s, Ui &ui)
{
    trapped([&] {
        if (s.statusFilePath.isEmpty())
            s.statusFilePath = ReadSetting(SettingKey::StatusFilePath);
    });
    trapped([&] {
        if (s.downloadPath.isEmpty())
            s.downloadPath = ReadSetting(SettingKey::DownloadPath);
    });
    trapped([&] { s.predefSite = ReadSetting(SettingKey::PredefSite); });
    s.requireDigest = false;
    trapped([&] { s.requireDigest = ReadFlagSetting(SettingKey::RequireDigest); });
    ReadRateCap(s);
    ReadParallel(s);

    if (s.statusFilePath.isEmpty() || s.downloadPath.isEmpty()) {
        trapped([&] { s.dialogChoice = ui.showOptions(s); });
        if (s.dialogChoice == Choice::GiveUp)
            return;
    }

    while (!entryExists(s.downloadPath)) {
        try {
            s.dialogChoice = ui.showPathErr(s);
        } catch (...) {
            s.dialogChoice = Choice::GiveUp;  // a prompt that cannot be shown must not loop for ever
        }
        if (s.dialogChoice == Choice::GiveUp) {
            s.resultText = QString::fromLatin1(kBadFolderText);
            return;
        }
    }

    // One session at a time per download folder, from here to the end: two
    // would interleave their report blocks and lose each other's journal rows.
    const FolderLock lock(s.downloadPath);
    if (lock.heldElsewhere())
        Fail(FailureNumber::FolderInUse,
             QStringLiteral("The download folder '%1' is in use by another session.").arg(s.downloadPath));

    s.sessionStart = currentClock().now();

    Engine &engine = currentEngine();
    if (engine.init() != 0) {
        const int32_t code = engine.getLastError();
        s.engineErrorArg = code;  // the decimal place shows the same code
        MessageBoxSpec box;
        box.text = QStringLiteral("Errore %1, 0x%2 durante l'apertura della connessione Internet")
                       .arg(s.engineErrorArg)
                       .arg(Hex8(code));
        ui.messageBox(box);
        return;
    }
    ApplyRateCap(engine, s);

    try {
        runOpenedSession(s, ui, engine);
    } catch (...) {
        // The engine's session is closed before the failure reaches the host.
        engine.end();
        throw;
    }
}

}  // namespace veltoweb
