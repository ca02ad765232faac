/* An engine of the first interface: the seven historical calls only (and,
 * built with STUB_VERSION, a version call claiming that version without the
 * calls it promises). Each opening creates the local file with STUB_BODY;
 * the transfer has nothing left to fetch and signals at once. */
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#define STUB_BODY "seven calls\n"

#define STUB_API __attribute__((visibility("default")))

static int32_t lastError;

STUB_API int32_t VeltoWebInit(void) { return 0; }

STUB_API int32_t VeltoWebOpenUrl(const char *url, const char *localPath)
{
    (void)url;
    const int fd = open(localPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastError = 2;
        return -1;
    }
    const ssize_t n = write(fd, STUB_BODY, strlen(STUB_BODY));
    close(fd);
    return n == (ssize_t)strlen(STUB_BODY) ? 0 : -1;
}

STUB_API int32_t VeltoWebReadFile(int event)
{
    const uint64_t one = 1;
    return write(event, &one, sizeof one) == (ssize_t)sizeof one ? 0 : -1;
}

STUB_API int32_t VeltoWebGetBytesRead(int32_t *errorFlag)
{
    if (errorFlag)
        *errorFlag = 0;
    return (int32_t)strlen(STUB_BODY);
}

STUB_API int32_t VeltoWebCloseUrl(void) { return 0; }
STUB_API int32_t VeltoWebGetLastError(void) { return lastError; }
STUB_API int32_t VeltoWebEnd(void) { return 0; }

#ifdef STUB_VERSION
STUB_API int32_t VeltoWebGetVersion(void) { return STUB_VERSION; }
#endif
