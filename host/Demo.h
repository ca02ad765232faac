// `veltoweb demo`: a whole update session against a local, throttled server.
#pragma once

#include <QString>

struct DemoOptions {
    QString dir;  // "" = $XDG_CACHE_HOME/veltoweb-demo (default ~/.cache/veltoweb-demo)
};

// Builds the demo folder, serves one generated update, runs DownloadUpdates
// and prints what it left. Returns the exit status; throws VeltoWebError
// when a member fails towards the host.
int RunDemoCommand(const DemoOptions &opts);
