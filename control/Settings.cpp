#include "Settings.h"

#include <QDir>
#include <QSettings>

namespace veltoweb {

static const char *const kGroup = "Parametri";

QString SettingsFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velto.ini");
}

QString ReadSetting(const char *key)
{
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    return settings.value(QLatin1String(key), QString()).toString();
}

bool ReadFlagSetting(const char *key)
{
    const QString value = ReadSetting(key).trimmed();
    for (const char *yes : {"true", "1", "yes"})
        if (value.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void WriteSetting(const char *key, const QString &value)
{
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(key), value);
    settings.endGroup();
    settings.sync();
}

}  // namespace veltoweb
