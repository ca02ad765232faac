#include "Windows.h"
#include "download/DownloadModel.h"
#include "download/DownloadTtyView.h"

namespace veltoweb {

void ShowDownloadTty(ProgressHandler &handler)
{
    DownloadModel model(handler);
    DownloadTtyView view(model);
    const StopOnInterrupt ctrlC;
    // A terminal has no activation: the showing is the first and only one.
    if (model.activate()) {
        struct Finish {
            DownloadTtyView &v;
            ~Finish() { v.finish(); }
        } finish{view};
        model.performRun(view);
    }
}

}  // namespace veltoweb
