// Whole sessions of the veltoweb program in a download folder prepared to do
// harm: symbolic links (to a file outside the folder, or to one that does not
// exist yet), hard links and FIFOs in place of each file the session writes
// itself. Every session ends, each such write fails the way a failed write of
// that file ends, and nothing outside the download folder is created, written,
// emptied or removed.
#include "SessionProcess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace veltoweb::test;

namespace {

// AGG02 first: G1.BIN fails its checksum, so the run is partial and the
// journal gains "AGG02#G0.BIN". AGG01 then arrives whole: ELENCO.VRT, LISTA
// and velto.ok are written. rep.log gets the session's block.
const QString kList = QStringLiteral("000AGG02#upd#0#i#G0.BIN 1000 -1 P TAGTAG a#G1.BIN 3000 7 P TAGTAG b#@"
                                     "AGG01#upd#0#i#F0.BIN 1000 -1 T TAGTAG c#@");
// The outside files hold a journal row: read through a link, it would mark AGG02.
const QByteArray kOutside = "AGG02#G0.BIN,G1.BIN\r\n";
const QByteArray kOldJournal = "OLD#X.ZIP\r\n";

enum class Kind { Link, DanglingLink, HardLink, Fifo };

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Link: return "symbolic link";
    case Kind::DanglingLink: return "link to a missing file";
    case Kind::HardLink: return "hard link";
    case Kind::Fifo: return "FIFO";
    }
    return "";
}

// What stands at a path, links not followed: 'l', 'p', 'f' or '-' (nothing).
char typeAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    return S_ISLNK(st.st_mode) ? 'l' : S_ISFIFO(st.st_mode) ? 'p' : S_ISREG(st.st_mode) ? 'f' : '?';
}

class HostileFolderTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        folders = std::make_unique<SessionFolders>(dir.path());
        QDir().mkpath(outside());
        server.serve("/upd/G0.BIN", Reply::generated(1000));
        server.serve("/upd/G1.BIN", Reply::generated(3000));
        server.serve("/upd/F0.BIN", Reply::generated(1000));
    }

    QString outside() const { return folders->root + "/outside"; }
    QString down(const QString &name) const { return folders->download + '/' + name; }

    // Puts a thing of kind k at the download folder's name; returns its outside target ("" for a FIFO).
    QString plant(const QString &name, Kind k)
    {
        const QString target = outside() + '/' + QString(name).replace('.', '_');
        switch (k) {
        case Kind::Link:
            writeFile(QDir(dir.path()).relativeFilePath(target), kOutside);
            EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(down(name)).constData()), 0);
            return target;
        case Kind::DanglingLink:
            EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(down(name)).constData()), 0);
            return target;
        case Kind::HardLink:
            writeFile(QDir(dir.path()).relativeFilePath(target), kOutside);
            EXPECT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(down(name)).constData()), 0);
            return target;
        case Kind::Fifo:
            EXPECT_EQ(::mkfifo(QFile::encodeName(down(name)).constData(), 0600), 0);
            return {};
        }
        return {};
    }

    TestServer server;
    std::unique_ptr<SessionFolders> folders;
};

}  // namespace

// Each of the session's own files, in each hostile form: the session ends with
// the outcome a failed write of that file has, the thing planted stays as it
// was, and the outside tree is unchanged (a missing target is not created).
TEST_F(HostileFolderTest, LinksAndSpecialFilesInPlaceOfTheSessionFiles)
{
    struct Case {
        const char *name;
        Kind kind;
        const char *box;   // the "Dettagli errore" box shown, "" for none
        int number;        // its error number
    };
    const char *vrtBox = "Errore scrittura 'ELENCO.VRT'", *listaBox = "Errore scrittura file 'LISTA'";
    const Case cases[] = {
        {"part.log", Kind::Link, "", 0},        {"part.log", Kind::DanglingLink, "", 0},
        {"part.log", Kind::Fifo, "", 0},        {"part.log", Kind::HardLink, "", 0},
        {"rep.log", Kind::Link, "", 0},         {"rep.log", Kind::DanglingLink, "", 0},
        {"rep.log", Kind::Fifo, "", 0},         {"rep.log", Kind::HardLink, "", 0},
        {"velto.ok", Kind::Link, "", 0},        {"velto.ok", Kind::DanglingLink, "", 0},
        {"velto.ok", Kind::Fifo, "", 0},        {"velto.ok", Kind::HardLink, "", 0},
        {"ELENCO.VRT", Kind::Link, vrtBox, ELOOP}, {"ELENCO.VRT", Kind::DanglingLink, vrtBox, ELOOP},
        {"ELENCO.VRT", Kind::Fifo, vrtBox, ENXIO}, {"ELENCO.VRT", Kind::HardLink, vrtBox, EMLINK},
        {"LISTA", Kind::Link, listaBox, ELOOP},    {"LISTA", Kind::DanglingLink, listaBox, ELOOP},
        {"LISTA", Kind::Fifo, listaBox, ENXIO},    {"LISTA", Kind::HardLink, listaBox, EMLINK},
    };
    for (const Case &c : cases) {
        const QString name = QLatin1String(c.name);
        SCOPED_TRACE(std::string(c.name) + " as a " + kindName(c.kind));
        QDir(folders->download).removeRecursively();
        QDir(outside()).removeRecursively();
        QDir().mkpath(folders->download);
        QDir().mkpath(outside());
        writeFile(QStringLiteral("down/part.log"), kOldJournal);
        if (name == QLatin1String("part.log"))
            QFile::remove(down(name));
        const QString target = plant(name, c.kind);
        const char planted = typeAt(down(name));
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
        if (c.kind == Kind::DanglingLink) {
            EXPECT_FALSE(QFile::exists(target));
        } else if (!target.isEmpty()) {
            EXPECT_EQ(readFile(target), kOutside);
        }
        EXPECT_EQ(typeAt(down(name)), planted);

        const bool journalLinked = name == QLatin1String("part.log");
        if (journalLinked && c.kind == Kind::HardLink) {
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
            EXPECT_EQ(typeAt(down(QLatin1String(other))), 'f') << other;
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
    EXPECT_EQ(typeAt(down(QStringLiteral("part.log.9.9.tmp"))), 'l');
    int planted = 0;
    for (const QString &n : folders->downloadNames()) {
        if (n.endsWith(QLatin1String(".tmp")) && n != QLatin1String("part.log.9.9.tmp")) {
            ++planted;
            EXPECT_NE(typeAt(down(n)), 'f') << n.toStdString() << ": a temporary of ours was left";
        }
    }
    EXPECT_EQ(planted, 3);
}
