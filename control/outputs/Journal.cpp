#include "outputs/Journal.h"

#include "files/FileWrite.h"
#include "files/FolderFiles.h"

#include "text/CodePage.h"
#include "text/Formats.h"
#include "Log.h"
#include "text/Text.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb {

namespace {

const QLatin1String kJournalName("part.log");

QString journalPath(const SessionState &s)
{
    return JoinPath(s.downloadPath, kJournalName);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True when name is one of the comma-separated items of list (case ignored,
// blanks around an item ignored). A plain substring search would take A.ZIP
// as received when the list holds AA.ZIP.
bool listHolds(const QString &list, const QString &name)
{
    const QStringList items = list.split(QLatin1Char(','));
    for (const QString &item : items)
        if (sameName(TrimBlanks(item).toString(), name))
            return true;
    return false;
}

// Takes every item equal to name (as listHolds compares) out of list; true when one went.
bool dropFromList(QString &list, const QString &name)
{
    QStringList items = list.split(QLatin1Char(','));
    const qsizetype before = items.size();
    items.removeIf([&](const QString &item) { return sameName(TrimBlanks(item).toString(), name); });
    if (items.size() == before)
        return false;
    list = items.join(QLatin1Char(','));
    return true;
}

// True for a file whose copy is known good: received, now or in an earlier
// session as the journal says, or received in a completion run.
bool receivedState(int state)
{
    return state == FileState::Received || state == FileState::ReceivedCompletion;
}

// The list with its empty pieces dropped and single commas between the rest.
QString rebuildList(const QString &list)
{
    return list.split(QLatin1Char(','), Qt::SkipEmptyParts).join(QLatin1Char(','));
}

// Files firstFile..firstFile+fileCount-1 of an update that exist in the table.
template <typename F>
void forEachFile(SessionState &s, const UpdateEntry &u, F f)
{
    const IndexRange range = RangeIn(s.files, u.firstFile, u.fileCount);
    for (int i = range.first; i <= range.last; ++i)
        f(s.files.at(i));
}

// Replaces the file at path by bytes so that a reader sees either the old or
// the new content: a temporary file in the same folder is written, flushed to
// disk and renamed over it. Returns 0, or the error number of the step that
// failed (the old file untouched), kNotPlainFile when anything but a plain
// file stands at path: a link or a FIFO there is never written through nor
// replaced.
int replaceAtomically(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    int fd = -1;
    QByteArray temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt) + ".tmp";
        // O_EXCL: whatever already has this name (a link included) is passed over.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    struct stat old {};
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        qCWarning(lcFiles, "%s: the journal's permissions cannot be kept (%s)", temp.constData(), strerror(errno));
    int err = WriteAll(fd, bytes);
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && !IsPlainFileOrAbsent(path))
        err = kNotPlainFile;
    if (!err && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err) {
        if (::unlink(temp.constData()) != 0)
            qCWarning(lcFiles, "%s: the temporary file cannot be removed (%s)", temp.constData(), strerror(errno));
        return err;
    }
    // Make the rename itself durable.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0)
        qCWarning(lcFiles, "%s: the folder cannot be flushed after the journal's rename (%s)", folder.constData(),
                  strerror(errno));
    if (dfd >= 0)
        ::close(dfd);
    return 0;
}

// Removes the temporary files of rewrites that a killed process left behind
// (part.log.<pid>.<n>.tmp); the journal itself is whole either way. Only plain
// files go: a link of that name is not ours, and unlink would remove the link
// itself anyway, never what it points to.
void removeStaleTemporaries(const SessionState &s)
{
    QDir folder(s.downloadPath);
    const QStringList stale = folder.entryList({QStringLiteral("part.log.*.tmp")},
                                               QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : stale)
        if (!folder.remove(name))
            qCWarning(lcFiles, "%s: a stale temporary file cannot be removed", qPrintable(folder.filePath(name)));
}

}  // namespace

void LoadJournal(SessionState &s)
{
    s.journal.clear();
    if (!s.downloadPath.isEmpty())
        removeStaleTemporaries(s);
    // A link or special file in part.log's place reads as no journal.
    int fd = -1;
    if (const int err = OpenFolderFile(journalPath(s), FolderFileMode::Read, fd)) {
        if (err != ENOENT)
            qCWarning(lcFiles, "%s not read (%s): no journal", qPrintable(journalPath(s)), FolderFileErrorText(err));
        return;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        qCWarning(lcFiles, "%s not read (%s): no journal", qPrintable(journalPath(s)), qPrintable(f.errorString()));
        ::close(fd);
        return;
    }
    const QByteArray bytes = f.readAll();
    f.close();

    // Lines end with CR LF; a line ended by LF alone reads the same.
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = FromCodePage(line);
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        if (hash < 0)
            continue;
        const QStringView row(text);
        s.journal.append({TrimBlanks(row.left(hash)).toString(), TrimBlanks(row.mid(hash + 1)).toString()});
    }
    if (s.journal.empty())
        return;

    for (int u = 1; u <= s.updates.size(); ++u) {
        UpdateEntry &up = s.updates.at(u);
        for (const JournalEntry &row : s.journal) {
            if (!sameName(row.updateName, up.name))
                continue;
            up.state = UpdateState::Partial;
            forEachFile(s, up, [&](FileEntry &file) {
                if (listHolds(row.fileList, file.name))
                    file.state = FileState::Received;
            });
        }
    }
}

void SaveJournal(SessionState &s)
{
    int changes = 0;
    for (int u = 1; u <= s.updates.size(); ++u) {
        const UpdateEntry &up = s.updates.at(u);
        if (up.state == UpdateState::Complete || up.state == UpdateState::Completed) {
            for (JournalEntry &row : s.journal) {
                if (!row.updateName.isEmpty() && sameName(row.updateName, up.name)) {
                    row.updateName.clear();
                    ++changes;
                }
            }
        } else if (up.state == UpdateState::Partial) {
            bool matched = false;
            for (JournalEntry &row : s.journal) {
                if (row.updateName.isEmpty() || !sameName(row.updateName, up.name))
                    continue;
                matched = true;
                forEachFile(s, up, [&](const FileEntry &file) {
                    if (file.state == FileState::Received && !listHolds(row.fileList, file.name)) {
                        row.fileList += QLatin1Char(',') + file.name;
                        ++changes;
                    } else if (!receivedState(file.state) && dropFromList(row.fileList, file.name)) {
                        // Its last download or check in this session failed, or was cut short.
                        ++changes;
                    }
                });
            }
            if (!matched) {
                JournalEntry row{up.name, QString()};
                forEachFile(s, up, [&](const FileEntry &file) {
                    if (file.state == FileState::Received) {
                        row.fileList += QLatin1Char(',') + file.name;
                        ++changes;
                    }
                });
                s.journal.append(row);
            }
        }
    }
    if (changes == 0)
        return;

    QByteArray out;
    for (const JournalEntry &row : s.journal) {
        if (row.updateName.isEmpty())
            continue;
        const QString list = rebuildList(row.fileList);
        if (list.isEmpty())
            continue;
        out += ToCodePage(row.updateName + QLatin1Char('#') + list + kCrLf);
    }
    // A failure loses this session's changes to the journal; the session goes on.
    if (const int err = replaceAtomically(journalPath(s), out))
        qCWarning(lcFiles, "%s not saved: %s; this session's changes to it are lost", qPrintable(journalPath(s)),
                  FolderFileErrorText(err));
}

}  // namespace veltoweb
