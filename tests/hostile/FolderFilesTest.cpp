// Opening the session's own files in a hostile folder: every kind of thing in
// a file's place, in every mode, gives the plain file or a clear errno, never
// blocks, and never reaches outside the folder.
#include "files/FileWrite.h"
#include "FileSizeLimit.h"
#include "files/FolderFiles.h"
#include "PlantedFile.h"
#include "Scripted.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace veltoweb;
using namespace veltoweb::test;

namespace {

class FolderFilesTest : public CoreTest {};

enum class Thing { Absent, Plain, HardLinked, Link, DanglingLink, Fifo, Folder };

}  // namespace

TEST_F(FolderFilesTest, OpenGivesThePlainFileOrAClearErrno)
{
    const QByteArray old = "old bytes\r\n";
    // One row per kind of thing, giving the errno OpenFolderFile must return in Read, Append and
    // Empty mode: a missing file, for example, gives ENOENT when read but is created, so 0, when
    // appended to or emptied.
    const struct {
        const char *what;
        Thing thing;
        int read, append, empty;  // errno per mode (0: opened)
    } cases[] = {
        {"nothing", Thing::Absent, ENOENT, 0, 0},
        {"plain file", Thing::Plain, 0, 0, 0},
        {"hard-linked file", Thing::HardLinked, 0, EMLINK, EMLINK},
        {"symbolic link", Thing::Link, ELOOP, ELOOP, ELOOP},
        {"link to a missing file", Thing::DanglingLink, ELOOP, ELOOP, ELOOP},
        {"FIFO", Thing::Fifo, ENXIO, ENXIO, ENXIO},
        {"folder", Thing::Folder, EISDIR, EISDIR, EISDIR},
    };
    // file lies inside the folder in and target lies outside it; planted links and hard links
    // point at target, so any write through them would show there.
    const QString file = path(QStringLiteral("in/f")), target = path(QStringLiteral("outside"));
    for (const auto &c : cases) {
        for (const FolderFileMode mode : {FolderFileMode::Read, FolderFileMode::Append, FolderFileMode::Empty}) {
            const int expected = mode == FolderFileMode::Read ? c.read : mode == FolderFileMode::Append ? c.append : c.empty;
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(int(mode)));
            // The folder is rebuilt and target removed on every pass, so nothing written or
            // planted by an earlier case or mode is found by the next.
            QDir(path(QStringLiteral("in"))).removeRecursively();
            QDir().mkpath(path(QStringLiteral("in")));
            QFile::remove(target);
            switch (c.thing) {
            case Thing::Absent: break;
            case Thing::Plain: writeFile(QStringLiteral("in/f"), old); break;
            case Thing::HardLinked: ASSERT_TRUE(Plant(Planted::HardLink, file, target, old)); break;
            case Thing::Link: ASSERT_TRUE(Plant(Planted::Link, file, target, old)); break;
            case Thing::DanglingLink: ASSERT_TRUE(Plant(Planted::DanglingLink, file, target, old)); break;
            case Thing::Fifo: ASSERT_TRUE(Plant(Planted::Fifo, file, target, old)); break;
            case Thing::Folder: QDir().mkpath(file); break;
            }
            const char before = TypeAt(file);

            int fd = -1;
            EXPECT_EQ(OpenFolderFile(file, mode, fd), expected);
            // A refused open must leave fd at -1 and must not remove or replace what was planted.
            if (expected != 0) {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(TypeAt(file), before);
            } else {
                ASSERT_GE(fd, 0);
                // The descriptor handed back must be blocking and close-on-exec, whatever flags
                // the open itself used.
                EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
                EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
                ::close(fd);
                EXPECT_EQ(TypeAt(file), 'f');
                // Only Empty mode or a newly created file leaves it empty; a plain file that is
                // read or appended to still holds old.
                const QByteArray kept = c.thing == Thing::Absent || mode == FolderFileMode::Empty ? QByteArray() : old;
                EXPECT_EQ(readFile(file), kept);
            }
            // Outside: untouched, and not created through a dangling link.
            EXPECT_EQ(readFile(target), c.thing == Thing::Link || c.thing == Thing::HardLinked ? old : QByteArray());
            // A dangling link's target must not exist afterwards; its content alone, empty either
            // way, would not show that.
            if (c.thing == Thing::DanglingLink) {
                EXPECT_FALSE(QFile::exists(target));
            }
        }
    }
}

// Appending records onto a full disk, cut at every byte: the file keeps its
// earlier bytes and the whole records that fit; a record cut short goes.
TEST_F(FolderFilesTest, AppendCutAtEveryByteKeepsWholeRecords)
{
    const QByteArray old = "earlier\r\n";
    // The records are 7, 14 and 3 bytes, 24 in all, after the 9 earlier bytes, so room runs from 0
    // to 24 free bytes.
    const QList<QByteArray> records = {"A.ZIP\r\n", "LONGNAME.EXE\r\n", "B\r\n"};
    const QByteArray all = records.join();
    const QString file = path(QStringLiteral("LISTA"));
    for (int room = 0; room <= all.size(); ++room) {
        SCOPED_TRACE(room);
        writeFile(QStringLiteral("LISTA"), old);
        // whole holds the records that fit in room, stopping at the first that does not: with room
        // 20 only A.ZIP fits, since 7 + 14 is 21, and B is never tried.
        QByteArray whole;
        for (const QByteArray &r : records)
            if (whole.size() + r.size() <= room)
                whole += r;
            else
                break;
        int fd = -1;
        ASSERT_EQ(OpenFolderFile(file, FolderFileMode::Append, fd), 0);
        int err;
        {
            // The file may grow to 9 + room bytes: the earlier bytes plus room.
            FileSizeLimit full(old.size() + room);
            err = AppendRecords(fd, records);
        }
        ::close(fd);
        // Only a room of 24 fits every record, so any smaller room must fail with EFBIG.
        EXPECT_EQ(err, room < all.size() ? EFBIG : 0);
        EXPECT_EQ(readFile(file), old + whole);
    }
}
