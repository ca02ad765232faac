/*
 * Implements the status viewer's logic without widgets. ReadStatLines turns a file into lines,
 * each ended by CR LF; StatViewer collects those lines and remembers the name of the file shown
 * last. Its print and edit go through PrintStatText and StartEditor. RunsInTerminal picks the
 * editor path StartEditor takes, and tests can replace that check through SetTerminalCheck. edit
 * marks the viewer unloaded whether or not an editor started.
 */
#include "StatViewer.h"

#include "text/CodePage.h"
#include "text/Text.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QTextDocument>
#include <QUrl>
#include <unistd.h>

namespace veltoweb {

namespace {

// A function-local static, so the check exists on first use; while it is empty, RunsInTerminal
// falls back to isatty.
std::function<bool()> &TerminalCheck()
{
    static std::function<bool()> check;
    return check;
}

// The hourglass while it lives; set back however the scope is left.
class BusyPointer {
public:
    BusyPointer()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            set_ = true;
        }
    }
    ~BusyPointer()
    {
        if (set_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool set_ = false;
};

}  // namespace

bool ReadStatLines(const QString &fileName, QString &lines)
{
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    f.close();
    QString out;
    qsizetype pos = 0;
    // The first line is read before the end is tested: an empty file shows one empty line.
    do {
        // Scans to the next CR or LF. For "a\r\nb" the first pass stops at 1 and emits "a", skips
        // the LF at 2 and sets pos to 3; the second pass emits "b" and sets pos to 5, giving
        // "a\r\nb\r\n". A trailing "a\n" adds no extra empty line.
        qsizetype end = pos;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n')
            ++end;
        out += FromCodePage(data.mid(pos, end - pos));
        out += kCrLf;
        // CR LF counts as one break; a lone CR or a lone LF each end a line too.
        if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
            ++end;
        pos = end + 1;
    } while (pos < data.size());
    // The caller's string is touched only here, after the whole file has been read.
    lines += out;
    return true;
}

bool PrintStatText(QPrinter &printer, const QString &text)
{
    BusyPointer busy;
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setPlainText(CrLfToLf(text));
    doc.print(&printer);
    // Success is judged only by the printer's state after printing.
    return printer.printerState() != QPrinter::Error;
}

bool StartEditor(const QString &file, bool inTerminal, bool wait)
{
    // An absolute name can never be taken for one of the editor's options.
    const QString name = QFileInfo(file).absoluteFilePath();
    if (inTerminal) {
        QString editor = qEnvironmentVariable("VISUAL").trimmed();
        if (editor.isEmpty())
            editor = qEnvironmentVariable("EDITOR").trimmed();
        // splitCommand honours quotes without a shell. If neither variable is set, the list is
        // empty and control falls through to the desktop opener.
        QStringList args = QProcess::splitCommand(editor);
        if (!args.isEmpty()) {
            const QString program = args.takeFirst();
            args << name;
            if (!wait)
                return QProcess::startDetached(program, args);
            // When waiting, the editor shares this process's terminal for input and output. Its
            // exit status is ignored: once it has started within 10 s, the result is true.
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.setInputChannelMode(QProcess::ForwardedInputChannel);
            p.start(program, args);
            if (!p.waitForStarted(10000))
                return false;
            p.waitForFinished(-1);
            return true;
        }
    }
    // A GUI application asks the desktop to open the file; a console-only one starts xdg-open
    // detached.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(QUrl::fromLocalFile(name));
    return QProcess::startDetached(QStringLiteral("xdg-open"), {name});
}

// Follows StartEditor's order, so the message names the first variable that is set, in the same
// order StartEditor reads them.
QString WhyNoEditor(bool inTerminal)
{
    if (inTerminal) {
        for (const char *name : {"VISUAL", "EDITOR"}) {
            const QString editor = qEnvironmentVariable(name).trimmed();
            if (!editor.isEmpty())
                return QStringLiteral("il comando '%1' di $%2 non si avvia").arg(editor, QLatin1String(name));
        }
        return QStringLiteral("$VISUAL ed $EDITOR non sono impostati e nessuna applicazione del desktop apre il file");
    }
    return QStringLiteral("nessuna applicazione del desktop apre il file ($VISUAL ed $EDITOR valgono solo da terminale)");
}

bool RunsInTerminal()
{
    if (TerminalCheck())
        return TerminalCheck()();
    // isatty returns 1 only when standard input is a terminal.
    return isatty(0) == 1;
}

void SetTerminalCheck(std::function<bool()> check) { TerminalCheck() = std::move(check); }

void StatViewer::append(const QString &fileName, const QString &lines)
{
    text_ += lines;
    statName_ = fileName;
}

QString StatViewer::boxText() const
{
    QString shown = CrLfToLf(text_);
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);  // the box shows the last line break as the caret's empty line
    return shown;
}

bool StatViewer::print(QPrinter &printer) const
{
    return PrintStatText(printer, text_);
}

bool StatViewer::edit(bool wait)
{
    // The viewer counts as unloaded even when nothing could be started.
    const bool started = StartEditor(statName_, RunsInTerminal(), wait);
    unloaded_ = true;
    return started;
}

}  // namespace veltoweb
