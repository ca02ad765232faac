// The SHA-256 digests an update entry carries in its info field: a word
// "sha256=" (letter case ignored) followed by one digest per file item, in
// item order, 64 hexadecimal digits each, separated by ",". Other words of
// the info field are the vendor's own and are left alone.
#pragma once

#include "Records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace veltoweb {

// What the info field of one update entry says about digests.
struct InfoDigests {
    bool present = false;        // the entry has a sha256= word
    QList<QByteArray> digests;   // 32 bytes each, in item order
};

// True when word starts with "sha256=" (letter case ignored).
bool IsDigestWord(QStringView word);

// Reads the sha256= word among the blank-separated words of info. Throws
// VeltoWebError 5, with place in front of its text, for a second sha256= word,
// a "sha256=" anywhere but at the start of a word (after a blank or at the
// start of info), or a digest that is not 64 hexadecimal digits.
InfoDigests ReadInfoDigests(QStringView info, const QString &place);

// Gives the files of update u their digests. Throws VeltoWebError 5, with
// place in front of its text, when the count differs from u's file items or
// when required is set and the entry has no sha256= word.
void GiveDigests(const InfoDigests &found, const UpdateEntry &u, Table<FileEntry> &files, bool required,
                 const QString &place);

// The word that carries digests (32 bytes each): "sha256=" and the digests in
// lower-case hexadecimal joined by ",".
QString DigestWord(const QList<QByteArray> &digests);

}  // namespace veltoweb
