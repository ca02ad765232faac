// Shared text helpers: paths, durations, number/date/time patterns, code page.
#include "text/CodePage.h"
#include "text/Formats.h"

#include <gtest/gtest.h>

using namespace veltoweb;

TEST(NormalizePath, BackslashesBecomeNativeSeparators)
{
    const struct { const char *in, *out; } cases[] = {
        {"c:\\a\\\\b\\", "c:/a//b/"},  // every one, doubled and trailing ones included
        {"/srv/exp", "/srv/exp"},
        {"", ""},
        {"a/b\\c", "a/b/c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizePath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(DurationText, Table)
{
    const struct { double secs; const char *text; } cases[] = {
        {7, "7 sec"},
        {120, "2 min 0 sec"},
        {3600, "1 ora 0 min 0 sec"},
        {2 * 3600 + 5 * 60 + 9, "2 ore 5 min 9 sec"},
        {0, "< 1 sec"},
        {86400, "< 1 sec"},  // whole days are dropped
        {59, "59 sec"},
        {3601, "1 ora 0 min 1 sec"},
        {86399, "23 ore 59 min 59 sec"},
        {25 * 3600, "1 ora 0 min 0 sec"},
        {-7, "7 sec"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DurationText(Seconds(c.secs)), QString::fromLatin1(c.text)) << c.secs;
}

TEST(NumberPatterns, GroupingAndZero)
{
    // The tests run with LC_ALL=en_US: "," groups, "." is the decimal point.
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCountBlankZero(0), "");
    EXPECT_EQ(FormatCount(1234567), "1,234,567");
    EXPECT_EQ(FormatCountBlankZero(1234567), "1,234,567");
    EXPECT_EQ(FormatCount(-1234), "-1,234");
    EXPECT_EQ(FormatCount(999), "999");
    EXPECT_EQ(FormatFixed2(0), "0.00");
    EXPECT_EQ(FormatFixed2(1.5), "1.50");
    EXPECT_EQ(FormatFixed2(1234.567), "1,234.57");
    EXPECT_EQ(FormatFixed2(0.125), "0.12");  // ties to even
}

TEST(DatePatterns, MonthDayYearAndHourMinute)
{
    const DateTime d = ToDateTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 30)));
    EXPECT_EQ(FormatDateMDY(d), "03/07/2026");
    EXPECT_EQ(FormatTimeHM(d), "09:05");
    EXPECT_EQ(FromDateTime(d), QDateTime(QDate(2026, 3, 7), QTime(9, 5, 30)));
    EXPECT_DOUBLE_EQ(ToDateTime(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
}

TEST(DateTimeText, MidnightAndTimeAlone)
{
    const DateTime midnight = ToDateTime(QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    EXPECT_FALSE(DateTimeText(midnight).contains(QLatin1Char(':')));
    const DateTime noon = ToDateTime(QDateTime(QDate(2026, 3, 7), QTime(12, 0, 5)));
    EXPECT_TRUE(DateTimeText(noon).startsWith(DateTimeText(midnight) + QLatin1Char(' ')));
    EXPECT_EQ(DateTimeText(Seconds(3600)), TimeText(Seconds(3600)));
}

TEST(CodePage, Windows1252RoundTripAndUnmappable)
{
    const QString text = QStringLiteral("Perch\u00e9 \u20ac5 \u2014 ok");
    const QByteArray bytes = ToCodePage(text);
    EXPECT_EQ(bytes, QByteArray("Perch\xe9 \x80" "5 \x97 ok"));
    EXPECT_EQ(FromCodePage(bytes), text);
    EXPECT_EQ(ToCodePage(QStringLiteral("\u4e2d")), QByteArray("?"));
}

#include "text/EngineText.h"

// FitsCodePage, which copies nothing, answers as the round trip does for every character.
TEST(CodePage, FitsAgreesWithTheRoundTrip)
{
    for (int u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;  // halves of a pair: no character alone
        const QString one(QChar(static_cast<char16_t>(u)));
        ASSERT_EQ(FitsCodePage(one), FromCodePage(ToCodePage(one)) == one) << "U+" << std::hex << u;
    }
    EXPECT_TRUE(FitsCodePage(QStringLiteral("caff\u00e8 \u20ac.TXT")));
    EXPECT_FALSE(FitsCodePage(QStringLiteral("caff\u00e8 \u4e2d.TXT")));
}

TEST(EngineText, UrlPathIsEscapedBaseIsKept)
{
    EXPECT_EQ(EngineUrl(QStringLiteral("http://h:8/a b"), QStringLiteral("/agg01/F1.ZIP")), "http://h:8/a b/agg01/F1.ZIP");
    EXPECT_EQ(EngineUrl(QStringLiteral("http://h"), QStringLiteral("/d/caff\u00e8 #1?.txt")), "http://h/d/caff%C3%A8%20%231%3F.txt");
    // A character of the code page beyond Latin-1 (the euro sign) is escaped from UTF-8 too.
    EXPECT_EQ(EngineUrl(QStringLiteral("http://h"), QStringLiteral("/\u20acuro.TXT")), "http://h/%E2%82%ACuro.TXT");
    EXPECT_EQ(EnginePath(QStringLiteral("/tmp/caff\u00e8")), QByteArray("/tmp/caff\xc3\xa8"));
}

TEST(EngineText, SiteAndPathAreJoinedWithOneSlash)
{
    const QString path = QStringLiteral("/agg01/F1.ZIP");
    EXPECT_EQ(EngineUrl(QStringLiteral("http://h/base/"), path), "http://h/base/agg01/F1.ZIP");
    EXPECT_EQ(EngineUrl(QStringLiteral("http://h//"), path), "http://h/agg01/F1.ZIP");
    EXPECT_EQ(EngineUrl(QStringLiteral("http://h:8"), path), "http://h:8/agg01/F1.ZIP");
    // The scheme's slashes are never taken.
    EXPECT_EQ(EngineUrl(QStringLiteral("http:///"), path), "http:///agg01/F1.ZIP");
}

TEST(EngineText, UserInformationOfAUrlIsLeftOut)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"http://user:secret@mirror.example/agg", "http://mirror.example/agg"},
        {"https://a@b:pw@h:8?q=@x", "https://h:8?q=@x"},
        {"http://h/path@with-at", "http://h/path@with-at"},  // an @ after the host is the path's
        {"principale", "principale"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithoutUserInfo(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
