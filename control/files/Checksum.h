// The 8-bit additive checksum of a downloaded file.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace veltoweb {

// Sum of the file's bytes modulo 256 (0..255), read 256 KiB at a time; -1
// when it is not a plain file (a link is not followed) or cannot be opened or
// read. Creates nothing, never throws.
int32_t FileChecksum(const QString &path);

// The same over an open descriptor, from its offset to its end, with the
// number of bytes read in bytes; -1 when a read fails. fd stays open. Never throws.
int32_t FileChecksum(int fd, int64_t &bytes);

// The total of n bytes; its low 8 bits are their 8-bit checksum. Never throws.
uint64_t ByteSum(const unsigned char *p, size_t n);

// Reads fd from its offset to its end, 256 KiB at a time into a buffer kept
// for the calling thread, and hands every block to sink. False when the
// buffer cannot be had or a read fails. Never throws unless sink does.
bool ReadBlocks(int fd, const std::function<void(const unsigned char *, size_t)> &sink);

}  // namespace veltoweb
