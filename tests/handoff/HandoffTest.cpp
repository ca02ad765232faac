// The installer hand-off files ELENCO.VRT and LISTA.
#include "text/Formats.h"
#include "outputs/Handoff.h"
#include "Scripted.h"
#include "SessionTables.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

using namespace veltoweb;

namespace {

// One file of an update as a test gives it; addUpdate copies each text as it stands into a
// FileEntry, so tags and descriptions may be empty or hold UTF-8.
struct FileRow {
    const char *name;
    const char *kind;
    const char *tag;
    const char *descr;
    int state;
};

// SetUp points downloadPath at the fixture's folder, so every test reads ELENCO.VRT and LISTA from
// there.
class HandoffTest : public test::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        state().downloadPath = dir.path();
        // A fixed clock makes every new ELENCO.VRT record begin with the same date text, 07/03/26,
        // which the expected records spell out.
        clock->t = ToDateTime(QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59)));
    }

    // Appends an update and its files; returns the update's index.
    int addUpdate(const char *name, std::initializer_list<FileRow> files)
    {
        UpdateEntry u;
        u.name = QString::fromUtf8(name);
        std::vector<FileEntry> entries;
        for (const FileRow &f : files) {
            FileEntry e;
            e.name = QString::fromUtf8(f.name);
            e.kind = QString::fromUtf8(f.kind);
            e.tag = QString::fromUtf8(f.tag);
            e.descr = QString::fromUtf8(f.descr);
            e.state = f.state;
            entries.push_back(e);
        }
        // The returned index is what WriteHandoffFiles takes to pick the one update whose files
        // are listed.
        return test::AddUpdate(state(), u, entries);
    }

    QString elenco() const { return path(QStringLiteral("ELENCO.VRT")); }
    QString lista() const { return path(QStringLiteral("LISTA")); }
};

// Old contents stay and new lines follow them. Only this update's files of kind exactly P or T are
// listed, whatever their state, and lower-case, other and two-letter kinds are not. A record is
// date(8), kind(1), tag(6), description(30) and name(8), each cut or space-padded. So TAG1234
// gives TAG123, the 40-character description loses its last ten, and PROGRAMMA.EXE gives PROGRAMM.
TEST_F(HandoffTest, RecordsAndNamesOfThePAndTFiles)
{
    writeFile(QStringLiteral("ELENCO.VRT"), "old record\r\n");
    writeFile(QStringLiteral("LISTA"), "OLD.ZIP\r\n");
    addUpdate("OTHER", {{"OTHER.EXE", "P", "X", "not this update", FileState::Received}});
    const int update = addUpdate("AGG01", {
        {"PROGRAMMA.EXE", "P", "TAG", "Descrizione lunga quaranta caratteri ok!", FileState::Received},
        {".HIDDENFILE", "T", "TAG1234", "Nascosto", FileState::Received},
        {"README", "P", "", "", FileState::Pending},   // listed whatever its state
        {"small.p", "p", "A", "lower-case kind", FileState::Received},
        {"small.t", "t", "A", "lower-case kind", FileState::Received},
        {"OTHER.DAT", "X", "A", "other kind", FileState::Received},
        {"PT.DAT", "PT", "A", "two-letter kind", FileState::Received},
        {"CAFF\xC3\x88.ZIP", "T", "\xC3\xA8", "caff\xC3\xA8", FileState::ReceivedCompletion},
    });

    WriteHandoffFiles(state(), update, *ui);

    // UTF-8 È and è come out as the single bytes C8 and E8. CAFFÈ.ZIP keeps only CAFFÈ before its
    // extension, padded to eight, while .HIDDENFILE, whose dot leads, is cut to .HIDDENF.
    EXPECT_EQ(readFile(elenco()),
              QByteArray("old record\r\n"
                         "07/03/26PTAG   Descrizione lunga quaranta carPROGRAMM\r\n"
                         "07/03/26TTAG123Nascosto                      .HIDDENF\r\n"
                         "07/03/26P                                    README  \r\n"
                         "07/03/26T\xE8     caff\xE8                         CAFF\xC8   \r\n"));
    // LISTA holds the whole names, not the eight-character ones, one per CRLF line.
    EXPECT_EQ(readFile(lista()),
              QByteArray("OLD.ZIP\r\nPROGRAMMA.EXE\r\n.HIDDENFILE\r\nREADME\r\nCAFF\xC8.ZIP\r\n"));
    // Splitting on LF leaves each CR on its line; mid(1, 4) skips the old record and takes the
    // four new ones.
    for (const QByteArray &line : readFile(elenco()).split('\n').mid(1, 4))
        EXPECT_EQ(line.size(), 54) << line.constData();  // 53 characters and the CR
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_FALSE(state().abortOnError);
}

// DATA.BIN's kind D is not listed, yet both files must exist, empty.
TEST_F(HandoffTest, UpdateWithoutListedFilesStillCreatesBothFiles)
{
    const int update = addUpdate("AGG02", {{"DATA.BIN", "D", "", "", FileState::Received}});
    WriteHandoffFiles(state(), update, *ui);
    EXPECT_TRUE(QFile::exists(elenco()));
    EXPECT_TRUE(QFile::exists(lista()));
    EXPECT_EQ(readFile(elenco()), QByteArray());
    EXPECT_EQ(readFile(lista()), QByteArray());
}

// The second run appends after the first rather than replacing it: two CRLF lines in each file.
TEST_F(HandoffTest, TwoRunsAppendInRunOrder)
{
    const int first = addUpdate("A1", {{"ONE.ZIP", "P", "", "", FileState::Received}});
    const int second = addUpdate("A2", {{"TWO.ZIP", "T", "", "", FileState::Received}});
    WriteHandoffFiles(state(), first, *ui);
    WriteHandoffFiles(state(), second, *ui);
    EXPECT_EQ(readFile(lista()), QByteArray("ONE.ZIP\r\nTWO.ZIP\r\n"));
    EXPECT_EQ(readFile(elenco()).count("\r\n"), 2);
}

// A folder where a list file should be makes its write fail for any user.
TEST_F(HandoffTest, WriteFailuresShowTheMessageAndInterruptTheSession)
{
    // The detail block carries EISDIR's number and system text, then the update name, as the UI
    // box shows them.
    const QString details = QStringLiteral("\r\n\r\nDettagli errore:\r\n  numero       : ") +
                            QString::number(EISDIR) + QStringLiteral("\r\n  descrizione  : ") +
                            QString::fromLocal8Bit(std::strerror(EISDIR)) +
                            QStringLiteral("\r\n  aggiornamento: AGG01");
    const QString vrtText = QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file VRT@");
    const QString listaText = QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file LISTA@");
    struct Case {
        const char *what;
        bool elencoFails, listaFails;
    } cases[] = {
        {"ELENCO.VRT", true, false},
        {"LISTA", false, true},
        {"both", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder planted by the previous case and any file it wrote must both go, or a case
        // would inherit the previous one's failure.
        QDir(elenco()).removeRecursively();
        QDir(lista()).removeRecursively();
        QFile::remove(elenco());
        QFile::remove(lista());
        if (c.elencoFails)
            QDir(dir.path()).mkdir(QStringLiteral("ELENCO.VRT"));
        if (c.listaFails)
            QDir(dir.path()).mkdir(QStringLiteral("LISTA"));
        ui->boxes.clear();
        state().abortOnError = false;
        state().resultText = QStringLiteral("SESSIONE@x@");
        state().updates.clear();
        state().files.clear();
        const int update = addUpdate("AGG01", {{"A.ZIP", "P", "T", "D", FileState::Received}});

        WriteHandoffFiles(state(), update, *ui);

        QStringList texts;
        if (c.elencoFails)
            texts << QStringLiteral("Errore scrittura 'ELENCO.VRT'") + details;
        if (c.listaFails)
            texts << QStringLiteral("Errore scrittura file 'LISTA'") + details;
        // One box per failing file, ELENCO.VRT's first.
        ASSERT_EQ(ui->boxes.size(), size_t(texts.size()));
        for (size_t i = 0; i < ui->boxes.size(); ++i) {
            EXPECT_EQ(ui->boxes[i].text.toStdString(), texts.at(qsizetype(i)).toStdString());
            EXPECT_EQ(ui->boxes[i].title, QStringLiteral("VeltoWeb"));
            EXPECT_EQ(ui->boxes[i].buttons, MsgButtons::Ok);
            EXPECT_EQ(ui->boxes[i].icon, MsgIcon::None);
        }
        // With both failing, the LISTA interruption text stands first in the result text, though
        // its box comes second.
        const QString expected = (c.listaFails ? listaText : QString()) +
                                 (c.elencoFails ? vrtText : QString()) + QStringLiteral("SESSIONE@x@");
        EXPECT_EQ(state().resultText, expected);
        EXPECT_TRUE(state().abortOnError);
        // A failure of one file does not stop the other from being written.
        if (!c.listaFails) {
            EXPECT_EQ(readFile(lista()), QByteArray("A.ZIP\r\n")) << "LISTA still written";
        }
        if (!c.elencoFails) {
            // 55 bytes: one 53-character record and its CRLF.
            EXPECT_EQ(readFile(elenco()).size(), 55);
        }
    }
}

}  // namespace
