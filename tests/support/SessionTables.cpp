#include "SessionTables.h"

namespace veltoweb::test {

namespace {

// Appends entry and its rows to their tables; entry's firstFile and fileCount name the rows.
int AppendWithRows(Table<UpdateEntry> &entries, Table<FileEntry> &rows, UpdateEntry entry,
                   const std::vector<FileEntry> &files)
{
    entry.firstFile = rows.size() + 1;
    entry.fileCount = static_cast<int>(files.size());
    for (const FileEntry &f : files)
        rows.append(f);
    return entries.append(entry);
}

}  // namespace

int AddUpdate(SessionState &s, UpdateEntry u, const std::vector<FileEntry> &files)
{
    return AppendWithRows(s.updates, s.files, std::move(u), files);
}

int AddRun(SessionState &s, UpdateEntry run, const std::vector<FileEntry> &files)
{
    return AppendWithRows(s.results, s.resultFiles, std::move(run), files);
}

}  // namespace veltoweb::test
