// Lenient reading of numbers out of list texts, and rounding them into the
// 16- and 32-bit fields that receive them.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace veltoweb {

// The number the text starts with: blanks, tabs and line feeds are skipped
// wherever they stand; then an optional sign, digits with at most one ".",
// an optional exponent (E or D, optionally signed integer), or an "&H"/"&O"
// hexadecimal/octal integer. Reading stops at the first other character.
// Returns 0 when the text starts with no number, +/-infinity when the value
// is beyond a double; never throws.
double ReadNumber(QStringView text);

// v to the nearest integer (ties to even) when that fits 32 bits signed;
// std::nullopt otherwise (also for NaN). Never throws.
std::optional<int32_t> TryRoundToInt32(double v);
// v to the nearest integer (ties to even) when that fits 16 bits signed;
// std::nullopt otherwise (also for NaN). Never throws.
std::optional<int16_t> TryRoundToInt16(double v);

// v rounded as TryRoundToInt32; throws VeltoWebError 6 "<what>: <v> out of
// range (32 bits)" when it does not fit.
int32_t RoundToInt32(double v, const QString &what);
// v rounded as TryRoundToInt16; throws VeltoWebError 6 "<what>: <v> out of
// range (16 bits)" when it does not fit.
int16_t RoundToInt16(double v, const QString &what);

// The value as a failure text shows it ("4294967296", "2.5", "inf").
QString NumberText(double v);

}  // namespace veltoweb
