/*
 * Runs the list command. It reads the description file as strict UTF-8 and drops a leading
 * byte-order mark. It then builds the update list from the description and the folder, signs it
 * when signing options are given, and writes it to standard output in one write. Every failure
 * goes through fail, which prints to standard error and returns 2 before anything reaches standard
 * output.
 */
#include "ListCommand.h"

#include "HostCommands.h"
#include "lists/ListWriter.h"
#include "StandardStreams.h"

#include <QFile>
#include <QStringDecoder>
#include <cstdio>

namespace {

// Prefixes every message with "veltoweb: list: " and returns kExitFailure, so callers can return
// its result directly.
int fail(const QString &text)
{
    std::fprintf(stderr, "veltoweb: list: %s\n", text.toLocal8Bit().constData());
    return kExitFailure;
}

}  // namespace

int RunListCommand(const QString &descriptionPath, const QString &folder, const ListSigningOptions *sign)
{
    QFile file(descriptionPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(descriptionPath, file.errorString()));
    // A decoder object is used because hasError reports any invalid sequence in the whole input;
    // fromUtf8 would substitute replacement characters silently.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString description = utf8(file.readAll());
    if (utf8.hasError())
        return fail(QStringLiteral("%1 is not UTF-8 text").arg(descriptionPath));
    // Without this, a U+FEFF would stick to the first word of the first line.
    if (description.startsWith(QChar(0xFEFF)))
        description.remove(0, 1);

    // Everything is built before anything is printed: a fault leaves standard output empty.
    QString list;
    try {
        list = veltoweb::BuildUpdateList(description, folder);
    } catch (const veltoweb::VeltoWebError &e) {
        // For error 5 the text is prefixed with the description path, e.g. "desc.txt, <text>". Any
        // other error reads "error N: text".
        return fail(e.number() == 5 ? descriptionPath + QStringLiteral(", ") + e.text()
                                    : QStringLiteral("error %1: %2").arg(e.number()).arg(e.text()));
    }
    QString error;
    // Signing runs only when sign is given. A failure still leaves standard output empty.
    if (sign && !SignListText(list, *sign, error))
        return fail(error);
    if (!WriteStandardOutput(list.toUtf8() + '\n', error))
        return fail(error);
    return kExitOk;
}
