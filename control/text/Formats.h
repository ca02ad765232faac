// Shared text helpers: path normalisation, duration text, the number, date
// and time patterns, and date-time conversion. Separators, short date and long
// time come from the system locale (QLocale::system()). None of them throws.
#pragma once

#include "Records.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>

namespace veltoweb {

// Every "\" becomes the native separator "/". Nothing else changes; doubled
// and trailing separators stay.
QString NormalizePath(const QString &path);

// Joins a folder and a name with "/", no doubling check.
QString JoinPath(const QString &folder, const QString &name);

// "2 ore 5 min 9 sec", "1 ora 0 min 0 sec", "7 sec", "< 1 sec": the time of
// day of d to the nearest second (whole days dropped, sign ignored).
QString DurationText(DateTime d);

// "###,###,###,##0" / "##,###,###,##0": grouped digits, 0 gives "0".
QString FormatCount(int64_t v);
// "###,###,###,###" / "##,###,###,###": grouped digits, 0 gives "".
QString FormatCountBlankZero(int64_t v);
// "###,##0.00": grouped, two decimals (ties to even), system separators.
QString FormatFixed2(double v);
// "mm/dd/yyyy" with the system's date separator.
QString FormatDateMDY(DateTime d);
// "hh:mm" with the system's time separator.
QString FormatTimeHM(DateTime d);
// The system's short date, a blank and long time (time left out at midnight);
// a value with date part zero gives the long time alone.
QString DateTimeText(DateTime d);
// The system's long time alone (no time-zone name).
QString TimeText(DateTime d);

// The locale the patterns use: QLocale::system().
QLocale systemLocale();

// Date-time <-> local QDateTime (whole seconds are kept exactly).
DateTime ToDateTime(const QDateTime &dt);
QDateTime FromDateTime(DateTime d);
// A duration of n seconds as a day count.
constexpr DateTime Seconds(double n) { return n / 86400.0; }

// Rounds to the nearest integer, ties to the even one (banker's rounding).
double RoundHalfEven(double v);

// "Errore <arg>, 0x<code as 8 upper-case hex digits>" pieces used by messages.
QString Hex8(int32_t code);

}  // namespace veltoweb
