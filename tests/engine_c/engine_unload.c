/* Loads libveltowebeng.so with dlopen, leaves a transfer running on a stalled
 * server and unloads the library without VeltoWebEnd: the worker must have
 * ended (the event signalled, no thread left) and every descriptor libcurl
 * held must be closed. engine_unload BASE_URL SCRATCH_DIR LIBRARY */
#include "check.h"

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

/* Entries of a /proc/self folder (threads or descriptors), less the reader's own. */
static int entries(const char *folder)
{
    DIR *d = opendir(folder);
    if (!d)
        return -1;
    int n = 0;
    const struct dirent *e;
    while ((e = readdir(d)) != NULL)
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s BASE_URL SCRATCH_DIR LIBRARY\n", argv[0]);
        return 2;
    }
    int ev = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    CHECK(ev >= 0);
    const int threads = entries("/proc/self/task");
    const int fds = entries("/proc/self/fd");

    void *lib = dlopen(argv[3], RTLD_NOW | RTLD_LOCAL);
    CHECK(lib != NULL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int32_t (*init)(void) = (int32_t (*)(void))dlsym(lib, "VeltoWebInit");
    int32_t (*openUrl)(const char *, const char *) = (int32_t (*)(const char *, const char *))dlsym(lib, "VeltoWebOpenUrl");
    int32_t (*readFile)(int) = (int32_t (*)(int))dlsym(lib, "VeltoWebReadFile");
    int32_t (*bytesRead)(int32_t *) = (int32_t (*)(int32_t *))dlsym(lib, "VeltoWebGetBytesRead");
    CHECK(init && openUrl && readFile && bytesRead);
    if (!init || !openUrl || !readFile || !bytesRead)
        return 1;

    char url[512], path[512];
    snprintf(url, sizeof url, "%s/stall.bin", argv[1]);
    snprintf(path, sizeof path, "%s/unload.bin", argv[2]);
    CHECK(init() == 0);
    CHECK(openUrl(url, path) == 0);
    CHECK(readFile(ev) == 0);
    int32_t flag = 0;
    for (int i = 0; i < 5000 && bytesRead(&flag) < 1500; ++i)
        usleep(2000);
    CHECK(bytesRead(&flag) == 1500);
    CHECK(entries("/proc/self/task") > threads);

    CHECK(dlclose(lib) == 0);

    CHECK(dlopen(argv[3], RTLD_NOW | RTLD_NOLOAD) == NULL);  /* really unloaded */
    struct pollfd p = {ev, POLLIN, 0};
    CHECK(poll(&p, 1, 0) == 1);  /* the worker ended the transfer and signalled */
    CHECK(entries("/proc/self/task") == threads);
    CHECK(entries("/proc/self/fd") == fds);  /* the connection and libcurl's own descriptors closed */
    close(ev);
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
