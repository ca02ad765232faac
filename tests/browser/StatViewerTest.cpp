// The status file viewer: reading, modeless shows, printing and the editor.
#include "QtPrint.h"
#include "Scripted.h"
#include "Forms.h"
#include "common/TtyIo.h"
#include "statViewer/StatViewer.h"
#include "statViewer/StatViewerForm.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

namespace veltoweb::test {
namespace {

using StatViewerTest = CoreTest;

TEST_F(StatViewerTest, EveryLineEndsWithCrLf)
{
    struct Case { QByteArray bytes; QString text; };
    const Case cases[] = {
        {"", QStringLiteral("\r\n")},                                 // an empty file: one empty line
        {"a\r\nb", QStringLiteral("a\r\nb\r\n")},                     // last line without a line break
        {"a\r\nb\r\n", QStringLiteral("a\r\nb\r\n")},
        {"a\n\nb\n", QStringLiteral("a\r\n\r\nb\r\n")},               // LF line ends, an empty line kept
        {"[Status]\rver=4\xe8", QStringLiteral("[Status]\r\nver=4\u00e8\r\n")},  // CR alone; code page
    };
    for (const Case &c : cases) {
        const QString file = writeFile(QStringLiteral("status.inf"), c.bytes);
        QString lines;
        ASSERT_TRUE(ReadStatLines(file, lines));
        EXPECT_EQ(lines, c.text) << c.bytes.toStdString();
    }
    QString lines = QStringLiteral("kept");
    EXPECT_FALSE(ReadStatLines(path(QStringLiteral("missing.inf")), lines));
    EXPECT_FALSE(ReadStatLines(dir.path(), lines));
    EXPECT_EQ(lines, QStringLiteral("kept"));
}

TEST_F(StatViewerTest, ModelessShowsAppendToTheLoadedViewer)
{
    const QString first = writeFile(QStringLiteral("one/status.inf"), "[Status]\r\ncc=1\r\n");
    const QString second = writeFile(QStringLiteral("two/status.inf"), "[Status]\r\ncc=2");
    ShowStatFileQt(path(QStringLiteral("none/status.inf")), ShowMode::Modeless);
    EXPECT_EQ(FrmStat::loaded(), nullptr);  // an unreadable file shows nothing

    ShowStatFileQt(first, ShowMode::Modeless);
    ShowStatFileQt(second, ShowMode::Modeless);
    FrmStat *w = FrmStat::loaded();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->text(), QStringLiteral("[Status]\r\ncc=1\r\n[Status]\r\ncc=2\r\n"));
    EXPECT_EQ(w->txtStat->toPlainText(), QStringLiteral("[Status]\ncc=1\n[Status]\ncc=2"));
    EXPECT_TRUE(w->txtStat->isReadOnly());
    EXPECT_EQ(w->statName(), second);

    w->mnuClose->trigger();
    EXPECT_EQ(FrmStat::loaded(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ShowStatFileQt(first, ShowMode::Modeless);  // a new viewer starts empty
    ASSERT_NE(FrmStat::loaded(), nullptr);
    EXPECT_EQ(FrmStat::loaded()->text(), QStringLiteral("[Status]\r\ncc=1\r\n"));
    FrmStat::loaded()->unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A modal show returns when the viewer is closed.
    QString seen;
    QTimer::singleShot(0, [&seen] {
        if (FrmStat *m = FrmStat::loaded()) {
            seen = m->text();
            m->mnuClose->trigger();
        }
    });
    ShowStatFileQt(second, ShowMode::Modal);
    EXPECT_EQ(seen, QStringLiteral("[Status]\r\ncc=2\r\n"));
    EXPECT_EQ(FrmStat::loaded(), nullptr);
}

TEST_F(StatViewerTest, TerminalFormPrintsTheTextAndClosesAtEndOfInput)
{
    const QString file = writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=7");
    const QString outName = path(QStringLiteral("tty.out"));
    QFile out(outName);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QFile in(writeFile(QStringLiteral("tty.in"), ""));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    tty::Redirect(in.handle(), out.handle());
    ShowStatFileTty(file, ShowMode::Modal);
    tty::Redirect(-1, -1);
    out.close();
    const QByteArray shown = readFile(outName);
    EXPECT_TRUE(shown.contains("[Status]\ncc=7\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Modifica"));
}

// The widths the PDF gives the glyphs of its embedded fonts: every number of
// the /DW entries and of the /W arrays (a CID font's default and its exceptions).
std::vector<int> GlyphWidths(const QByteArray &pdf)
{
    std::vector<int> widths;
    static const QRegularExpression dw(QStringLiteral("/DW (\\d+)"));
    static const QRegularExpression w(QStringLiteral("/W \\[((?:[^\\[\\]]|\\[[^\\]]*\\])*)\\]"));
    const QString text = QString::fromLatin1(pdf);
    for (auto m = dw.globalMatch(text); m.hasNext();)
        widths.push_back(m.next().captured(1).toInt());
    // "/W [c [w1 w2 ...] cFirst cLast w ...]": the numbers inside brackets are widths.
    static const QRegularExpression inner(QStringLiteral("\\[([^\\]]*)\\]"));
    for (auto m = w.globalMatch(text); m.hasNext();) {
        const QString body = m.next().captured(1);
        for (auto g = inner.globalMatch(body); g.hasNext();)
            for (const QString &n : g.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widths.push_back(n.toInt());
    }
    return widths;
}

// The printout is in a fixed-pitch face, whichever one "Courier" resolves to
// on the machine: the embedded font gives every glyph the same width.
TEST_F(StatViewerTest, PrintingToAPdfPrinterEmbedsAFixedPitchFont)
{
    const QString pdf = path(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_TRUE(PrintStatText(printer, QStringLiteral("[Status]\r\ncc=12345 WWW iii\r\n")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the pointer is set back

    const QByteArray bytes = readFile(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/FontFile2 "), 1) << "one embedded font";
    const std::vector<int> widths = GlyphWidths(bytes);
    ASSERT_FALSE(widths.empty());
    for (int width : widths)
        EXPECT_EQ(width, widths.front());
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
}

TEST_F(StatViewerTest, ModificaStartsTheEditorWithTheFileAsItsOneArgumentAndUnloads)
{
    const QString record = path(QStringLiteral("args.txt"));
    const QString editor = writeFile(QStringLiteral("bin/fake editor"),
                                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$RECORD.tmp\"\nmv \"$RECORD.tmp\" \"$RECORD\"\n");
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = writeFile(QStringLiteral("my folder/a;b $(x) 'q'.inf"), "[Status]\r\n");

    const QByteArray oldEditor = qgetenv("EDITOR"), oldVisual = qgetenv("VISUAL");
    const bool hadEditor = qEnvironmentVariableIsSet("EDITOR"), hadVisual = qEnvironmentVariableIsSet("VISUAL");
    qunsetenv("VISUAL");
    qputenv("EDITOR", (QLatin1Char('"') + editor + QStringLiteral("\" -n")).toLocal8Bit());
    qputenv("RECORD", record.toLocal8Bit());
    SetTerminalCheck([] { return true; });

    ShowStatFileQt(file, ShowMode::Modeless);
    ASSERT_NE(FrmStat::loaded(), nullptr);
    FrmStat::loaded()->mnuEdit->trigger();
    EXPECT_EQ(FrmStat::loaded(), nullptr);  // the viewer is unloaded at once

    const QDeadlineTimer safety(20000);
    while (!QFileInfo::exists(record) && !safety.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(readFile(record), "2\n-n\n" + file.toLocal8Bit() + "\n");

    SetTerminalCheck(nullptr);
    qunsetenv("RECORD");
    if (hadEditor) qputenv("EDITOR", oldEditor); else qunsetenv("EDITOR");
    if (hadVisual) qputenv("VISUAL", oldVisual); else qunsetenv("VISUAL");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace veltoweb::test
