// The partial-download journal part.log: reading marks, rewriting rows.
#include "outputs/Journal.h"
#include "FileSizeLimit.h"
#include "PlantedFile.h"
#include "Scripted.h"
#include "SessionTables.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace veltoweb;

using veltoweb::test::FileSizeLimit;
using veltoweb::test::Planted;

namespace {

struct FileRow {
    const char *name;
    int state;
};

class JournalTest : public test::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        state().downloadPath = dir.path();
    }

    // Appends an update and its files to the session tables.
    void addUpdate(const char *name, std::initializer_list<FileRow> files, int updState = 0)
    {
        UpdateEntry u;
        u.name = QString::fromUtf8(name);
        u.state = updState;
        std::vector<FileEntry> entries;
        for (const FileRow &f : files) {
            FileEntry e;
            e.name = QString::fromUtf8(f.name);
            e.state = f.state;
            entries.push_back(e);
        }
        test::AddUpdate(state(), u, entries);
    }

    FileEntry &file(int i) { return state().files.at(i); }
    UpdateEntry &update(int i) { return state().updates.at(i); }
    QString journal() const { return path(QStringLiteral("part.log")); }
    QByteArray journalBytes() const { return readFile(journal()); }
};

TEST_F(JournalTest, LoadMarksUpdatesAndReceivedFiles)
{
    // The same rows with CR LF, LF alone, blanks around the parts, and a line without "#".
    const char *contents[] = {
        "AGG01#A.ZIP,B.ZIP\r\nagg02#D.ZIP\r\n",
        "AGG01#A.ZIP,B.ZIP\nagg02#D.ZIP",
        "no hash here\r\n  AGG01 #  A.ZIP, B.ZIP  \r\nagg02 # d.zip\r\n",
    };
    for (const char *content : contents) {
        SCOPED_TRACE(content);
        state() = SessionState{};
        state().downloadPath = dir.path();
        addUpdate("AGG01", {{"A.ZIP", 0}, {"B.ZIP", 0}, {"C.ZIP", 0}});
        addUpdate("AGG02", {{"D.ZIP", 0}});
        writeFile(QStringLiteral("part.log"), content);

        LoadJournal(state());

        EXPECT_EQ(state().journal.size(), 2);
        EXPECT_EQ(state().journal.at(1).updateName, "AGG01");
        EXPECT_EQ(update(1).state, UpdateState::Partial);
        EXPECT_EQ(update(2).state, UpdateState::Partial);
        EXPECT_EQ(file(1).state, FileState::Received);
        EXPECT_EQ(file(2).state, FileState::Received);
        EXPECT_EQ(file(3).state, FileState::Pending);
        EXPECT_EQ(file(4).state, FileState::Received);
    }
}

TEST_F(JournalTest, MissingJournalMarksNothing)
{
    addUpdate("AGG01", {{"A.ZIP", 0}});
    state().journal.append({QStringLiteral("OLD"), QStringLiteral("X")});
    LoadJournal(state());
    EXPECT_EQ(state().journal.size(), 0);
    EXPECT_TRUE(state().journal.empty());
    EXPECT_EQ(update(1).state, UpdateState::Listed);
}

TEST_F(JournalTest, AFileCountsOnlyWhenItIsAnItemOfTheList)
{
    addUpdate("AGG01", {{"A.ZIP", 0}, {"AA.ZIP", 0}, {"B.ZIP", 0}});
    writeFile(QStringLiteral("part.log"), "AGG01#aa.zip,XB.ZIP\r\n");

    LoadJournal(state());
    EXPECT_EQ(file(1).state, FileState::Pending);   // not marked by AA.ZIP
    EXPECT_EQ(file(2).state, FileState::Received);
    EXPECT_EQ(file(3).state, FileState::Pending);   // not marked by XB.ZIP

    // A.ZIP now arrived in a run that was stopped: it is added although AA.ZIP is listed.
    file(1).state = FileState::Received;
    SaveJournal(state());
    EXPECT_EQ(journalBytes(), QByteArray("AGG01#aa.zip,XB.ZIP,A.ZIP\r\n"));
}

TEST_F(JournalTest, CompletedUpdateIsForgottenAndRowsMatchWithoutCase)
{
    addUpdate("AGG01", {{"A.ZIP", 0}, {"B.ZIP", 0}, {"C.ZIP", 0}});
    addUpdate("AGG02", {{"D.ZIP", 0}});
    writeFile(QStringLiteral("part.log"), "AGG01#A.ZIP,B.ZIP\r\nagg02#D.ZIP\r\n");
    LoadJournal(state());

    update(1).state = UpdateState::Completed;
    file(3).state = FileState::ReceivedCompletion;  // AGG02 skipped: stays 1
    SaveJournal(state());

    EXPECT_EQ(journalBytes(), QByteArray("agg02#D.ZIP\r\n"));
}

TEST_F(JournalTest, CaseDifferingRowIsExtendedNotDuplicated)
{
    addUpdate("AGG02", {{"D.ZIP", 0}, {"E.ZIP", 0}});
    writeFile(QStringLiteral("part.log"), "agg02#D.ZIP\r\n");
    LoadJournal(state());
    file(2).state = FileState::Received;
    SaveJournal(state());
    EXPECT_EQ(journalBytes(), QByteArray("agg02#D.ZIP,E.ZIP\r\n"));
}

// A journalled file whose download or check failed in this session, or was
// cut short (state left 0), loses its name; received ones keep or gain theirs;
// a row left with no name is not written.
TEST_F(JournalTest, FailedOrCutFilesLeaveTheirRow)
{
    const struct {
        int a, b, c;
        const char *written;
    } cases[] = {
        {FileState::SizeError, FileState::Received, FileState::Received, "AGG#B.ZIP,C.ZIP\r\n"},
        {FileState::ChecksumError, FileState::Received, FileState::Pending, "AGG#B.ZIP\r\n"},
        {FileState::Pending, FileState::ReceivedCompletion, FileState::Pending, "AGG#B.ZIP\r\n"},
        {FileState::SizeError, FileState::Pending, FileState::Pending, ""},
        // Nothing named failed: the file keeps its bytes.
        {FileState::Received, FileState::ReceivedCompletion, FileState::SizeError, "AGG#a.zip,B.ZIP\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        state().updates.clear();
        state().files.clear();
        addUpdate("AGG", {{"A.ZIP", 0}, {"B.ZIP", 0}, {"C.ZIP", 0}});
        writeFile(QStringLiteral("part.log"), "AGG#a.zip,B.ZIP\r\n");
        LoadJournal(state());
        ASSERT_EQ(update(1).state, UpdateState::Partial);
        file(1).state = c.a;
        file(2).state = c.b;
        file(3).state = c.c;
        SaveJournal(state());
        EXPECT_EQ(journalBytes(), QByteArray(c.written));
    }
}

TEST_F(JournalTest, NewIncompleteUpdateListsOnlyItsReceivedFiles)
{
    writeFile(QStringLiteral("part.log"), "AGG01#A.ZIP\r\n");
    addUpdate("AGG\xC3\xA8", {{"X.ZIP", FileState::Received}, {"Y.ZIP", FileState::ChecksumError},
                              {"Z.ZIP", FileState::ReceivedCompletion}},
              UpdateState::Partial);
    LoadJournal(state());
    SaveJournal(state());
    // 8-bit code page: "è" is one byte.
    EXPECT_EQ(journalBytes(), QByteArray("AGG01#A.ZIP\r\nAGG\xE8#X.ZIP\r\n"));
    EXPECT_EQ(state().journal.size(), 2);
}

TEST_F(JournalTest, NoChangeLeavesTheFileUntouched)
{
    // Exact bytes, LF line ends and a line without "#" included.
    const QByteArray original("AGG01#A.ZIP,B.ZIP\nnot a row\nAGG07#,Q.ZIP,,\n");
    struct Case {
        const char *what;
        bool hasJournal;
    };
    for (const Case c : {Case{"new update with nothing received", true},
                         Case{"no journal at all", false}}) {
        SCOPED_TRACE(c.what);
        state() = SessionState{};
        state().downloadPath = dir.path();
        QFile::remove(journal());
        if (c.hasJournal)
            writeFile(QStringLiteral("part.log"), original);
        addUpdate("AGG01", {{"A.ZIP", 0}, {"B.ZIP", 0}});
        addUpdate("AGG09", {{"P.ZIP", FileState::Pending}, {"R.ZIP", FileState::SizeError}},
                  UpdateState::Partial);
        LoadJournal(state());
        ASSERT_EQ(update(1).state, c.hasJournal ? UpdateState::Partial : UpdateState::Listed);
        // AGG01 marked and skipped; AGG09 incomplete with no file received.
        SaveJournal(state());
        EXPECT_EQ(QFile::exists(journal()), c.hasJournal);
        EXPECT_EQ(journalBytes(), c.hasJournal ? original : QByteArray());
    }
}

TEST_F(JournalTest, RewriteDropsEmptyPiecesRowsWithoutFilesAndLinesWithoutHash)
{
    writeFile(QStringLiteral("part.log"),
              "AGG05#,A.ZIP,,B.ZIP\r\ngarbage\r\nAGG06#\r\nAGG07#Q.ZIP\r\n");
    addUpdate("AGG07", {{"Q.ZIP", 0}});
    LoadJournal(state());
    update(1).state = UpdateState::Complete;  // its row goes, so the file is rewritten
    SaveJournal(state());
    EXPECT_EQ(journalBytes(), QByteArray("AGG05#A.ZIP,B.ZIP\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("part.log")})
        << "no temporary file is left behind";
}

TEST_F(JournalTest, FailedRewriteLeavesTheOldJournal)
{
    const QByteArray original("AGG01#A.ZIP\r\n");
    writeFile(QStringLiteral("part.log"), original);
    addUpdate("AGG01", {{"A.ZIP", 0}, {"B.ZIP", 0}});
    LoadJournal(state());
    file(2).state = FileState::Received;
    {
        FileSizeLimit full(4);  // the disk fills up after four bytes
        SaveJournal(state());
    }
    EXPECT_EQ(journalBytes(), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("part.log")});
}

TEST_F(JournalTest, ReadOnlyFolderLeavesTheOldJournal)
{
    const QByteArray original("AGG01#A.ZIP\r\n");
    const QString folder = path(QStringLiteral("ro"));
    writeFile(QStringLiteral("ro/part.log"), original);
    state().downloadPath = folder;
    addUpdate("AGG01", {{"A.ZIP", 0}, {"B.ZIP", 0}});
    LoadJournal(state());
    file(2).state = FileState::Received;

    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    SaveJournal(state());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readFile(folder + QStringLiteral("/part.log")), original);
}

}  // namespace

TEST_F(JournalTest, LoadRemovesTemporariesOfAKilledRewrite)
{
    writeFile(QStringLiteral("part.log"), "U1#A\r\n");
    writeFile(QStringLiteral("part.log.4242.0.tmp"), "U1#A,B");
    writeFile(QStringLiteral("part.logbook.tmp"), "not ours");
    LoadJournal(state());
    EXPECT_FALSE(QFile::exists(path("part.log.4242.0.tmp")));
    EXPECT_TRUE(QFile::exists(path("part.logbook.tmp")));
    EXPECT_EQ(readFile(path("part.log")), "U1#A\r\n");
}

// part.log as a link (to a file outside, or to none), a FIFO or a second name
// of an outside file: a link or FIFO is never read (no hang) nor written
// through nor replaced; the rewrite fails and the outside file stays. A hard
// link is a plain file of the folder: it is read, and the rewrite replaces
// the name with a new file, leaving the other name's bytes alone.
TEST_F(JournalTest, LinksAndFifosInPlaceOfTheJournal)
{
    const QByteArray outsideRows = "AGG01#A.ZIP\r\n";
    for (const Planted k : {Planted::Link, Planted::DanglingLink, Planted::Fifo, Planted::HardLink}) {
        SCOPED_TRACE(veltoweb::test::PlantedName(k));
        state() = SessionState{};
        state().downloadPath = path(QStringLiteral("down"));
        QDir(state().downloadPath).removeRecursively();
        QDir().mkpath(state().downloadPath);
        const QString journal = state().downloadPath + QStringLiteral("/part.log");
        const QString target = path(QStringLiteral("outside.log"));
        QFile::remove(target);
        ASSERT_TRUE(veltoweb::test::Plant(k, journal, target, outsideRows));
        const char planted = veltoweb::test::TypeAt(journal);
        addUpdate("AGG01", {{"A.ZIP", 0}, {"B.ZIP", 0}});

        LoadJournal(state());
        const bool readable = k == Planted::HardLink;
        EXPECT_EQ(update(1).state, readable ? UpdateState::Partial : UpdateState::Listed);
        EXPECT_EQ(file(1).state, readable ? FileState::Received : FileState::Pending);

        update(1).state = UpdateState::Partial;
        file(2).state = FileState::Received;
        SaveJournal(state());
        EXPECT_EQ(readFile(target), k == Planted::DanglingLink || k == Planted::Fifo ? QByteArray() : outsideRows);
        EXPECT_EQ(QFile::exists(target), k != Planted::DanglingLink && k != Planted::Fifo);
        if (readable) {
            EXPECT_EQ(readFile(journal), QByteArray("AGG01#A.ZIP,B.ZIP\r\n"));
        } else {
            EXPECT_EQ(veltoweb::test::TypeAt(journal), planted);
        }
        EXPECT_EQ(QDir(state().downloadPath).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("part.log")}) << "a temporary was left";
    }
}

// Names of the journal's temporaries held by a link or a FIFO are not ours:
// they stay (and what a link points to is untouched); stale plain ones go.
TEST_F(JournalTest, LoadRemovesOnlyPlainTemporaries)
{
    const QString target = path(QStringLiteral("outside"));
    ASSERT_TRUE(veltoweb::test::Plant(Planted::Link, path("part.log.1.0.tmp"), target, "keep"));
    ASSERT_TRUE(veltoweb::test::Plant(Planted::Fifo, path("part.log.2.0.tmp"), {}, {}));
    writeFile(QStringLiteral("part.log.3.0.tmp"), "stale");
    LoadJournal(state());
    EXPECT_EQ(veltoweb::test::TypeAt(path("part.log.1.0.tmp")), 'l');
    EXPECT_EQ(veltoweb::test::TypeAt(path("part.log.2.0.tmp")), 'p');
    EXPECT_FALSE(QFile::exists(path("part.log.3.0.tmp")));
    EXPECT_EQ(readFile(target), "keep");
}
