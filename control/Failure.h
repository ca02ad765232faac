// Failures that travel to the host: the classic numbers and helpers to raise them.
#pragma once

#include <veltoweb/VeltoWebCtrl.h>

namespace veltoweb {

namespace FailureNumber {
constexpr int InvalidArgument = 5;   // invalid procedure call or argument
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int LibraryNotLoaded = 48; // error in loading a library
constexpr int Internal = 51;         // internal error
constexpr int DeviceIoError = 57;    // device I/O error
constexpr int DiskFull = 61;
constexpr int Busy = 17;             // a member called while a window or session of another one is open
constexpr int FolderInUse = 70;      // another session holds the download folder
constexpr int NoWindows = 429;       // Qt windows asked for (FrontEnd::Gui) without a QApplication
}  // namespace FailureNumber

// Throws VeltoWebError(number, text).
[[noreturn]] void Fail(int number, const QString &text);

}  // namespace veltoweb
