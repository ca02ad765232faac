/*
 * libveltowebeng.so - the VeltoWeb download engine.
 *
 * Streams one HTTP or HTTPS URL at a time into one local file on a worker
 * thread. Plain C interface: every call returns 0 for success and -1 for
 * failure unless stated otherwise; the code of the last failing step is
 * fetched with VeltoWebGetLastError(). One transfer at a time per process,
 * beside those fetched ahead (interface version 4, see "Fetching ahead");
 * every call is made from the same (caller's) thread.
 *
 * Calling order:
 *   VeltoWebInit() once;
 *   VeltoWebSetMaxRate(bytesPerSecond) when the session's receive rate is to
 *   be capped (optional);
 *   for every file:
 *     VeltoWebSetMaxBytes(limit) when the body is to be limited (optional);
 *     VeltoWebSetResume(offset, validator) when a partial local file is to be
 *     continued (optional, for the next opening only);
 *     either VeltoWebOpenUrl(url, localPath), which blocks until the opening
 *     has ended, or: reset the event, VeltoWebStartOpenUrl(url, localPath,
 *     eventFd), wait for the event (VeltoWebCloseUrl() meanwhile stops the
 *     opening), VeltoWebFinishOpenUrl();
 *     VeltoWebGetResumeOffset() and VeltoWebGetValidator() (optional);
 *     reset the event, VeltoWebReadFile(eventFd);
 *     any number of VeltoWebGetBytesRead(&errorFlag) while waiting for the event;
 *     VeltoWebCloseUrl() repeated until it returns 0;
 *   VeltoWebGetLastError() after any -1, or after errorFlag became -1;
 *   VeltoWebEnd() once at the end.
 *
 * The event is a Linux eventfd created and owned by the caller, non-blocking
 * and not in semaphore mode. The caller resets it by reading it until it is
 * empty; a successful wait (poll for POLLIN, then read) reads it, which resets
 * it. The engine signals it by writing the value 1, exactly once per started
 * opening (when the opening has ended, however) and once per started transfer
 * (after the worker has closed the local file). The caller keeps the eventfd
 * open until that signal has arrived or VeltoWebCloseUrl() returned 0.
 *
 * The local file is created in the last step of an opening, never through a
 * symbolic link at its last component and never blocking: it is refused
 * unless it is absent or a regular file with no other name (hard link), and
 * only then emptied, unless the opening resumed it (VeltoWebSetResume): then
 * it keeps its first bytes and the body continues them. Nothing else is
 * created, written or emptied.
 *
 * Resuming. After VeltoWebSetResume(offset, validator) the next opening asks
 * for the body from byte `offset` on (Range: bytes=offset-) if the file still
 * has the validator an earlier answer carried (If-Range: validator), provided
 * the local file is a plain file of its own with at least `offset` bytes;
 * otherwise it asks for the whole body. The answer decides:
 *   206 for exactly the bytes from `offset` to the end: the file is cut to
 *       `offset` bytes and the body appended (VeltoWebGetResumeOffset() tells
 *       `offset`);
 *   200 (the range ignored, or the validator no longer the file's): the file
 *       is emptied and receives the whole body (VeltoWebGetResumeOffset() 0);
 *   416, a 206 for other bytes, or any other answer below 400: the same
 *       opening asks once more, for the whole body, and the file is emptied
 *       for it; each of the two requests has the opening's 60 s.
 * A refusal (400 or more, 416 aside) fails the opening as usual and leaves
 * the file untouched. VeltoWebGetBytesRead() counts the body bytes received
 * by this transfer, not the bytes kept; the body limit (VeltoWebSetMaxBytes)
 * counts both, so it bounds the whole file.
 *
 * Error codes (VeltoWebGetLastError), in ranges that do not overlap:
 *   1 .. 399        a file or system failure: the errno value, among them
 *                   ENOENT      the local folder is missing;
 *                   ENAMETOOLONG a local path of 256 bytes or more;
 *                   ELOOP       the local file's name is a symbolic link;
 *                   EISDIR      ... a folder;
 *                   ENXIO       ... anything else that is not a regular file
 *                               (a FIFO, a socket, a device);
 *                   EMLINK      ... a regular file that has another name too;
 *                   ENOSPC, EFBIG, EIO ... a write to the local file failed
 *                               (the transfer ends at once, errorFlag -1);
 *                   EBUSY       a call made while the worker still runs;
 *                   EBADF       VeltoWebReadFile without a freshly opened URL,
 *                               VeltoWebFinishOpenUrl without a started
 *                               opening, VeltoWebStartOpenUrl with event < 0;
 *                   EINVAL      a NULL local path; VeltoWebSetResume with a
 *                               negative offset, or a validator that is
 *                               empty, 256 bytes or longer or holds a
 *                               control character; VeltoWebGetValidator
 *                               with a buffer too small;
 *                   EBUSY       also VeltoWebGetResumeOffset or
 *                               VeltoWebGetValidator while an opening runs;
 *                   ECANCELED   an opening ended by VeltoWebCloseUrl;
 *                   and a thread that cannot start (EAGAIN and the like);
 *   400 .. 999      the HTTP status of an answer that refused the request;
 *   12000 + c       a transfer failure, c being libcurl's CURLcode (12001 a
 *                   scheme other than http/https, a redirect to one, or a
 *                   redirect from https to http; 12002 no session open;
 *                   12003 a NULL URL; 12006 host not resolved; 12007
 *                   connection refused; 12018 body shorter than announced;
 *                   12027 out of memory; 12028 connect or idle timeout, or
 *                   an opening longer than 60 s in all; 12047 more than 10
 *                   redirects; 12056 connection reset; 12060 certificate not
 *                   trusted);
 *   12005           also a URL of 256 bytes or more (refused before any
 *                   network activity; libcurl uses 5 for an unresolvable proxy);
 *   13000 + m       a call of libcurl's multi interface failed, m being its
 *                   CURLMcode (13004 also: libcurl ended a transfer without
 *                   reporting its outcome).
 * The code is kept until the next failure; a success does not clear it.
 * VeltoWebGetLastErrorDetail() tells, for a failed opening, what the code
 * alone does not: a proxy at fault (12005, 12007 or 12028 at the proxy, a
 * tunnel refused or a login wanted, 12056 and the like) or what is wrong with
 * the server's certificate (12060).
 *
 * Certificates are always verified (chain and host name); nothing turns that
 * off. The authorities trusted are the system's (libcurl's default bundle and
 * folder) unless the environment at VeltoWebInit names others:
 * CURL_CA_BUNDLE, or else SSL_CERT_FILE, a PEM file used instead of the
 * system bundle; SSL_CERT_DIR, a hashed folder used instead of the system
 * folder.
 *
 * libcurl's handles and global state are released by VeltoWebEnd(), and at
 * the process's exit or the library's unloading when VeltoWebEnd() was not called.
 *
 * Interface versions. The library is loaded by its SONAME libveltowebeng.so.1;
 * its calls carry the symbol version VELTOWEBENG_1. VeltoWebGetVersion() tells
 * which calls the library has, so a caller need not probe for them:
 *   1  (no VeltoWebGetVersion) VeltoWebInit, VeltoWebOpenUrl, VeltoWebReadFile,
 *      VeltoWebGetBytesRead, VeltoWebCloseUrl, VeltoWebGetLastError, VeltoWebEnd;
 *   2  those, VeltoWebGetVersion, VeltoWebStartOpenUrl, VeltoWebFinishOpenUrl,
 *      VeltoWebSetMaxBytes, VeltoWebSetResume, VeltoWebGetResumeOffset,
 *      VeltoWebGetValidator and VeltoWebGetLastErrorDetail;
 *   3  those and VeltoWebSetMaxRate (symbol version VELTOWEBENG_1.1);
 *   4  those and the transfers fetched ahead: VeltoWebPrefetchStart,
 *      VeltoWebPrefetchStatus, VeltoWebPrefetchValidator and
 *      VeltoWebPrefetchEnd (symbol version VELTOWEBENG_1.2).
 * Later versions only add calls.
 *
 * Fetching ahead (version 4). Beside the one transfer above, the caller may
 * fetch small files it will want next, several at once (one connection per
 * transfer in flight, at most 16 per host; HTTP/2 streams where a TLS server
 * offers them), on a thread of the engine's own; they share the session's
 * rate cap with the one transfer. Calling order, after VeltoWebInit, from
 * the caller's thread:
 *   id = VeltoWebPrefetchStart(url, localPath, maxBytes, eventFd);
 *   any number of VeltoWebPrefetchStatus(id, &bytes, &phase, &error) (the
 *   eventfd is signalled when the answer's headers are in, the phase turning
 *   to receiving, and when the transfer ends by itself, done or failed);
 *   VeltoWebPrefetchValidator(id, ...) once the answer's headers are in;
 *   VeltoWebPrefetchEnd(id, keep) once for every id, whatever its phase.
 * The local file is created new (O_EXCL, no link followed) by the start, so
 * a file already there is never touched: the start then fails with EEXIST. A
 * refusal (400 or more), a redirect like those VeltoWebOpenUrl refuses, a
 * body longer than maxBytes (EFBIG), a time limit as for VeltoWebOpenUrl and
 * VeltoWebReadFile, or any transfer failure ends it failed: the file then
 * holds what arrived (nothing for a refusal) and the caller fetches the file
 * again with the one-transfer calls. VeltoWebEnd ends the transfers still
 * open and keeps their files.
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

/* The interface version this header describes (see above). */
#define VELTOWEBENG_INTERFACE_VERSION 4

/* Details of the last error (VeltoWebGetLastErrorDetail). */
#define VELTOWEB_DETAIL_NONE 0
#define VELTOWEB_DETAIL_PROXY_UNREACHABLE 1   /* the connection failed at the proxy */
#define VELTOWEB_DETAIL_PROXY_NOT_FOUND 2     /* the proxy's name does not resolve */
#define VELTOWEB_DETAIL_PROXY_AUTH 3          /* the proxy wants a login (407) */
#define VELTOWEB_DETAIL_PROXY_REFUSED 4       /* the proxy refused the tunnel to the server */
#define VELTOWEB_DETAIL_CERT_EXPIRED 5
#define VELTOWEB_DETAIL_CERT_NOT_YET_VALID 6
#define VELTOWEB_DETAIL_CERT_NAME 7           /* the certificate is for another host name */
#define VELTOWEB_DETAIL_CERT_UNKNOWN_ISSUER 8 /* no trusted authority signed it */
#define VELTOWEB_DETAIL_CERT_SELF_SIGNED 9    /* signed by itself, not trusted */

/* Phases of a transfer fetched ahead (VeltoWebPrefetchStatus). */
#define VELTOWEB_AHEAD_OPENING 0   /* waiting for the final answer's headers */
#define VELTOWEB_AHEAD_RECEIVING 1 /* headers in, the body coming */
#define VELTOWEB_AHEAD_DONE 2      /* the whole body is in the file, which is closed */
#define VELTOWEB_AHEAD_FAILED 3    /* ended failed (the error tells why); the file is closed */

/* Longest URL or local path accepted, in bytes, not counting the terminating zero. */
#define VELTOWEB_MAX_TEXT 255
/* Error code of a URL longer than VELTOWEB_MAX_TEXT bytes. */
#define VELTOWEB_ERROR_URL_TOO_LONG 12005
/* Transfer failures are reported as this base plus libcurl's CURLcode. */
#define VELTOWEB_ERROR_TRANSFER_BASE 12000
/* Failed calls of libcurl's multi interface: this base plus the CURLMcode. */
#define VELTOWEB_ERROR_MULTI_BASE 13000

/* The library's interface version (VELTOWEBENG_INTERFACE_VERSION of its
 * header). Needs no VeltoWebInit; any thread. */
VELTOWEBENG_API int32_t VeltoWebGetVersion(void);

/* Opens the Internet session (agent "VeltoWeb"; proxy from http_proxy,
 * https_proxy or ALL_PROXY, and no_proxy; trusted authorities as said above).
 * 0 ok (also when already open), -1 failed. */
VELTOWEBENG_API int32_t VeltoWebInit(void);

/* Opens url (http:// or https:// only; at most 10 redirects, to http or https
 * from an http URL, to https only from an https one) and returns once the
 * final answer's headers have arrived, at most 60 s after the call (120 s
 * when a resume is refused and the whole body asked for, see above); then
 * creates localPath for writing as said above, emptying an existing file
 * unless the opening resumed it.
 * -1 when the URL or path is 256 bytes or longer, the server cannot be
 * reached, the opening takes longer than 60 s, the answer's status is 400 or
 * more (no file is created then), or the file cannot be created. */
VELTOWEBENG_API int32_t VeltoWebOpenUrl(const char *url, const char *localPath);

/* The same opening, on the worker thread: returns at once; the eventfd
 * `event` is signalled once when the opening has ended, successfully or not,
 * and VeltoWebFinishOpenUrl() then tells which. VeltoWebCloseUrl() during the
 * opening stops it within about 100 ms. -1 (and no signal) when the opening
 * cannot start: a text too long, no session, a scheme other than http/https,
 * a worker still running, event < 0, or a thread that cannot start. */
VELTOWEBENG_API int32_t VeltoWebStartOpenUrl(const char *url, const char *localPath, int event);

/* The outcome of the opening started by VeltoWebStartOpenUrl, once its event
 * was signalled (called earlier, it waits for the opening's end): 0 the URL
 * is open and the local file created and empty, as after VeltoWebOpenUrl;
 * -1 it failed (the code tells why; ECANCELED after a stop). -1 with EBADF
 * when no opening was started or its outcome was already taken or closed. */
VELTOWEBENG_API int32_t VeltoWebFinishOpenUrl(void);

/* Limits the body written by the transfers of URLs opened from now on: once
 * the bytes received pass maxBytes, the block in hand (at most 1024 bytes) is
 * written, the rest of the body is refused and the transfer ends without the
 * error flag. A negative maxBytes means no limit (the initial state). Returns 0. */
VELTOWEBENG_API int32_t VeltoWebSetMaxBytes(int64_t maxBytes);

/* Caps the rate at which the session receives, in bytes per second, over all
 * of its transfers together (the one transfer and those fetched ahead pay
 * from one bucket). It applies to the URLs opened from now on; 0 or less lifts
 * the cap (the initial state, restored by VeltoWebEnd); a cap below 1024 is
 * taken as 1024 (libcurl reads at least 1 KiB at a time). The engine paces
 * the body: a read brings at most a second's worth, and one that would pass
 * the cap waits (libcurl stops reading the connection meanwhile, and TCP
 * holds the sender back), so the mean rate of a long transfer stays at or just
 * under the cap; a wait for the cap never counts as the idle time-out.
 * Returns 0. */
VELTOWEBENG_API int32_t VeltoWebSetMaxRate(int64_t bytesPerSecond);

/* Asks the next opening (VeltoWebOpenUrl or VeltoWebStartOpenUrl, which
 * takes the request whatever its outcome) to continue the local file from
 * byte `offset` when the file still has `validator`: the ETag, or else the
 * Last-Modified date, that an earlier answer for it carried, as
 * VeltoWebGetValidator gave it (see "Resuming" above). offset 0 (validator
 * ignored) asks for a whole body, the initial state. Returns 0; -1 (EINVAL,
 * and a whole body next) for a negative offset, or an offset with a validator
 * that is NULL, empty, 256 bytes or longer or holds a control character. */
VELTOWEBENG_API int32_t VeltoWebSetResume(int64_t offset, const char *validator);

/* The offset the URL opened last resumed from: the bytes its local file kept,
 * the body continuing them; 0 when the file was emptied for a whole body or
 * the opening failed. -1 (EBUSY) while an opening runs on the worker. */
VELTOWEBENG_API int64_t VeltoWebGetResumeOffset(void);

/* Copies into buffer (size bytes) the validator of the final answer of the
 * URL opened last, zero-terminated: its ETag when that is a strong one; with
 * no ETag at all, its Last-Modified date when that lies at least 60 s before
 * the answer's Date; else "" (a weak ETag gives none). At most 255 bytes, no
 * control character: a 256-byte buffer always does. Returns its length (0 for
 * none); -1 with EINVAL when buffer is NULL or size is not greater than the
 * length, with EBUSY while an opening runs on the worker. */
VELTOWEBENG_API int32_t VeltoWebGetValidator(char *buffer, int32_t size);

/* Starts the worker that writes the body into the file, closes the file and
 * then writes 1 to the eventfd `event`. Bytes are counted in blocks of at most
 * 1024 bytes, each followed by a look at the stop request. Clears the byte
 * count and the error flag first. A body that came whole with the answer's
 * headers is written the same way before the call returns, the event already
 * signalled. A failed write to the file ends the transfer at once with the
 * error flag set and the errno as the code. A file that grows large is
 * flushed to the disk behind the writer (fdatasync every 32 MiB, on a thread
 * of its own that ends before the file is closed); such a flush that fails
 * sets the error flag with its errno as the code when the transfer ends. -1
 * when no URL is open or the thread cannot start (the event is then never
 * signalled). */
VELTOWEBENG_API int32_t VeltoWebReadFile(int event);

/* Bytes received for the current URL; stores 0, or -1 once the transfer
 * failed, through errorFlagOut (when not NULL). The code is in place before
 * the flag reads -1. */
VELTOWEBENG_API int32_t VeltoWebGetBytesRead(int32_t *errorFlagOut);

/* Asks the worker to stop (a transfer after the block in hand, an opening
 * at once) and waits at most 100 ms for it to end. 0: the worker has ended,
 * the file is closed and the URL released; -1: the worker still runs, call
 * again. */
VELTOWEBENG_API int32_t VeltoWebCloseUrl(void);

/* Starts fetching url ahead into localPath, which it creates new (see
 * "Fetching ahead"); the body may have at most maxBytes bytes (negative: no
 * limit). eventFd is signalled when the answer's headers are in and when the
 * transfer ends by itself. Returns the transfer's id (1 or more), or -1:
 * EEXIST (or another errno) when the file cannot be created new, EAGAIN when
 * 64 are open, EBADF for eventFd < 0, and the codes VeltoWebStartOpenUrl
 * refuses with. */
VELTOWEBENG_API int32_t VeltoWebPrefetchStart(const char *url, const char *localPath, int64_t maxBytes, int eventFd);

/* Where transfer id stands: *phase a VELTOWEB_AHEAD_* value, *bytes the body
 * bytes in its file, *error the code it failed with (as VeltoWebGetLastError
 * gives them; 0 unless failed). Any pointer may be NULL. 0, or -1 (EINVAL)
 * for an id not open. */
VELTOWEBENG_API int32_t VeltoWebPrefetchStatus(int32_t id, int64_t *bytes, int32_t *phase, int32_t *error);

/* Copies the validator of transfer id's final answer (as VeltoWebGetValidator
 * does; "" before the headers are in). Its length, or -1 (EINVAL) for an id
 * not open or a buffer too small. */
VELTOWEBENG_API int32_t VeltoWebPrefetchValidator(int32_t id, char *buffer, int32_t size);

/* Ends transfer id: stops it when it still runs (waiting for that), closes
 * its file, and keeps the file when keep is non-zero, else removes it (when
 * its name still names the file the start created). The id is then free.
 * 0, or -1 (EINVAL) for an id not open. */
VELTOWEBENG_API int32_t VeltoWebPrefetchEnd(int32_t id, int32_t keep);

/* The code of the most recent failing step (see above); 0 when none failed. */
VELTOWEBENG_API int32_t VeltoWebGetLastError(void);

/* What the most recent failing step's code does not tell (a VELTOWEB_DETAIL_*
 * value, set by a failed opening); 0 when nothing more is known. */
VELTOWEBENG_API int32_t VeltoWebGetLastErrorDetail(void);

/* Stops and ends the worker, releases the URL, the session's libcurl handles
 * and libcurl's global state, and clears the body limit, the rate cap and any
 * resume asked for. Returns 0. */
VELTOWEBENG_API int32_t VeltoWebEnd(void);

#ifdef __cplusplus
}
#endif

#endif /* VELTOWEBENG_H */
