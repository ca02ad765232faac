/*
 * Decides whether a Qt GUI can start here by checking that a display actually answers.
 * ProbeDisplay reads QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY. When a platform list is named,
 * it tests each entry in order; otherwise it tries X first, then Wayland. The X check runs libxcb,
 * loaded at run time, on a detached thread bounded by a timeout. The Wayland check connects a
 * nonblocking Unix socket, and the failures are joined into the returned reason.
 */
#include "DisplayProbe.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// libxcb's three calls the probe needs, bound at run time so the program
// needs no X library to build or to run in a terminal.
struct Xcb {
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    // All three stay null unless LoadXcb resolves them, and callers use them only after it returns
    // true.
    Connect connect = nullptr;
    HasError hasError = nullptr;
    Disconnect disconnect = nullptr;
};

bool LoadXcb(Xcb &xcb)
{
    // Kept loaded: Qt's own X plugin links the same library.
    static void *const lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    // The static handle is opened once per process, so if that fails, every later call fails too
    // without trying again.
    if (!lib)
        return false;
    xcb.connect = reinterpret_cast<Xcb::Connect>(::dlsym(lib, "xcb_connect"));
    xcb.hasError = reinterpret_cast<Xcb::HasError>(::dlsym(lib, "xcb_connection_has_error"));
    xcb.disconnect = reinterpret_cast<Xcb::Disconnect>(::dlsym(lib, "xcb_disconnect"));
    // Returns true only when all three symbols were found.
    return xcb.connect && xcb.hasError && xcb.disconnect;
}

// What the connecting thread hands back; shared, as a thread that is still
// connecting when the bound passes is left to finish on its own.
struct Attempt {
    std::mutex mutex;
    std::condition_variable done;
    // These fields are guarded by mutex. finished lets wait_for tell a real result from a timeout
    // or a spurious wake, and error holds the value from hasError.
    bool finished = false;
    int error = 0;
};

// A Wayland platform plugin among Qt's plugins (Debian's qt6-wayland).
bool HaveWaylandPlugin()
{
    QStringList roots = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Folders from QT_PLUGIN_PATH are searched first, then Qt's own plugins path; any
    // libqwayland*.so under a platforms subfolder counts.
    roots << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString &root : roots)
        if (!QDir(root + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

}  // namespace

bool XDisplayAnswers(const QByteArray &display, int boundMs, QString &why)
{
    Xcb xcb;
    if (!LoadXcb(xcb)) {
        why = QStringLiteral("the X library libxcb.so.1 cannot be loaded");
        return false;
    }
    // Both threads hold the Attempt through shared_ptr, so a thread still blocked in connect after
    // the timeout writes into an object that is still alive. xcb and display are captured by value
    // for the same reason.
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, xcb, display] {
        // The error is read before disconnect, because disconnect ends the connection object.
        void *connection = xcb.connect(display.constData(), nullptr);
        const int error = xcb.hasError(connection);
        xcb.disconnect(connection);
        const std::lock_guard<std::mutex> lock(attempt->mutex);
        attempt->finished = true;
        attempt->error = error;
        attempt->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(attempt->mutex);
    // The predicate form returns false only when boundMs passes with finished still false; the
    // detached thread may finish later, and nobody reads its result.
    if (!attempt->done.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return attempt->finished; })) {
        why = QStringLiteral("the X display '%1' did not answer within %2 s")
                  .arg(QString::fromLocal8Bit(display))
                  .arg(boundMs / 1000.0);
        return false;
    }
    if (attempt->error != 0) {
        why = QStringLiteral("the X display '%1' does not answer").arg(QString::fromLocal8Bit(display));
        return false;
    }
    return true;
}

bool WaylandDisplayAnswers(const QByteArray &waylandDisplay, QString &why)
{
    QByteArray path = waylandDisplay;
    // A relative name such as wayland-0 becomes $XDG_RUNTIME_DIR/wayland-0; an absolute path is
    // used as it is.
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            why = QStringLiteral("WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR is not");
            return false;
        }
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Using >= leaves room for the closing NUL, which the zero-initialized address already holds.
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
        why = QStringLiteral("the Wayland socket name '%1' is too long").arg(QString::fromLocal8Bit(path));
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A full backlog (EAGAIN) still means a compositor listens there.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 || errno == EAGAIN;
    // errno is saved before close can change it; it is used only when the connect failed.
    const int err = errno;
    ::close(fd);
    if (!answers)
        why = QStringLiteral("the Wayland display '%1' does not answer (%2)")
                  .arg(QString::fromLocal8Bit(waylandDisplay), QString::fromLocal8Bit(std::strerror(err)));
    return answers;
}

DisplayCheck ProbeDisplay(int boundMs)
{
    DisplayCheck check;
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM").trimmed();
    const QByteArray x = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QStringList reasons;

    if (!platforms.isEmpty()) {
        // The user's choice, possibly a list Qt tries in order ("wayland;xcb"),
        // each entry possibly with options ("offscreen:fontengine=freetype").
        check.named = true;
        // Entries are tried in order, and the first usable one returns at once. check.platform is
        // never set on this path.
        for (const QByteArray &entry : platforms.split(';')) {
            // For "offscreen:fontengine=freetype" the name is "offscreen"; empty entries, such as
            // one after a trailing ';', are skipped.
            const QByteArray name = entry.split(':').first().trimmed().toLower();
            if (name.isEmpty())
                continue;
            QString why;
            if (name == "xcb") {
                // When DISPLAY is unset, XDisplayAnswers is not called and why is filled in below
                // instead.
                check.usable = !x.isEmpty() && XDisplayAnswers(x, boundMs, why);
                if (x.isEmpty())
                    why = QStringLiteral("DISPLAY is not set");
            } else if (name.startsWith("wayland")) {
                check.usable = !wayland.isEmpty() && WaylandDisplayAnswers(wayland, why);
                if (wayland.isEmpty())
                    why = QStringLiteral("WAYLAND_DISPLAY is not set");
            } else {
                // Display-free, or a platform of its own (a frame buffer, say) that only Qt can try.
                check.usable = true;
            }
            if (check.usable)
                return check;
            reasons << why;
        }
        // Reached only when no entry was usable; reasons is empty when every entry was blank.
        check.reason = QStringLiteral("QT_QPA_PLATFORM is '%1' and %2")
                           .arg(QString::fromLocal8Bit(platforms), reasons.join(QStringLiteral("; ")));
        return check;
    }

    // No platform named: the X display first (Qt's default here), then Wayland.
    if (!x.isEmpty()) {
        check.named = true;
        QString why;
        if (XDisplayAnswers(x, boundMs, why)) {
            check.usable = true;
            check.platform = "xcb";
            return check;
        }
        reasons << why;
    }
    if (!wayland.isEmpty()) {
        check.named = true;
        QString why;
        if (WaylandDisplayAnswers(wayland, why)) {
            // A socket that answers is not enough without the plugin, so the socket's success is
            // replaced by a reason about the plugin.
            if (HaveWaylandPlugin()) {
                check.usable = true;
                check.platform = "wayland";
                return check;
            }
            why = QStringLiteral("the Wayland display answers but Qt's Wayland plugin is not installed");
        }
        reasons << why;
    }
    // named is true here only if DISPLAY or WAYLAND_DISPLAY was set, so an environment with
    // neither gets its own message.
    check.reason = check.named ? reasons.join(QStringLiteral("; "))
                               : QStringLiteral("no display is set (DISPLAY, WAYLAND_DISPLAY)");
    return check;
}
