// The lenient number reader and the rounding into 16/32-bit fields.
#include "Expect.h"
#include "lists/NumberReader.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

using namespace veltoweb;

// The table pins down the lenient reader: an optional single sign, blanks, tabs and line feeds
// skipped anywhere, "&H" and "&O" prefixes, an E or D exponent, and a stop at the first character
// that cannot continue the number. Input that yields no number reads as 0 rather than failing. For
// example, "&H1G" reads 1 because G ends the hex digits, "&X1" reads 0 because X is not a known
// prefix, and "--5" reads 0 because only one sign is taken.
TEST(ReadNumber, Forms)
{
    const struct { const char *text; double value; } cases[] = {
        {"1200", 1200},
        {"  -17", -17},
        {"+5", 5},
        {"1 2\t3\n4", 1234},        // blanks, tabs, line feeds skipped anywhere
        {"12abc", 12},
        {"2.5", 2.5},
        {".5", 0.5},
        {"1.2.3", 1.2},             // a second point ends the number
        {"1.5E3", 1500},
        {"1.5e+3", 1500},
        {"25D-1", 2.5},
        {"2 E 2", 200},
        {"7E", 7},                  // exponent without digits is not read
        {"7E+x", 7},
        {"&HFF", 255},
        {"&hff", 255},
        {"&O17", 15},
        {"&H1G", 1},
        {"&H", 0},
        {"&X1", 0},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"E5", 0},
        {"\r5", 0},                 // a carriage return is not skipped
        {"--5", 0},
    };
    // Streaming the text names the failing case, since one loop covers every row.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ReadNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Under a locale whose decimal point is ",", "." still is the decimal point.
TEST(ReadNumber, DecimalPointIndependentOfLocale)
{
    // The current locale name is copied into a std::string because later setlocale calls may
    // overwrite the buffer the first call returns.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const char *comma = nullptr;
    // Several names are tried because which locales are installed varies between machines. The
    // first one that both loads and uses "," as its decimal point is used.
    for (const char *name : {"it_IT.UTF-8", "it_IT.utf8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            comma = name;
            break;
        }
    }
    // The old locale is restored before skipping, because GTEST_SKIP returns from the test body
    // and the restore at the end would never run.
    if (!comma) {
        std::setlocale(LC_ALL, old.c_str());
        GTEST_SKIP() << "no locale with a decimal comma here (./dev test generates it_IT.UTF-8)";
    }
    // A conversion bound to the C locale, such as strtod, would stop at the "." under a comma
    // locale and give 3. This check therefore catches any dependence on the locale.
    EXPECT_DOUBLE_EQ(ReadNumber(u"3.25"), 3.25) << comma;
    EXPECT_DOUBLE_EQ(ReadNumber(u"1.5E3"), 1500) << comma;
    std::setlocale(LC_ALL, old.c_str());
}

// Overflow gives infinity instead of an error, and underflow flushes to 0. Any range failure only
// happens later, when the value is rounded into a field.
TEST(ReadNumber, HugeExponentIsInfinite)
{
    EXPECT_TRUE(std::isinf(ReadNumber(u"1E400")));
    EXPECT_EQ(ReadNumber(u"1E-400"), 0.0);
}

TEST(RoundTo, TiesToEvenAndRange)
{
    // Ties round to the even neighbour. For example, 32767.5 becomes 32768, which fits 32 bits but
    // not 16, and -32768.5 becomes -32768, which fits both. 2147483647.5 becomes 2147483648 and
    // fails for both widths. The minimum is written as -2147483647 - 1 because 2147483648 alone is
    // not an int literal. Infinity and NaN never round to a value.
    const struct { double v; std::optional<int32_t> r32; std::optional<int16_t> r16; } cases[] = {
        {2.5, 2, int16_t(2)},
        {3.5, 4, int16_t(4)},
        {-2.5, -2, int16_t(-2)},
        {-1, -1, int16_t(-1)},
        {32767.4, 32767, int16_t(32767)},
        {32767.5, 32768, std::nullopt},       // rounds up to even, then out of 16 bits
        {-32768.5, -32768, int16_t(-32768)},  // ties to even stay inside
        {-32769, -32769, std::nullopt},
        {2147483647.0, 2147483647, std::nullopt},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, -2147483647 - 1, std::nullopt},
        {4294967296.0, std::nullopt, std::nullopt},
        {INFINITY, std::nullopt, std::nullopt},
        {NAN, std::nullopt, std::nullopt},
    };
    // Each value is checked against both widths, so one row shows where the 16-bit and 32-bit
    // limits differ.
    for (const auto &c : cases) {
        EXPECT_EQ(TryRoundToInt32(c.v), c.r32) << c.v;
        EXPECT_EQ(TryRoundToInt16(c.v), c.r16) << c.v;
    }
}

// The throwing variants report error 6 with the field name and the value in the text. 40000
// exceeds 32767, and 4294967296 (2^32) exceeds the 32-bit range. -0.5 ties to the even 0, so it
// returns 0 without failing.
TEST(RoundTo, OverflowFailsNamingTheField)
{
    EXPECT_TRUE(test::FailsWith([] { RoundToInt16(40000, QStringLiteral("checksum")); }, 6,
                                QStringLiteral("checksum: 40000")));
    EXPECT_TRUE(test::FailsWith([] { RoundToInt32(4294967296.0, QStringLiteral("size")); }, 6,
                                QStringLiteral("size: 4294967296")));
    EXPECT_EQ(RoundToInt32(-0.5, QStringLiteral("x")), 0);
}
