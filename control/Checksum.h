// The 8-bit additive checksum of a downloaded file.
#pragma once

#include <QString>
#include <cstdint>

namespace veltoweb {

// Sum of the file's bytes modulo 256 (0..255), read 256 KiB at a time; -1
// when it is not a plain file (a link is not followed) or cannot be opened or
// read. Creates nothing, never throws.
int32_t FileChecksum(const QString &path);

}  // namespace veltoweb
