// The program's standard streams: a reader that goes away never kills a
// session, a file the session opens never becomes descriptor 0, 1 or 2, and a
// result that cannot be written is reported instead of lost.
#pragma once

#include <QByteArray>
#include <QString>

// Call first in main: a write to a closed pipe then fails with EPIPE instead
// of killing the process, and descriptors 0-2 that were closed are opened on
// /dev/null (a closed standard output is remembered: results cannot reach it).
void PrepareStandardStreams();

// Writes bytes to standard output and flushes it. Returns false with the
// reason in error when they could not all be written.
bool WriteStandardOutput(const QByteArray &bytes, QString &error);
