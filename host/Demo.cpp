#include "Demo.h"

#include "Serve.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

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

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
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
    // A fresh download folder every time, so the demo always shows a whole session.
    QDir(downloadDir).removeRecursively();
    for (const QString &d : {statusDir, downloadDir, siteDir + QStringLiteral("/agg01")}) {
        if (!QDir().mkpath(d)) {
            std::fprintf(stderr, "veltoweb: cannot create %s\n", d.toLocal8Bit().constData());
            return 1;
        }
    }
    writeBytes(statusDir + QStringLiteral("/status.inf"),
               "; Stato del prodotto installato\r\n[Status]\r\ncc=12345\r\nprod=VELTO\r\nver=4.2\r\n");

    QString items;
    for (const DemoFile &f : kFiles) {
        const QByteArray bytes = content(f);
        writeBytes(siteDir + QStringLiteral("/agg01/") + QLatin1String(f.name), bytes);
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
