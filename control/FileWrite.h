// Writing whole byte blocks to file descriptors, for the files the session appends or rewrites.
#pragma once

#include <QByteArray>

namespace veltoweb {

// Writes all of bytes to fd, retrying after interrupts. Returns 0 or the errno of the failed write.
int WriteAll(int fd, const QByteArray &bytes);

}  // namespace veltoweb
