// Binds libveltowebeng.so.1 with dlopen at the first engine call.
#include "EngineLoader.h"

#include "Failure.h"
#include "Log.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

namespace veltoweb {

namespace {

// The folder of the module that holds this code (libveltoweb.so, or a test program).
QString ownFolder()
{
    // dladdr on this function's own address names the file of the module it was linked into. An
    // empty result leaves EnginePlaces with only the bare library name.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// Opens the first place that loads; nullptr with `errors` holding each place's own error.
void *openFirst(const QStringList &places, QStringList &errors)
{
    // Places are tried in order. dlerror is cleared first so that the text read after a failed
    // dlopen belongs to that attempt.
    for (const QString &place : places) {
        (void)dlerror();
        if (void *handle = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        const char *text = dlerror();
        QString error = text ? QString::fromLocal8Bit(text) : QStringLiteral("not loaded");
        // The place is put in front unless the loader's message already begins with it, so each
        // error names its file once.
        if (!error.startsWith(place))
            error = place + QStringLiteral(": ") + error;
        errors << error;
        // A file that is there but does not load is the engine meant for this
        // library: one found further on would hide the fault.
        if (place.contains(QLatin1Char('/')) && QFileInfo::exists(place))
            break;
    }
    return nullptr;
}

[[noreturn]] void failBinding(void *handle, const QString &text)
{
    // The handle is closed before Fail, which does not return, so a library that fails to bind is
    // not left loaded.
    dlclose(handle);
    Fail(FailureNumber::LibraryNotLoaded, text);
}

template <typename F>
void resolve(void *handle, const QString &place, F &slot, const char *name)
{
    // A missing export fails the whole binding, with a message naming the library's file and the
    // export.
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot)
        failBinding(handle, QStringLiteral("The engine library %1 has no export %2.")
                                .arg(place, QString::fromLatin1(name)));
}

}  // namespace

QStringList EnginePlaces()
{
    // For a module in /opt/app/bin the places are /opt/app/bin/<name>, then the lib folder beside
    // bin, then the bare name, which dlopen looks up on the standard search path.
    const QString name = QLatin1String(kEngineLibrary);
    QStringList places;
    const QString here = ownFolder();
    if (!here.isEmpty()) {
        places << here + QLatin1Char('/') + name;
        places << QFileInfo(here + QStringLiteral("/../lib/") + name).absoluteFilePath();
    }
    places << name;
    return places;
}

int32_t LibraryEngine::openUrl(const QByteArray &url, const QByteArray &localPath)
{
    // Every wrapper binds first, so the library is loaded at whichever engine call comes first. A
    // failed binding ends in Fail and never reaches the library.
    return bind().openUrl(url.constData(), localPath.constData());
}

int32_t LibraryEngine::startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd)
{
    const Exports &e = bind();
    // A version 1 engine has no start call, so the base class opens on the caller's thread and
    // signals eventFd itself.
    if (!e.startOpenUrl)
        return Engine::startOpenUrl(url, localPath, eventFd);  // a version 1 engine
    return e.startOpenUrl(url.constData(), localPath.constData(), eventFd);
}

int32_t LibraryEngine::finishOpenUrl()
{
    const Exports &e = bind();
    return e.finishOpenUrl ? e.finishOpenUrl() : Engine::finishOpenUrl();
}

int32_t LibraryEngine::setMaxBytes(int64_t maxBytes)
{
    const Exports &e = bind();
    return e.setMaxBytes ? e.setMaxBytes(maxBytes) : 0;  // a version 1 engine: no limit
}

int32_t LibraryEngine::setMaxRate(int64_t bytesPerSecond)
{
    const Exports &e = bind();
    return e.setMaxRate ? e.setMaxRate(bytesPerSecond) : Engine::setMaxRate(bytesPerSecond);  // before version 3: none
}

int32_t LibraryEngine::setResume(int64_t offset, const QByteArray &validator)
{
    const Exports &e = bind();
    if (!e.setResume)
        return Engine::setResume(offset, validator);  // a version 1 engine cannot resume
    // An empty validator is passed as a null pointer rather than as an empty string.
    return e.setResume(offset, validator.isEmpty() ? nullptr : validator.constData());
}

int64_t LibraryEngine::resumeOffset()
{
    const Exports &e = bind();
    const int64_t offset = e.resumeOffset ? e.resumeOffset() : 0;
    // A negative offset from the engine is reported as 0, the same as a body that starts from the
    // beginning.
    return offset > 0 ? offset : 0;
}

QByteArray LibraryEngine::validator()
{
    const Exports &e = bind();
    char buf[256] = {};
    // A zero or negative return, or an engine without the call, means there is no validator.
    // Otherwise the text taken is what the engine wrote up to its terminating zero.
    if (!e.validator || e.validator(buf, sizeof buf) <= 0)
        return {};
    return QByteArray(buf);
}

int32_t LibraryEngine::aheadStart(const QByteArray &url, const QByteArray &localPath, int64_t maxBytes, int eventFd)
{
    const Exports &e = bind();
    return e.aheadStart ? e.aheadStart(url.constData(), localPath.constData(), maxBytes, eventFd)
                        : Engine::aheadStart(url, localPath, maxBytes, eventFd);
}

AheadStatus LibraryEngine::aheadStatus(int32_t id)
{
    const Exports &e = bind();
    AheadStatus status;
    // Any nonzero return gives the default status, whose phase is Failed, so an unknown id looks
    // to the caller like a failed transfer.
    if (!e.aheadStatus || e.aheadStatus(id, &status.bytes, &status.phase, &status.error) != 0)
        return AheadStatus{};
    return status;
}

QByteArray LibraryEngine::aheadValidator(int32_t id)
{
    const Exports &e = bind();
    char buf[256] = {};
    if (!e.aheadValidator || e.aheadValidator(id, buf, sizeof buf) <= 0)
        return {};
    return QByteArray(buf);
}

void LibraryEngine::aheadEnd(int32_t id, bool keep)
{
    const Exports &e = bind();
    // Without the export there is nothing to stop, and the call's result is ignored.
    if (e.aheadEnd)
        (void)e.aheadEnd(id, keep ? 1 : 0);
}

int32_t LibraryEngine::getLastErrorDetail()
{
    const Exports &e = bind();
    return e.lastErrorDetail ? e.lastErrorDetail() : 0;  // a version 1 engine tells no more than the code
}

const LibraryEngine::Exports &LibraryEngine::bind()
{
    // Binding happens once. bound_ is set only at the very end, so after a failure the next call
    // tries every place again.
    if (bound_)
        return exports_;
    QStringList errors;
    void *handle = openFirst(places_, errors);
    if (!handle)
        Fail(FailureNumber::LibraryNotLoaded,
             QStringLiteral("Cannot load the download engine %1 (%2).")
                 .arg(QLatin1String(kEngineLibrary), errors.join(QStringLiteral("; "))));
    QString place = QLatin1String(kEngineLibrary);
    Dl_info info{};
    // The path of the file that actually supplies VeltoWebInit replaces the bare library name, so
    // later messages name the file that was loaded.
    if (void *any = dlsym(handle, "VeltoWebInit"); any && dladdr(any, &info) != 0 && info.dli_fname)
        place = QString::fromLocal8Bit(info.dli_fname);

    Exports e;
    // An engine without the version call is one of the seven calls.
    int32_t (*getVersion)(void) = nullptr;
    getVersion = reinterpret_cast<decltype(getVersion)>(dlsym(handle, "VeltoWebGetVersion"));
    // With no version export the engine counts as version 1, which has only the seven calls
    // resolved next.
    e.version = getVersion ? getVersion() : 1;
    if (e.version < 1)
        failBinding(handle, QStringLiteral("The engine library %1 reports the interface version %2.")
                                .arg(place)
                                .arg(e.version));
    resolve(handle, place, e.init, "VeltoWebInit");
    resolve(handle, place, e.openUrl, "VeltoWebOpenUrl");
    resolve(handle, place, e.readFile, "VeltoWebReadFile");
    resolve(handle, place, e.getBytesRead, "VeltoWebGetBytesRead");
    resolve(handle, place, e.closeUrl, "VeltoWebCloseUrl");
    resolve(handle, place, e.getLastError, "VeltoWebGetLastError");
    resolve(handle, place, e.end, "VeltoWebEnd");
    // Each higher version needs all of its exports: version 2 adds opening in the background, the
    // body limit, resume and error detail; version 3 adds the rate cap; version 4 adds fetching
    // ahead. Exports above the reported version are not looked up, and their wrappers fall back to
    // the base defaults.
    if (e.version >= 2) {
        resolve(handle, place, e.startOpenUrl, "VeltoWebStartOpenUrl");
        resolve(handle, place, e.finishOpenUrl, "VeltoWebFinishOpenUrl");
        resolve(handle, place, e.setMaxBytes, "VeltoWebSetMaxBytes");
        resolve(handle, place, e.setResume, "VeltoWebSetResume");
        resolve(handle, place, e.resumeOffset, "VeltoWebGetResumeOffset");
        resolve(handle, place, e.validator, "VeltoWebGetValidator");
        resolve(handle, place, e.lastErrorDetail, "VeltoWebGetLastErrorDetail");
    }
    if (e.version >= 3)
        resolve(handle, place, e.setMaxRate, "VeltoWebSetMaxRate");
    if (e.version >= 4) {
        resolve(handle, place, e.aheadStart, "VeltoWebPrefetchStart");
        resolve(handle, place, e.aheadStatus, "VeltoWebPrefetchStatus");
        resolve(handle, place, e.aheadValidator, "VeltoWebPrefetchValidator");
        resolve(handle, place, e.aheadEnd, "VeltoWebPrefetchEnd");
    }
    if (e.version < 2)
        qCWarning(lcEngine, "%s has interface version %d: files are opened on the caller's thread, with no body "
                            "limit, and never continued", qPrintable(place), e.version);
    else
        qCDebug(lcEngine, "%s bound, interface version %d", qPrintable(place), e.version);
    // The library stays loaded for the process: its worker and exit handler live in it.
    exports_ = e;
    bound_ = true;
    return exports_;
}

namespace {

std::unique_ptr<Engine> &engineSlot()
{
    // A function-local static, created empty on first use.
    static std::unique_ptr<Engine> engine;
    return engine;
}

}  // namespace

int32_t Engine::startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd)
{
    // The default runs the whole opening on the caller's thread and keeps the outcome for
    // finishOpenUrl. It returns 0 even when the opening failed, because the failure is reported
    // after the signal.
    openResult_ = openUrl(url, localPath);
    const uint64_t one = 1;
    // The 8-byte value 1 is the counter increment an eventfd expects; an interrupted write is
    // repeated.
    while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    return 0;
}

Engine &currentEngine()
{
    auto &slot = engineSlot();
    // After setEngine(nullptr) the slot is empty, so the next call creates a new library engine.
    if (!slot)
        slot = std::make_unique<LibraryEngine>();
    return *slot;
}

void setEngine(std::unique_ptr<Engine> engine)
{
    engineSlot() = std::move(engine);
}

}  // namespace veltoweb
