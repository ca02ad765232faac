// Shared by the fuzz targets: input as list text, the failure contract, a scratch folder.
#pragma once

#include "ControlState.h"
#include "SessionState.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace veltoweb::fuzz {

// The input as a list text. A first byte 0xFF takes the rest as UTF-16 code
// units (any QChar, lone surrogates included); otherwise the bytes are Latin-1.
QString ListText(const uint8_t *data, size_t size);

// Runs parse; a VeltoWebError must carry 5 (invalid argument) or 6 (overflow).
// Any other number or exception aborts, so libFuzzer reports it.
void ExpectOnlyDocumentedFailures(const std::function<void()> &parse);

// A session as DownloadUpdates makes one: new, nothing in it.
SessionState &FreshState();

// A control state as the library starts with: nothing in it.
ControlState &FreshControl();

// A private scratch folder in memory (/dev/shm when there), made once.
const QString &ScratchFolder();

// Writes bytes to path, replacing it; aborts when it cannot.
void WriteWhole(const QString &path, const uint8_t *data, size_t size);

}  // namespace veltoweb::fuzz
