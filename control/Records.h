// The records a session works on: the update, file, site and journal rows,
// the 1-based tables that hold them, and the state codes and answers they carry.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace veltoweb {

// Date-times and durations: days since 1899-12-30 00:00, fraction = time of day.
using DateTime = double;

// Update states (in `updates`) and run states (in `results`).
namespace UpdateState {
constexpr int Listed = 0;       // listed, nothing known
constexpr int Partial = 1;      // partly received / finished with errors
constexpr int Complete = 2;     // normal run finished every file cleanly
constexpr int Completed = 3;    // completion run finished every fetched file cleanly
constexpr int ListedPct = 6;    // listed, dir began with "%": treated like Listed
}  // namespace UpdateState

// File states.
namespace FileState {
constexpr int Pending = 0;
constexpr int Received = 2;         // right size (and checksum), normal run or journal
constexpr int ReceivedCompletion = 3;
constexpr int ChecksumError = 4;
constexpr int SizeError = 5;
}  // namespace FileState

// What a window answered (GoAhead, Again, GiveUp), or what an attempt of the
// download run decided (also NextSite).
enum class Choice : int16_t {
    GoAhead = 0,   // go ahead: OK, "Completarlo", a new attempt of the run
    Again = 1,     // once more / yes: "Riprova", "Si", "Riscaricarlo tutto", a retry
    GiveUp = 2,    // give up: "Annulla", "Abbandona", "No", "Non scaricarlo"
    NextSite = 3,  // the low-speed rule moved on to the next site
};

// One update of the update list; also one download run's outcome in `results`.
struct UpdateEntry {
    QString dir;
    QString name;
    QString info;
    int fileCount = 0;
    int firstFile = 0;   // 1-based index into files (or resultFiles); 0 = none
    int state = 0;
    DateTime startTime = 0;
    DateTime elapsed = 0;
    int64_t bytesReceived = 0;   // 64-bit: a run of files near 2 GiB each adds past 32 bits
    int32_t goodSpeed = 0;
};

// One file of an update.
struct FileEntry {
    QString name;
    QString kind;
    QString tag;
    QString descr;
    int32_t size = 0;
    int64_t diskSize = 0;   // the size on disk, whole: a copy longer than any 32-bit size stays longer
    int state = 0;
    int checksum = -1;   // 16-bit value; -1 = no checksum to test
    QByteArray digest;   // SHA-256 of the file (32 bytes) from the update's info; empty = none
};

// One download site.
struct SiteEntry {
    QString name;
    QString url;
};

// One row of part.log.
struct JournalEntry {
    QString updateName;
    QString fileList;
};

// A growable table numbered from 1, as every table of the session is.
template <typename T>
class Table {
public:
    // Entry i (1-based); throws std::out_of_range outside 1..size().
    T &at(int i) { return items_.at(static_cast<size_t>(i - 1)); }
    const T &at(int i) const { return items_.at(static_cast<size_t>(i - 1)); }
    int size() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    // Makes room for n entries without moving them again as they are appended.
    void reserve(int n) { items_.reserve(static_cast<size_t>(n < 0 ? 0 : n)); }
    // Grows or shrinks to n entries, keeping the first ones.
    void resize(int n) { items_.resize(static_cast<size_t>(n < 0 ? 0 : n)); }
    // Appends and returns the new entry's index.
    int append(const T &v) { items_.push_back(v); return size(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<T> items_;
};

// Indices first..last of a run of entries (an update's files, a run's copies)
// that exist in their table; empty when last < first.
struct IndexRange {
    int first;
    int last;
};

// The entries first..first+count-1 of table t, clamped to what t holds.
template <typename T>
IndexRange RangeIn(const Table<T> &t, int first, int count)
{
    return {first < 1 ? 1 : first, first + count - 1 < t.size() ? first + count - 1 : t.size()};
}

}  // namespace veltoweb
