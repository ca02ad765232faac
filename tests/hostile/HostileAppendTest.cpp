// A full disk during every append of a whole veltoweb session: the file-size
// limit (prlimit, SIGXFSZ ignored) cuts ELENCO.VRT, LISTA and rep.log at a
// record's boundary and inside a record, and part.log's rewrite. Whole records
// written before the failure stay, a record cut short is taken back, and the
// failure is reported as that file's failed write is.
#include "SessionProcess.h"

#include <QDir>
#include <QFile>

using namespace veltoweb::test;

namespace {

constexpr int kLimit = 4000;

// size bytes of whole lines ("x...x" CR LF) standing for earlier records.
QByteArray earlier(int size)
{
    QByteArray b;
    while (b.size() + 40 <= size)
        b += QByteArray(38, 'x') + "\r\n";
    if (b.size() < size)
        b += QByteArray(size - b.size() - 2, 'y') + "\r\n";
    return b;
}

class HostileAppendTest : public ListedFilesTest {};

// The program under a file-size limit of bytes, SIGXFSZ ignored: a write past it fails with EFBIG.
QStringList sizeLimit(int bytes)
{
    return {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- \"$0\" \"$@\"").arg(bytes)};
}

}  // namespace

TEST_F(HostileAppendTest, AppendCutShortKeepsOnlyWholeRecords)
{
    struct Case {
        const char *what;
        const char *file;     // the file seeded near the limit
        int room;             // bytes left below the limit
        bool partial;         // the partial list (else the clean one)
        int keptRecords;      // new whole records the file keeps
        const char *failure;  // box heading on standard error, or "error 61"
    };
    const char *vrt = "Errore scrittura 'ELENCO.VRT'", *lista = "Errore scrittura file 'LISTA'";
    const Case cases[] = {
        {"LISTA full before its first line", "LISTA", 0, false, 0, lista},
        {"LISTA cut inside its first line", "LISTA", 3, false, 0, lista},
        {"LISTA full at a line's end", "LISTA", 8, false, 1, lista},
        {"LISTA cut inside its second line", "LISTA", 12, false, 1, lista},
        {"ELENCO.VRT cut inside its first record", "ELENCO.VRT", 20, false, 0, vrt},
        {"ELENCO.VRT full at a record's end", "ELENCO.VRT", 55, false, 1, vrt},
        {"ELENCO.VRT cut inside its second record", "ELENCO.VRT", 80, false, 1, vrt},
        {"rep.log full at a block's end", "rep.log", 0, false, 0, "error 61"},
        {"rep.log cut inside the block", "rep.log", 100, false, 0, "error 61"},
        {"part.log rewrite past the limit", "part.log", 10, true, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folders->download).removeRecursively();
        QDir().mkpath(folders->download);
        const QString name = QLatin1String(c.file);
        const QByteArray seed = name == QLatin1String("part.log")
                                    ? QByteArray("OLD#") + QByteArray(kLimit - c.room - 6, 'o') + "\r\n"
                                    : earlier(kLimit - c.room);
        ASSERT_EQ(seed.size(), kLimit - c.room);
        writeFile(QStringLiteral("down/") + name, seed);

        SessionProcess p(*folders, configHome.path(), c.partial ? PartialUpdateList() : CleanUpdateList(),
                         SiteList(server), sizeLimit(kLimit));
        p.closeInput();
        ASSERT_TRUE(p.wait(60000));
        const QByteArray now = readFile(down(name));
        ASSERT_TRUE(now.startsWith(seed)) << "earlier records lost";
        const QByteArray added = now.mid(seed.size());

        if (name == QLatin1String("LISTA")) {
            EXPECT_EQ(added, QByteArray("F0.BIN\r\n").repeated(c.keptRecords));
        } else if (name == QLatin1String("ELENCO.VRT")) {
            ASSERT_EQ(added.size(), 55 * c.keptRecords);
            if (c.keptRecords == 1) {
                EXPECT_TRUE(added.endsWith("PTAGTAG" + QByteArray("a").leftJustified(30) + "F0      \r\n"))
                    << added.toStdString();
            }
        } else {
            EXPECT_TRUE(added.isEmpty()) << added.toStdString();
        }

        const QString err = p.err();
        if (QLatin1String(c.failure) == QLatin1String("error 61")) {
            EXPECT_EQ(p.exitCode(), 2);
            EXPECT_TRUE(err.contains(QStringLiteral("veltoweb: error 61: Errore scrittura '"))) << err.right(2000).toStdString();
        } else if (*c.failure) {
            EXPECT_EQ(p.exitCode(), 0) << err.right(2000).toStdString();
            EXPECT_TRUE(err.contains(QLatin1String(c.failure))) << err.right(3000).toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("  numero       : 27"))) << err.right(3000).toStdString();  // EFBIG
            EXPECT_TRUE(p.out().startsWith(QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file ")))
                << p.out().toStdString();
        } else {
            EXPECT_EQ(p.exitCode(), 0) << err.right(2000).toStdString();
            EXPECT_TRUE(p.out().contains(QStringLiteral("PARZIALE@AGG02@"))) << p.out().toStdString();
        }
        for (const QString &n : folders->downloadNames())
            EXPECT_FALSE(n.endsWith(QLatin1String(".tmp"))) << n.toStdString();
    }
}
