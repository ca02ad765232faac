// What the control keeps from one member call to the next: the folders and the
// extra parameter (its properties), the codes the status query read, the name
// the next session's fallback site carries, and the session running now.
// One instance per loaded library (controlState()); the core functions take
// the record they work on as an argument, so tests hand in records of their own.
#pragma once

#include <QString>

namespace veltoweb {

struct SessionState;

// The two folders: all the configuration dialog and the prompts that open it
// may touch.
struct Folders {
    QString statusFilePath;  // the Stp property; filled from the settings while empty
    QString downloadPath;    // the Dwp property; filled from the settings while empty
};

struct ControlState : Folders {
    QString extParam;        // the Ext property; also the status file's ext entry
    QString clientCode;      // cc of the last status query: the history's first field
    QString productCode;     // prod of the last status query: the history's third field
    // The name of the first site of the last session's site table: a session
    // whose site list names no site gives it to its fallback site.
    QString firstSiteName;
    // The session DownloadUpdates is running, so CancelUpdate can stop it;
    // nullptr between sessions.
    SessionState *running = nullptr;
};

// The library's one control state, shared by every control instance.
ControlState &controlState();

}  // namespace veltoweb
