// Site list: items, the low-speed item, the preferred site, the kept table,
// the fallback site and the position limit.
#include "Expect.h"
#include "lists/ListParser.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace veltoweb;
using veltoweb::test::FailsWith;

namespace {

using Sites = std::vector<std::pair<QString, QString>>;

// Flattens the entries into name/URL pairs so that a single EXPECT_EQ compares and prints the
// whole table.
Sites sitesOf(const SessionState &s)
{
    Sites out;
    for (const SiteEntry &e : s.sites)
        out.emplace_back(e.name, e.url);
    return out;
}

// A session state as the driver hands it over: default low-speed values.
SessionState withDefaults(const QString &list)
{
    // These defaults are the values the expectations fall back to whenever no "param" item is
    // read.
    SessionState s;
    s.sList = list;
    s.lowSpeedDelay = 60;
    s.lowSpeedMin = 500;
    s.lowSpeedFraction = 0.65f;
    return s;
}

// A short helper for Latin-1 literals, so the expected tables stay readable.
QString q(const char *t) { return QString::fromLatin1(t); }

}  // namespace

// Items start after the first "#@&" and each one ends at "&". Each item splits at its first "="
// into name and URL, and both parts are trimmed. An item named exactly "param", in any case, sets
// delay, minimum and fraction instead of adding a site, with the third number divided by 100. When
// no site is read, one entry with an empty name and URL "/agg" remains. An item without "=" is
// dropped.
TEST(SiteList, ItemsAndLowSpeedValues)
{
    // Some traces: "param=x,2.5,y,z" gives delay 0, minimum 2 (2.5 ties to even) and fraction 0.
    // "Param=15,99" has one comma, so only the delay is taken and 99 is dropped. "param2" differs
    // from "param", so it becomes a site.
    const struct { const char *list; Sites sites; int delay, min; float fraction; } cases[] = {
        {"any prefix#@&main=http://m&backup=http://b&param=30,1000,50&",
         {{q("main"), q("http://m")}, {q("backup"), q("http://b")}}, 30, 1000, 0.5f},
        {"x#@&param=10,20,5&", {{q(""), q("/agg")}}, 10, 20, 0.05f},
        {"main=u1&backup=u2&", {{q(""), q("/agg")}}, 60, 500, 0.65f},  // no "#@&": nothing read
        {"#@&A=u1&B=u2", {{q("A"), q("u1")}}, 60, 500, 0.65f},           // B has no closing "&"
        {"#@&PARAM=10,20,5&param2=u3&", {{q("param2"), q("u3")}}, 10, 20, 0.05f},
        {"#@&no equals&=u4&", {{q(""), q("u4")}}, 60, 500, 0.65f},
        {"#@& A = http://x/?a=1&b = u2 & &", {{q("A"), q("http://x/?a=1")}, {q("b"), q("u2")}}, 60, 500, 0.65f},
        {"#@&Param=15,99&", {{q(""), q("/agg")}}, 15, 500, 0.65f},           // one ",": delay only
        {"#@&param=15&", {{q(""), q("/agg")}}, 60, 500, 0.65f},              // no ",": nothing
        {"#@&param=1,2,3&param=4,5,6&", {{q(""), q("/agg")}}, 4, 5, 0.06f},  // later one wins
        {"#@&param=x,2.5,y,z&", {{q(""), q("/agg")}}, 0, 2, 0.0f},           // garbage reads 0
        {"#@&#@&A=u1&", {{q("A"), q("u1")}}, 60, 500, 0.65f},  // only the first "#@&" is the marker
    };
    for (const auto &c : cases) {
        SessionState s = withDefaults(QLatin1String(c.list));
        ParseSiteList(s);
        SCOPED_TRACE(c.list);
        EXPECT_EQ(sitesOf(s), c.sites);
        EXPECT_EQ(s.sites.size(), static_cast<int>(c.sites.size()));
        // The current site is reset to 1 after every parse; the site table counts from 1.
        EXPECT_EQ(s.curSite, 1);
        EXPECT_EQ(s.lowSpeedDelay, c.delay);
        EXPECT_EQ(s.lowSpeedMin, c.min);
        EXPECT_FLOAT_EQ(s.lowSpeedFraction, c.fraction);
    }
}

// A preferred site is put first, with itself as both name and URL. Entries left from an earlier
// call are dropped. When the list holds no marker, the preferred site alone remains and no "/agg"
// fallback is added.
TEST(SiteList, PreferredSiteComesFirst)
{
    SessionState s = withDefaults(QStringLiteral("#@&A=u1&"));
    s.sites.append(SiteEntry{QStringLiteral("old1"), QStringLiteral("o1")});
    s.sites.append(SiteEntry{QStringLiteral("old2"), QStringLiteral("o2")});
    s.predefSite = QStringLiteral("http://pref");
    ParseSiteList(s);
    EXPECT_EQ(sitesOf(s), (Sites{{q("http://pref"), q("http://pref")}, {q("A"), q("u1")}}));
    EXPECT_EQ(s.sites.size(), 2);

    // Parsing the same state a second time shows that entries do not pile up between calls.
    s.sList = QStringLiteral("nothing");
    ParseSiteList(s);
    EXPECT_EQ(sitesOf(s), (Sites{{q("http://pref"), q("http://pref")}}));
    EXPECT_EQ(s.sites.size(), 1);
}

TEST(SiteList, TableFromAnEarlierSession)
{
    const Sites old{{q("O1"), q("o1")}, {q("O2"), q("o2")}, {q("O3"), q("o3")}};
    // The table is cut down or grown to the items read, and an empty URL such as in "B=" is
    // accepted. When no site is read, the fallback keeps the first old name, O1, but takes the URL
    // "/agg", prefixed by defaultSiteBase when it is set.
    const struct { const char *list; QString base; Sites sites; } cases[] = {
        {"#@&A=u1&", {}, {{q("A"), q("u1")}}},  // cut down, kept entry overwritten
        {"#@&A=u1&B=&C=u3&D=u4&", {}, {{q("A"), q("u1")}, {q("B"), q("")}, {q("C"), q("u3")}, {q("D"), q("u4")}}},
        {"#@&param=1,2,3&", {}, {{q("O1"), q("/agg")}}},             // fallback keeps the old name
        {"", q("http://base"), {{q("O1"), q("http://base/agg")}}},
    };
    for (const auto &c : cases) {
        SessionState s = withDefaults(QLatin1String(c.list));
        // These three entries stand for the table an earlier session left behind.
        for (const auto &[name, url] : old)
            s.sites.append(SiteEntry{name, url});
        s.defaultSiteBase = c.base;
        ParseSiteList(s);
        EXPECT_EQ(sitesOf(s), c.sites) << c.list;
        EXPECT_EQ(s.sites.size(), static_cast<int>(c.sites.size())) << c.list;
        EXPECT_EQ(s.curSite, 1) << c.list;
    }
}

TEST(SiteList, Overflows)
{
    // Positions count from 1, so 32764 characters of padding place "#@&" exactly on the last
    // allowed positions.
    const QString pad = QString(32764, QLatin1Char('x'));  // "#@&" then fills characters 32765..32767
    SessionState fits = withDefaults(pad + QStringLiteral("#@&"));
    ParseSiteList(fits);
    EXPECT_EQ(fits.sites.size(), 1);

    // One more "x" moves the marker to positions 32766 to 32768. "#@&A=u1&" is 8 characters, so
    // with 32759 more the closing "&" lands at 32768. Item numbers also count "param" items.
    // -40000 and 32768 fall outside 16 bits. 1E300 is still far beyond the float range after
    // division by 100.
    const struct { QString list; const char *text; } cases[] = {
        {pad + QStringLiteral("x#@&A=u1&"), "site list: \"#@&\" beyond character 32767"},
        {QStringLiteral("#@&A=u1&") + QString(32759, QLatin1Char('x')) + QStringLiteral("&"),
         "site list, item 2: '&' beyond character 32767"},
        {QStringLiteral("#@&param=32768,1,1&"), "site list, item 1: low-speed delay: 32768 out of range"},
        {QStringLiteral("#@&A=u&param=1,-40000,1&"), "site list, item 2: low-speed minimum: -40000"},
        {QStringLiteral("#@&param=1,1,1E300&"), "site list, item 1: low-speed fraction"},
    };
    // Position and range faults carry number 6, while content faults such as unsafe names carry 5.
    for (const auto &c : cases) {
        SessionState s = withDefaults(c.list);
        EXPECT_TRUE(FailsWith([&] { ParseSiteList(s); }, 6, QLatin1String(c.text))) << c.text;
    }

    // The last "&" may stand at character 32767.
    SessionState edge = withDefaults(QStringLiteral("#@&A=u1&") + QString(32758, QLatin1Char('x')) + QStringLiteral("&"));
    // 8 + 32758 characters puts the closing "&" at position 32767, the last one accepted.
    ParseSiteList(edge);
    EXPECT_EQ(sitesOf(edge), (Sites{{q("A"), q("u1")}}));
}

// A site's name ends up in the history after "$!$", as one "@"-ended field.
TEST(SiteList, UnsafeSiteNames)
{
    // Names holding "@", "$!$" or any C0 or C1 control character fail with error 5. The message
    // prints each control character as "?", so the message itself carries no raw control codes.
    const struct { const char *list, *text; } cases[] = {
        {"#@&A@B=u1&", "site list, item 1: unsafe site name \"A@B\""},
        {"#@&A=u1&X$!$Y=u2&", "site list, item 2: unsafe site name \"X$!$Y\""},
        {"#@&A\r\nB=u1&", "site list, item 1: unsafe site name \"A??B\""},
        {"#@&\tA=u1&", "site list, item 1: unsafe site name \"?A\""},
        {"#@&A\x9b" "2J=u1&", "site list, item 1: unsafe site name \"A?2J\""},  // fromLatin1: U+009B
    };
    // q reads bytes as Latin-1, so byte 0x9b becomes U+009B, a C1 control.
    for (const auto &c : cases) {
        SessionState s = withDefaults(q(c.list));
        EXPECT_TRUE(FailsWith([&] { ParseSiteList(s); }, 5, q(c.text))) << c.list;
    }
    // The URL goes only to the engine; "$", "!" and "@" in it stay accepted.
    SessionState ok = withDefaults(q("#@&A=http://u@h/$!$&"));
    // Only the name is checked for "@", "$", "!" and "$!$"; the URL keeps them unchanged.
    ParseSiteList(ok);
    EXPECT_EQ(sitesOf(ok), (Sites{{q("A"), q("http://u@h/$!$")}}));
}
