// The session report (rep.log), the result text and the marker velto.ok.
#pragma once

#include "SessionState.h"

namespace veltoweb {

// Starts reportText and resultText with the session header; reportRuns = 0. Never throws.
void BeginReport(SessionState &s);
// Adds the success / partial / completed sections from results, empties
// results and resultFiles; after a complete run flushes ELENCO.VRT, LISTA and
// the folder to the disk and then creates velto.ok (not when the flush fails).
// Never throws.
void FinishReport(SessionState &s);
// Adds run r's block and result part for section code (-1, 2 or 3); a run
// outside results adds nothing. Never throws.
void ReportRun(SessionState &s, int r, int code);
// Appends reportText and the closing lines to rep.log when a run was reported.
// A rep.log that cannot be opened is skipped; a failed append is taken back and
// throws VeltoWebError 61 (disk full) or 57.
void AppendReportFile(SessionState &s);

}  // namespace veltoweb
