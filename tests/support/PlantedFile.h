// A test helper: things a hostile folder holds where a plain file should be.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb::test {

enum class Planted { Link, DanglingLink, HardLink, Fifo };

inline const char *PlantedName(Planted k)
{
    switch (k) {
    case Planted::Link: return "symbolic link";
    case Planted::DanglingLink: return "link to a missing file";
    case Planted::HardLink: return "hard link";
    case Planted::Fifo: return "FIFO";
    }
    return "";
}

// Puts a thing of kind k at path. Links point at target, which is first
// written with bytes (not for a dangling link; a FIFO has no target). False
// when it could not be made.
inline bool Plant(Planted k, const QString &path, const QString &target, const QByteArray &bytes)
{
    const QByteArray p = QFile::encodeName(path), t = QFile::encodeName(target);
    if (k == Planted::Fifo)
        return ::mkfifo(p.constData(), 0600) == 0;
    if (k != Planted::DanglingLink) {
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
    }
    return k == Planted::HardLink ? ::link(t.constData(), p.constData()) == 0
                                  : ::symlink(t.constData(), p.constData()) == 0;
}

// What stands at path, links not followed: 'l' link, 'p' FIFO, 'f' plain
// file, 'd' folder, '?' anything else, '-' nothing.
inline char TypeAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    return S_ISLNK(st.st_mode) ? 'l' : S_ISFIFO(st.st_mode) ? 'p' : S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : '?';
}

}  // namespace veltoweb::test
