/*
 * Helpers the fuzz targets share. A static object installs a UI factory that aborts, so any
 * attempt to open a window ends the run. The functions turn raw input into list text, decide which
 * library errors count as expected, return reset state objects, and write input bytes into files
 * in one scratch folder.
 */
#include "FuzzSupport.h"

#include "Ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <veltoweb/VeltoWebCtrl.h>

namespace veltoweb {

namespace {

// The parsers under test show no window; a target that reached one is a fault.
std::unique_ptr<Ui> AbortAtAnyWindow(FrontEnd)
{
    std::fprintf(stderr, "fuzz: a window was asked for\n");
    std::abort();
}

// Constructed during static initialization of this file, so the aborting factory is in place
// before any target calls into the library.
struct NoWindows {
    NoWindows() { SetUiFactory(&AbortAtAnyWindow); }
} const noWindows;

}  // namespace

namespace fuzz {

QString ListText(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 0xFF) {
        QString text;
        // An odd trailing byte is dropped. With size 4 (the marker plus 3 bytes), the text is one
        // unit built from data[1] as the low byte and data[2] as the high byte; data[3] is
        // ignored.
        text.resize(static_cast<qsizetype>((size - 1) / 2));
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
        return text;
    }
    return QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

void ExpectOnlyDocumentedFailures(const std::function<void()> &parse)
{
    try {
        parse();
    } catch (const VeltoWebError &e) {
        // Only VeltoWebError is caught here; other exception types leave through the caller.
        if (e.number() != 5 && e.number() != 6) {
            std::fprintf(stderr, "fuzz: undocumented failure %d: %s\n", e.number(), e.what());
            std::abort();
        }
    }
}

SessionState &FreshState()
{
    static SessionState s;
    // Every call returns the same static object, so a reference taken by an earlier call also sees
    // this reset.
    s = SessionState{};
    return s;
}

ControlState &FreshControl()
{
    static ControlState c;
    c = ControlState{};
    return c;
}

const QString &ScratchFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/veltoweb-fuzz-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/veltoweb-fuzz-XXXXXX"));
    // The path is taken once, but isValid is checked on every call, and the run aborts if the
    // folder could not be made.
    static const QString path = dir.path();
    if (!dir.isValid())
        std::abort();
    return path;
}

void WriteWhole(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
}

}  // namespace fuzz
}  // namespace veltoweb
