#include "Session.h"

#include "Clock.h"
#include "run/DownloadRun.h"
#include "Engine.h"
#include "text/EngineText.h"
#include "Failure.h"
#include "files/FolderFiles.h"
#include "files/FolderLookup.h"
#include "text/Formats.h"
#include "outputs/Journal.h"
#include "lists/ListParser.h"
#include "run/FetchAhead.h"
#include "run/RateCap.h"
#include "lists/ListSerials.h"
#include "lists/ListTrust.h"
#include "Log.h"
#include "outputs/Report.h"
#include "Settings.h"
#include "Ui.h"

#include <new>
#include <system_error>

namespace veltoweb {

namespace {

const char *const kBadFolderText =
    "INTERRUZIONE:@Scaricamento interrotto dall'utente per problemi nel pathname di destinazione@";

// Runs an early step of a session whose failure is skipped: a failure raised
// towards the host, memory or a system call that failed. Anything else is a
// fault of this code and goes on to the caller.
template <typename F>
void trapped(const char *what, F &&step)
{
    try {
        step();
    } catch (const VeltoWebError &e) {
        qCWarning(lcSession, "%s skipped: error %d, %s", what, e.number(), qPrintable(e.text()));
    } catch (const std::bad_alloc &) {
        qCWarning(lcSession, "%s skipped: out of memory", what);
    } catch (const std::system_error &e) {
        qCWarning(lcSession, "%s skipped: %s", what, e.what());
    }
}

// Ends the engine's session on every path: a failure that leaves the session
// closes it before it reaches the host.
class EngineSession {
public:
    explicit EngineSession(Engine &engine) : engine_(engine) {}
    ~EngineSession()
    {
        if (!open_)
            return;
        qCWarning(lcSession, "session cut short by a failure: the engine's session is ended");
        // Unwinding already: a second failure here would end the process.
        try {
            end();
        } catch (const std::exception &e) {
            qCWarning(lcSession, "ending the engine's session failed too: %s", e.what());
        }
    }
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;
    void end()
    {
        open_ = false;
        if (engine_.end() != 0)
            qCWarning(lcSession, "the engine's session did not end cleanly (engine error %d)", engine_.getLastError());
    }

private:
    Engine &engine_;
    bool open_ = true;
};

// The directory test: passes for an existing entry of any kind; a path that
// cannot be examined fails it.
bool entryExists(const QString &path)
{
    return LookUpFolder(path) == LookupKind::Name;
}

QString historyEntry(const ControlState &c, const SessionState &s, const UpdateEntry &u, DateTime end)
{
    // A site named by its URL (PredefSite) keeps its login to itself.
    const QString site =
        (s.curSite >= 1 && s.curSite <= s.sites.size()) ? WithoutUserInfo(s.sites.at(s.curSite).name) : QString();
    const QStringList fields = {c.clientCode, u.dir, c.productCode, FormatDateMDY(u.startTime),
                                FormatTimeHM(u.startTime), FormatDateMDY(end), FormatTimeHM(end), site};
    QString out;
    for (const QString &f : fields)
        out += f + QLatin1Char('@');
    return out;
}

// Keeps in the control the name of the first site of the session's table,
// however the site list's parse ends: a later session's fallback site takes it.
class KeepFirstSiteName {
public:
    KeepFirstSiteName(ControlState &c, const SessionState &s) : c_(c), s_(s) {}
    ~KeepFirstSiteName()
    {
        if (!s_.sites.empty())
            c_.firstSiteName = s_.sites.at(1).name;  // a shared copy: cannot fail
    }
    KeepFirstSiteName(const KeepFirstSiteName &) = delete;
    KeepFirstSiteName &operator=(const KeepFirstSiteName &) = delete;

private:
    ControlState &c_;
    const SessionState &s_;
};

// Marks s as the session the control runs, for CancelUpdate, until it ends.
class Running {
public:
    Running(ControlState &c, SessionState &s) : c_(c) { c_.running = &s; }
    ~Running() { c_.running = nullptr; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    ControlState &c_;
};

// Everything after the engine's session opened: the lists, the report, the
// journal, one download run per update, and the closing files.
void runOpenedSession(ControlState &c, SessionState &s, Ui &ui, EngineSession &engine)
{
    s.lowSpeedDelay = 60;
    s.lowSpeedMin = 500;
    s.lowSpeedFraction = 0.65f;

    // The list's signature and serial before anything is read from it; the
    // serial is recorded once both lists are accepted, before any fetch.
    const QString stateFolder = StateFolder();
    const ListSignature signature = CheckListTrust(s.uList, QDateTime::currentDateTimeUtc(), stateFolder);
    ParseUpdateList(s);
    {
        // The site table starts with the name the last session's first site
        // had: the parser rebuilds or overwrites every entry, and only a
        // fallback site (a list that names none) keeps that name.
        s.sites.clear();
        s.sites.append(SiteEntry{c.firstSiteName, QString()});
        const KeepFirstSiteName keep(c, s);
        ParseSiteList(s);
    }
    // Files to fetch and nowhere to fetch them from: refused before any request.
    if (s.files.size() > 0)
        RequireUsableSite(s);
    AcceptListSerial(signature, stateFolder);
    BeginReport(s);
    LoadJournal(s);

    for (int i = 1; i <= s.updates.size(); ++i) {
        s.completionMode = false;
        if (s.updates.at(i).state == UpdateState::Partial) {
            const Choice answer = ui.showPart(s.updates.at(i).name);
            if (answer == Choice::GiveUp)
                continue;  // "Non scaricarlo" skips this update only
            if (answer == Choice::GoAhead)
                s.completionMode = true;
        }
        DownloadRun run(s, i, ui);
        ui.runInProgressWindow(run);
        // A "No" to the low-speed question stops the session as "Stop !" does.
        if (s.cancelRequested || s.abortOnError)
            break;
        s.historyText += historyEntry(c, s, s.updates.at(i), currentClock().now());
    }

    FinishReport(s);
    engine.end();
    if (s.runCount > 0)
        SaveJournal(s);
    AppendReportFile(s);
}

}  // namespace

void RunSession(ControlState &c, SessionState &s, Ui &ui)
{
    const Running running(c, s);
    trapped("reading the status file's path from the settings", [&] {
        if (c.statusFilePath.isEmpty())
            c.statusFilePath = ReadSetting(SettingKey::StatusFilePath);
    });
    trapped("reading the download folder from the settings", [&] {
        if (c.downloadPath.isEmpty())
            c.downloadPath = ReadSetting(SettingKey::DownloadPath);
    });
    trapped("reading the predefined site from the settings", [&] { s.predefSite = ReadSetting(SettingKey::PredefSite); });
    trapped("reading RequireDigest from the settings", [&] { s.requireDigest = ReadFlagSetting(SettingKey::RequireDigest); });
    ReadRateCap(s);
    ReadParallel(s);

    if (c.statusFilePath.isEmpty() || c.downloadPath.isEmpty()) {
        // A dialog that cannot be shown answers nothing: the folder check below decides.
        Choice answer = Choice::GoAhead;
        trapped("the configuration dialog", [&] { answer = ui.showOptions(c); });
        if (answer == Choice::GiveUp)
            return;
    }

    while (!entryExists(c.downloadPath)) {
        // A prompt that cannot be shown must not loop for ever: it gives up.
        Choice answer = Choice::GiveUp;
        trapped("the download folder prompt", [&] { answer = ui.showPathErr(c); });
        if (answer == Choice::GiveUp) {
            s.resultText = QString::fromLatin1(kBadFolderText);
            return;
        }
    }
    // The folder checked is the session's to the end, whatever the host sets meanwhile.
    s.downloadPath = c.downloadPath;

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
        MessageBoxSpec box;
        // The decimal place shows the same code.
        box.text = QStringLiteral("Errore %1, 0x%2 durante l'apertura della connessione Internet")
                       .arg(code)
                       .arg(Hex8(code));
        ui.messageBox(box);
        return;
    }
    ApplyRateCap(engine, s);

    EngineSession session(engine);
    runOpenedSession(c, s, ui, session);
}

}  // namespace veltoweb
