#include "run/DownloadRun.h"

#include "files/ContentCheck.h"
#include "Engine.h"
#include "run/EngineErrors.h"
#include "text/EngineText.h"
#include "run/EventFd.h"
#include "run/FetchAhead.h"
#include "text/Formats.h"
#include "outputs/Handoff.h"
#include "Log.h"
#include "run/RateCap.h"
#include "run/RunFigures.h"
#include "run/RunPrompts.h"
#include "run/RunResume.h"
#include "run/RunTransfer.h"

#include <QFile>
#include <algorithm>
#include <optional>
#include <vector>

namespace veltoweb {

namespace {

// One pass of the download run over one update. Times are whole seconds
// since the zero time point; byte sums are 64-bit so a large update cannot wrap.
class RunPass {
public:
    RunPass(SessionState &s, int update, Ui &ui, ProgressView &view)
        : s_(s), ui_(ui), view_(view), engine_(currentEngine()), update_(update)
    {
    }

    void perform()
    {
        start();
        fetchFiles();
        finish();
    }

private:
    UpdateEntry &update() { return s_.updates.at(update_); }
    UpdateEntry &record() { return s_.results.at(resultIndex_); }
    FileEntry &file() { return s_.files.at(fileIndex_); }
    bool stopped() const { return s_.cancelRequested || s_.abortOnError; }

    // The update's file indices, limited to the files table.
    int firstFile() { return RangeIn(s_.files, update().firstFile, update().fileCount).first; }
    int lastFile() { return RangeIn(s_.files, update().firstFile, update().fileCount).last; }

    void start()
    {
        lowSpeedEnabled_ = true;

        resultIndex_ = s_.results.size() + 1;
        s_.results.resize(resultIndex_);
        record().name = update().name;

        checkCopiesOnDisk();
        nextAhead_ = firstFile();
        QSet<QString> seen;
        twice_.clear();
        for (int i = firstFile(); i <= lastFile(); ++i) {
            const QString &name = s_.files.at(i).name;
            if (seen.contains(name))
                twice_.insert(name);
            seen.insert(name);
        }
        runTotal_ = 0;
        for (int i = firstFile(); i <= lastFile(); ++i) {
            const FileEntry &f = s_.files.at(i);
            if (kept(i) == Kept::No && (!s_.completionMode || f.state == FileState::Pending))
                runTotal_ += f.size;
        }

        aheadRoom_ = ahead_.on() && FetchAhead::roomFor(s_.downloadPath, runTotal_);

        runStart_ = SteadySeconds();
        totalElapsed_ = 0;
        bytesDone_ = 0;
        totalPaused_ = 0;

        QString caption = QStringLiteral("Scaricamento di ") + update().name;
        if (s_.completionMode)
            caption += QStringLiteral("  (Completamento)");
        view_.setCaption(caption);

        view_.setLabel(ProgressLabel::BytesReceivedTot, QStringLiteral("0"));
        view_.setLabel(ProgressLabel::SizeTot, QStringLiteral("(di ") + FormatCount(runTotal_) + QStringLiteral(")"));
        view_.setLabel(ProgressLabel::TimeElapsedTot, QStringLiteral("0"));
        view_.setLabel(ProgressLabel::TimeRemainingTot, QStringLiteral("0"));
        view_.setLabel(ProgressLabel::Speed, QString());

        totFrame_ = view_.frameWidth(ProgressBar::Tot);
        view_.setBarWidth(ProgressBar::File, 0);

        // A stop asked for before the run began does not stop this run.
        s_.cancelRequested = false;
        s_.abortOnError = false;

        const DateTime started = WallTimeNow();
        update().startTime = started;
        record().startTime = started;

        failedCount_ = 0;
    }

    // What the run does with a copy already in the download folder.
    enum class Kept {
        No,         // fetched
        Journal,    // named by the journal, completion mode: skipped as received
        Shared,     // the same file as an earlier update's, verified this session: recorded, not fetched
    };

    Kept kept(int index) const
    {
        const size_t at = static_cast<size_t>(index - firstKept_);
        return index >= firstKept_ && at < kept_.size() ? kept_[at] : Kept::No;
    }

    // Before anything is fetched, checks the copies the run would take as they
    // are against this session's list: those the journal names (completion
    // mode) and those an earlier update of this session verified. Nothing an
    // earlier session left is trusted: a copy that is missing, cut, changed or
    // re-issued since is fetched again (continued when its record allows), and
    // a journal-named one loses its mark.
    void checkCopiesOnDisk()
    {
        firstKept_ = firstFile();
        kept_.assign(static_cast<size_t>(std::max(lastFile() - firstKept_ + 1, 0)), Kept::No);
        for (int i = firstKept_; i <= lastFile(); ++i) {
            FileEntry &f = s_.files.at(i);
            const bool journal = s_.completionMode && f.state == FileState::Received;
            const QString folded = f.name.toCaseFolded();
            if (!journal && !s_.verifiedFiles.contains(folded))
                continue;
            if (CopyOnDiskMatches(f, JoinPath(s_.downloadPath, f.name))) {
                kept_[static_cast<size_t>(i - firstKept_)] = journal ? Kept::Journal : Kept::Shared;
                s_.verifiedFiles.insert(folded);
            } else {
                s_.verifiedFiles.remove(folded);
                if (journal)
                    f.state = FileState::Pending;
            }
        }
    }

    void fetchFiles()
    {
        for (fileIndex_ = firstFile(); fileIndex_ <= lastFile(); ++fileIndex_) {
            if (s_.completionMode && file().state == FileState::Received)
                continue;
            if (kept(fileIndex_) == Kept::Shared) {
                // Verified at the run's start as the copy an earlier update fetched.
                FileEntry &f = file();
                f.diskSize = f.size;
                f.state = s_.completionMode ? FileState::ReceivedCompletion : FileState::Received;
                recordFile(f);
                continue;
            }

            fileFrame_ = view_.frameWidth(ProgressBar::File);
            view_.setBarWidth(ProgressBar::File, 0);
            view_.setLabel(ProgressLabel::FileDescr, file().name + QStringLiteral("  ") + file().descr);
            view_.setLabel(ProgressLabel::SizeFile,
                           QStringLiteral("(di ") + FormatCount(file().size) + QStringLiteral(")"));

            fetchAhead();
            carried_ = -1;
            sitesFailed_ = 0;
            Choice decided = Choice::GoAhead;
            do {
                decided = attempt();
            } while ((decided == Choice::Again || decided == Choice::NextSite) && !stopped());

            if (stopped())
                break;
            verify();
        }
    }

    // One attempt at the current file. Returns what it decided: Again (the
    // user asked for a retry), NextSite (the file moves to another site),
    // GiveUp (the user would not retry) or GoAhead (done, or stopped).
    Choice attempt()
    {
        fileElapsed_ = 0;
        filePaused_ = 0;

        const QString urlPath = urlPathOf(file());
        localPath_ = JoinPath(s_.downloadPath, file().name);
        fileReceived_ = 0;
        resumed_ = 0;
        fileStart_ = SteadySeconds();

        view_.processMessages();
        // A body longer than the listed size is cut short by the engine (and fails verification).
        engine_.setMaxBytes(std::max<int64_t>(file().size, 0));
        const QByteArray url = EngineUrl(s_.sites.at(s_.curSite).url, urlPath);
        if (const int32_t id = ahead_.take(fileIndex_, url)) {
            if (const std::optional<Choice> decided = takeFetchedAhead(id))
                return *decided;
            // It failed: the file is fetched here, as if it never had been.
            fileReceived_ = 0;
            fileStart_ = SteadySeconds();
        }
        resume_.beforeOpening(localPath_, urlPath, file().size);
        const RunTransfer::Opening opening = transfer_.open(view_, url, EnginePath(localPath_),
                                                            [this] { return stopped(); }, errorValue_);
        if (opening == RunTransfer::Opening::Stopped)
            return Choice::GoAhead;  // closed already
        if (opening == RunTransfer::Opening::Failed)
            return tryNextSite() ? Choice::NextSite : askRetry(true);  // nothing to close: the URL did not open
        // The copy is being rewritten: until it is verified, no update of this
        // session takes it as good, and the journal no longer names it.
        s_.verifiedFiles.remove(file().name.toCaseFolded());
        if (file().state == FileState::Received)
            file().state = FileState::Pending;
        // The answer's headers are in: the file holds resumed_ bytes of an earlier attempt.
        resumed_ = resume_.afterOpening(localPath_, url);
        carried_ = carried_ < 0 ? resumed_ : std::min(carried_, resumed_);
        content_.attemptOpened(file(), localPath_);

        if (transfer_.start(errorValue_) != 0) {
            const Choice decided = askRetry();
            if (decided == Choice::Again)
                transfer_.close(view_);
            return decided;  // given up: closed at the end of the run
        }

        Choice decided = Choice::GoAhead;
        if (!stopped())
            decided = waitForTransfer();
        transfer_.close(view_);
        resume_.afterTransfer(localPath_, resumed_ + fileReceived_);
        return decided;
    }

    // The path of a file of the current update below a site's URL.
    QString urlPathOf(const FileEntry &f)
    {
        const QString dirPart = update().dir.isEmpty() ? QString() : QStringLiteral("/") + update().dir;
        return dirPart + QStringLiteral("/") + f.name;
    }

    // Keeps the next small files of the update in flight from the current
    // site while the run works on this one (called again while it waits).
    // Large files are never fetched ahead: the run fetches each itself, one at
    // a time. While it does, at most kBesideLarge small files come beside it,
    // so the large file keeps nearly the whole link and the small files after
    // it are there when the run reaches them.
    void fetchAhead()
    {
        if (!aheadRoom_)
            return;
        const int most = file().size >= FetchAhead::kLargeFile ? FetchAhead::kBesideLarge : 0;
        // The run's own transfer counts while it runs, or before it when the current file was not fetched ahead.
        const bool own = transfer_.busy() || (!ahead_.hasTaken() && !ahead_.holds(fileIndex_));
        int room = ahead_.room(most, own);  // counted once: each start takes one
        for (int i = std::max(nextAhead_, fileIndex_ + 1); i <= lastFile() && room > 0; ++i) {
            const FileEntry &f = s_.files.at(i);
            nextAhead_ = i + 1;
            // A name listed twice would be written by two transfers at once.
            if (f.size >= FetchAhead::kLargeFile || (s_.completionMode && f.state == FileState::Received)
                || kept(i) != Kept::No || twice_.contains(f.name))
                continue;
            if (ahead_.start(i, EngineUrl(s_.sites.at(s_.curSite).url, urlPathOf(f)), JoinPath(s_.downloadPath, f.name),
                             f.size))
                --room;
        }
    }

    // The attempt of a file fetched ahead (id): waits for its answer, then for
    // its body as for a transfer of the run's own, with the same figures, rules
    // and prompts; an arrived file completes at once. Returns what the attempt
    // decided, as attempt() does; nothing when it failed: the attempt then
    // fetches the file itself.
    std::optional<Choice> takeFetchedAhead(int32_t id)
    {
        view_.setBusyPointer(true);
        AheadStatus st = ahead_.status(id);
        while (st.phase == AheadStatus::Opening) {
            view_.waitForEventOrInput(ahead_.eventFd(), 500);
            fetchAhead();  // one that ended leaves room for the next
            view_.processMessages();
            st = ahead_.status(id);
            if (stopped()) {
                view_.setBusyPointer(false);
                // Stopped before its answer: as an opening stopped, no file. One
                // whose answer came meanwhile leaves its bytes as a stopped
                // transfer of the run's own does.
                const bool answered = st.phase != AheadStatus::Opening;
                ahead_.endTaken(id, answered ? FetchAhead::Keep::Current : FetchAhead::Keep::None);
                return Choice::GoAhead;
            }
        }
        view_.setBusyPointer(false);
        if (st.phase == AheadStatus::Failed) {
            qCDebug(lcRun, "%s fetched ahead failed (%d): the run fetches it", qPrintable(file().name), st.error);
            ahead_.endTaken(id, FetchAhead::Keep::None);
            return std::nullopt;
        }
        // Opened: as after an opening of the run's own (the file was made new).
        s_.verifiedFiles.remove(file().name.toCaseFolded());
        if (file().state == FileState::Received)
            file().state = FileState::Pending;
        resumed_ = 0;
        carried_ = 0;
        aheadId_ = id;
        aheadFailed_ = false;
        const Choice decided = waitForTransfer();
        aheadId_ = 0;
        if (aheadFailed_) {
            qCDebug(lcRun, "%s fetched ahead failed (%d): the run fetches it", qPrintable(file().name),
                    ahead_.status(id).error);
            ahead_.endTaken(id, FetchAhead::Keep::None);
            return std::nullopt;
        }
        if (ahead_.status(id).phase == AheadStatus::Done && decided == Choice::GoAhead && !stopped()) {
            ahead_.endTaken(id, FetchAhead::Keep::Whole);
            content_.attemptOpened(file(), localPath_);
        } else {
            ahead_.endTaken(id, FetchAhead::Keep::Current);  // a switch of site or a stop: continued later
        }
        return decided;
    }

    // Waits for the transfer's end, refreshing the window. Returns what a
    // refresh decided (see refresh), or GoAhead when the transfer ended or
    // the run was stopped.
    Choice waitForTransfer()
    {
        for (;;) {
            WaitResult waitResult = WaitResult::Signalled;
            if (aheadId_ == 0) {
                // Small files beside a large one are refilled as soon as one ends.
                waitResult = view_.waitForEvents(event_.fd(), ahead_.inFlight() ? ahead_.eventFd() : -1, 500);
            } else if (ahead_.status(aheadId_).phase < AheadStatus::Done) {
                // Any transfer ahead that ends signals: only this one's end counts.
                waitResult = view_.waitForEventOrInput(ahead_.eventFd(), 500);
                if (ahead_.status(aheadId_).phase < AheadStatus::Done)
                    waitResult = WaitResult::InputOrTimeout;
            }
            fetchAhead();  // one that ended leaves room for the next
            view_.processMessages();
            if (stopped())
                return Choice::GoAhead;
            const int64_t now = SteadySeconds();
            if (now - lastRefresh_ >= 1 || waitResult == WaitResult::Signalled) {
                if (const std::optional<Choice> decided = refresh(now))
                    return *decided;
            }
            view_.processMessages();
            if (waitResult == WaitResult::Signalled)
                return Choice::GoAhead;
        }
    }

    // Polls the engine and updates the window. Returns nothing while the wait
    // goes on; when it must end, what was decided: NextSite (the low-speed
    // rule moved on), Again or GiveUp (the retry question after an error;
    // GiveUp also for "No" to the low-speed question, which stops the run),
    // or GoAhead (a transfer ahead failed: the attempt fetches the file itself).
    std::optional<Choice> refresh(int64_t now)
    {
        if (aheadId_ != 0) {
            const AheadStatus st = ahead_.status(aheadId_);
            if (st.phase == AheadStatus::Failed) {
                aheadFailed_ = true;  // fetched again by the run itself, which asks what it must
                return Choice::GoAhead;
            }
            fileReceived_ = st.bytes;
        } else {
            int32_t errorFlag = 0;
            const int32_t received = engine_.getBytesRead(&errorFlag);
            errorValue_ = errorFlag;
            if (errorValue_ != 0) {
                errorValue_ = engine_.getLastError();
                return askRetry();
            }
            // The engine counts in 32 bits, which wrap past 2 GiB: the count only
            // grows during a transfer, so the step since the last poll is taken
            // modulo 2^32 (the body limit keeps a file well below 4 GiB between polls).
            fileReceived_ += static_cast<uint32_t>(static_cast<uint32_t>(received) - static_cast<uint32_t>(fileReceived_));
        }
        totalElapsed_ = now - runStart_ - totalPaused_;
        measureFile(now);

        if (lowSpeedApplies()) {
            if (s_.curSite < s_.sites.size()) {
                ++s_.curSite;
                return Choice::NextSite;
            }
            const int64_t pauseStart = SteadySeconds();
            if (ui_.showLowSpeed() == Choice::GiveUp) {
                s_.cancelRequested = true;
                return Choice::GiveUp;
            }
            lowSpeedEnabled_ = false;
            // Go on with the time after the prompt, so the figures below do not
            // count the pause twice.
            now = SteadySeconds();
            const int64_t pause = now - pauseStart;
            totalPaused_ += pause;
            filePaused_ += pause;
        }

        // Speeds count the bytes received now; bars and byte counts the bytes
        // the files hold, those an earlier attempt left included.
        const int64_t runSecs = (now - runStart_) - totalPaused_;
        const int64_t runReceived = bytesDone_ + (resumed_ - std::max<int64_t>(carried_, 0)) + fileReceived_;
        const int64_t fileHas = resumed_ + fileReceived_;
        const int64_t runHas = filesDone_ + fileHas;
        const int64_t totalSpeed = CappedSpeed(AverageSpeed(runReceived, runSecs), s_.maxRate);
        view_.setLabel(ProgressLabel::Speed, SpeedText(totalSpeed));
        view_.setLabel(ProgressLabel::TimeRemainingFile, RemainingText(file().size - fileHas, fileSpeed_));
        view_.setLabel(ProgressLabel::TimeRemainingTot, RemainingText(runTotal_ - runHas, totalSpeed));

        if (fileHas <= file().size)
            view_.setBarWidth(ProgressBar::File, BarTwips(fileHas, file().size, fileFrame_));
        if (runHas <= runTotal_)
            view_.setBarWidth(ProgressBar::Tot, BarTwips(runHas, runTotal_, totFrame_));

        view_.setLabel(ProgressLabel::BytesReceivedFile, FormatCount(fileHas));
        view_.setLabel(ProgressLabel::BytesReceivedTot, FormatCount(runHas));

        const int64_t later = SteadySeconds();
        fileElapsed_ = later - fileStart_ - filePaused_;
        totalElapsed_ = later - runStart_ - totalPaused_;
        view_.setLabel(ProgressLabel::TimeElapsedFile, DurationText(SecondsToDateTime(fileElapsed_)));
        view_.setLabel(ProgressLabel::TimeElapsedTot, DurationText(SecondsToDateTime(totalElapsed_)));

        lastRefresh_ = later;
        measureFile(later);
        return std::nullopt;
    }

    void measureFile(int64_t now)
    {
        fileSecs_ = now - filePaused_ - fileStart_;
        fileSpeed_ = CappedSpeed(AverageSpeed(fileReceived_, fileSecs_), s_.maxRate);
    }

    bool lowSpeedApplies()
    {
        if (!lowSpeedEnabled_ || fileSecs_ <= s_.lowSpeedDelay
            || fileSpeed_ >= GoodSpeedUnderCap(update().goodSpeed, s_.maxRate))
            return false;
        // The share is of the bytes this attempt had to fetch.
        return fileSpeed_ < s_.lowSpeedMin
               || double(fileReceived_) < double(file().size - resumed_) * double(s_.lowSpeedFraction);
    }

    // An opening that failed at this site (not here: a full disk fails at
    // every site) moves the file to the next site of the list, after the last
    // to the first, until every site has failed for it. The site reached
    // stays the current one, as with the low-speed rule.
    bool tryNextSite()
    {
        const int siteCount = s_.sites.size();
        if (siteCount < 2 || !SiteMayDiffer(errorValue_) || ++sitesFailed_ >= siteCount)
            return false;
        s_.curSite = s_.curSite % siteCount + 1;
        return true;
    }

    // The retry question: Again on "Si"; on "No" the run is aborted (GiveUp).
    // After a failed opening, "Si" starts the file again from the first site
    // when the sites were all tried.
    Choice askRetry(bool opening = false)
    {
        // The last-error query fills the decimal place too: both show the same code.
        errorArg_ = errorValue_;
        reason_ = ErrorReason(errorValue_, static_cast<ErrorDetail>(engine_.getLastErrorDetail()));
        if (!AskRetryDownload(ui_, errorArg_, errorValue_, file().name, reason_)) {
            s_.abortOnError = true;
            return Choice::GiveUp;
        }
        if (opening && sitesFailed_ > 0)
            s_.curSite = 1;
        sitesFailed_ = 0;
        return Choice::Again;
    }

    void verify()
    {
        // Transferred in this run: the bytes the file holds less those it had before.
        bytesDone_ += resumed_ - std::max<int64_t>(carried_, 0) + fileReceived_;
        filesDone_ += resumed_ + fileReceived_;

        FileEntry &f = file();
        const QString onDisk = JoinPath(s_.downloadPath, f.name);
        // A file that is not there, or not a plain file (a link is not followed),
        // cannot be measured: its size stays as it was, and it counts as the
        // wrong size rather than as received.
        // Compared whole: a copy longer than the largest listed size is the wrong size too.
        const ContentCheck::Verdict found = content_.verify(f, onDisk);
        const bool measured = found.size >= 0;
        if (measured)
            f.diskSize = found.size;

        f.state = FileState::Pending;
        if (!measured || f.diskSize != f.size) {
            f.state = FileState::SizeError;
            ++failedCount_;
        } else if (!found.content) {
            f.state = FileState::ChecksumError;
            ++failedCount_;
        }
        if (f.state == FileState::Pending) {
            f.state = s_.completionMode ? FileState::ReceivedCompletion : FileState::Received;
            s_.verifiedFiles.insert(f.name.toCaseFolded());
        } else {
            s_.verifiedFiles.remove(f.name.toCaseFolded());
        }
        resume_.fileVerified(onDisk);
        recordFile(f);
    }

    // Copies f, with its new state and size on disk, into the run's result record.
    void recordFile(const FileEntry &f)
    {
        const int slot = s_.resultFiles.size() + 1;
        s_.resultFiles.resize(slot);
        if (record().fileCount == 0)
            record().firstFile = slot;
        record().fileCount += 1;
        s_.resultFiles.at(slot) = f;
    }

    void finish()
    {
        ahead_.endAll(stopped());
        transfer_.close(view_);  // a transfer whose start failed and was given up
        event_.release();

        if (stopped()) {
            const QString text = s_.abortOnError ? ErrorInterruptionText(errorArg_, errorValue_)
                                                 : StopInterruptionText();
            s_.resultText = text + s_.resultText;
            ShowDownloadInterrupted(ui_, s_.abortOnError ? reason_ : QString());
            if (record().fileCount >= 1) {
                update().state = UpdateState::Partial;
                record().state = UpdateState::Partial;
            }
        } else if (failedCount_ > 0) {
            update().state = UpdateState::Partial;
            record().state = UpdateState::Partial;
        } else {
            const int state = s_.completionMode ? UpdateState::Completed : UpdateState::Complete;
            update().state = state;
            record().state = state;
        }

        record().elapsed = SecondsToDateTime(totalElapsed_);
        record().bytesReceived = std::max<int64_t>(bytesDone_, 0);
        s_.runCount += 1;

        if (!stopped() && failedCount_ == 0)
            WriteHandoffFiles(s_, update_, ui_);
    }

    SessionState &s_;
    Ui &ui_;
    ProgressView &view_;
    Engine &engine_;
    // The run's cursor: the update, the file it works on, the path that file
    // is written to, and the error code the retry question and the
    // interruption text show in their decimal place.
    const int update_;
    int fileIndex_ = 0;
    QString localPath_;
    int32_t errorArg_ = 0;
    EventFd event_;
    RunTransfer transfer_{engine_, event_};  // after event_: closes what is open before the event goes
    RunResume resume_{engine_, s_};
    ContentCheck content_;                   // checksum and digest, read while the engine writes
    FetchAhead ahead_{engine_, s_.parallel}; // the next small files, in flight meanwhile
    bool aheadRoom_ = false;    // files are fetched ahead in this run (on, and the disk has room)
    int nextAhead_ = 0;         // the first file not yet considered for fetching ahead
    QSet<QString> twice_;       // names the update lists more than once: never fetched ahead
    int32_t aheadId_ = 0;       // the transfer ahead the run waits for; 0 its own
    bool aheadFailed_ = false;  // ... which failed

    int firstKept_ = 0;
    std::vector<Kept> kept_;    // per file of the update, from firstKept_
    int resultIndex_ = 0;
    int64_t runTotal_ = 0;
    int64_t bytesDone_ = 0;     // bytes received from the servers by the files verified in this run
    int64_t filesDone_ = 0;     // bytes the files verified in this run hold
    int64_t fileReceived_ = 0;  // bytes of the current attempt, unwrapped from the engine's 32-bit count
    int64_t resumed_ = 0;       // bytes the current attempt kept of the file
    int64_t carried_ = -1;      // bytes of the file from before this run still in it; -1 before an opening
    int64_t runStart_ = 0;
    int64_t fileStart_ = 0;
    int64_t totalElapsed_ = 0;
    int64_t fileElapsed_ = 0;
    int64_t totalPaused_ = 0;
    int64_t filePaused_ = 0;
    int64_t lastRefresh_ = std::numeric_limits<int64_t>::min() / 2;  // long ago: the first wake-up refreshes
    int64_t fileSecs_ = 0;
    int64_t fileSpeed_ = 0;
    bool lowSpeedEnabled_ = true;
    int failedCount_ = 0;
    int32_t errorValue_ = 0;
    QString reason_;            // the reason of the last error asked about
    int sitesFailed_ = 0;       // sites whose opening of the current file failed, since the last question
    int totFrame_ = 0;
    int fileFrame_ = 0;
};

}  // namespace

void DownloadRun::perform(ProgressView &view)
{
    RunPass(s_, update_, ui_, view).perform();
}

void DownloadRun::stopPressed()
{
    if (AskStopDownload(ui_)) {
        s_.cancelRequested = true;
        s_.abortOnError = false;
    }
}

}  // namespace veltoweb
