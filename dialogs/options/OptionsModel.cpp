#include "OptionsModel.h"

#include "Formats.h"
#include "Settings.h"
#include "options/FolderCheck.h"

#include <QDir>

namespace veltoweb {

namespace {

// The folders offered when neither the session nor the settings know one.
QString DefaultStatusFolder()
{
#ifdef _WIN32
    return QStringLiteral("c:\\exp");
#else
    return QDir::homePath() + QStringLiteral("/exp");
#endif
}

QString DefaultDownloadFolder()
{
#ifdef _WIN32
    return QStringLiteral("c:\\vrt\\dati");
#else
    return QDir::homePath() + QStringLiteral("/vrt/dati");
#endif
}

}  // namespace

OptionsModel::OptionsModel(SessionState &s, Ui &ui) : s_(s), ui_(ui) {}

void OptionsModel::load()
{
    setText(StatusField, !s_.statusFilePath.isEmpty() ? s_.statusFilePath : ReadSetting(SettingKey::StatusFilePath));
    setText(DownloadField, !s_.downloadPath.isEmpty() ? s_.downloadPath : ReadSetting(SettingKey::DownloadPath));
    if (text1_.isEmpty())
        setText(StatusField, DefaultStatusFolder());
    if (text2_.isEmpty())
        setText(DownloadField, DefaultDownloadFolder());
    // Last: filling the fields enabled it.
    setApplyEnabled(false);
}

const QString &OptionsModel::text(int field) const
{
    return field == StatusField ? text1_ : text2_;
}

void OptionsModel::setText(int field, const QString &value)
{
    QString &t = field == StatusField ? text1_ : text2_;
    if (t == value)
        return;
    t = value;
    if (onTextChanged)
        onTextChanged(field, t);
    setApplyEnabled(true);
}

void OptionsModel::setApplyEnabled(bool on)
{
    if (applyEnabled_ == on)
        return;
    applyEnabled_ = on;
    if (onApplyEnabled)
        onApplyEnabled(on);
}

void OptionsModel::failOn(int field)
{
    if (onSelectField)
        onSelectField(field);
    ui_.beep();
    applyOk_ = false;
}

void OptionsModel::apply()
{
    setApplyEnabled(false);
    setText(StatusField, NormalizePath(text1_));
    setText(DownloadField, NormalizePath(text2_));
    // One trailing separator goes; a doubled one keeps its first half.
    const QChar sep = QDir::separator();
    if (text1_.endsWith(sep))
        setText(StatusField, text1_.chopped(1));
    if (text2_.endsWith(sep))
        setText(DownloadField, text2_.chopped(1));

    // The same folder for both (letter case aside) is checked once, with the offer.
    if (text1_.compare(text2_, Qt::CaseInsensitive) != 0 && !CheckFolder(ui_, text1_, false)) {
        failOn(StatusField);
        return;
    }
    if (!CheckFolder(ui_, text2_, true)) {
        failOn(DownloadField);
        return;
    }
    applyOk_ = true;
    WriteSetting(SettingKey::StatusFilePath, text1_);
    WriteSetting(SettingKey::DownloadPath, text2_);
    s_.statusFilePath = text1_;
    s_.downloadPath = text2_;
}

bool OptionsModel::ok()
{
    apply();
    if (!applyOk_)
        return false;
    s_.statusFilePath = text1_;
    s_.downloadPath = text2_;
    s_.dialogChoice = Choice::GoAhead;
    return true;
}

void OptionsModel::cancel()
{
    s_.dialogChoice = Choice::GiveUp;
}

void OptionsModel::browse(int field)
{
    opt = field;
    path = text(field);
    ui_.showPathBrowser(opt, path);
    if (!path.isEmpty())
        setText(field, path);
}

void OptionsModel::openStatusFile()
{
    ui_.showStatFile(JoinPath(text1_, QStringLiteral("status.inf")), 1);
}

}  // namespace veltoweb
