#include "outputs/Handoff.h"

#include "files/Durability.h"
#include "files/FileWrite.h"
#include "files/FolderFiles.h"

#include "Clock.h"
#include "text/CodePage.h"
#include "text/Formats.h"
#include "text/Text.h"
#include "Ui.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace veltoweb {

namespace {

// A file goes to the installer when its kind is exactly "P" or "T".
bool isHandedOff(const FileEntry &f)
{
    return f.kind == QLatin1String("P") || f.kind == QLatin1String("T");
}

// Left-aligned in width characters: padded with blanks or cut on the right.
QString field(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true);
}

// The name up to its first "."; the whole name when it has none or starts with one.
QString baseName(const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// dd/mm/yy
QString recordDate(DateTime now)
{
    const QDate d = FromDateTime(now).date();
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'));
}

// One 53-character ELENCO.VRT record (without its line end).
QString elencoRecord(const QString &date, const FileEntry &f)
{
    return field(date, 8) + field(f.kind, 1) + field(f.tag, 6) + field(f.descr, 30) +
           field(baseName(f.name), 8);
}

// Appends the records (lines) to path, created when missing; a link or a
// special file in its place fails. Returns 0 or the errno of the failed open,
// write or close; whole lines written before a failure stay, a line cut short
// is taken back.
int appendToFile(const QString &path, const QList<QByteArray> &records)
{
    int fd = -1;
    if (const int err = OpenFolderFile(path, FolderFileMode::Append, fd))
        return err;
    if (const int err = AppendRecords(fd, records)) {
        ::close(fd);
        return err;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// The "Dettagli errore" box, then the interruption text in front of resultText.
void reportFailure(SessionState &s, Ui &ui, const QString &heading, int err, const QString &updateName,
                   const QString &interruption)
{
    MessageBoxSpec box;
    box.text = heading + kCrLf + kCrLf + QStringLiteral("Dettagli errore:") + kCrLf +
               QStringLiteral("  numero       : ") + QString::number(err) + kCrLf +
               QStringLiteral("  descrizione  : ") + QString::fromLocal8Bit(std::strerror(err)) + kCrLf +
               QStringLiteral("  aggiornamento: ") + updateName;
    box.title = QStringLiteral("VeltoWeb");
    box.buttons = MsgButtons::Ok;
    box.icon = MsgIcon::None;
    box.defaultButton = MsgAnswer::Ok;
    ui.messageBox(box);
    s.resultText = interruption + s.resultText;
    s.abortOnError = true;
}

}  // namespace

void WriteHandoffFiles(SessionState &s, int update, Ui &ui)
{
    if (update < 1 || update > s.updates.size())
        return;
    const UpdateEntry &u = s.updates.at(update);

    // All the update's files in list order, whatever their state: after a
    // completion run this includes those an earlier session received.
    std::vector<const FileEntry *> listed;
    const IndexRange range = RangeIn(s.files, u.firstFile, u.fileCount);
    for (int i = range.first; i <= range.last; ++i)
        if (isHandedOff(s.files.at(i)))
            listed.push_back(&s.files.at(i));

    // Every file of the update reaches the disk before a hand-off file names it.
    QStringList names;
    for (int i = range.first; i <= range.last; ++i)
        names << s.files.at(i).name;
    if (const int err = FlushFilesAndFolder(s.downloadPath, names)) {
        reportFailure(s, ui, QStringLiteral("Errore scrittura 'ELENCO.VRT'"), err, u.name,
                      QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file VRT@"));
        return;
    }

    const QString date = recordDate(currentClock().now());
    QList<QByteArray> elenco;
    for (const FileEntry *f : listed)
        elenco.append(ToCodePage(elencoRecord(date, *f) + kCrLf));
    if (const int err = appendToFile(JoinPath(s.downloadPath, QStringLiteral("ELENCO.VRT")), elenco))
        reportFailure(s, ui, QStringLiteral("Errore scrittura 'ELENCO.VRT'"), err, u.name,
                      QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file VRT@"));

    // LISTA is always appended to and never gets the "REL000" / "RUN.F" /
    // "ELENCO.VRT" header lines: the installer reads it that way.
    QList<QByteArray> lista;
    for (const FileEntry *f : listed)
        lista.append(ToCodePage(f->name + kCrLf));
    if (const int err = appendToFile(JoinPath(s.downloadPath, QStringLiteral("LISTA")), lista))
        reportFailure(s, ui, QStringLiteral("Errore scrittura file 'LISTA'"), err, u.name,
                      QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file LISTA@"));
}

}  // namespace veltoweb
