// ParseSiteList over any text, with and without a preferred site and with a
// table left from an earlier session: it succeeds or fails with 5 or 6, and a
// parse that succeeds leaves at least one site with curSite 1.
#include "FuzzSupport.h"
#include "lists/ListParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace veltoweb;
    SessionState &s = fuzz::FreshState();
    const uint8_t mode = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    if (mode & 1)
        s.predefSite = QStringLiteral("http://preferred.example");
    if (mode & 2) {  // leftovers of an earlier session
        s.sites.resize(3);
        s.sites.at(1) = SiteEntry{QStringLiteral("old"), QStringLiteral("http://old.example")};
    }
    s.sList = fuzz::ListText(data, size);
    bool parsed = false;
    fuzz::ExpectOnlyDocumentedFailures([&] {
        ParseSiteList(s);
        parsed = true;
    });
    if (parsed && (s.sites.size() < 1 || s.curSite != 1))
        std::abort();
    return 0;
}
