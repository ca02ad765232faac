// part.log as found on disk: LoadJournal reads any bytes without failing,
// marks only updates and files of the lists, and a SaveJournal of what it
// read, read back, marks the same received files. (A row with an empty list
// is dropped on a rewrite, so an update marked with no file received may lose
// its mark: nothing of it had arrived.)
#include "FuzzSupport.h"
#include "outputs/Journal.h"

#include <QFile>
#include <cstdlib>
#include <vector>

namespace {

using namespace veltoweb;

// Two updates as a session would list them: AGG01 (A.ZIP, B.ZIP, C.ZIP) and AGG02 (D.ZIP).
void listUpdates(SessionState &s)
{
    const struct { const char *name; std::vector<const char *> files; } list[] = {
        {"AGG01", {"A.ZIP", "B.ZIP", "C.ZIP"}}, {"AGG02", {"D.ZIP"}}};
    for (const auto &u : list) {
        UpdateEntry e;
        e.name = QLatin1String(u.name);
        e.state = UpdateState::Listed;
        e.firstFile = s.files.size() + 1;
        e.fileCount = static_cast<int>(u.files.size());
        s.updates.append(e);
        for (const char *f : u.files) {
            FileEntry fe;
            fe.name = QLatin1String(f);
            fe.state = FileState::Pending;
            s.files.append(fe);
        }
    }
}

std::vector<int> states(const SessionState &s)
{
    std::vector<int> out;
    for (int i = 1; i <= s.files.size(); ++i)
        out.push_back(s.files.at(i).state);
    return out;
}

bool validMarks(const SessionState &s)
{
    for (int i = 1; i <= s.updates.size(); ++i) {
        const UpdateEntry &u = s.updates.at(i);
        if (u.state != UpdateState::Listed && u.state != UpdateState::Partial)
            return false;
        for (int f = u.firstFile; f < u.firstFile + u.fileCount; ++f) {
            const int st = s.files.at(f).state;
            if (st != FileState::Pending && !(st == FileState::Received && u.state == UpdateState::Partial))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SessionState &s = fuzz::FreshState();
    s.downloadPath = fuzz::ScratchFolder();
    const QString journal = s.downloadPath + QStringLiteral("/part.log");
    fuzz::WriteWhole(journal, data, size);

    listUpdates(s);
    LoadJournal(s);  // never throws: an exception ends the fuzzer here
    if (!validMarks(s))
        std::abort();
    const std::vector<int> first = states(s);

    // Nothing ran: the rows of marked updates stay, so reading again marks the same.
    SaveJournal(s);
    SessionState &again = fuzz::FreshState();
    again.downloadPath = fuzz::ScratchFolder();
    listUpdates(again);
    LoadJournal(again);
    const std::vector<int> second = states(again);
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != second[i])
            std::abort();
    QFile::remove(journal);
    return 0;
}
