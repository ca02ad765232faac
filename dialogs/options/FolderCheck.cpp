#include "FolderCheck.h"

#include "Formats.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace veltoweb {

LookupResult LookupFolder(const QString &path)
{
    if (path.isEmpty())
        return LookupResult::Error;
    const QByteArray name = QFile::encodeName(path);
    if (name.contains('\0'))
        return LookupResult::Error;
    struct stat st;
    if (::stat(name.constData(), &st) == 0)
        return LookupResult::Found;
    // A missing entry, or a parent that is a plain file: nothing matches.
    if (errno == ENOENT || errno == ENOTDIR)
        return LookupResult::NotFound;
    return LookupResult::Error;
}

namespace {

// Creates one folder level; errors are ignored on purpose (the caller's
// result does not depend on them).
void CreateLevel(const QString &path)
{
    QDir().mkdir(path);
}

}  // namespace

bool CheckFolder(Ui &ui, const QString &folder, bool offerCreate)
{
    if (folder.isEmpty())
        return false;
    const QString copy = NormalizePath(folder);

    const LookupResult found = LookupFolder(folder);
    if (found == LookupResult::Found)
        return true;
    if (found == LookupResult::Error || !offerCreate)
        return false;

    MessageBoxSpec box;
    box.text = QStringLiteral("La directory ") + folder + QStringLiteral(" non esiste.\r\nVuoi crearla ora ?");
    box.title = QStringLiteral("Creazione directory");
    box.buttons = MsgButtons::YesNo;
    box.icon = MsgIcon::Question;
    box.defaultButton = MsgAnswer::Yes;
    if (ui.messageBox(box) != MsgAnswer::Yes)
        return false;

    // Levels are scanned after the root "/"; a relative path from its start.
    const QChar sep = QLatin1Char('/');
    qsizetype scan = copy.startsWith(sep) ? 1 : 0;  // 0-based position
    for (;;) {
        const qsizetype p = copy.indexOf(sep, scan);
        if (p < 0)
            break;
        const QString prefix = copy.left(p);
        scan = p + 1;
        if (LookupFolder(prefix) != LookupResult::Found)
            CreateLevel(prefix);
    }
    if (scan < copy.size())
        CreateLevel(copy);
    return true;
}

}  // namespace veltoweb
