/*
 * Decides whether a configured folder can be used, asking through ui to create it when it is
 * missing and creation is offered. The lookup result picks the path: found, unreadable or missing;
 * only a missing folder reaches the question box and the level-by-level creation.
 */
#include "FolderCheck.h"

#include "files/FolderLookup.h"
#include "text/Formats.h"

namespace veltoweb {

bool CheckFolder(Ui &ui, const QString &folder, bool offerCreate, QString *why)
{
    // Fills why when given and yields false, so each refusal is a single return.
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (folder.isEmpty())
        return refuse(QStringLiteral("il path name e' vuoto"));
    const QString copy = NormalizePath(folder);

    const LookupKind found = LookUpFolder(folder);
    if (found == LookupKind::Name)
        return true;
    if (found == LookupKind::Error)
        return refuse(QStringLiteral("la directory %1 non si puo' esaminare (permessi o nome non validi)").arg(folder));
    if (!offerCreate)
        return refuse(QStringLiteral("la directory %1 non esiste").arg(folder));

    MessageBoxSpec box;
    box.text = QStringLiteral("La directory ") + folder + QStringLiteral(" non esiste.\r\nVuoi crearla ora ?");
    box.title = QStringLiteral("Creazione directory");
    box.buttons = MsgButtons::YesNo;
    box.icon = MsgIcon::Question;
    box.defaultButton = MsgAnswer::Yes;
    if (ui.messageBox(box) != MsgAnswer::Yes)
        return refuse(QStringLiteral("la directory %1 non esiste e non e' stata creata").arg(folder));

    // Levels are scanned after the root "/"; a relative path from its start.
    const QChar sep = QLatin1Char('/');
    // e.g. "/a/b/c": scan starts at 1, prefixes "/a" and "/a/b" are created when missing, scan
    // ends at 5, and the check below creates "/a/b/c" itself.
    qsizetype scan = copy.startsWith(sep) ? 1 : 0;  // 0-based position
    for (;;) {
        const qsizetype p = copy.indexOf(sep, scan);
        if (p < 0)
            break;
        const QString prefix = copy.left(p);
        scan = p + 1;
        if (LookUpFolder(prefix) != LookupKind::Name)
            CreateFolderLevel(prefix);  // errors ignored: the result does not depend on them
    }
    // Text after the last separator is the final level; with a trailing separator, as in "a/b/",
    // scan equals the size and the last prefix was already the whole folder.
    if (scan < copy.size())
        CreateFolderLevel(copy);
    return true;
}

}  // namespace veltoweb
