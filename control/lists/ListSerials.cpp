/*
 * Keeps the highest accepted serial for each signing key in one text file of the state folder.
 * RecordedSerial reads the file without a lock and treats any read fault as "no serial known".
 * RecordSerial creates the folder, takes the folder lock, rereads the file under that lock and
 * rewrites the whole file only when the new serial is higher. Both go through readSerials, so each
 * skips the same malformed lines.
 */
#include "lists/ListSerials.h"

#include "files/Durability.h"
#include "files/FolderFiles.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QThread>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb {

namespace {

constexpr qint64 kMaxFileSize = 1 << 20;  // far more than any number of keys a host trusts
constexpr int kLockTries = 100;           // 20 ms apart: two seconds for another session's write

QString serialsPath(const QString &folder)
{
    return folder + QStringLiteral("/list-serials");
}

// The recorded serials by key; lines that are no "<key> <serial>" are skipped (and logged).
QMap<QString, quint64> readSerials(const QString &folder, QString &error)
{
    QMap<QString, quint64> out;
    QFile file(serialsPath(folder));
    if (!file.exists())
        return out;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return out;
    }
    // One byte more than the limit is read, so a file of exactly kMaxFileSize bytes passes and any
    // longer one is refused, not cut short.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        error = QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
        return out;
    }
    int lineNo = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        ++lineNo;
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> words = line.trimmed().split(' ');
        // Exactly two words split on single spaces are needed: a doubled blank gives an empty word
        // and fails the count. A leading sign is refused before toULongLong sees it, so only bare
        // digits count.
        bool ok = words.size() == 2 && !words[1].startsWith('+') && !words[1].startsWith('-');
        const quint64 serial = ok ? words[1].toULongLong(&ok) : 0;
        if (!ok) {
            qCWarning(lcLists, "%s, line %d: skipped, not \"<key> <serial>\"", qPrintable(serialsPath(folder)), lineNo);
            continue;
        }
        const QString key = QString::fromLatin1(words[0]);
        // A key listed twice keeps its higher serial: for "k 5" and "k 9" the map holds 9.
        out[key] = std::max(out.value(key), serial);
    }
    return out;
}

bool makeFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // Only the last folder is made with mode 0700; its parents get default permissions. A folder
    // that already exists is accepted with its mode unchanged.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(folder).isDir();
}

}  // namespace

QString StateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/veltoweb");
}

std::optional<quint64> RecordedSerial(const QString &folder, const QString &publicKey)
{
    QString error;
    const QMap<QString, quint64> serials = readSerials(folder, error);
    if (!error.isEmpty())
        qCWarning(lcLists, "%s cannot be read (%s): no serial is known", qPrintable(serialsPath(folder)),
                  qPrintable(error));
    const auto it = serials.constFind(publicKey);
    return it == serials.constEnd() ? std::nullopt : std::optional<quint64>(*it);
}

QString RecordSerial(const QString &folder, const QString &publicKey, quint64 serial)
{
    if (!makeFolder(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    // Another session's read and write of the file are waited for.
    std::optional<FolderLock> lock;
    // If the lock is still held elsewhere after the last try, lock is empty and the call fails
    // without touching the file.
    for (int i = 0; i < kLockTries; ++i) {
        lock.emplace(folder);
        if (!lock->heldElsewhere())
            break;
        lock.reset();
        QThread::msleep(20);
    }
    if (!lock)
        return QStringLiteral("another session holds %1").arg(folder);

    QString error;
    // The file is read again under the lock, so a serial another session wrote meanwhile is kept.
    // A file that cannot be read is never overwritten.
    QMap<QString, quint64> serials = readSerials(folder, error);
    if (!error.isEmpty())
        return QStringLiteral("%1 cannot be read (%2)").arg(serialsPath(folder), error);
    if (serials.contains(publicKey) && serials.value(publicKey) >= serial)
        return QString();
    serials[publicKey] = serial;

    QByteArray text;
    // QMap iterates in key order, so the file comes out sorted by key, and lines that readSerials
    // skipped are not written back.
    for (auto it = serials.constBegin(); it != serials.constEnd(); ++it)
        text += it.key().toLatin1() + ' ' + QByteArray::number(it.value()) + '\n';
    QSaveFile file(serialsPath(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("%1 cannot be written (%2)").arg(serialsPath(folder), file.errorString());
    // The rename itself reaches the disk with the folder.
    if (const int err = FlushFilesAndFolder(folder, {}))
        qCWarning(lcLists, "%s: the folder cannot be flushed (%s)", qPrintable(folder), strerror(err));
    // A failed flush is only logged: the new file is already in place, so the call still reports
    // success.
    return QString();
}

}  // namespace veltoweb
