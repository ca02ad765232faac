/*
 * libveltowebeng.so - the VeltoWeb download engine.
 *
 * Streams one HTTP or HTTPS URL at a time into one local file on a worker
 * thread. Plain C interface: every call returns 0 for success and -1 for
 * failure unless stated otherwise; the code of the last failing step is
 * fetched with VeltoWebGetLastError(). One transfer at a time per process;
 * every call is made from the same (caller's) thread.
 *
 * Calling order:
 *   VeltoWebInit() once;
 *   for every file:
 *     VeltoWebOpenUrl(url, localPath);
 *     reset the event (read the eventfd until it is empty), VeltoWebReadFile(eventFd);
 *     any number of VeltoWebGetBytesRead(&errorFlag) while waiting for the event;
 *     VeltoWebCloseUrl() repeated until it returns 0;
 *   VeltoWebGetLastError() after any -1, or after errorFlag became -1;
 *   VeltoWebEnd() once at the end.
 *
 * The event is a Linux eventfd created and owned by the caller, non-blocking
 * and not in semaphore mode. The caller resets it by reading it until it is
 * empty; a successful wait (poll for POLLIN, then read) reads it, which resets
 * it. The engine signals it by writing the value 1, exactly once per worker,
 * after the worker has closed the local file. The caller keeps the eventfd
 * open until that signal has arrived or VeltoWebCloseUrl() returned 0.
 *
 * Error codes (VeltoWebGetLastError), in ranges that do not overlap:
 *   1 .. 399        a file or system failure: the errno value (for example
 *                   ENOENT when the local folder is missing, ENAMETOOLONG for
 *                   a local path of 256 bytes or more, EBUSY for a call made
 *                   while a worker still runs, EBADF for VeltoWebReadFile
 *                   without a freshly opened URL);
 *   400 .. 999      the HTTP status of an answer that refused the request;
 *   12000 + c       a transfer failure, c being libcurl's CURLcode (12001 a
 *                   scheme other than http/https or a redirect to one, 12006
 *                   host not resolved, 12007 connection refused, 12018 body
 *                   shorter than announced, 12028 connect or idle timeout,
 *                   12047 more than 10 redirects, 12056 connection reset,
 *                   12060 certificate not trusted);
 *   12005           also a URL of 256 bytes or more (refused before any
 *                   network activity; libcurl uses 5 for an unresolvable proxy).
 * The code is kept until the next failure; a success does not clear it.
 */
#ifndef VELTOWEBENG_H
#define VELTOWEBENG_H

#include <stdint.h>

#if defined(__GNUC__)
#define VELTOWEBENG_API __attribute__((visibility("default")))
#else
#define VELTOWEBENG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Longest URL or local path accepted, in bytes, not counting the terminating zero. */
#define VELTOWEB_MAX_TEXT 255
/* Error code of a URL longer than VELTOWEB_MAX_TEXT bytes. */
#define VELTOWEB_ERROR_URL_TOO_LONG 12005
/* Transfer failures are reported as this base plus libcurl's CURLcode. */
#define VELTOWEB_ERROR_TRANSFER_BASE 12000

/* Opens the Internet session (agent "VeltoWeb", proxy from http_proxy,
 * https_proxy and no_proxy). 0 ok (also when already open), -1 failed. */
VELTOWEBENG_API int32_t VeltoWebInit(void);

/* Opens url (http:// or https:// only; at most 10 redirects, to http or https
 * only) and returns once the final answer's headers have arrived; then creates
 * localPath for writing, emptying an existing file. -1 when the URL or path is
 * 256 bytes or longer, the server cannot be reached, the answer's status is 400
 * or more (no file is created then), or the file cannot be created. */
VELTOWEBENG_API int32_t VeltoWebOpenUrl(const char *url, const char *localPath);

/* Starts the worker that writes the body into the file in blocks of at most
 * 1024 bytes, closes the file and then writes 1 to the eventfd `event`.
 * Clears the byte count and the error flag first. A body that came whole with
 * the answer's headers is written the same way before the call returns, the
 * event already signalled. -1 when no URL is open or the thread cannot start
 * (the event is then never signalled). */
VELTOWEBENG_API int32_t VeltoWebReadFile(int event);

/* Bytes received for the current URL; stores 0, or -1 once the transfer
 * failed, through errorFlagOut (when not NULL). */
VELTOWEBENG_API int32_t VeltoWebGetBytesRead(int32_t *errorFlagOut);

/* Asks the worker to stop after the block in hand and waits at most 100 ms for
 * it to end. 0: the worker has ended, the file is closed and the URL released;
 * -1: the worker still runs, call again. */
VELTOWEBENG_API int32_t VeltoWebCloseUrl(void);

/* The code of the most recent failing step (see above); 0 when none failed. */
VELTOWEBENG_API int32_t VeltoWebGetLastError(void);

/* Releases the URL, the session and the worker. Returns 0. */
VELTOWEBENG_API int32_t VeltoWebEnd(void);

#ifdef __cplusplus
}
#endif

#endif /* VELTOWEBENG_H */
