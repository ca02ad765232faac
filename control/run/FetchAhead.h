// The files of an update fetched ahead of the download run (Parametri/Parallel):
// while the run works through the files in list order, the next small files
// of the update are already coming from the current site, several at once.
// The run asks for a file's transfer when it reaches the file; whatever is not
// asked for is ended when the run ends.
#pragma once

#include "Engine.h"
#include "run/EventFd.h"
#include "SessionState.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace veltoweb {

// Reads Parametri/Parallel into s.parallel: the transfers a run keeps in flight
// together, the one it waits for included (1: one at a time; missing or not
// a whole number from 1: kDefaultParallel; at most kMostParallel). Never throws.
void ReadParallel(SessionState &s);

class FetchAhead {
public:
    // Well ahead of 6 on the emulated link of ./dev bench, and near the six
    // connections a browser opens to one server (figures in bench/RESULTS.md).
    static constexpr int kDefaultParallel = 8;
    static constexpr int kMostParallel = 16;
    // Files listed this large or larger are never fetched ahead: the run
    // fetches them one at a time, with at most kBesideLarge small files ahead
    // in flight beside each.
    static constexpr int64_t kLargeFile = 1024 * 1024;
    static constexpr int kBesideLarge = 2;

    // Fetches up to parallel - 1 files ahead through engine; off when parallel
    // is 1 or less, the engine lacks the calls, or no event can be made.
    FetchAhead(Engine &engine, int parallel);
    // Ends what is still in flight as after a stop (see endAll).
    ~FetchAhead();
    FetchAhead(const FetchAhead &) = delete;
    FetchAhead &operator=(const FetchAhead &) = delete;

    bool on() const { return on_; }
    // Whether the file system of folder has room for bytes and a margin: a run
    // that may fill it fetches one file at a time, so a full disk meets the
    // same file as it always did. False when it cannot be told.
    static bool roomFor(const QString &folder, int64_t bytes);
    // Transfers ahead started and not yet taken, arrived ones included (the
    // engine holds 64 with the one taken).
    static constexpr int kMostAhead = 63;

    // How many more may start now: up to parallel transfers in flight (the one
    // taken and, when ownTransfer, the run's own counted), up to most (when
    // not 0) transfers ahead in flight, up to kMostAhead started and not yet
    // taken (arrived ones wait for the run); 0 when off.
    int room(int most, bool ownTransfer);
    // Whether a transfer ahead not yet taken is still receiving.
    bool inFlight();
    // Whether file index was started ahead and is not yet taken.
    bool holds(int index) const;
    // Whether the run has taken a transfer it has not ended yet.
    bool hasTaken() const { return taken_.id != 0; }
    // The event the engine signals when a transfer ahead ends.
    int eventFd() const { return event_.fd(); }

    // Starts fetching file index from url into localPath (body at most
    // listedSize bytes). False when it did not start (the file is there
    // already, the engine refused): the run fetches it itself.
    bool start(int index, const QByteArray &url, const QString &localPath, int64_t listedSize);
    // The transfer of file index, when one was started from url: its id, now
    // the caller's to end (endTaken); 0 when none. One from another url is
    // ended and its file removed.
    int32_t take(int index, const QByteArray &url);
    // Where a taken (or any open) transfer stands.
    AheadStatus status(int32_t id) { return engine_.aheadStatus(id); }
    // Ends a taken transfer: its file kept whole (adopted); kept as the run's
    // own transfer leaves its file when it is cut short (a stop, a switch of
    // site): tied to its answer when it is partial (current); kept only when
    // it is a partial copy that can be continued, tied to its answer
    // (resumable); or removed.
    enum class Keep { Whole, Current, Resumable, None };
    void endTaken(int32_t id, Keep keep);
    // Ends every transfer not taken: after a stop, each partial copy that can
    // be continued stays tied to its answer, the rest is removed.
    void endAll(bool stopped);

private:
    struct Flight {
        int index = 0;
        int32_t id = 0;
        QByteArray url;
        QString localPath;
        int64_t listedSize = 0;
    };
    void end(const Flight &f, Keep keep);
    int running();  // transfers ahead not yet taken that are still receiving
    std::vector<Flight>::const_iterator find(int index) const;

    Engine &engine_;
    EventFd event_;
    int parallel_ = 1;
    bool on_ = false;
    bool resume_ = true;  // Parametri/Resume: partial copies are tied to their answers
    std::vector<Flight> flight_;
    Flight taken_;        // the transfer last taken, until ended
};

}  // namespace veltoweb
