// Whether Qt windows can be shown, found out before any QGuiApplication is
// created: Qt's platform plugin aborts the process when the display it is
// given does not answer (a stale DISPLAY of an ended ssh session, say).
#pragma once

#include <QByteArray>
#include <QString>

struct DisplayCheck {
    bool usable = false;
    // A display or a platform was named (DISPLAY, WAYLAND_DISPLAY or
    // QT_QPA_PLATFORM): an unusable one deserves a word on standard error.
    bool named = false;
    // Why the windows cannot be shown (empty when usable).
    QString reason;
    // The platform plugin that was found to work, for QT_QPA_PLATFORM when
    // the user named none (empty: leave Qt's own choice).
    QByteArray platform;
};

// Looks at QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY: a display-free
// platform (offscreen, minimal, vnc) is usable as it is; an X display must
// accept a connection (libxcb, loaded at run time) and a Wayland display its
// socket, each within boundMs (a display behind a black hole cannot hang the
// program). Never throws.
DisplayCheck ProbeDisplay(int boundMs = 3000);

// True when an X server answers on display (as DISPLAY spells it) within
// boundMs; otherwise false with the reason in why.
bool XDisplayAnswers(const QByteArray &display, int boundMs, QString &why);

// True when the Wayland compositor's socket named by waylandDisplay (as
// WAYLAND_DISPLAY spells it: a name in $XDG_RUNTIME_DIR or an absolute path)
// accepts a connection; otherwise false with the reason in why.
bool WaylandDisplayAnswers(const QByteArray &waylandDisplay, QString &why);
