#include "Session.h"

#include "Failure.h"

namespace veltoweb {

void RunSession(SessionState &)
{
    Fail(FailureNumber::NotAvailable,
         QStringLiteral("DownloadUpdates is not available yet in this build: the update session is not built."));
}

}  // namespace veltoweb
