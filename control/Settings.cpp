/*
 * Reads and writes the per-user INI store. Each call opens its own QSettings on the path from
 * SettingsFilePath, enters group "Parametri" and works on one key, so nothing is cached between
 * calls. The flag and count readers interpret ReadSetting's text, while the list reader reads the
 * raw value. A store that cannot be read or written is logged, never raised.
 */
#include "Settings.h"

#include "Log.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

namespace veltoweb {

static const char *const kGroup = "Parametri";

namespace {

// A store that cannot be read or written is taken as empty or left as it was: logged here.
void logStatus(const QSettings &settings, const char *what, const char *key)
{
    if (settings.status() == QSettings::NoError)
        return;
    qCWarning(lcSettings, "%s: %s %s failed (%s)", qPrintable(settings.fileName()), what, key,
              settings.status() == QSettings::AccessError ? "cannot be accessed" : "malformed");
}

}  // namespace

QString SettingsFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    // With XDG_CONFIG_HOME unset and home /home/u, this gives /home/u/.config/Velto.ini.
    return base + QStringLiteral("/Velto.ini");
}

QString ReadSetting(const char *key)
{
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    logStatus(settings, "reading", key);
    return settings.value(QLatin1String(key), QString()).toString();
}

bool ReadFlagSetting(const char *key, bool byDefault)
{
    // "  Yes " becomes "yes" and gives true; "maybe" falls through to byDefault.
    const QString v = ReadSetting(key).trimmed().toLower();
    if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
        return false;
    if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
        return true;
    return byDefault;
}

QStringList ReadListSetting(const char *key)
{
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    logStatus(settings, "reading", key);
    // The INI reader turns an unquoted value with commas into a list of its own.
    const QVariant value = settings.value(QLatin1String(key));
    const QStringList parts = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                       : value.toString().split(QLatin1Char(','));
    QStringList out;
    for (const QString &part : parts)
        for (const QString &item : part.split(QLatin1Char(',')))
            if (!item.trimmed().isEmpty())
                out.append(item.trimmed());
    return out;
}

int64_t ReadCountSetting(const char *key)
{
    const QString v = ReadSetting(key).trimmed();
    // "-5" fails this digit test and gives 0 with a warning. An empty value passes it, toLongLong
    // then clears ok, and the result is 0 with no warning.
    bool ok = std::all_of(v.begin(), v.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    const qlonglong n = ok ? v.toLongLong(&ok, 10) : 0;  // toLongLong alone would take a sign
    if (!ok && !v.isEmpty())
        qCWarning(lcSettings, "%s: %s=%s is no count: taken as 0", qPrintable(SettingsFilePath()), key, qPrintable(v));
    return ok ? n : 0;
}

void WriteSetting(const char *key, const QString &value)
{
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(key), value);
    settings.endGroup();
    // The write reaches the file only at sync, so the status logged next covers the write.
    settings.sync();
    logStatus(settings, "writing", key);
}

}  // namespace veltoweb
