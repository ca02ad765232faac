// Writing whole byte blocks to file descriptors, for the files the session appends or rewrites.
#pragma once

#include <QByteArray>
#include <QList>

#include <veltoweb/VeltoWebCtrl.h>

namespace veltoweb {

// Writes all of bytes to fd, retrying after interrupts. Returns 0 or the errno of the failed write.
// The one such loop of the library and the program (exported for the host).
VELTOWEB_EXPORT int WriteAll(int fd, const QByteArray &bytes);

// Appends the records, in order, to fd (opened for appending). When a write
// fails, the file is cut back to the end of the last whole record written, so
// it never ends inside a record. Returns 0 or the errno of the failed write.
int AppendRecords(int fd, const QList<QByteArray> &records);

}  // namespace veltoweb
