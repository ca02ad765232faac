// The status query: the section reader, ReadStatusFile and QueryStatus.
#include "Scripted.h"
#include "Settings.h"
#include "lists/StatusFile.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QDir>
#include <cstring>

using namespace veltoweb;
using veltoweb::test::CoreTest;

namespace {

// Each test gets the scratch folder and fresh control state from CoreTest; writeStatus may be
// called again within a test and overwrites the same status.inf.
class StatusFileTest : public CoreTest {
protected:
    // Writes status.inf with these lines (CR LF) into the scratch folder and points stp at it.
    void writeStatus(const QByteArray &body)
    {
        // The body carries its own line endings, so a test may use CR LF or LF alone;
        // statusFilePath takes the folder, and status.inf is found inside it.
        writeFile(QStringLiteral("status.inf"), body);
        control().statusFilePath = dir.path();
    }
};

}  // namespace

TEST_F(StatusFileTest, WorkedExampleAnySectionCase)
{
    // [sTaTuS] is matched whatever its case, and the sections before and after it are ignored. "cc
    // = 123 " is trimmed to cc=123, and the line without '=' is dropped. ext=X appears twice: once
    // as the file's entry, and once more as the host's ext, which that entry has just set to X.
    writeStatus("[other]\r\ncc=999\r\n[sTaTuS]\r\ncc = 123 \r\nprod=ABC\r\ncomment line text\r\next=X\r\n[next]\r\ncc=1\r\n");
    EXPECT_EQ(ReadStatusFile(control(), *ui), "cc=123&prod=ABC&ext=X&ext=X");
    EXPECT_EQ(control().clientCode, "123");
    EXPECT_EQ(control().productCode, "ABC");
    EXPECT_EQ(control().extParam, "X");
    EXPECT_EQ(ui->count("statErr"), 0);
}

TEST_F(StatusFileTest, EntriesAreTrimmedAndSplitAtTheFirstEquals)
{
    // Each pair is a section body and the query expected from it. Spaces are trimmed, a key may be
    // empty, and only the first '=' splits. Lines with no '=', a ';' comment among them, and blank
    // lines add nothing.
    const struct { const char *body; const char *query; } cases[] = {
        {"[Status]\r\n  cc = 42  \r\nPROD=7\r\n", "cc=42&PROD=7"},
        {"[Status]\r\n=x\r\na=b=c\r\n", "=x&a=b=c"},
        {"[Status]\r\nno equals here\r\n; comment\r\n\r\n", ""},
        {"[Status]\n\tcc=1\t\n", "\tcc=1\t"},  // tabs are not trimmed; LF-only lines read too
    };
    for (const auto &c : cases) {
        writeStatus(c.body);
        EXPECT_EQ(ReadStatusFile(control(), *ui), QString::fromLatin1(c.query)) << c.body;
    }
}

TEST_F(StatusFileTest, HostExtIsAppendedAndReplacedByTheFilesExt)
{
    writeStatus("[Status]\r\ncc=1\r\n");
    control().extParam = "Z";
    EXPECT_EQ(ReadStatusFile(control(), *ui), "cc=1&ext=Z");
    writeStatus("[Status]\r\ncc=1\r\next=F\r\n");
    EXPECT_EQ(ReadStatusFile(control(), *ui), "cc=1&ext=F&ext=F");
    EXPECT_EQ(control().extParam, "F");
}

TEST_F(StatusFileTest, SectionLongerThanTheBufferIsCut)
{
    // Entries key0 to key9 are 25 characters and key10 to key99 are 26, so 250 + 2340 = 2590
    // characters before separators, far past the 1024 the query may hold; only the first entries
    // survive.
    QByteArray body = "[Status]\r\n";
    for (int i = 0; i < 100; ++i)
        body += "key" + QByteArray::number(i) + "=" + QByteArray(20, 'v') + "\r\n";
    writeStatus(body);
    const QString q = ReadStatusFile(control(), *ui);
    EXPECT_TRUE(q.startsWith("key0=vvvv"));
    EXPECT_FALSE(q.contains("key99="));
    EXPECT_LE(q.size(), 1024);

    // The buffer is filled with blanks so that a NUL in its last two bytes proves the reader wrote
    // it: for 64 bytes the test expects 62 characters of text and both bytes 62 and 63 set to NUL.
    char buf[64];
    std::memset(buf, ' ', sizeof buf);
    const int n = ReadProfileSection(path("status.inf"), "status", buf, sizeof buf);
    EXPECT_EQ(n, 62);
    EXPECT_EQ(buf[62], '\0');
    EXPECT_EQ(buf[63], '\0');
}

TEST_F(StatusFileTest, MissingFileRetriesAfterItAppearsAndAbandonKeepsCodes)
{
    // No status.inf exists yet, so the first read must show the error prompt. The handler writes
    // the file before answering Again, so the retry reads cc=new.
    control().statusFilePath = dir.path();
    control().clientCode = "old";
    int asked = 0;
    ui->onStatErr = [&](Folders &) {
        ++asked;
        writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=new\r\n");
        return Choice::Again;  // Riprova
    };
    EXPECT_EQ(ReadStatusFile(control(), *ui), "cc=new");
    EXPECT_EQ(asked, 1);

    // With the file gone and the prompt abandoned, no entries are read, yet the host's ext is
    // still appended ("&ext=E") and the client code already held stays.
    QFile::remove(path("status.inf"));
    control().clientCode = "kept";
    control().extParam = "E";
    ui->onStatErr = [](Folders &) { return Choice::GiveUp; };  // Abbandona
    EXPECT_EQ(ReadStatusFile(control(), *ui), "&ext=E");
    EXPECT_EQ(control().clientCode, "kept");
}

// The windows work on the state the query was given, not on the library's
// one: the configuration dialog's "Annulla", the prompt's "Abbandona".
TEST_F(StatusFileTest, WindowsWorkOnTheStateTheQueryWorksOn)
{
    // own is a ControlState apart from the library's; each handler checks that it receives that
    // very object.
    ControlState own;
    ui->onOptions = [&](Folders &c) {
        EXPECT_EQ(&c, &own);
        return Choice::GiveUp;
    };
    ui->onStatErr = [&](Folders &c) {
        EXPECT_EQ(&c, &own);
        return Choice::GiveUp;
    };
    // own has no folders, so the configuration dialog opens, and giving up yields an empty query.
    EXPECT_EQ(QueryStatus(own, *ui), "");
    EXPECT_EQ(ui->count("options"), 1);

    // Both folders are now set, but the status folder does not exist, so the error prompt shows
    // instead; the library's statusFilePath must stay empty afterwards.
    own.statusFilePath = path("nowhere");
    own.downloadPath = dir.path();
    EXPECT_EQ(QueryStatus(own, *ui), "");
    EXPECT_EQ(ui->count("statErr"), 1);
    EXPECT_TRUE(control().statusFilePath.isEmpty());
}

TEST_F(StatusFileTest, EmptyStatusFolderMeansTheCurrentFolder)
{
    writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=here\r\n");
    // The working directory is shared by the whole test program, so it is saved here and put back
    // at the end.
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    control().statusFilePath.clear();
    EXPECT_EQ(ReadStatusFile(control(), *ui), "cc=here");
    QDir::setCurrent(old);
}

TEST_F(StatusFileTest, APathToTheFileItselfNamesItsFolder)
{
    // mkpath makes cartella/status.inf a folder, so a path naming it is treated as a folder and
    // gets a status.inf of its own inside.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("cartella/status.inf"))));
    const QString d = dir.path();
    // given is what a host or setting holds, and file is the path StatusFileName must make of it.
    // A last part spelled status.inf in any case names the file, written in lower case, unless a
    // folder of that name exists; any other last part, status.inf.old too, is a folder.
    // Backslashes stay, the name is joined with '/', "/status.inf" gives "//status.inf", and an
    // empty path gives the bare name.
    const struct {
        QString given, file;
    } cases[] = {
        {d + "/exp", d + "/exp/status.inf"},
        {d + "/exp/status.inf", d + "/exp/status.inf"},
        {d + "/exp/Status.INF", d + "/exp/status.inf"},
        {d + "\\exp\\status.inf", d + "\\exp/status.inf"},
        {d + "/cartella/status.inf", d + "/cartella/status.inf/status.inf"},  // a folder of that name
        {"/status.inf", "//status.inf"},
        {"status.inf", "status.inf"},
        {"", "status.inf"},
        {d + "/exp/status.inf.old", d + "/exp/status.inf.old/status.inf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(StatusFileName(c.given), c.file);
    }

    // A setting stored as the file's path by an older dialog is read.
    writeFile(QStringLiteral("exp/status.inf"), "[Status]\r\ncc=5\r\n");
    // The settings hold the file's own path, and QueryStatus still reaches status.inf without the
    // error prompt.
    WriteSetting(SettingKey::StatusFilePath, d + "/exp/status.inf");
    WriteSetting(SettingKey::DownloadPath, d);
    EXPECT_EQ(QueryStatus(control(), *ui), "cc=5");
    EXPECT_EQ(ui->count("statErr"), 0);
}

TEST_F(StatusFileTest, QueryStatusTakesFoldersFromSettingsOrAsks)
{
    writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=7\r\n");
    // No settings, no properties: the configuration dialog opens; cancelling returns "".
    EXPECT_EQ(QueryStatus(control(), *ui), "");
    EXPECT_EQ(ui->count("options"), 1);
    EXPECT_TRUE(control().statusFilePath.isEmpty());
    EXPECT_TRUE(control().downloadPath.isEmpty());

    // stp set by the host but no download folder anywhere: still asks.
    control().statusFilePath = dir.path();
    EXPECT_EQ(QueryStatus(control(), *ui), "");
    EXPECT_EQ(ui->count("options"), 2);

    // Both from the settings: no dialog.
    WriteSetting(SettingKey::DownloadPath, dir.path());
    // With stp already set and the download folder in the settings, no dialog opens, and the
    // setting is copied into the control's state.
    EXPECT_EQ(QueryStatus(control(), *ui), "cc=7");
    EXPECT_EQ(ui->count("options"), 2);
    EXPECT_EQ(control().downloadPath, dir.path());
}

TEST_F(StatusFileTest, ControlMembersGetCliAndProperties)
{
    writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=55\r\nprod=P\r\n");
    // The control's members work on control(), the state the fixture resets, so clearing its
    // folders below takes effect on ctrl.
    VeltoWebCtrl ctrl;
    ctrl.setStp(dir.path());
    // setDwp turns backslashes into slashes, as dwp() shows.
    ctrl.setDwp(QStringLiteral("\\tmp\\x\\"));
    EXPECT_EQ(ctrl.dwp(), "/tmp/x/");
    ctrl.setExt(QStringLiteral("a\\b"));
    EXPECT_EQ(ctrl.ext(), "a\\b");  // ext is not normalised
    // GetCli runs the status query and returns the cc entry, 55 here.
    EXPECT_EQ(ctrl.GetCli(), "55");

    // A cancelled dialog keeps the last client code.
    control().statusFilePath.clear();
    control().downloadPath.clear();
    // With no folders the dialog opens, and with onOptions unset it answers give up, so the query
    // is empty.
    EXPECT_EQ(ctrl.GetStatusInf(), "");
    EXPECT_EQ(ctrl.GetCli(), "55");
}
