/*
 * Reads the leading number of a list field leniently and rounds doubles into 16- and 32-bit
 * fields. ReadNumber skips blanks, tabs and line feeds everywhere, even between digits, so "1 2.5"
 * reads as 12.5. It reads an "&H"/"&O" prefix as a hexadecimal or octal integer. A plain integer
 * of up to 15 digits is built exactly; anything else goes to strtod as ASCII text. The rounding
 * helpers round half to even, and either return nullopt or fail with Overflow when the result does
 * not fit.
 */
#include "lists/NumberReader.h"

#include "Failure.h"
#include "text/Formats.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace veltoweb {

namespace {

bool isSkipped(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Index of the next character at or after i that is not skipped.
qsizetype nextChar(QStringView t, qsizetype i)
{
    while (i < t.size() && isSkipped(t[i]))
        ++i;
    return i;
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= '0' && u <= '9')
        d = u - '0';
    else if (u >= 'a' && u <= 'f')
        d = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        d = u - 'A' + 10;
    // A digit beyond the base ends the number, e.g. "8" in an octal one.
    return d >= 0 && d < base ? d : -1;
}

double readRadix(QStringView t, qsizetype i, int base)
{
    double v = 0;
    // Blanks between digits are skipped here too, so "&H 1 F" gives 1*16+15 = 31. No sign is read
    // after the prefix.
    for (i = nextChar(t, i); i < t.size(); i = nextChar(t, i + 1)) {
        const int d = digitValue(t[i], base);
        if (d < 0)
            break;
        // v is a double, so large hexadecimal values lose low digits instead of wrapping.
        v = v * base + d;
    }
    return v;
}

// strtod in the "C" locale: the host process may have set a locale whose
// decimal point is ",".
double parseC(const std::string &text)
{
    // The locale is created on the first call and kept, so strtod_l always reads "." as the
    // decimal point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    return strtod_l(text.c_str(), nullptr, cLocale);  // ERANGE gives +/-HUGE_VAL or ~0: both wanted
}

}  // namespace

double ReadNumber(QStringView t)
{
    qsizetype i = nextChar(t, 0);
    if (i < t.size() && t[i] == QLatin1Char('&')) {
        const qsizetype k = nextChar(t, i + 1);
        if (k < t.size()) {
            const QChar r = t[k].toUpper();
            if (r == QLatin1Char('H'))
                return readRadix(t, k + 1, 16);
            if (r == QLatin1Char('O'))
                return readRadix(t, k + 1, 8);
        }
        // An "&" not followed by H or O, in either case, reads as 0.
        return 0;
    }

    // Gather the accepted characters into a plain ASCII number for strtod.
    std::string buf;
    // A "+" is simply dropped, and blanks may stand between the sign and the digits.
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        if (t[i] == QLatin1Char('-'))
            buf += '-';
        i = nextChar(t, i + 1);
    }
    bool digits = false, point = false;
    int64_t whole = 0;  // the value while it is a plain integer of at most 15 digits
    int wholeDigits = 0;
    for (; i < t.size(); i = nextChar(t, i + 1)) {
        const QChar c = t[i];
        if (isDigit(c)) {
            buf += static_cast<char>(c.unicode());
            digits = true;
            // Digits after the fifteenth still go into buf but no longer into whole; such a number
            // is read by strtod.
            if (!point && ++wholeDigits <= 15)
                whole = whole * 10 + (c.unicode() - '0');
        } else if (c == QLatin1Char('.') && !point) {
            buf += '.';
            point = true;
        } else {
            // A second "." stops the number, so "1.2.3" reads as 1.2.
            break;
        }
    }
    // Text with no digit, e.g. "", "-" or ".", gives 0.
    if (!digits)
        return 0;
    const QChar next = i < t.size() ? t[i].toUpper() : QChar();
    // "D" marks an exponent like "E", so "1.5D3" reads as 1500.
    const bool exponent = next == QLatin1Char('E') || next == QLatin1Char('D');
    if (!point && !exponent && wholeDigits <= 15)  // exact without strtod, the common case
        return buf[0] == '-' ? -double(whole) : double(whole);
    if (exponent) {
        std::string exp = "e";
        qsizetype k = nextChar(t, i + 1);
        if (k < t.size() && (t[k] == QLatin1Char('+') || t[k] == QLatin1Char('-'))) {
            exp += static_cast<char>(t[k].unicode());
            k = nextChar(t, k + 1);
        }
        bool expDigits = false;
        for (; k < t.size() && isDigit(t[k]); k = nextChar(t, k + 1)) {
            exp += static_cast<char>(t[k].unicode());
            expDigits = true;
        }
        if (expDigits)  // "7E" or "7E+" leave the mantissa alone
            buf += exp;
    }
    // Reached for a ".", an exponent or more than 15 integer digits, e.g. "2.5" or
    // "1234567890123456".
    return parseC(buf);
}

std::optional<int32_t> TryRoundToInt32(double v)
{
    const double r = RoundHalfEven(v);
    // The negated range test also rejects NaN, which fails every comparison; infinities fall
    // outside the range.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return std::nullopt;
    return static_cast<int32_t>(r);
}

std::optional<int16_t> TryRoundToInt16(double v)
{
    const double r = RoundHalfEven(v);
    if (!(r >= -32768.0 && r <= 32767.0))
        return std::nullopt;
    return static_cast<int16_t>(r);
}

QString NumberText(double v)
{
    // Fifteen significant digits print 4294967296 whole rather than in exponent form.
    return QString::number(v, 'g', 15);
}

int32_t RoundToInt32(double v, const QString &what)
{
    if (const auto r = TryRoundToInt32(v))
        return *r;
    Fail(FailureNumber::Overflow, what + QStringLiteral(": ") + NumberText(v)
                                      + QStringLiteral(" out of range (32 bits)"));
}

int16_t RoundToInt16(double v, const QString &what)
{
    if (const auto r = TryRoundToInt16(v))
        return *r;
    Fail(FailureNumber::Overflow, what + QStringLiteral(": ") + NumberText(v)
                                      + QStringLiteral(" out of range (16 bits)"));
}

}  // namespace veltoweb
