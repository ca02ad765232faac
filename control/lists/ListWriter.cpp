/*
 * Turns a vendor's description text into an update list string. BuildUpdateList splits the text
 * into lines and sends each UPDATE line to readUpdate and each FILE line to readFileLine. These
 * fill UpdateBlock values and read every file's size and sums from disk as they go. listText
 * renders the blocks in the list's "#"/"@" grammar. checkReadsBack then parses the result with the
 * session's parser and compares it field by field before it is returned. Each fault stops the
 * build at its line through failLine.
 */
#include "lists/ListWriter.h"

#include "Failure.h"
#include "files/FileDigest.h"
#include "lists/InfoDigests.h"
#include "lists/ListParser.h"
#include "lists/ListRules.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb {

namespace {

// The tag field's width: readFileLine refuses longer tags, and itemText pads shorter ones to it
// when a description follows.
constexpr int kTagLength = 6;

// One FILE statement. line is the description's line number, kept for messages; sums holds the
// size, 8-bit sum and SHA-256 read from disk.
struct FileLine {
    int line = 0;
    QString name, kind, tag, descr;
    ContentSums sums;
};

struct UpdateBlock {
    int line = 0;
    QString name, dir, path, info;   // dir as listed (a leading "%" kept); path on disk
    int32_t goodSpeed = 0;
    QList<FileLine> files;
    // Lets readFileLine find a name in the same block that differs from an earlier one only in
    // letter case.
    QHash<QString, qsizetype> folded;  // case-folded file names -> index in files
};

// Every description fault passes through here, so its text starts with "line N: ". Fail throws, so
// this never returns.
[[noreturn]] void failLine(int line, const QString &what)
{
    Fail(FailureNumber::InvalidArgument, QStringLiteral("line %1: ").arg(line) + what);
}

QString quoted(QStringView text)
{
    return QLatin1Char('"') + text.toString() + QLatin1Char('"');
}

// The next blank-separated word of rest, which then holds what follows it.
QStringView takeWord(QStringView &rest)
{
    qsizetype i = 0;
    while (i < rest.size() && rest[i] == QLatin1Char(' '))
        ++i;
    qsizetype j = i;
    while (j < rest.size() && rest[j] != QLatin1Char(' '))
        ++j;
    // When rest holds only blanks, i and j both reach its end and the word is empty. Callers test
    // the last word they need for that.
    const QStringView word = rest.sliced(i, j - i);
    rest = rest.sliced(j);
    return word;
}

QStringView trimmed(QStringView text)
{
    // Only the blank character is trimmed; a tab stays part of the text.
    while (!text.isEmpty() && text.front() == QLatin1Char(' '))
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

// What no field may hold: the list's separators and the texts the session refuses.
void checkLineText(int line, QStringView text)
{
    if (!IsSafeListText(text))
        failLine(line, QStringLiteral("a control character or \"$!$\" (the list cannot carry either)"));
    // Both separators are refused anywhere on the line, before it is split into fields. This
    // covers names and tags as well as the free text.
    for (const char *sep : {"#", "@"})
        if (text.contains(QLatin1String(sep)))
            failLine(line, QStringLiteral("\"%1\" in a field (it separates the fields of the list)").arg(QLatin1String(sep)));
}

// dir as the list gives it, and the folder of its files below base.
void readFolder(int line, QStringView word, const QString &base, UpdateBlock &u)
{
    // With "-", dir stays empty, so the list gets an empty folder field and the files are read
    // from base itself.
    if (word == QLatin1String("-")) {
        u.path = base;
        return;
    }
    u.dir = word.toString();
    // The leading "%" is dropped only for the disk path. For example, "%docs/v2" keeps dir
    // "%docs/v2" and reads its files from base + "/docs/v2".
    const QStringView rel = word.startsWith(QLatin1Char('%')) ? word.sliced(1) : word;
    bool inside = !rel.isEmpty() && !rel.contains(QLatin1Char('%')) && !rel.contains(QLatin1Char('\\'));
    // Each part between "/" must be non-empty and neither "." nor "..". So "a//b", "a/" and "../x"
    // all fail, and the path stays below base.
    for (QStringView part : rel.split(QLatin1Char('/')))
        inside = inside && !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
    if (!inside)
        failLine(line, QStringLiteral("folder %1 must be \"-\" or a path below FOLDER of names separated by \"/\", "
                                      "without \".\", \"..\", \"\\\" or \"%\" (a leading \"%\" aside)").arg(quoted(word)));
    u.path = base + QLatin1Char('/') + rel.toString();
}

int32_t readSpeed(int line, QStringView word)
{
    // Only up to ten ASCII digits are accepted, since QChar::isDigit also passes other scripts'
    // digits. Ten digits can still exceed the 32-bit maximum, e.g. 9999999999, which the range
    // test then refuses.
    bool ok = !word.isEmpty() && word.size() <= 10;
    for (QChar c : word)
        ok = ok && c.isDigit() && c.unicode() < 128;
    // -1 marks a rejected word, so one range test covers both cases.
    const qint64 value = ok ? word.toLongLong() : -1;
    if (value < 0 || value > std::numeric_limits<int32_t>::max())
        failLine(line, QStringLiteral("good speed %1 is not a whole number from 0 to 2147483647").arg(quoted(word)));
    return static_cast<int32_t>(value);
}

// The size and sums of the file at path; a link is followed (the vendor's own folder).
ContentSums readFile(int line, const QString &path)
{
    // O_NONBLOCK keeps open from waiting on a FIFO. fstat then refuses anything that is not a
    // regular file, and the descriptor is closed before any failure is thrown.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failLine(line, QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    QString fault;
    std::optional<ContentSums> sums;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fault = QStringLiteral("%1 is not a plain file").arg(path);
    else if (st.st_size > std::numeric_limits<int32_t>::max())
        fault = QStringLiteral("%1 holds more than 2147483647 bytes, the most a list can give").arg(path);
    else if (!(sums = ReadContentSums(fd)) || sums->bytes > std::numeric_limits<int32_t>::max())
        fault = QStringLiteral("cannot read %1").arg(path);
    ::close(fd);
    if (!fault.isEmpty())
        failLine(line, fault);
    // sums is always set when fault is empty, because only the last branch can leave fault empty.
    return *sums;
}

void readUpdate(int line, QStringView rest, const QString &base, QList<UpdateBlock> &updates)
{
    UpdateBlock u;
    u.line = line;
    const QStringView name = takeWord(rest), dir = takeWord(rest), speed = takeWord(rest);
    // Only the third word is tested, since takeWord fills the words in order: if it exists, the
    // two before it do too.
    if (speed.isEmpty())
        failLine(line, QStringLiteral("UPDATE needs a name, a folder and a good speed"));
    u.name = name.toString();
    readFolder(line, dir, base, u);
    u.goodSpeed = readSpeed(line, speed);
    // Inner blanks of info stay as written; only its ends are trimmed.
    u.info = trimmed(rest).toString();
    // Anywhere in the text, glued to a word or not: the session would refuse the one and misread the other.
    if (u.info.contains(QLatin1String("sha256="), Qt::CaseInsensitive))
        failLine(line, QStringLiteral("%1: the sha256= word is written by veltoweb list itself").arg(quoted(u.info)));
    // An UPDATE is appended before any FILE follows; without one, its entry has only its header
    // fields.
    updates.append(u);
}

void readFileLine(int line, QStringView rest, QList<UpdateBlock> &updates)
{
    if (updates.isEmpty())
        failLine(line, QStringLiteral("FILE before any UPDATE"));
    // A FILE always belongs to the most recent UPDATE.
    UpdateBlock &u = updates.last();
    FileLine f;
    f.line = line;
    const QStringView name = takeWord(rest), kind = takeWord(rest), tag = takeWord(rest);
    if (tag.isEmpty())
        failLine(line, QStringLiteral("FILE needs a name, a kind and a tag"));
    if (const std::optional<QString> why = FileNameFault(name))
        failLine(line, QStringLiteral("unsafe file name ") + quoted(name)
                           + (why->isEmpty() ? QString() : QStringLiteral(" (") + *why + QLatin1Char(')')));
    if (name.contains(QLatin1Char('%')))
        failLine(line, QStringLiteral("file name %1 holds \"%\", which a URL would read as an escape").arg(quoted(name)));
    if (kind.size() != 1)
        failLine(line, QStringLiteral("kind %1 is not one character").arg(quoted(kind)));
    // The length counts UTF-16 units, as QStringView::size does.
    if (tag.size() > kTagLength)
        failLine(line, QStringLiteral("tag %1 is longer than six characters").arg(quoted(tag)));
    f.name = name.toString();
    // Names that differ only in letter case are one file on the installer's
    // systems; identical names are accepted, as the parser does.
    const QString folded = f.name.toCaseFolded();
    // Only the first spelling of a name is recorded. A later identical name passes and is added
    // again. A name that differs only in case is refused, naming the line of the first.
    if (const auto it = u.folded.constFind(folded); it != u.folded.constEnd()) {
        const FileLine &other = u.files.at(*it);
        if (other.name != f.name)
            failLine(line, QStringLiteral("file name ") + quoted(name) + QStringLiteral(" differs only in case from ")
                               + quoted(other.name) + QStringLiteral(" on line ") + QString::number(other.line));
    } else {
        u.folded.insert(folded, u.files.size());
    }
    f.kind = kind.toString();
    f.tag = tag.toString();
    f.descr = trimmed(rest).toString();
    // Reading the file here means a missing or unreadable file stops the build at its own FILE
    // line.
    f.sums = readFile(line, u.path + QLatin1Char('/') + f.name);
    u.files.append(f);
}

// Builds one item: name, size, sum and kind, each followed by a blank, then the tag. Without a
// description, the tag ends the item unpadded. With one, tag "ab" becomes "ab    " plus a blank,
// then the description.
QString itemText(const FileLine &f)
{
    const QChar blank = QLatin1Char(' ');
    const QString item = f.name + blank + QString::number(f.sums.bytes) + blank + QString::number(f.sums.sum) + blank
                         + f.kind + blank;
    if (f.descr.isEmpty())
        return item + f.tag;
    // The parser takes the six characters after the fourth blank as the tag.
    return item + f.tag.leftJustified(kTagLength, blank) + blank + f.descr;
}

// The list is "UPD" followed, for each block, by name#dir#speed#info-and-digest-word#, one item#
// per file, and a closing "@". The digest word covers the files' SHA-256 digests in FILE-line
// order.
QString listText(const QList<UpdateBlock> &updates)
{
    QString list = QStringLiteral("UPD");
    for (const UpdateBlock &u : updates) {
        QList<QByteArray> digests;
        for (const FileLine &f : u.files)
            digests.append(f.sums.sha256);
        const QString word = DigestWord(digests);
        list += u.name + QLatin1Char('#') + u.dir + QLatin1Char('#') + QString::number(u.goodSpeed) + QLatin1Char('#')
                + (u.info.isEmpty() ? word : u.info + QLatin1Char(' ') + word) + QLatin1Char('#');
        for (const FileLine &f : u.files)
            list += itemText(f) + QLatin1Char('#');
        list += QLatin1Char('@');
    }
    return list;
}

// Reads the list back as a session would, RequireDigest on, and compares.
void checkReadsBack(const QString &list, const QList<UpdateBlock> &updates)
{
    // The parse goes into a local SessionState with digests required, as a session with
    // RequireDigest on would read it.
    SessionState s;
    s.uList = list;
    s.requireDigest = true;
    try {
        ParseUpdateList(s);
    } catch (const VeltoWebError &e) {
        Fail(FailureNumber::Internal, QStringLiteral("the list written does not read back: ") + e.text());
    }
    bool same = s.updates.size() == updates.size();
    for (int i = 0; same && i < updates.size(); ++i) {
        const UpdateBlock &u = updates.at(i);
        // Written update i is compared with parsed entry i + 1. Its files start at e.firstFile in
        // s.files.
        const UpdateEntry &e = s.updates.at(i + 1);
        same = e.name == u.name && e.goodSpeed == u.goodSpeed && e.fileCount == u.files.size()
               && e.dir == (u.dir.startsWith(QLatin1Char('%')) ? u.dir.sliced(1) : u.dir);
        for (int k = 0; same && k < u.files.size(); ++k) {
            const FileLine &f = u.files.at(k);
            const FileEntry &p = s.files.at(e.firstFile + k);
            same = p.name == f.name && p.size == f.sums.bytes && p.checksum == f.sums.sum && p.digest == f.sums.sha256
                   && p.kind == f.kind && trimmed(p.tag) == f.tag && p.descr == f.descr;
        }
    }
    if (!same)
        Fail(FailureNumber::Internal, QStringLiteral("the list written reads back otherwise than it was meant"));
}

}  // namespace

QString BuildUpdateList(const QString &description, const QString &folder)
{
    QList<UpdateBlock> updates;
    int line = 0;
    // Lines are counted on every "\n", skipped ones included, so messages give the line number in
    // the file. A "\r" before the "\n" is dropped.
    for (QStringView text : QStringView(description).split(QLatin1Char('\n'))) {
        ++line;
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        QStringView rest = trimmed(text);
        // "#" starts a comment only as the first non-blank character; anywhere else, checkLineText
        // refuses it.
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('#')))
            continue;
        checkLineText(line, rest);
        const QStringView keyword = takeWord(rest);
        if (keyword == QLatin1String("UPDATE"))
            readUpdate(line, rest, folder, updates);
        else if (keyword == QLatin1String("FILE"))
            readFileLine(line, rest, updates);
        else
            failLine(line, QStringLiteral("%1 is neither UPDATE nor FILE").arg(quoted(keyword)));
    }
    // A description holding nothing but comments gives just "UPD", which is still read back.
    const QString list = listText(updates);
    checkReadsBack(list, updates);
    return list;
}

}  // namespace veltoweb
