// Whole sessions of the veltoweb program in a download folder prepared to do
// harm: symbolic links (to a file outside the folder, or to one that does not
// exist yet), hard links and FIFOs in place of each file the session writes
// itself. Every session ends, each such write fails the way a failed write of
// that file ends, and nothing outside the download folder is created, written,
// emptied or removed.
#include "PlantedFile.h"
#include "SessionProcess.h"

#include <QDir>
#include <QFile>

#include <cerrno>

using namespace veltoweb::test;

namespace {

// AGG02 first: G1.BIN fails its checksum, so the run is partial and the
// journal gains "AGG02#G0.BIN". AGG01 then arrives whole: ELENCO.VRT, LISTA
// and velto.ok are written. rep.log gets the session's block.
const QString kList = PartialUpdateList() + CleanUpdateList().mid(3);
// The outside files hold a journal row: read through a link, it would mark AGG02.
const QByteArray kOutside = "AGG02#G0.BIN,G1.BIN\r\n";
const QByteArray kOldJournal = "OLD#X.ZIP\r\n";

class HostileFolderTest : public ListedFilesTest {
protected:
    void SetUp() override
    {
        ListedFilesTest::SetUp();
        QDir().mkpath(outside());
    }

    QString outside() const { return folders->root + "/outside"; }

    // Puts a thing of kind k at the download folder's name; returns the outside target.
    QString plant(const QString &name, Planted k)
    {
        const QString target = outside() + '/' + QString(name).replace('.', '_');
        EXPECT_TRUE(Plant(k, down(name), target, kOutside));
        return k == Planted::Fifo ? QString() : target;
    }
};

}  // namespace

// Each of the session's own files, in each hostile form: the session ends with
// the outcome a failed write of that file has, the thing planted stays as it
// was, and the outside tree is unchanged (a missing target is not created).
TEST_F(HostileFolderTest, LinksAndSpecialFilesInPlaceOfTheSessionFiles)
{
    struct Case {
        const char *name;
        Planted kind;
        const char *box;   // the "Dettagli errore" box shown, "" for none
        int number;        // its error number
    };
    const char *vrtBox = "Errore scrittura 'ELENCO.VRT'", *listaBox = "Errore scrittura file 'LISTA'";
    const Case cases[] = {
        {"part.log", Planted::Link, "", 0},        {"part.log", Planted::DanglingLink, "", 0},
        {"part.log", Planted::Fifo, "", 0},        {"part.log", Planted::HardLink, "", 0},
        {"rep.log", Planted::Link, "", 0},         {"rep.log", Planted::DanglingLink, "", 0},
        {"rep.log", Planted::Fifo, "", 0},         {"rep.log", Planted::HardLink, "", 0},
        {"velto.ok", Planted::Link, "", 0},        {"velto.ok", Planted::DanglingLink, "", 0},
        {"velto.ok", Planted::Fifo, "", 0},        {"velto.ok", Planted::HardLink, "", 0},
        {"ELENCO.VRT", Planted::Link, vrtBox, ELOOP}, {"ELENCO.VRT", Planted::DanglingLink, vrtBox, ELOOP},
        {"ELENCO.VRT", Planted::Fifo, vrtBox, ENXIO}, {"ELENCO.VRT", Planted::HardLink, vrtBox, EMLINK},
        {"LISTA", Planted::Link, listaBox, ELOOP},    {"LISTA", Planted::DanglingLink, listaBox, ELOOP},
        {"LISTA", Planted::Fifo, listaBox, ENXIO},    {"LISTA", Planted::HardLink, listaBox, EMLINK},
    };
    for (const Case &c : cases) {
        const QString name = QLatin1String(c.name);
        SCOPED_TRACE(std::string(c.name) + " as a " + PlantedName(c.kind));
        QDir(folders->download).removeRecursively();
        QDir(outside()).removeRecursively();
        QDir().mkpath(folders->download);
        QDir().mkpath(outside());
        writeFile(QStringLiteral("down/part.log"), kOldJournal);
        if (name == QLatin1String("part.log"))
            QFile::remove(down(name));
        const QString target = plant(name, c.kind);
        const char planted = TypeAt(down(name));
        const QStringList before = folders->outsideDownload();

        SessionProcess p(*folders, configHome.path(), kList, SiteList(server));
        p.closeInput();
        ASSERT_TRUE(p.wait(60000)) << "the session hangs";
        EXPECT_FALSE(p.crashed());
        EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
        const QString out = p.out();
        const QString err = p.err();

        // Nothing outside the folder changed; a missing target was not created.
        EXPECT_EQ(folders->outsideDownload(), before);
        if (c.kind == Planted::DanglingLink) {
            EXPECT_FALSE(QFile::exists(target));
        } else if (!target.isEmpty()) {
            EXPECT_EQ(readFile(target), kOutside);
        }
        EXPECT_EQ(TypeAt(down(name)), planted);

        const bool journalLinked = name == QLatin1String("part.log");
        if (journalLinked && c.kind == Planted::HardLink) {
            // A second name of a plain file is still a plain file of the
            // folder: it is read, AGG02 is offered for completion and skipped.
            EXPECT_FALSE(out.contains(QStringLiteral("AGG02"))) << out.toStdString();
        } else {
            // Nothing read through a link marked AGG02: it ran.
            EXPECT_TRUE(out.contains(QStringLiteral("PARZIALE@AGG02@"))) << out.toStdString();
        }
        if (*c.box) {
            EXPECT_TRUE(err.contains(QLatin1String(c.box))) << err.right(3000).toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("  numero       : %1").arg(c.number))) << err.right(3000).toStdString();
            EXPECT_TRUE(out.startsWith(QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file ")))
                << out.toStdString();
        } else {
            EXPECT_TRUE(out.startsWith(QStringLiteral("SESSIONE@"))) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("SUCCESSO@AGG01@"))) << out.toStdString();
        }
        // The other files are written as usual.
        for (const char *other : {"part.log", "rep.log", "velto.ok", "ELENCO.VRT", "LISTA"}) {
            if (QLatin1String(other) == name)
                continue;
            EXPECT_EQ(TypeAt(down(QLatin1String(other))), 'f') << other;
        }
        if (!journalLinked) {
            EXPECT_EQ(readFile(down(QStringLiteral("part.log"))), kOldJournal + "AGG02#G0.BIN\r\n");
        }
        for (const QString &n : folders->downloadNames())
            EXPECT_FALSE(n.endsWith(QLatin1String(".tmp"))) << n.toStdString();
    }
}

// The names of the journal's temporaries taken in advance by a link and a
// FIFO (the program's own process id, known to the shell that starts it): the
// rewrite passes over them, they stay, their targets are untouched, and a
// stale plain temporary is removed.
TEST_F(HostileFolderTest, LinksAndFifosOnTheJournalTemporaries)
{
    writeFile(QStringLiteral("down/part.log"), kOldJournal);
    writeFile(QStringLiteral("down/part.log.1.0.tmp"), "stale");
    writeFile(QStringLiteral("outside/target"), kOutside);
    const QString d = folders->download;
    const QStringList prefix = {
        QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("ln -s '%1/target' '%2/part.log.'$$'.0.tmp' && ln -s '%1/missing' '%2/part.log.'$$'.1.tmp' && "
                       "mkfifo '%2/part.log.'$$'.2.tmp' && ln -s '%1/target' '%2/part.log.9.9.tmp' && exec \"$0\" \"$@\"")
            .arg(outside(), d)};
    const QStringList before = folders->outsideDownload();
    SessionProcess p(*folders, configHome.path(), kList, SiteList(server), prefix);
    p.closeInput();
    ASSERT_TRUE(p.wait(60000)) << "the session hangs";
    EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
    EXPECT_EQ(readFile(down(QStringLiteral("part.log"))), kOldJournal + "AGG02#G0.BIN\r\n");
    EXPECT_EQ(folders->outsideDownload(), before);
    EXPECT_EQ(readFile(outside() + "/target"), kOutside);
    EXPECT_FALSE(QFile::exists(outside() + "/missing"));
    EXPECT_FALSE(QFile::exists(down(QStringLiteral("part.log.1.0.tmp"))));
    EXPECT_EQ(TypeAt(down(QStringLiteral("part.log.9.9.tmp"))), 'l');
    int planted = 0;
    for (const QString &n : folders->downloadNames()) {
        if (n.endsWith(QLatin1String(".tmp")) && n != QLatin1String("part.log.9.9.tmp")) {
            ++planted;
            EXPECT_NE(TypeAt(down(n)), 'f') << n.toStdString() << ": a temporary of ours was left";
        }
    }
    EXPECT_EQ(planted, 3);
}
