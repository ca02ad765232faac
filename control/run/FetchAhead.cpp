/*
 * Keeps the transfers started ahead through the engine's ahead calls, all signalling the one
 * shared event, and hands each to the run when it reaches that file. A started transfer waits in
 * flight_ until take moves it to taken_, where it stays until endTaken; end decides for each Keep
 * whether the engine keeps the file and whether a short copy is recorded for resuming. room weighs
 * live transfers against parallel_, an optional limit and kMostAhead. The destructor ends the
 * taken transfer as Current and the rest as after a stop.
 */
#include "run/FetchAhead.h"

#include "text/EngineText.h"
#include "Log.h"
#include "files/PartialCopy.h"
#include "Settings.h"

#include <QFile>
#include <algorithm>
#include <sys/statvfs.h>

namespace veltoweb {

void ReadParallel(SessionState &s)
{
    const int64_t n = ReadCountSetting(SettingKey::Parallel);
    // Zero or a negative count gives the default; larger counts are clipped, so 40 gives 16.
    s.parallel = n <= 0 ? FetchAhead::kDefaultParallel : static_cast<int>(std::min<int64_t>(n, FetchAhead::kMostParallel));
}

FetchAhead::FetchAhead(Engine &engine, int parallel) : engine_(engine), parallel_(std::min(parallel, kMostParallel))
{
    // Fetching ahead needs more than one transfer, a working event and an engine with the ahead
    // calls; otherwise resume_ keeps its default.
    on_ = parallel_ > 1 && event_.valid() && engine_.canFetchAhead();
    if (on_)
        resume_ = ReadFlagSetting(SettingKey::Resume, true);
    else if (parallel_ > 1)
        qCDebug(lcRun, "files are fetched one at a time: %s",
                event_.valid() ? "the engine cannot fetch ahead" : "no event for the transfers ahead");
}

FetchAhead::~FetchAhead()
{
    if (taken_.id != 0)
        end(taken_, Keep::Current);
    endAll(true);
}

bool FetchAhead::roomFor(const QString &folder, int64_t bytes)
{
    constexpr int64_t kMargin = 64 * 1024 * 1024;  // the session's own files, the rest of the system
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) {
        qCDebug(lcRun, "files are fetched one at a time: the free space of %s is unknown", qPrintable(folder));
        return false;
    }
    // Computed in long double so that block count times block size cannot wrap; a negative bytes
    // counts as 0.
    const long double room = static_cast<long double>(fs.f_bavail) * static_cast<long double>(fs.f_frsize);
    const bool enough = room >= static_cast<long double>(std::max<int64_t>(bytes, 0)) + kMargin;
    if (!enough)
        qCDebug(lcRun, "files are fetched one at a time: %s may not have room for the update", qPrintable(folder));
    return enough;
}

int FetchAhead::running()
{
    int n = 0;
    for (const Flight &f : flight_) {
        // Only phases before Done count, so arrived transfers waiting to be taken leave room for
        // new ones.
        if (engine_.aheadStatus(f.id).phase < AheadStatus::Done)
            ++n;
    }
    return n;
}

int FetchAhead::room(int most, bool ownTransfer)
{
    if (!on_)
        return 0;
    const int ahead = running();
    const bool takenBusy = taken_.id != 0 && engine_.aheadStatus(taken_.id).phase < AheadStatus::Done;
    // Example: parallel 8, 3 running ahead, taken busy, own transfer gives 8-3-1-1 = 3; with most
    // 2 it becomes min(3, 2-3) = -1, returned as 0.
    int n = parallel_ - ahead - (takenBusy ? 1 : 0) - (ownTransfer ? 1 : 0);
    if (most > 0)
        n = std::min(n, most - ahead);
    // Arrived transfers still count here, since the engine's slots stay held until they are taken.
    n = std::min(n, kMostAhead - static_cast<int>(flight_.size()));
    return std::max(n, 0);
}

std::vector<FetchAhead::Flight>::const_iterator FetchAhead::find(int index) const
{
    return std::find_if(flight_.begin(), flight_.end(), [index](const Flight &f) { return f.index == index; });
}

bool FetchAhead::holds(int index) const
{
    return find(index) != flight_.end();
}

bool FetchAhead::inFlight()
{
    return on_ && running() > 0;
}

bool FetchAhead::start(int index, const QByteArray &url, const QString &localPath, int64_t listedSize)
{
    if (!on_ || static_cast<int>(flight_.size()) >= kMostAhead)
        return false;
    // An id of 0 or less means the engine refused; nothing is recorded and the run fetches the
    // file itself.
    const int32_t id = engine_.aheadStart(url, EnginePath(localPath), std::max<int64_t>(listedSize, 0), event_.fd());
    if (id <= 0) {
        qCDebug(lcRun, "%s is not fetched ahead (engine code %d): the run fetches it", qPrintable(localPath),
                engine_.getLastError());
        return false;
    }
    flight_.push_back(Flight{index, id, url, localPath, listedSize});
    return true;
}

int32_t FetchAhead::take(int index, const QByteArray &url)
{
    const auto it = find(index);
    if (it == flight_.end())
        return 0;
    // Copied before erase, which invalidates it.
    const Flight f = *it;
    flight_.erase(it);
    if (f.url != url) {
        qCDebug(lcRun, "%s was fetched ahead from another site: the run fetches it", qPrintable(f.localPath));
        end(f, Keep::None);  // the run has moved to another site meanwhile
        return 0;
    }
    taken_ = f;
    return f.id;
}

void FetchAhead::endTaken(int32_t id, Keep keep)
{
    // An id of 0 or one other than the taken transfer is ignored, so ending twice does nothing.
    if (id == 0 || taken_.id != id)
        return;
    const Flight f = taken_;
    taken_ = Flight{};
    end(f, keep);
}

void FetchAhead::endAll(bool stopped)
{
    // Moved out first so flight_ is already empty while each transfer is ended.
    const std::vector<Flight> open = std::move(flight_);
    flight_.clear();
    for (const Flight &f : open)
        end(f, stopped ? Keep::Resumable : Keep::None);
}

void FetchAhead::end(const Flight &f, Keep keep)
{
    if (keep == Keep::Current) {
        // The validator is read before aheadEnd, after which the transfer is gone; the file is
        // always kept, and recorded only when resume_ is on.
        const QByteArray validator = engine_.aheadValidator(f.id);
        engine_.aheadEnd(f.id, true);
        if (resume_)
            RecordShortCopy(f.localPath, f.url, validator, f.listedSize);
        return;
    }
    if (keep == Keep::Resumable) {
        // Tied to its answer like the copy a stopped transfer leaves; a copy
        // that cannot be continued (no bytes, whole, no validator) goes.
        const AheadStatus st = engine_.aheadStatus(f.id);
        const QByteArray validator = resume_ ? engine_.aheadValidator(f.id) : QByteArray();
        // Example: listed 1000, 400 received with a validator: kept and recorded; 0 or 1000 bytes,
        // or no validator: removed.
        const bool partial = st.bytes > 0 && st.bytes < f.listedSize;
        engine_.aheadEnd(f.id, partial && !validator.isEmpty());
        if (partial && !validator.isEmpty())
            RecordShortCopy(f.localPath, f.url, validator, f.listedSize);
        return;
    }
    // Whole keeps the file; None removes it.
    engine_.aheadEnd(f.id, keep == Keep::Whole);
}

}  // namespace veltoweb
