/*
 * Shows the progress window for handler and waits for it to close, then rethrows what the run
 * threw, outside the event loop.
 */
#include "Windows.h"
#include "download/DownloadForm.h"

#include <exception>

namespace veltoweb {

void ShowDownloadQt(ProgressHandler &handler)
{
    DownloadForm form(handler);
    form.exec();
    if (form.runFailure())
        std::rethrow_exception(form.runFailure());
}

}  // namespace veltoweb
