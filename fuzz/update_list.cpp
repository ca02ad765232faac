// ParseUpdateList over any text: it succeeds or fails with 5 or 6, and what it
// leaves in the tables is consistent (each update's files lie inside the file
// table). What a successful parse accepts can neither leave the download
// folder, name a file of the session, nor split or forge a record; digests
// come whole, for every file of an update or for none; one name (any case)
// is one file across the whole list.
#include "text/CodePage.h"
#include "FuzzSupport.h"
#include "lists/ListParser.h"

#include <QHash>
#include <cstdlib>

namespace {

// No control character (C0, DEL, C1) and no "$!$": the text cannot start a
// record, a result part or a terminal escape.
bool recordSafe(const QString &t)
{
    for (QChar c : t)
        if (c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() <= 0x9F))
            return false;
    return !t.contains(QLatin1String("$!$"));
}

bool sessionName(const QString &n)
{
    for (const char *own : {"part.log", "rep.log", "velto.ok", "ELENCO.VRT", "LISTA"})
        if (n.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return n.size() >= 13 && n.startsWith(QLatin1String("part.log."), Qt::CaseInsensitive) &&
           n.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace veltoweb;
    SessionState &s = fuzz::FreshState();
    s.uList = fuzz::ListText(data, size);
    bool parsed = false;
    fuzz::ExpectOnlyDocumentedFailures([&] {
        ParseUpdateList(s);
        parsed = true;
    });
    if (parsed) {
        // Every listing of one name, across the list, describes the same file.
        QHash<QString, const FileEntry *> listed;
        for (const FileEntry &file : s.files) {
            const FileEntry *&first = listed[file.name.toCaseFolded()];
            if (first && (first->size != file.size || first->checksum != file.checksum || first->digest != file.digest))
                std::abort();
            if (!first)
                first = &file;
        }
        int next = 1;
        for (int u = 1; u <= s.updates.size(); ++u) {
            const UpdateEntry &e = s.updates.at(u);
            if (e.firstFile != next || e.fileCount < 0 || e.firstFile + e.fileCount - 1 > s.files.size())
                std::abort();
            next += e.fileCount;
            if (!recordSafe(e.name) || !recordSafe(e.dir))
                std::abort();
            QHash<QString, QString> folded;
            // Digests: 32 bytes for every file of the update, or none for any.
            const bool digests = e.fileCount > 0 && !s.files.at(e.firstFile).digest.isEmpty();
            for (int f = e.firstFile; f < e.firstFile + e.fileCount; ++f) {
                const FileEntry &file = s.files.at(f);
                if (file.digest.size() != (digests ? 32 : 0))
                    std::abort();
                const QString &name = file.name;
                // Every listed name stays one plain file inside the download folder,
                // none of the session's own, and one item of the journal's list.
                if (name.isEmpty() || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
                    name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(',')) || sessionName(name) ||
                    FromCodePage(ToCodePage(name)) != name || !recordSafe(name) || !recordSafe(file.tag) ||
                    !recordSafe(file.descr))
                    std::abort();
                // One file per name on a case-insensitive installer.
                const auto it = folded.constFind(name.toCaseFolded());
                if (it != folded.constEnd() && *it != name)
                    std::abort();
                folded.insert(name.toCaseFolded(), name);
            }
        }
    }
    return 0;
}
