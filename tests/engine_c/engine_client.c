/* Drives libveltowebeng.so through its documented calling order against the
 * launcher's server: engine_c_client BASE_URL SCRATCH_DIR. Exit 0 when every
 * check held. Bodies served: byte i is i % 251. */
#include "check.h"
#include "veltowebeng.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char *base;
static const char *scratch;

static void join(char *out, size_t size, const char *a, const char *b)
{
    snprintf(out, size, "%s%s", a, b);
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static uint64_t drain(int ev)
{
    uint64_t total = 0, v = 0;
    while (read(ev, &v, sizeof v) == (ssize_t)sizeof v)
        total += v;
    return total;
}

static long fileSize(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? (long)st.st_size : -1;
}

/* 1 when the file holds size bytes of the served pattern. */
static int fileIsPattern(const char *path, long size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    long i = 0;
    int c;
    int ok = 1;
    while ((c = fgetc(f)) != EOF) {
        if (c != (int)(i % 251))
            ok = 0;
        ++i;
    }
    fclose(f);
    return ok && i == size;
}

/* Calls VeltoWebCloseUrl until it returns 0 (10 s safety net). */
static void closeUrl(void)
{
    double giveUp = now() + 10;
    while (VeltoWebCloseUrl() != 0) {
        if (now() > giveUp) {
            CHECK(!"VeltoWebCloseUrl never returned 0");
            return;
        }
    }
}

/* One whole file: open, read, wait for the event while polling the count, close. */
static void fetchWhole(int ev, const char *name, long size)
{
    char url[512], path[512];
    join(url, sizeof url, base, name);
    join(path, sizeof path, scratch, name);
    CHECK(VeltoWebOpenUrl(url, path) == 0);
    CHECK(fileSize(path) == 0);
    drain(ev);
    CHECK(VeltoWebReadFile(ev) == 0);
    struct pollfd p = {ev, POLLIN, 0};
    double giveUp = now() + 20;
    int32_t flag = 0;
    int32_t last = 0;
    while (poll(&p, 1, 100) == 0 && now() < giveUp) {
        int32_t n = VeltoWebGetBytesRead(&flag);
        CHECK(n >= last);
        last = n;
    }
    CHECK(drain(ev) == 1);
    CHECK(VeltoWebGetBytesRead(&flag) == size);
    CHECK(flag == 0);
    closeUrl();
    CHECK(drain(ev) == 0);
    CHECK(fileIsPattern(path, size));
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s BASE_URL SCRATCH_DIR\n", argv[0]);
        return 2;
    }
    base = argv[1];
    char dir[300];
    snprintf(dir, sizeof dir, "%s", argv[2]);
    scratch = dir;

    int ev = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    CHECK(ev >= 0);
    CHECK(VeltoWebInit() == 0);
    CHECK(VeltoWebGetLastError() == 0);

    fetchWhole(ev, "/empty.bin", 0);
    fetchWhole(ev, "/small.bin", 2048);
    fetchWhole(ev, "/big.bin", 3 * 1024 * 1024 + 5);
    fetchWhole(ev, "/moved", 2048);

    /* A refused answer: -1, the status as the code, no file. */
    char url[512], path[512];
    join(url, sizeof url, base, "/missing.bin");
    join(path, sizeof path, scratch, "/missing.bin");
    CHECK(VeltoWebOpenUrl(url, path) == -1);
    CHECK(VeltoWebGetLastError() == 404);
    CHECK(fileSize(path) == -1);
    CHECK(VeltoWebCloseUrl() == 0);

    /* A redirect to another scheme. */
    join(url, sizeof url, base, "/ftp");
    join(path, sizeof path, scratch, "/ftp");
    CHECK(VeltoWebOpenUrl(url, path) == -1);
    CHECK(VeltoWebGetLastError() == VELTOWEB_ERROR_TRANSFER_BASE + 1);
    CHECK(fileSize(path) == -1);

    /* The code survives a success. */
    fetchWhole(ev, "/small.bin", 2048);
    CHECK(VeltoWebGetLastError() == VELTOWEB_ERROR_TRANSFER_BASE + 1);

    /* Texts of 256 bytes are refused. */
    char longUrl[300];
    memset(longUrl, 'u', 256);
    longUrl[256] = '\0';
    memcpy(longUrl, base, strlen(base));
    join(path, sizeof path, scratch, "/long");
    CHECK(VeltoWebOpenUrl(longUrl, path) == -1);
    CHECK(VeltoWebGetLastError() == VELTOWEB_ERROR_URL_TOO_LONG);
    CHECK(fileSize(path) == -1);
    char longPath[300];
    memset(longPath, 'p', 256);
    longPath[256] = '\0';
    memcpy(longPath, scratch, strlen(scratch));
    longPath[strlen(scratch)] = '/';
    join(url, sizeof url, base, "/small.bin");
    CHECK(VeltoWebOpenUrl(url, longPath) == -1);
    CHECK(VeltoWebGetLastError() == ENAMETOOLONG);

    /* The opening on the worker: the event says when it has ended. */
    join(url, sizeof url, base, "/small.bin");
    join(path, sizeof path, scratch, "/started.bin");
    drain(ev);
    CHECK(VeltoWebStartOpenUrl(url, path, ev) == 0);
    struct pollfd opening = {ev, POLLIN, 0};
    CHECK(poll(&opening, 1, 20000) == 1);
    CHECK(drain(ev) == 1);
    CHECK(VeltoWebFinishOpenUrl() == 0);
    CHECK(fileSize(path) == 0);
    CHECK(VeltoWebReadFile(ev) == 0);
    CHECK(poll(&opening, 1, 20000) == 1);
    closeUrl();
    CHECK(drain(ev) == 1);
    CHECK(fileIsPattern(path, 2048));

    /* A stop while the server holds its answer back ends the opening at once. */
    join(url, sizeof url, base, "/held.bin");
    join(path, sizeof path, scratch, "/held.bin");
    CHECK(VeltoWebStartOpenUrl(url, path, ev) == 0);
    usleep(300000);
    CHECK(drain(ev) == 0);
    double held = now();
    closeUrl();
    CHECK(now() - held < 1.0);
    CHECK(drain(ev) == 1);
    CHECK(VeltoWebGetLastError() == ECANCELED);
    CHECK(fileSize(path) == -1);

    /* A body limit: the block that passes it is written, the rest refused, no error. */
    CHECK(VeltoWebSetMaxBytes(4096) == 0);
    join(url, sizeof url, base, "/big.bin");
    join(path, sizeof path, scratch, "/limited.bin");
    CHECK(VeltoWebOpenUrl(url, path) == 0);
    drain(ev);
    CHECK(VeltoWebReadFile(ev) == 0);
    CHECK(poll(&opening, 1, 20000) == 1);
    int32_t limitFlag = 7;
    CHECK(VeltoWebGetBytesRead(&limitFlag) <= 4096 + 1024);
    CHECK(limitFlag == 0);
    closeUrl();
    drain(ev);
    CHECK(fileSize(path) > 4096 && fileSize(path) <= 4096 + 1024);
    CHECK(VeltoWebSetMaxBytes(-1) == 0);

    /* A stop on a stalled server: every block received is kept. */
    join(url, sizeof url, base, "/stall.bin");
    join(path, sizeof path, scratch, "/stall.bin");
    CHECK(VeltoWebOpenUrl(url, path) == 0);
    drain(ev);
    CHECK(VeltoWebReadFile(ev) == 0);
    int32_t flag = 0;
    double giveUp = now() + 10;
    while (VeltoWebGetBytesRead(&flag) < 1500 && now() < giveUp)
        usleep(2000);
    double start = now();
    closeUrl();
    CHECK(now() - start < 0.5);
    CHECK(VeltoWebGetBytesRead(&flag) == 1500);
    CHECK(flag == 0);
    CHECK(drain(ev) == 1);
    CHECK(fileIsPattern(path, 1500));

    CHECK(VeltoWebEnd() == 0);
    close(ev);
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
