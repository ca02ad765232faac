/*
 * The report steps of a session: each of the four calls returns at once, leaving the state
 * unchanged.
 */
#include "Report.h"

namespace veltoweb {

void BeginReport(SessionState &) {}
void FinishReport(SessionState &) {}
void ReportRun(SessionState &, int, int) {}
void AppendReportFile(SessionState &) {}

}  // namespace veltoweb
