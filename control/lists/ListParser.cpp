// The update list and the site list. Both are cut by plain character
// searches; every slice is a view into the list text, so a parse is linear in
// the text's length. A fault ends the parse at once; the tables keep what was
// read up to the faulty piece.
#include "lists/ListParser.h"

#include "Failure.h"
#include "lists/InfoDigests.h"
#include "lists/ListRules.h"
#include "lists/NumberReader.h"
#include "text/Text.h"

#include <QHash>
#include <QUrl>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace veltoweb {

namespace {

constexpr int MaxCount = 32767;           // the 16-bit counters
constexpr qsizetype MaxPosition = 32767;  // the 16-bit text positions of the site list

// Where the text of a failure comes from: "update list, entry 3, file item 2".
QString entryPlace(int entry)
{
    return QStringLiteral("update list, entry %1").arg(entry);
}

QString itemPlace(int entry, int item)
{
    return entryPlace(entry) + QStringLiteral(", file item %1").arg(item);
}

[[noreturn]] void failCut(const QString &place, const char *what)
{
    Fail(FailureNumber::InvalidArgument, place + QStringLiteral(": ") + QLatin1String(what));
}

// The rounded value; the failure text is built only when it does not fit.
template <typename Place>
int32_t field32(double v, Place place)
{
    if (const auto r = TryRoundToInt32(v))
        return *r;
    return RoundToInt32(v, place());  // throws
}

template <typename Place>
int16_t field16(double v, Place place)
{
    if (const auto r = TryRoundToInt16(v))
        return *r;
    return RoundToInt16(v, place());  // throws
}

// The name as a failure text may show it: control characters become "?".
QString shownName(QStringView name)
{
    QString out = name.toString();
    for (QChar &c : out)
        if (IsControlCharacter(c.unicode()))
            c = QLatin1Char('?');
    return out;
}

// Fails with 5: "<place>: unsafe <what> "<text>"", then " (<why>)" when given.
[[noreturn]] void failUnsafe(const QString &place, const char *what, QStringView text, const QString &why = {})
{
    QString message = place + QStringLiteral(": unsafe %1 \"%2\"").arg(QLatin1String(what), shownName(text));
    if (!why.isEmpty())
        message += QStringLiteral(" (") + why + QLatin1Char(')');
    Fail(FailureNumber::InvalidArgument, message);
}

// Where a file name is listed: entry, item and index in files; index 0: nowhere yet.
struct NameListing {
    int entry = 0;
    int item = 0;
    int index = 0;
};

// Every file name of the list, by its case-folded form: its first listing in
// the whole list, and its first in the entry that listed it last, with the
// name as written there. One lookup a file serves both rules below.
struct Listing {
    NameListing first;
    int lastEntry = 0;
    int lastItem = 0;
    QString lastText;
};
using ListNames = QHash<QString, Listing>;

// Fails unless text (folded: its case-folded form) is a safe file name, not
// the session's own, in the code page and not a case variant of an earlier
// name of the same update: two names that differ only in case are one file on
// the installer's systems and one item for the journal (identical names are
// accepted). Records the name, file index fileNo, in names, and its earlier
// listing in earlier. The failure's place is built only when it fails.
void checkFileName(const QString &text, const QString &folded, int entry, int itemNo, int fileNo, ListNames &names,
                   std::vector<NameListing> &earlier)
{
    if (const std::optional<QString> why = FileNameFault(text))
        failUnsafe(itemPlace(entry, itemNo), "file name", text, *why);
    Listing &l = names[folded];
    if (l.first.index == 0) {
        l = Listing{NameListing{entry, itemNo, fileNo}, entry, itemNo, text};
        earlier.push_back(NameListing{});
        return;
    }
    if (l.lastEntry != entry) {
        l.lastEntry = entry;
        l.lastItem = itemNo;
        l.lastText = text;
    } else if (l.lastText != text) {
        failUnsafe(itemPlace(entry, itemNo), "file name", text,
                   QStringLiteral("differs only in case from file item %1 \"%2\"")
                       .arg(QString::number(l.lastItem), shownName(l.lastText)));
    }
    earlier.push_back(l.first);
}

// The download folder is flat: every listing of one name (letter case
// ignored) is one file there, so all must describe the same file, else a
// later download would overwrite a copy an earlier one verified and handed
// off. earlier holds the entry's files' earlier listings in order. Fails with
// 5 naming both listings.
void checkSharedNames(const SessionState &s, int entryNo, const std::vector<NameListing> &earlier)
{
    const UpdateEntry &u = s.updates.at(entryNo);
    for (int k = 0; k < u.fileCount; ++k) {
        const NameListing &e = earlier.at(static_cast<size_t>(k));
        if (e.index == 0)
            continue;
        const FileEntry &f = s.files.at(u.firstFile + k);
        const FileEntry &first = s.files.at(e.index);
        if (first.size == f.size && first.checksum == f.checksum && first.digest == f.digest)
            continue;
        Fail(FailureNumber::InvalidArgument,
             itemPlace(entryNo, k + 1)
                 + QStringLiteral(": file \"%1\" is also file item %2 of entry %3 (\"%4\") with another size, "
                                  "checksum or digest (both would be one file in the download folder)")
                       .arg(f.name, QString::number(e.item), QString::number(e.entry), s.updates.at(e.entry).name));
    }
}

// Cuts one trimmed file item into the entry f (index fileNo in files) and
// checks its name (see checkFileName). The pieces are stored as they are cut,
// so a fault leaves the earlier ones in place.
void cutFileItem(QStringView item, FileEntry &f, int entry, int itemNo, int fileNo, QString (&kinds)[128],
                 ListNames &names, std::vector<NameListing> &earlier)
{
    const QChar blank = QLatin1Char(' ');
    const qsizetype b1 = item.indexOf(blank);
    if (b1 < 0)
        failCut(itemPlace(entry, itemNo), "fewer than three blanks");
    QString name = TrimBlanks(item.first(b1)).toString();
    checkFileName(name, name.toCaseFolded(), entry, itemNo, fileNo, names, earlier);
    f.name = std::move(name);

    const qsizetype b2 = item.indexOf(blank, b1 + 1);
    if (b2 < 0)
        failCut(itemPlace(entry, itemNo), "fewer than three blanks");
    f.size = field32(ReadNumber(TrimBlanks(item.sliced(b1 + 1, b2 - b1 - 1))),
                     [&] { return itemPlace(entry, itemNo) + QStringLiteral(": size"); });

    const qsizetype b3 = item.indexOf(blank, b2 + 1);
    if (b3 < 0)
        failCut(itemPlace(entry, itemNo), "fewer than three blanks");
    f.checksum = field16(ReadNumber(TrimBlanks(item.sliced(b2 + 1, b3 - b2 - 1))),
                         [&] { return itemPlace(entry, itemNo) + QStringLiteral(": checksum"); });

    // The item is trimmed, so a character follows the third blank.
    const QChar kind = item[b3 + 1];
    if (kind.unicode() < 128) {
        QString &shared = kinds[kind.unicode()];
        if (shared.isNull())
            shared = QString(kind);
        f.kind = shared;
    } else {
        f.kind = QString(kind);
    }
    // Tag and description count from the fourth blank, or from just before
    // the item's start when there is none.
    const qsizetype b4 = item.indexOf(blank, b3 + 1);
    const qsizetype tagStart = b4 + 1;
    const QStringView tag = item.sliced(tagStart, std::min<qsizetype>(6, item.size() - tagStart));
    if (!IsSafeListText(tag))
        failUnsafe(itemPlace(entry, itemNo), "tag", tag);
    f.tag = tag.toString();
    const QStringView descr = tagStart + 6 < item.size() ? TrimBlanks(item.sliced(tagStart + 6)) : QStringView();
    if (!IsSafeListText(descr))
        failUnsafe(itemPlace(entry, itemNo), "description", descr);
    f.descr = descr.toString();
}

}  // namespace

void ParseUpdateList(SessionState &s)
{
    const QStringView list(s.uList);
    const QChar at = QLatin1Char('@'), hash = QLatin1Char('#');

    s.updates.clear();
    s.files.clear();
    int updateCount = 0;
    int fileCount = 0;
    // One shared text per kind character: most items repeat "P" or "T".
    QString kinds[128];
    ListNames names;
    // Room for as many files as the list can hold ('#' ends each item, and
    // four more fields of each update), so that they are not moved as it grows.
    const int most = static_cast<int>(std::min<qsizetype>(list.count(hash), MaxCount));
    s.files.reserve(most);
    names.reserve(most);

    qsizetype start = 3;  // the first three characters are never read
    while (start < list.size()) {
        const qsizetype end = list.indexOf(at, start);
        if (end < 0)
            break;
        if (updateCount >= MaxCount)
            Fail(FailureNumber::Overflow, QStringLiteral("update list: more than %1 updates").arg(MaxCount));
        const int entryNo = ++updateCount;
        UpdateEntry blankEntry;
        blankEntry.firstFile = fileCount + 1;
        s.updates.append(blankEntry);
        UpdateEntry &u = s.updates.at(entryNo);  // no further growth of updates until the next entry

        const QStringView entry = list.sliced(start, end - start);
        if (entry.isEmpty())
            failCut(entryPlace(entryNo), "empty entry");

        // The update's own four fields.
        qsizetype fieldStart = 0;
        InfoDigests digests;
        for (int field = 1; field <= 4; ++field) {
            const qsizetype h = entry.indexOf(hash, fieldStart);
            if (h < 0)
                failCut(entryPlace(entryNo), "fewer than four '#'");
            const QStringView text = entry.sliced(fieldStart, h - fieldStart);
            switch (field) {
            case 1:
                if (!IsSafeListText(TrimBlanks(text)))
                    failUnsafe(entryPlace(entryNo), "update name", TrimBlanks(text));
                u.name = TrimBlanks(text).toString();
                break;
            case 2: {
                QStringView dir = TrimBlanks(text);
                if (dir.startsWith(QLatin1Char('%'))) {
                    dir = dir.sliced(1);
                    u.state = UpdateState::ListedPct;
                } else {
                    u.state = UpdateState::Listed;
                }
                if (!IsSafeListText(dir))
                    failUnsafe(entryPlace(entryNo), "folder", dir);
                u.dir = dir.toString();
                break;
            }
            case 3:
                u.goodSpeed = field32(ReadNumber(text),
                                      [&] { return entryPlace(entryNo) + QStringLiteral(": good speed"); });
                break;
            default:
                u.info = TrimBlanks(text).toString();
                digests = ReadInfoDigests(u.info, entryPlace(entryNo));
                break;
            }
            fieldStart = h + 1;
        }

        // Every further '#'-ended field is one file item.
        int itemNo = 0;
        std::vector<NameListing> earlier;  // of the entry's files' names, elsewhere in the list
        for (qsizetype h = entry.indexOf(hash, fieldStart); h >= 0;
             fieldStart = h + 1, h = entry.indexOf(hash, fieldStart)) {
            ++itemNo;
            if (fileCount >= MaxCount)
                Fail(FailureNumber::Overflow,
                     itemPlace(entryNo, itemNo) + QStringLiteral(": more than %1 files").arg(MaxCount));
            const int fileNo = ++fileCount;
            s.files.append(FileEntry{});
            FileEntry &f = s.files.at(fileNo);
            f.state = FileState::Pending;
            f.diskSize = 0;

            const QStringView item = TrimBlanks(entry.sliced(fieldStart, h - fieldStart));
            if (item.isEmpty())
                failCut(itemPlace(entryNo, itemNo), "empty or blank item");
            cutFileItem(item, f, entryNo, itemNo, fileNo, kinds, names, earlier);
            ++u.fileCount;
        }
        GiveDigests(digests, u, s.files, s.requireDigest, entryPlace(entryNo));
        checkSharedNames(s, entryNo, earlier);

        start = end + 1;
    }
}

void ParseSiteList(SessionState &s)
{
    const QStringView list(s.sList);

    int siteCount = 0;  // the sites this parse set
    if (!s.predefSite.isEmpty()) {
        s.sites.clear();
        s.sites.append(SiteEntry{s.predefSite, s.predefSite});
        siteCount = 1;
    }

    const qsizetype marker = list.indexOf(QLatin1String("#@&"));
    if (marker >= 0) {
        if (marker + 3 > MaxPosition)
            Fail(FailureNumber::Overflow,
                 QStringLiteral("site list: \"#@&\" beyond character %1").arg(MaxPosition));
        int itemNo = 0;
        for (qsizetype p = marker + 3, amp = list.indexOf(QLatin1Char('&'), p); amp >= 0;
             p = amp + 1, amp = list.indexOf(QLatin1Char('&'), p)) {
            ++itemNo;
            const QString place = QStringLiteral("site list, item %1").arg(itemNo);
            if (amp + 1 > MaxPosition)
                Fail(FailureNumber::Overflow,
                     place + QStringLiteral(": '&' beyond character %1").arg(MaxPosition));

            const QStringView item = TrimBlanks(list.sliced(p, amp - p));
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QStringView key = TrimBlanks(item.first(eq));
            const QStringView value = TrimBlanks(item.sliced(eq + 1));

            if (key.compare(QLatin1String("param"), Qt::CaseInsensitive) == 0) {
                const qsizetype c1 = value.indexOf(QLatin1Char(','));
                if (c1 < 0)
                    continue;
                s.lowSpeedDelay = RoundToInt16(ReadNumber(value.first(c1)),
                                               place + QStringLiteral(": low-speed delay"));
                const qsizetype c2 = value.indexOf(QLatin1Char(','), c1 + 1);
                if (c2 < 0)
                    continue;
                s.lowSpeedMin = RoundToInt16(ReadNumber(value.sliced(c1 + 1, c2 - c1 - 1)),
                                             place + QStringLiteral(": low-speed minimum"));
                // A percentage stored as a fraction in a float: beyond the
                // float's range is an overflow like the two counters.
                const double fraction = ReadNumber(value.sliced(c2 + 1)) / 100.0;
                if (!std::isfinite(fraction) || std::fabs(fraction) > std::numeric_limits<float>::max())
                    Fail(FailureNumber::Overflow, place + QStringLiteral(": low-speed fraction ")
                                                      + NumberText(fraction) + QStringLiteral(" out of range"));
                s.lowSpeedFraction = static_cast<float>(fraction);
                continue;
            }

            // Any other key adds a site; an entry kept from an earlier session
            // is overwritten in full. Its name ends up in the history, whose
            // fields end with "@".
            if (!IsSafeListText(key) || key.contains(QLatin1Char('@')))
                failUnsafe(place, "site name", key);
            ++siteCount;
            s.sites.resize(siteCount);
            s.sites.at(siteCount) = SiteEntry{key.toString(), value.toString()};
        }
    }

    if (siteCount == 0) {
        // No site at all: one fallback entry; an old first entry keeps its name.
        s.sites.resize(1);
        s.sites.at(1).url = s.defaultSiteBase + QStringLiteral("/agg");
    }
    s.curSite = 1;
}

bool IsUsableSiteUrl(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

void RequireUsableSite(const SessionState &s)
{
    for (int i = 1; i <= s.sites.size(); ++i)
        if (IsUsableSiteUrl(s.sites.at(i).url))
            return;
    // The list itself is not shown: a site's address may carry a password.
    Fail(FailureNumber::InvalidArgument,
         QStringLiteral("site list: no site to download from (a site is an item name=http://host/folder& "
                        "after \"#@&\", or PredefSite in the settings)"));
}

}  // namespace veltoweb
