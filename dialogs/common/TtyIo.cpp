#include "TtyIo.h"

#include "files/FileWrite.h"
#include "text/Text.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace veltoweb::tty {

namespace {

int inFd = 0;
int outFd = 2;
QByteArray pending;  // bytes read past the last returned line
bool atEof = false;
unsigned long writes = 0;

}  // namespace

void Redirect(int newIn, int newOut)
{
    inFd = newIn < 0 ? 0 : newIn;
    outFd = newOut < 0 ? 2 : newOut;
    pending.clear();
    atEof = false;
}

int InputFd() { return inFd; }

bool OutputIsTerminal() { return isatty(outFd) == 1; }

int OutputColumns()
{
    winsize size{};
    if (::ioctl(outFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

unsigned long WriteCount() { return writes; }

void Write(const QString &text)
{
    ++writes;
    // A terminal that is gone takes nothing more: the text is dropped.
    (void)WriteAll(outFd, text.toLocal8Bit());
}

bool ReadLine(QString &line)
{
    for (;;) {
        const qsizetype nl = pending.indexOf('\n');
        if (nl >= 0) {
            QByteArray raw = pending.left(nl);
            pending.remove(0, nl + 1);
            if (raw.endsWith('\r'))
                raw.chop(1);
            line = QString::fromLocal8Bit(raw);
            return true;
        }
        if (atEof) {
            if (pending.isEmpty())
                return false;
            line = QString::fromLocal8Bit(pending);
            pending.clear();
            return true;
        }
        char buf[4096];
        const ssize_t n = ::read(inFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && isatty(inFd) == 1) {
            // Ctrl-D on a terminal ends this answer only: the terminal goes on
            // reading, so later questions (the stop question above all) are
            // still answered by the user. A half-typed line is the answer.
            if (pending.isEmpty())
                return false;
            line = QString::fromLocal8Bit(pending);
            pending.clear();
            return true;
        }
        if (n <= 0) {
            atEof = true;  // a file or a pipe: nothing more will come
            continue;
        }
        pending.append(buf, n);
    }
}

static QString plainCaption(QString caption)
{
    caption.remove(QLatin1Char('&'));
    return caption;
}

// An answer or a caption as they are compared: letter case and accents aside
// ("si" answers "S\u00ec").
static QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

// Answers that come from a file or a pipe are not echoed by a terminal: the
// answer is written after the prompt, so the output reads as a transcript.
static void echoIfPiped(const QString &answer)
{
    if (isatty(inFd) != 1)
        Write(answer + QLatin1Char('\n'));
}

QString WhyUnreadable(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("il file non esiste");
    if (info.isDir())
        return QStringLiteral("e' una directory");
    if (!info.isReadable())
        return QStringLiteral("lettura non permessa");
    return QStringLiteral("il file non si apre");
}

QString Wrapped(const QString &text, int columns)
{
    const int width = std::max(columns - 1, 20);  // the last column would wrap on some terminals
    QString out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n > 0)
            out += QLatin1Char('\n');
        QString line = lines[n];
        // A continued line keeps the indentation of the line it comes from
        // (of its text, after a leading "-" of a list).
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == QLatin1Char(' '))
            ++indent;
        qsizetype textStart = indent;
        if (textStart < line.size() && line[textStart] == QLatin1Char('-')) {
            ++textStart;
            while (textStart < line.size() && line[textStart] == QLatin1Char(' '))
                ++textStart;
        }
        const QString lead(std::min<qsizetype>(textStart, width / 2), QLatin1Char(' '));
        while (line.size() > width) {
            qsizetype cut = line.lastIndexOf(QLatin1Char(' '), width);
            if (cut <= indent)
                cut = width;  // one word longer than the line: cut where it must be
            out += line.left(cut);
            out += QLatin1Char('\n');
            qsizetype next = cut;
            while (next < line.size() && line[next] == QLatin1Char(' '))
                ++next;
            line = lead + line.mid(next);
            indent = lead.size();
        }
        out += line;
    }
    return out;
}

// Prompt text for the output: wrapped at blanks on a terminal, as it is elsewhere.
static QString forOutput(const QString &text)
{
    return OutputIsTerminal() ? Wrapped(text, OutputColumns()) : text;
}

int Choose(const QString &caption, const QStringList &texts, const QStringList &buttons,
           int defaultIndex, int giveUpIndex)
{
    QString screen = QStringLiteral("\n== %1 ==\n").arg(caption);
    for (const QString &t : texts) {
        const QString body = CrLfToLf(t);
        screen += body;
        if (!body.endsWith(QLatin1Char('\n')))
            screen += QLatin1Char('\n');
    }
    for (int i = 0; i < buttons.size(); ++i)
        screen += QStringLiteral("  %1) %2%3\n").arg(i + 1).arg(plainCaption(buttons[i]),
                                                      i == defaultIndex ? QStringLiteral("  [Invio]") : QString());
    Write(forOutput(screen));
    for (;;) {
        Write(QStringLiteral("Scelta [%1]: ").arg(defaultIndex + 1));
        QString answer;
        if (!ReadLine(answer)) {
            Write(QStringLiteral("\n"));
            return giveUpIndex;
        }
        echoIfPiped(answer);
        answer = answer.trimmed();
        if (answer.isEmpty())
            return defaultIndex;
        bool isNumber = false;
        const int n = answer.toInt(&isNumber);
        if (isNumber && n >= 1 && n <= buttons.size())
            return n - 1;
        QStringList captions;
        for (int i = 0; i < buttons.size(); ++i) {
            captions << plainCaption(buttons[i]);
            if (folded(captions.last()) == folded(answer))
                return i;
        }
        Write(forOutput(QStringLiteral("Risposta non valida: scrivere un numero da 1 a %1 oppure il testo di un pulsante (%2).\n")
                            .arg(buttons.size())
                            .arg(captions.join(QStringLiteral(", ")))));
    }
}

bool AskText(const QString &question, const QString &defaultValue, QString &value)
{
    Write(forOutput(QStringLiteral("%1 [%2]: ").arg(question, defaultValue)));
    QString answer;
    if (!ReadLine(answer)) {
        Write(QStringLiteral("\n"));
        value = defaultValue;
        return false;
    }
    echoIfPiped(answer);
    value = answer.trimmed().isEmpty() ? defaultValue : answer.trimmed();
    return true;
}

}  // namespace veltoweb::tty
