// Session tables built by hand, for tests of the steps that read them (the
// journal, the report, the hand-off files, the download run).
#pragma once

#include "SessionState.h"

#include <vector>

namespace veltoweb::test {

// Appends update u and its files to updates and files (u's firstFile and
// fileCount are set to them); returns its index.
int AddUpdate(SessionState &s, UpdateEntry u, const std::vector<FileEntry> &files);

// Appends the outcome of a download run and copies of its finished files to
// results and resultFiles (firstFile and fileCount set); returns its index.
int AddRun(SessionState &s, UpdateEntry run, const std::vector<FileEntry> &files);

}  // namespace veltoweb::test
