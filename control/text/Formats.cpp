#include "text/Formats.h"

#include <cmath>

namespace veltoweb {

QString NormalizePath(const QString &path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

QString JoinPath(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

double RoundHalfEven(double v)
{
    return std::nearbyint(v);  // default rounding mode: to nearest, ties to even
}

QString DurationText(DateTime d)
{
    double a = std::fabs(d);
    double frac = a - std::floor(a);
    auto secs = static_cast<long long>(RoundHalfEven(frac * 86400.0));
    secs %= 86400;
    const long long h = secs / 3600, m = (secs / 60) % 60, s = secs % 60;
    if (h == 0 && m == 0 && s == 0)
        return QStringLiteral("< 1 sec");
    QString t;
    if (h > 0)
        t = QString::number(h) + (h > 1 ? QStringLiteral(" ore ") : QStringLiteral(" ora "));
    if (!(h == 0 && m == 0))
        t += QString::number(m) + QStringLiteral(" min ");
    t += QString::number(s) + QStringLiteral(" sec");
    return t;
}

QLocale systemLocale()
{
    return QLocale::system();
}

static QString groupDigits(QString digits, const QString &sep)
{
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, sep);
    return digits;
}

QString FormatCount(int64_t v)
{
    const QString sep = systemLocale().groupSeparator();
    const bool neg = v < 0;
    const uint64_t mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    const QString digits = groupDigits(QString::number(mag), sep);
    return neg ? QLatin1Char('-') + digits : digits;
}

QString FormatCountBlankZero(int64_t v)
{
    return v == 0 ? QString() : FormatCount(v);
}

QString FormatFixed2(double v)
{
    const QLocale loc = systemLocale();
    const double cents = RoundHalfEven(v * 100.0);
    const bool neg = cents < 0;
    const double mag = std::fabs(cents);
    const auto whole = static_cast<uint64_t>(std::floor(mag / 100.0));
    const auto frac = static_cast<unsigned>(mag - double(whole) * 100.0);
    QString text = groupDigits(QString::number(whole), loc.groupSeparator()) + loc.decimalPoint()
                   + QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
    return neg ? QLatin1Char('-') + text : text;
}

// First separator character of a date or time format ("M/d/yy" -> "/").
static QString separatorOf(const QString &format, const QString &fallback)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace())
            return QString(c);
    }
    return fallback;
}

QString FormatDateMDY(DateTime d)
{
    const QDate date = FromDateTime(d).date();
    const QString sep = separatorOf(systemLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
    return QStringLiteral("%1%2%3%4%5")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString FormatTimeHM(DateTime d)
{
    const QTime time = FromDateTime(d).time();
    const QString sep = separatorOf(systemLocale().timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
    return QStringLiteral("%1%2%3")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// The locale's long time format without its time-zone field: the report shows
// hours, minutes and seconds only.
static QString longTimeFormat()
{
    QString fmt = systemLocale().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : fmt) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

QString TimeText(DateTime d)
{
    return systemLocale().toString(FromDateTime(d).time(), longTimeFormat());
}

QString DateTimeText(DateTime d)
{
    const QDateTime dt = FromDateTime(d);
    if (std::floor(d) == 0)
        return TimeText(d);
    const QString date = systemLocale().toString(dt.date(), QLocale::ShortFormat);
    if (dt.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + TimeText(d);
}

static const QDate kEpoch(1899, 12, 30);

DateTime ToDateTime(const QDateTime &dt)
{
    const double days = double(kEpoch.daysTo(dt.date()));
    return days + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime FromDateTime(DateTime d)
{
    const double day = std::floor(d);
    auto ms = static_cast<long long>(std::llround((d - day) * 86400000.0));
    // Whole seconds: dates and times are kept to the second.
    ms = (ms + 500) / 1000 * 1000;
    QDate date = kEpoch.addDays(static_cast<qint64>(day));
    if (ms >= 86400000LL) {
        date = date.addDays(1);
        ms -= 86400000LL;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QString Hex8(int32_t code)
{
    return QStringLiteral("%1").arg(static_cast<uint32_t>(code), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace veltoweb
