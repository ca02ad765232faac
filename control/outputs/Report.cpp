/*
 * Builds two texts for the session: reportText, readable lines for rep.log, and resultText, fields
 * split by "@". BeginReport writes both headers. FinishReport walks the three sections in order,
 * calls ReportRun for each result run whose state matches, then empties results and resultFiles.
 * When a section other than the partial one had a run, it flushes ELENCO.VRT, LISTA and the folder
 * before creating velto.ok. AppendReportFile uses reportRuns, which ReportRun counts, so it runs
 * after FinishReport.
 */
#include "outputs/Report.h"

#include "Clock.h"
#include "text/CodePage.h"
#include "Failure.h"
#include "files/Durability.h"
#include "files/FileWrite.h"
#include "files/FolderFiles.h"
#include "text/Formats.h"
#include "Log.h"
#include "text/Text.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace veltoweb {

namespace {

// A run goes into the section whose runState equals its state. code picks which of its files
// isListed shows, title heads the report part and tag opens the result part.
struct Section {
    int runState;
    int code;
    const char *title;
    const char *tag;
};

// Sections appear in this order. Code -1 lists every file; 2 and 3 list files in that state plus
// those with a size or checksum error.
constexpr Section kSections[] = {
    {UpdateState::Complete, -1, "Aggiornamenti scaricati con SUCCESSO:", "SUCCESSO@"},
    {UpdateState::Partial, 2, "Aggiornamenti scaricati solo parzialmente o con errori:", "PARZIALE@"},
    {UpdateState::Completed, 3, "Aggiornamenti parziali completati con successo:", "COMPLETATI@"},
};

// Whether a finished file appears in a section's report lines and result fields.
bool isListed(const FileEntry &f, int code)
{
    // A file named LISTA (any letter case) is never listed, whatever the code.
    if (f.name.compare(QLatin1String("LISTA"), Qt::CaseInsensitive) == 0)
        return false;
    // With code 2, a file whose state is 2 is listed, and so is a SizeError file; a file in any
    // other state is skipped.
    return code == -1 || f.state == code || f.state == FileState::ChecksumError ||
           f.state == FileState::SizeError;
}

// Any state but the two errors reads as "  Ok".
QString reportWord(int state)
{
    switch (state) {
    case FileState::SizeError: return QStringLiteral("Errore (dim)");
    case FileState::ChecksumError: return QStringLiteral("Errore (Checksum)");
    default: return QStringLiteral("  Ok");
    }
}

QString resultWord(int state)
{
    switch (state) {
    case FileState::SizeError: return QStringLiteral("DIM");
    case FileState::ChecksumError: return QStringLiteral("CHECKSUM");
    default: return QStringLiteral("OK");
    }
}

// "       NAME............    diskSize........  size...........   word"
QString reportLine(const FileEntry &f)
{
    // Columns are 7 blanks, a 16-character name (longer names cut), bytes on disk and listed size
    // each right-aligned in 15, then the word.
    return QString(7, QLatin1Char(' ')) + f.name.left(16).leftJustified(16) +
           FormatCountBlankZero(f.diskSize).rightJustified(15) + QStringLiteral("  ") +
           FormatCountBlankZero(f.size).rightJustified(15) + QStringLiteral("   ") +
           reportWord(f.state);
}

[[noreturn]] void failWrite(int err, const QString &path)
{
    // ENOSPC, EDQUOT and EFBIG count as a full disk; every other error number is a device I/O
    // error.
    const bool full = err == ENOSPC || err == EDQUOT || err == EFBIG;
    Fail(full ? FailureNumber::DiskFull : FailureNumber::DeviceIoError,
         QStringLiteral("Errore scrittura '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

}  // namespace

void BeginReport(SessionState &s)
{
    const QString start = DateTimeText(s.sessionStart);
    const QString line1 = QStringLiteral("Sessione del ") + start;
    s.reportText += line1 + kCrLf;
    // The underline has as many "=" as the first line has characters.
    s.reportText += QString(line1.size(), QLatin1Char('=')) + kCrLf + kCrLf;
    s.resultText += QStringLiteral("SESSIONE@") + start + QLatin1Char('@');
    s.reportRuns = 0;
}

void FinishReport(SessionState &s)
{
    // Set only by a section with code -1 or 3, that is, a Complete or Completed run; partial runs
    // alone never produce velto.ok.
    bool complete = false;
    try {
        const int n = s.results.size();
        for (const Section &sec : kSections) {
            bool had = false;
            for (int r = 1; r <= n; ++r) {
                if (s.results.at(r).state != sec.runState)
                    continue;
                if (!had) {
                    s.reportText += QLatin1String(sec.title) + kCrLf + kCrLf;
                    s.resultText += QLatin1String(sec.tag);
                    had = true;
                }
                ReportRun(s, r, sec.code);
            }
            if (had) {
                s.resultText += QLatin1Char('@');
                if (sec.code != 2)
                    complete = true;
            }
        }
    } catch (const std::bad_alloc &) {
        // A run that cannot be reported leaves a shorter text; the rest goes on.
        qCWarning(lcReport, "the report and result text are cut short: out of memory");
    }
    // Emptied even after an out-of-memory cut, so a later call starts with no runs.
    s.results.clear();
    s.resultFiles.clear();
    // The hand-off files and the folder reach the disk before velto.ok tells
    // the installer to read them; when they cannot, velto.ok is not written.
    if (!complete)
        return;
    if (const int err =
            FlushFilesAndFolder(s.downloadPath, {QStringLiteral("ELENCO.VRT"), QStringLiteral("LISTA")})) {
        qCWarning(lcReport, "velto.ok not written: the hand-off files cannot be flushed (%s)", strerror(err));
        return;
    }
    // Created or emptied; a link or special file in its place is left alone.
    const QString okPath = JoinPath(s.downloadPath, QStringLiteral("velto.ok"));
    int fd = -1;
    // Opening in Empty mode creates velto.ok or truncates it; only its presence matters.
    if (const int err = OpenFolderFile(okPath, FolderFileMode::Empty, fd))
        qCWarning(lcReport, "%s not written: %s", qPrintable(okPath), FolderFileErrorText(err));
    else
        ::close(fd);
}

void ReportRun(SessionState &s, int r, int code)
{
    // An r outside 1..size changes nothing, reportRuns included.
    if (r < 1 || r > s.results.size())
        return;
    const UpdateEntry &run = s.results.at(r);
    QString &rep = s.reportText;
    rep += QStringLiteral("   ") + run.name + kCrLf;
    rep += QStringLiteral("     Bytes totali trasferiti:  ") + FormatCountBlankZero(run.bytesReceived) + kCrLf;
    rep += QStringLiteral("     Tempo impiegato        :  ") + DurationText(run.elapsed) + kCrLf;
    rep += kCrLf;
    rep += QStringLiteral("     Elenco file scaricati") + kCrLf;
    rep += kCrLf;
    rep += QStringLiteral("       Nome            Bytes scaricati   Dim. originale   Esito ") + kCrLf;
    rep += QString(7, QLatin1Char(' ')) + QString(57, QLatin1Char('-')) + kCrLf;

    QString &res = s.resultText;
    // Example: a run with one OK file adds "NAME@bytes@time@" here, "F@disk@size@OK@" below and a
    // closing "@", so each run's part ends in "@@".
    res += run.name + QLatin1Char('@') + FormatCount(run.bytesReceived) + QLatin1Char('@') +
           DurationText(run.elapsed) + QLatin1Char('@');

    // RangeIn keeps firstFile..firstFile+fileCount-1 inside resultFiles.
    const IndexRange range = RangeIn(s.resultFiles, run.firstFile, run.fileCount);
    for (int i = range.first; i <= range.last; ++i) {
        const FileEntry &f = s.resultFiles.at(i);
        if (!isListed(f, code))
            continue;
        rep += reportLine(f) + kCrLf;
        res += f.name + QLatin1Char('@') + FormatCountBlankZero(f.diskSize) + QLatin1Char('@') +
               FormatCountBlankZero(f.size) + QLatin1Char('@') + resultWord(f.state) + QLatin1Char('@');
    }
    rep += kCrLf + kCrLf;
    res += QLatin1Char('@');
    // AppendReportFile skips rep.log while this count is 0.
    ++s.reportRuns;
}

void AppendReportFile(SessionState &s)
{
    if (s.reportRuns == 0)
        return;
    const QString path = JoinPath(s.downloadPath, QStringLiteral("rep.log"));
    int fd = -1;
    if (const int err = OpenFolderFile(path, FolderFileMode::Append, fd)) {
        // A report file that cannot be opened (a link or special file included) is skipped.
        qCWarning(lcReport, "%s not written: %s; this session's report block is lost", qPrintable(path),
                  FolderFileErrorText(err));
        return;
    }

    // The closing line carries the time of writing, followed by four line ends.
    const QString block = s.reportText + kCrLf + QStringLiteral("Termine sessione (ore: ") +
                          TimeText(currentClock().now()) + QLatin1Char(')') + kCrLf + kCrLf + kCrLf + kCrLf;
    // The whole block is one record: a block cut short is taken back, so the
    // file always ends with the last whole block.
    if (const int err = AppendRecords(fd, {ToCodePage(block)})) {
        ::close(fd);
        // The descriptor is closed before failWrite throws, so the error leaves no open file
        // behind.
        failWrite(err, path);
    }
    // A failed close also throws, with the errno that close set.
    if (::close(fd) != 0)
        failWrite(errno, path);
}

}  // namespace veltoweb
