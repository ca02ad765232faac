/*
 * Holds the two folder texts and the state of "Applica", reporting each change through the
 * optional callbacks so any view can follow. load fills the fields, setText marks them changed,
 * apply normalises, checks through CheckFolder and stores them in the settings and folders_; ok
 * runs apply and records GoAhead only on success, while cancel records GiveUp.
 */
#include "OptionsModel.h"

#include "text/Formats.h"
#include "Settings.h"
#include "lists/StatusFile.h"
#include "options/FolderCheck.h"

#include <QDir>

namespace veltoweb {

namespace {

// The folders offered when neither the session nor the settings know one.
QString DefaultStatusFolder()
{
    return QDir::homePath() + QStringLiteral("/exp");
}

QString DefaultDownloadFolder()
{
    return QDir::homePath() + QStringLiteral("/vrt/dati");
}

}  // namespace

OptionsModel::OptionsModel(Folders &f, Ui &ui) : folders_(f), ui_(ui) {}

void OptionsModel::load()
{
    // The session's value wins over the stored setting; when both are empty the field stays empty
    // for the default below.
    setText(FolderField::Status,
            !folders_.statusFilePath.isEmpty() ? folders_.statusFilePath : ReadSetting(SettingKey::StatusFilePath));
    setText(FolderField::Download,
            !folders_.downloadPath.isEmpty() ? folders_.downloadPath : ReadSetting(SettingKey::DownloadPath));
    if (text1_.isEmpty())
        setText(FolderField::Status, DefaultStatusFolder());
    if (text2_.isEmpty())
        setText(FolderField::Download, DefaultDownloadFolder());
    // Last: filling the fields enabled it.
    setApplyEnabled(false);
}

const QString &OptionsModel::text(FolderField field) const
{
    return field == FolderField::Status ? text1_ : text2_;
}

void OptionsModel::setText(FolderField field, const QString &value)
{
    QString &t = field == FolderField::Status ? text1_ : text2_;
    // An equal value returns before the callback and before enabling "Applica", so setting the
    // same text changes nothing.
    if (t == value)
        return;
    t = value;
    if (onTextChanged)
        onTextChanged(field, t);
    setApplyEnabled(true);
}

void OptionsModel::setApplyEnabled(bool on)
{
    // Same-state calls are dropped, so onApplyEnabled fires only on a real transition.
    if (applyEnabled_ == on)
        return;
    applyEnabled_ = on;
    if (onApplyEnabled)
        onApplyEnabled(on);
}

void OptionsModel::failOn(FolderField field)
{
    if (onSelectField)
        onSelectField(field);
    ui_.beep();
    applyOk_ = false;
}

void OptionsModel::apply()
{
    // Disabled first; each setText below that really changes a field enables it again.
    setApplyEnabled(false);
    setText(FolderField::Status, NormalizePath(text1_));
    setText(FolderField::Download, NormalizePath(text2_));
    // One trailing separator goes; a doubled one keeps its first half.
    const QChar sep = QDir::separator();
    if (text1_.endsWith(sep))
        setText(FolderField::Status, text1_.chopped(1));
    if (text2_.endsWith(sep))
        setText(FolderField::Download, text2_.chopped(1));
    // The status file's own path names its folder: the field shows and stores that.
    const QString statusFolder = StatusFolder(text1_);
    if (statusFolder != text1_)
        setText(FolderField::Status, statusFolder.isEmpty() ? QStringLiteral(".") : statusFolder);

    // The same folder for both (letter case aside) is checked once, with the offer.
    failReason_.clear();
    // When both texts match ignoring case, this check is skipped and the download check below,
    // which offers creation, covers the shared folder.
    if (text1_.compare(text2_, Qt::CaseInsensitive) != 0 && !CheckFolder(ui_, text1_, false, &failReason_)) {
        failOn(FolderField::Status);
        return;
    }
    if (!CheckFolder(ui_, text2_, true, &failReason_)) {
        failOn(FolderField::Download);
        return;
    }
    // Settings and session change only after both checks passed; a failure leaves them as they
    // were.
    applyOk_ = true;
    WriteSetting(SettingKey::StatusFilePath, text1_);
    WriteSetting(SettingKey::DownloadPath, text2_);
    folders_.statusFilePath = text1_;
    folders_.downloadPath = text2_;
}

bool OptionsModel::ok()
{
    apply();
    if (!applyOk_)
        return false;
    folders_.statusFilePath = text1_;
    folders_.downloadPath = text2_;
    answer_ = Choice::GoAhead;
    return true;
}

void OptionsModel::cancel()
{
    answer_ = Choice::GiveUp;
}

void OptionsModel::browse(FolderField field)
{
    opt = field;
    path = text(field);
    // opt and path are set before the call; an empty result leaves the field as it was.
    path = ui_.showPathBrowser(opt, path);
    if (!path.isEmpty())
        setText(field, path);
}

void OptionsModel::openStatusFile()
{
    ui_.showStatFile(StatusFileName(text1_), ShowMode::Modal);
}

}  // namespace veltoweb
