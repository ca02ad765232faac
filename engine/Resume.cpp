// Continuing a local file where an earlier transfer left it: the ranged
// request (Range with If-Range on the earlier answer's validator), the
// judgement of the answer, the local file kept or emptied, and the validator
// of the answer for the next time.
#include "EngineState.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltowebeng {

namespace {

// How a local file to be continued is opened: never through a link, never blocking on a FIFO.
constexpr int kContinueFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The value of the final answer's header `name`, or nullptr.
const char *answerHeader(CURL *easy, const char *name)
{
    curl_header *h = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h || !h->value)
        return nullptr;
    return h->value;
}

// A text that can travel in a header and fit the engine's copies: 1..255
// bytes, no control character.
bool headerSafe(const char *text)
{
    const size_t n = ::strnlen(text, kTextSize);
    if (n == 0 || n >= static_cast<size_t>(kTextSize))
        return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// A strong entity tag: "..." (a weak one, W/"...", does not do for If-Range).
bool strongEtag(const char *etag)
{
    const size_t n = std::strlen(etag);
    return n >= 2 && etag[0] == '"' && etag[n - 1] == '"' && std::memchr(etag + 1, '"', n - 2) == nullptr;
}

// Reads decimal digits at p into v (no sign, no overflow); advances p. False when there are none.
bool readNumber(const char *&p, int64_t &v)
{
    if (*p < '0' || *p > '9')
        return false;
    v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v > (INT64_MAX - 9) / 10)
            return false;
        v = v * 10 + (*p - '0');
    }
    return true;
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"); total -1 when unknown.
bool parseContentRange(const char *text, int64_t &first, int64_t &last, int64_t &total)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (::strncasecmp(p, "bytes", 5) != 0)
        return false;
    p += 5;
    if (*p != ' ')
        return false;
    while (*p == ' ')
        ++p;
    if (!readNumber(p, first) || *p++ != '-' || !readNumber(p, last) || *p++ != '/')
        return false;
    total = -1;
    if (*p == '*')
        ++p;
    else if (!readNumber(p, total))
        return false;
    while (*p == ' ')
        ++p;
    return *p == '\0' && last >= first && (total < 0 || last < total);
}

void copyText(char *to, const char *from)
{
    const size_t n = ::strnlen(from, kTextSize - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

void takeResume(EngineState &s)
{
    s.askOffset = 0;
    s.askValidator[0] = '\0';
    if (s.pendingOffset > 0 && headerSafe(s.pendingValidator)) {
        s.askOffset = s.pendingOffset;
        copyText(s.askValidator, s.pendingValidator);
    }
    s.pendingOffset = 0;
    s.pendingValidator[0] = '\0';
}

void prepareResume(EngineState &s)
{
    if (s.askOffset <= 0)
        return;
    const int64_t offset = s.askOffset;
    s.askOffset = 0;
    // Only a file that is there, plain, of its own and long enough is continued;
    // anything else is fetched whole and dealt with as a whole body's file is.
    const int fd = ::open(s.localPathText, kContinueFlags);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < offset) {
        ::close(fd);
        return;
    }
    s.fileFd = fd;
    s.askOffset = offset;
}

int32_t setRangeRequest(EngineState &s)
{
    if (s.rangeHeaders) {
        curl_slist_free_all(s.rangeHeaders);
        s.rangeHeaders = nullptr;
    }
    curl_slist *headers = s.headers;
    char range[32] = {};
    if (s.askOffset > 0) {
        char ifRange[kTextSize + 16];
        std::snprintf(ifRange, sizeof ifRange, "If-Range: %s", s.askValidator);
        for (const curl_slist *h = s.headers; h; h = h->next) {
            curl_slist *grown = curl_slist_append(s.rangeHeaders, h->data);
            if (!grown)
                return kTransferBase + CURLE_OUT_OF_MEMORY;
            s.rangeHeaders = grown;
        }
        curl_slist *grown = curl_slist_append(s.rangeHeaders, ifRange);
        if (!grown)
            return kTransferBase + CURLE_OUT_OF_MEMORY;
        s.rangeHeaders = headers = grown;
        std::snprintf(range, sizeof range, "%" PRId64 "-", s.askOffset);
    }
    CURLcode rc = curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, headers);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(s.easy, CURLOPT_RANGE, s.askOffset > 0 ? range : nullptr);
    return rc == CURLE_OK ? 0 : kTransferBase + static_cast<int32_t>(rc);
}

RangeAnswer judgeRangeAnswer(EngineState &s, long status)
{
    // A refusal other than 416 is the opening's failure; the caller does not ask here.
    if (status == 200)
        return RangeAnswer::Whole;
    if (status != 206)
        return RangeAnswer::Again;
    const char *range = answerHeader(s.easy, "Content-Range");
    int64_t first = 0, last = 0, total = 0;
    // Exactly the rest of the file: from the offset asked for to its end.
    if (!range || !parseContentRange(range, first, last, total) || first != s.askOffset
        || (total >= 0 && last != total - 1))
        return RangeAnswer::Again;
    return RangeAnswer::Continue;
}

int placeLocalFile(EngineState &s)
{
    if (s.fileFd < 0)
        return createLocalFile(s);
    const off_t keep = static_cast<off_t>(s.resumedFrom);
    if (::ftruncate(s.fileFd, keep) != 0 || ::lseek(s.fileFd, keep, SEEK_SET) != keep)
        return errno;
    // F_SETFL keeps only the status flags of what it is given.
    if (::fcntl(s.fileFd, F_SETFL, kContinueFlags & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

void readValidator(EngineState &s)
{
    readAnswerValidator(s.easy, s.validator);
}

void readAnswerValidator(CURL *easy, char *out)
{
    out[0] = '\0';
    // With an entity tag the date never stands in for it: a weak tag says the
    // bytes may change while the date stays.
    if (const char *etag = answerHeader(easy, "ETag")) {
        if (headerSafe(etag) && strongEtag(etag))
            copyText(out, etag);
        return;
    }
    // A date is a validator only when the file was last changed well before
    // the answer was made: within the same second it may have changed twice.
    const char *modified = answerHeader(easy, "Last-Modified");
    const char *date = answerHeader(easy, "Date");
    if (!modified || !date || !headerSafe(modified))
        return;
    const time_t m = curl_getdate(modified, nullptr);
    const time_t d = curl_getdate(date, nullptr);
    if (m >= 0 && d >= 0 && m + 60 <= d)
        copyText(out, modified);
}

}  // namespace veltowebeng
