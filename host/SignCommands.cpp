/*
 * Implements the vendor-side commands for signed update lists. RunKeygenCommand makes a key,
 * writes its private PEM to a newly created file and prints the public key. SignListText reads
 * that PEM, with a size limit, and appends a signature trailer carrying a serial and an expiry
 * counted from now in UTC. RunVerifyCommand takes its trusted keys from the --keys words or from
 * the configured list, reads the list file as UTF-8 and prints what the trailer says. Every
 * failure goes through fail, which prints "veltoweb: COMMAND: text" to standard error and returns
 * kExitFailure.
 */
#include "SignCommands.h"

#include "files/FileWrite.h"
#include "HostCommands.h"
#include "lists/ListSignature.h"
#include "lists/ListTrust.h"
#include "StandardStreams.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace veltoweb;

namespace {

// Upper bound for --expires: 36500 days is 100 years of 365 days.
constexpr int kMaxDays = 36500;
// A key file larger than 64 KiB is refused before the signer ever sees it.
constexpr qint64 kMaxKeyFile = 64 * 1024;
// The whole list is held in memory, so 256 MiB caps that allocation.
constexpr qint64 kMaxListFile = 256 * 1024 * 1024;

int fail(const char *command, const QString &text)
{
    std::fprintf(stderr, "veltoweb: %s: %s\n", command, text.toLocal8Bit().constData());
    return kExitFailure;
}

// Reads at most limit + 1 bytes, so an oversized file is caught without reading all of it. A file
// of exactly limit bytes passes; one byte more fails.
bool readSmallFile(const QString &path, qint64 limit, QByteArray &out, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    out = file.read(limit + 1);
    if (out.size() > limit) {
        error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
        return false;
    }
    return true;
}

}  // namespace

// Only 1 to 20 ASCII digits pass the loop, which rejects signs, spaces and the empty word.
// toULongLong then rejects values beyond quint64: "18446744073709551616" has 20 digits but
// overflows. An empty result means the word is accepted.
QString CheckSerialWord(const QString &word)
{
    bool ok = !word.isEmpty() && word.size() <= 20;
    for (QChar c : word)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (ok)
        word.toULongLong(&ok);
    return ok ? QString() : QStringLiteral("--serial takes a whole number, not '%1'").arg(word);
}

// toInt would take "+5" as 5, so a leading '+' is refused explicitly. "0" and "36501" fail the
// range check.
QString CheckDaysWord(const QString &word)
{
    bool ok = false;
    const int days = word.toInt(&ok);
    return ok && days >= 1 && days <= kMaxDays && !word.startsWith(QLatin1Char('+'))
               ? QString()
               : QStringLiteral("--expires takes a number of days from 1 to %1, not '%2'").arg(kMaxDays).arg(word);
}

int RunKeygenCommand(const QString &keyFile)
{
    ListSigningKey key;
    try {
        key = GenerateListKey();
    } catch (const VeltoWebError &e) {
        return fail("keygen", e.text());
    }
    // Created here or not at all: an existing file (or a link in its place) is never written.
    const QByteArray path = QFile::encodeName(keyFile);
    // O_EXCL makes the open fail if anything already exists at the path. O_NOFOLLOW refuses a
    // symbolic link in the last component.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("keygen", QStringLiteral("cannot create %1: %2").arg(keyFile, QString::fromLocal8Bit(std::strerror(errno))));
    // fchmod forces 0600 whatever the umask did to the create mode. The first error seen (chmod,
    // write, fsync, close) is the one reported.
    int writeErrno = ::fchmod(fd, 0600) == 0 ? WriteAll(fd, key.privatePem) : errno;
    if (writeErrno == 0 && ::fsync(fd) != 0)
        writeErrno = errno;
    if (::close(fd) != 0 && writeErrno == 0)
        writeErrno = errno;
    if (writeErrno != 0) {
        ::unlink(path.constData());
        return fail("keygen", QStringLiteral("cannot write %1: %2").arg(keyFile, QString::fromLocal8Bit(std::strerror(writeErrno))));
    }
    // The notice goes to standard error, so standard output carries only the public key line and
    // can be piped.
    std::fprintf(stderr, "veltoweb: keygen: private key %s (key id %s) written; keep it secret. "
                         "The public key below goes to Parametri/ListKeys.\n",
                 keyFile.toLocal8Bit().constData(), key.keyId.toLocal8Bit().constData());
    QString error;
    if (!WriteStandardOutput(key.publicKey.toLatin1() + '\n', error))
        return fail("keygen", error);
    return kExitOk;
}

bool SignListText(QString &list, const ListSigningOptions &opts, QString &error)
{
    QByteArray pem;
    if (!readSmallFile(opts.keyFile, kMaxKeyFile, pem, error))
        return false;
    // For example, --expires 30 gives the current UTC moment plus 30 days.
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(opts.days);
    try {
        list = SignUpdateList(list, pem, opts.serial, expires);
    } catch (const VeltoWebError &e) {
        error = opts.keyFile + QStringLiteral(": ") + e.text();
        return false;
    }
    return true;
}

int RunVerifyCommand(const QString &listFile, const QString &keys, bool keysGiven)
{
    // Empty parts are skipped, so "K1,,K2," yields two words.
    const ListKeys trusted = keysGiven ? ReadListKeys(keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
                                       : ConfiguredListKeys();
    // Any malformed key word stops the command, and all the bad words are listed together.
    if (!trusted.faults.isEmpty())
        return fail("verify", QStringLiteral("not a key (base64 of 32 bytes): \"%1\"")
                                  .arg(trusted.faults.join(QStringLiteral("\", \""))));
    if (trusted.keys.isEmpty())
        return fail("verify", QStringLiteral("no key to verify with: give --keys or set Parametri/ListKeys"));
    QByteArray bytes;
    QString error;
    if (!readSmallFile(listFile, kMaxListFile, bytes, error))
        return fail("verify", error);
    ListSignature signature;
    try {
        // The expiry is judged against the current UTC time.
        signature = VerifyListSignature(QString::fromUtf8(bytes), trusted, true, QDateTime::currentDateTimeUtc());
    } catch (const VeltoWebError &e) {
        // An unsigned list gets its own short wording. Every other failure prints the error's
        // text, and the error number appears in both cases.
        const QString why = e.failure() == FailureNumber::ListUnsigned ? QStringLiteral("update list: no signature")
                                                                       : e.text();
        return fail("verify", QStringLiteral("%1: error %2: %3").arg(listFile).arg(e.number()).arg(why));
    }
    const QString text = QStringLiteral("%1: verified: key %2, serial %3, expires %4 UTC\n")
                             .arg(listFile, signature.keyId)
                             .arg(signature.serial)
                             .arg(signature.expires.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!WriteStandardOutput(text.toLocal8Bit(), error))
        return fail("verify", error);
    return kExitOk;
}
