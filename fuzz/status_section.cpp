// status.inf as written by anyone: the input becomes the file, the section
// reader fills a buffer of a size the input chooses (exactly that big on the
// heap, so a write past it is caught), then the query is built from it.
#include "FuzzSupport.h"
#include "lists/StatusFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace veltoweb;
    // The first two bytes choose the buffer size (2 .. 1025), as the reader's callers may.
    int bufSize = 1024;
    if (size >= 2) {
        bufSize = 2 + ((data[0] | (data[1] << 8)) % 1024);
        data += 2;
        size -= 2;
    }
    static const QString file = fuzz::ScratchFolder() + QStringLiteral("/status.inf");
    fuzz::WriteWhole(file, data, size);

    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(bufSize)]);
    std::memset(buf.get(), ' ', static_cast<size_t>(bufSize));
    const int stored = ReadProfileSection(file, "Status", buf.get(), bufSize);
    if (stored < 0 || stored > bufSize - 1)
        std::abort();
    // The text ends with two NULs inside the buffer: the last entry's and one
    // more, or, when it was cut, the two last bytes of the buffer.
    if (stored > 0 && (buf[stored] != '\0' ||
                       (buf[stored - 1] != '\0' && !(stored == bufSize - 2 && buf[stored + 1] == '\0'))))
        std::abort();

    ControlState &s = fuzz::FreshControl();
    if (size > 0 && (data[0] & 1))
        s.extParam = QStringLiteral("E");
    const QString query = ParseStatusSection(s, buf.get(), bufSize);
    if (!s.extParam.isEmpty() && !query.endsWith(QStringLiteral("&ext=") + s.extParam))
        std::abort();
    return 0;
}
