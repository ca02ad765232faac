#include "Demo.h"

#include "files/FileWrite.h"
#include "Serve.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DemoFile {
    const char *name;
    int size;
    const char *kind;
    const char *tag;
    const char *descr;
};

const DemoFile kFiles[] = {
    {"PROGRAMMA.EXE", 1536 * 1024, "P", "PRG001", "Programma principale"},
    {"ARCHIVI.DBF", 1024 * 1024, "T", "TAB001", "Tabelle aggiornate"},
    {"GUIDA.HLP", 384 * 1024, "H", "DOC001", "Guida in linea"},
    {"LEGGIMI.TXT", 6 * 1024, "X", "TXT001", "Note sull'aggiornamento"},
};

void out(const QString &text)
{
    const QByteArray b = text.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    std::fflush(stdout);
}

// The demo's own record, in the demo folder, of the folders it made.
const char *const kMarker = ".veltoweb-demo";
const char *const kSubFolders[] = {"status", "download", "site"};

// What a demo session leaves in the download folder: the update's files and the session's own.
const char *const kSessionFiles[] = {"part.log", "rep.log", "velto.ok", "ELENCO.VRT", "LISTA"};

QByteArray local(const QString &path) { return QFile::encodeName(path); }

// Writes a new plain file in place of whatever name path had (never through
// a symbolic link, never into a file that has another name as well).
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    if (::unlink(local(path).constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(local(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = veltoweb::WriteAll(fd, bytes) == 0;
    return ::close(fd) == 0 && ok;
}

QString identity(const struct stat &st)
{
    return QStringLiteral("%1 %2").arg(static_cast<qulonglong>(st.st_dev)).arg(static_cast<qulonglong>(st.st_ino));
}

// "name device inode" of each folder the demo made, as its record says.
QStringList madeFolders(const QString &base)
{
    const int fd = ::open(local(base + QLatin1Char('/') + QLatin1String(kMarker)).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray bytes(4096, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        n = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size()));
    ::close(fd);
    return n > 0 ? QString::fromUtf8(bytes.left(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

// True when the folder (opened without following a link) holds no entry.
bool isEmptyFolder(int dirFd)
{
    const int dup = ::dup(dirFd);
    DIR *d = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!d)
        return false;
    bool empty = true;
    while (const dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            empty = false;
    ::closedir(d);
    return empty;
}

// Makes the demo's sub-folders of base ready, or says why it will not: a
// folder the demo made before is kept and its demo files removed; one it did
// not make is used only when empty; a symbolic link or another kind of file in
// a folder's place is refused. On success the record names every folder.
bool prepareFolders(const QString &base, const DemoFile *files, int fileCount, QString &refusal)
{
    const QStringList made = madeFolders(base);
    QStringList record;
    for (const char *name : kSubFolders) {
        const QString path = base + QLatin1Char('/') + QLatin1String(name);
        struct stat st {};
        if (::lstat(local(path).constData(), &st) != 0) {
            if (errno != ENOENT || ::mkdir(local(path).constData(), 0755) != 0 || ::lstat(local(path).constData(), &st) != 0) {
                refusal = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
        }
        if (!S_ISDIR(st.st_mode)) {
            refusal = QStringLiteral("%1 is not a folder of its own (a symbolic link or a file); "
                                     "the demo writes only in folders it made").arg(path);
            return false;
        }
        const int dirFd = ::open(local(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (dirFd < 0 || ::fstat(dirFd, &opened) != 0 || identity(opened) != identity(st)) {
            if (dirFd >= 0)
                ::close(dirFd);
            refusal = QStringLiteral("cannot open the folder %1").arg(path);
            return false;
        }
        const QString entry = QLatin1String(name) + QLatin1Char(' ') + identity(st);
        if (made.contains(entry)) {
            // The demo's own folder: from the download folder only what a demo session writes goes.
            if (std::strcmp(name, "download") == 0) {
                for (int i = 0; i < fileCount; ++i)
                    (void)::unlinkat(dirFd, files[i].name, 0);
                for (const char *own : kSessionFiles)
                    (void)::unlinkat(dirFd, own, 0);
            }
        } else if (!isEmptyFolder(dirFd)) {
            ::close(dirFd);
            refusal = QStringLiteral("%1 holds files the demo did not write; the demo uses only an empty "
                                     "folder or one it made (choose another --dir)").arg(path);
            return false;
        }
        ::close(dirFd);
        record << entry;
    }
    if (!writeBytes(base + QLatin1Char('/') + QLatin1String(kMarker), (record.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8())) {
        refusal = QStringLiteral("cannot write %1/%2").arg(base, QLatin1String(kMarker));
        return false;
    }
    return true;
}

// Deterministic content so sizes and checksums are the same on every run.
QByteArray content(const DemoFile &f)
{
    QByteArray b(f.size, Qt::Uninitialized);
    uint32_t x = 2463534242u ^ static_cast<uint32_t>(f.size);
    for (int i = 0; i < f.size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = static_cast<char>(x & 0xFF);
    }
    return b;
}

int checksum(const QByteArray &b)
{
    unsigned sum = 0;
    for (char c : b)
        sum += static_cast<unsigned char>(c);
    return static_cast<int>(sum & 0xFF);
}

}  // namespace

int RunDemoCommand(const DemoOptions &opts)
{
    QString base = opts.dir;
    if (base.isEmpty()) {
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        if (cache.isEmpty())
            cache = QDir::homePath() + QStringLiteral("/.cache");
        base = cache + QStringLiteral("/veltoweb-demo");
    }
    const QString statusDir = base + QStringLiteral("/status");
    const QString downloadDir = base + QStringLiteral("/download");
    const QString siteDir = base + QStringLiteral("/site");
    if (!QDir().mkpath(base)) {
        std::fprintf(stderr, "veltoweb: cannot create %s\n", base.toLocal8Bit().constData());
        return 1;
    }
    // A fresh download folder every time, so the demo always shows a whole
    // session; but only the demo's own files are ever removed or overwritten.
    QString refusal;
    if (!prepareFolders(base, kFiles, static_cast<int>(std::size(kFiles)), refusal)) {
        std::fprintf(stderr, "veltoweb: demo: %s\n", refusal.toLocal8Bit().constData());
        return 2;
    }
    const QString updateDir = siteDir + QStringLiteral("/agg01");
    struct stat st {};
    if ((::lstat(local(updateDir).constData(), &st) != 0 && ::mkdir(local(updateDir).constData(), 0755) != 0)
        || ::lstat(local(updateDir).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "veltoweb: demo: %s is not a folder of its own\n", updateDir.toLocal8Bit().constData());
        return 2;
    }
    if (!writeBytes(statusDir + QStringLiteral("/status.inf"),
                    "; Stato del prodotto installato\r\n[Status]\r\ncc=12345\r\nprod=VELTO\r\nver=4.2\r\n")) {
        std::fprintf(stderr, "veltoweb: demo: cannot write %s/status.inf\n", statusDir.toLocal8Bit().constData());
        return 1;
    }

    QString items;
    for (const DemoFile &f : kFiles) {
        const QByteArray bytes = content(f);
        if (!writeBytes(updateDir + QLatin1Char('/') + QLatin1String(f.name), bytes)) {
            std::fprintf(stderr, "veltoweb: demo: cannot write %s/%s\n", updateDir.toLocal8Bit().constData(), f.name);
            return 1;
        }
        items += QStringLiteral("%1 %2 %3 %4 %5 %6#")
                     .arg(QLatin1String(f.name)).arg(f.size).arg(checksum(bytes))
                     .arg(QLatin1String(f.kind), QLatin1String(f.tag), QLatin1String(f.descr));
    }

    ServeOptions serveOpts;
    serveOpts.dir = siteDir;
    serveOpts.rate = 700 * 1024;  // slow enough to watch the progress for a few seconds
    FolderServer server;
    QString error;
    if (!server.start(serveOpts, error)) {
        std::fprintf(stderr, "veltoweb: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    VeltoWebCtrl ctrl;
    ctrl.setStp(statusDir);
    ctrl.setDwp(downloadDir);

    out(QStringLiteral("Demo folder: %1\nServing the update from %2\n\n").arg(base, site));
    out(QStringLiteral("Status query (GetStatusInf):\n  %1\n\n").arg(ctrl.GetStatusInf()));

    const QString uList = QStringLiteral("UPD") + QStringLiteral("AGG01#agg01#0#Aggiornamento dimostrativo#") + items
                          + QStringLiteral("@");
    const QString sList = QStringLiteral("SITI#@&principale=%1&riserva=%1&").arg(site);
    out(QStringLiteral("Update list:\n  %1\nSite list:\n  %2\n\n").arg(uList, sList));

    const QString result = ctrl.DownloadUpdates(uList, sList);
    server.stop();
    out(QStringLiteral("Result (DownloadUpdates):\n  %1\n\n").arg(result));

    QFile rep(downloadDir + QStringLiteral("/rep.log"));
    if (rep.open(QIODevice::ReadOnly)) {
        QString text = QString::fromLatin1(rep.readAll());
        text.remove(QLatin1Char('\r'));
        out(QStringLiteral("rep.log:\n%1\n").arg(text));
    }
    out(QStringLiteral("Installer files: %1/ELENCO.VRT and %1/LISTA\n").arg(downloadDir));
    return 0;
}
