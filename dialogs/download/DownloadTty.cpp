#include "Forms.h"
#include "download/DownloadModel.h"
#include "download/DownloadTtyView.h"

namespace veltoweb {

void ShowProgressTty(ProgressTask &task)
{
    DownloadModel model(task);
    DownloadTtyView view(model);
    const StopOnInterrupt ctrlC;
    // A terminal has no activation: the showing performs the task at once.
    model.activate();
    const std::exception_ptr failure = model.perform(view);
    view.finish();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace veltoweb
