// ParseUpdateList over any text: it succeeds or fails with 5 or 6, and what it
// leaves in the tables is consistent (each update's files lie inside the file table).
#include "FuzzSupport.h"
#include "ListParser.h"

#include <cstdlib>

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
    if (s.curUpdate != s.updates.size() || s.fileIndex != s.files.size())
        std::abort();
    if (parsed) {
        int next = 1;
        for (int u = 1; u <= s.updateCount; ++u) {
            const UpdateEntry &e = s.updates.at(u);
            if (e.firstFile != next || e.fileCount < 0 || e.firstFile + e.fileCount - 1 > s.files.size())
                std::abort();
            next += e.fileCount;
            for (int f = e.firstFile; f < e.firstFile + e.fileCount; ++f) {
                const QString &name = s.files.at(f).name;
                // Every listed name stays one plain file inside the download folder.
                if (name.isEmpty() || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
                    name.contains(QLatin1Char('\\')))
                    std::abort();
            }
        }
    }
    return 0;
}
