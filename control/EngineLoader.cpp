// Binds libveltowebeng.so with dlopen at the first engine call.
#include "Engine.h"
#include "Failure.h"

#include <QFileInfo>
#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

namespace veltoweb {

namespace {

const char *const kEngineFile = "libveltowebeng.so";

// The folder of the module that holds this code (libveltoweb.so, or a test program).
QString ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

class LibraryEngine : public Engine {
public:
    int32_t init() override { return bind().init(); }
    int32_t openUrl(const QByteArray &url, const QByteArray &localPath) override
    {
        return bind().openUrl(url.constData(), localPath.constData());
    }
    int32_t startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd) override
    {
        const Exports &e = bind();
        if (!e.startOpenUrl || !e.finishOpenUrl)
            return Engine::startOpenUrl(url, localPath, eventFd);  // an engine without the call
        return e.startOpenUrl(url.constData(), localPath.constData(), eventFd);
    }
    int32_t finishOpenUrl() override
    {
        const Exports &e = bind();
        return e.finishOpenUrl && e.startOpenUrl ? e.finishOpenUrl() : Engine::finishOpenUrl();
    }
    int32_t setMaxBytes(int64_t maxBytes) override
    {
        const Exports &e = bind();
        return e.setMaxBytes ? e.setMaxBytes(maxBytes) : 0;  // an engine without the call: no limit
    }
    int32_t setResume(int64_t offset, const QByteArray &validator) override
    {
        const Exports &e = bind();
        if (!e.setResume || !e.resumeOffset || !e.validator)
            return Engine::setResume(offset, validator);  // an engine that cannot resume
        return e.setResume(offset, validator.isEmpty() ? nullptr : validator.constData());
    }
    int64_t resumeOffset() override
    {
        const Exports &e = bind();
        const int64_t offset = e.resumeOffset && e.setResume ? e.resumeOffset() : 0;
        return offset > 0 ? offset : 0;
    }
    QByteArray validator() override
    {
        const Exports &e = bind();
        char buf[256] = {};
        if (!e.validator || e.validator(buf, sizeof buf) <= 0)
            return {};
        return QByteArray(buf);
    }
    int32_t readFile(int eventFd) override { return bind().readFile(eventFd); }
    int32_t getBytesRead(int32_t *errorFlag) override { return bind().getBytesRead(errorFlag); }
    int32_t closeUrl() override { return bind().closeUrl(); }
    int32_t getLastError() override { return bind().getLastError(); }
    int32_t getLastErrorDetail() override
    {
        const Exports &e = bind();
        return e.lastErrorDetail ? e.lastErrorDetail() : 0;
    }
    int32_t end() override { return bind().end(); }

private:
    struct Exports {
        int32_t (*init)(void) = nullptr;
        int32_t (*openUrl)(const char *, const char *) = nullptr;
        int32_t (*readFile)(int) = nullptr;
        int32_t (*getBytesRead)(int32_t *) = nullptr;
        int32_t (*closeUrl)(void) = nullptr;
        int32_t (*getLastError)(void) = nullptr;
        int32_t (*end)(void) = nullptr;
        // Calls an older engine may lack; without them the run opens with
        // openUrl, sets no body limit and fetches every file whole.
        int32_t (*startOpenUrl)(const char *, const char *, int) = nullptr;
        int32_t (*finishOpenUrl)(void) = nullptr;
        int32_t (*setMaxBytes)(int64_t) = nullptr;
        int32_t (*setResume)(int64_t, const char *) = nullptr;
        int64_t (*resumeOffset)(void) = nullptr;
        int32_t (*validator)(char *, int32_t) = nullptr;
        int32_t (*lastErrorDetail)(void) = nullptr;  // reasons then come from the code alone
    };

    template <typename F>
    static void resolve(void *handle, F &slot, const char *name)
    {
        slot = reinterpret_cast<F>(dlsym(handle, name));
        if (!slot)
            Fail(FailureNumber::LibraryNotLoaded,
                 QStringLiteral("The engine library %1 has no export %2.")
                     .arg(QString::fromLatin1(kEngineFile), QString::fromLatin1(name)));
    }

    const Exports &bind()
    {
        if (bound_)
            return exports_;
        void *handle = nullptr;
        QString tried;
        const QString here = ownFolder();
        QStringList candidates;
        if (!here.isEmpty()) {
            candidates << here + QLatin1Char('/') + QLatin1String(kEngineFile);
            // A program in bin/ next to lib/ (the build tree and the test programs).
            candidates << here + QStringLiteral("/../lib/") + QLatin1String(kEngineFile);
        }
        candidates << QLatin1String(kEngineFile);
        for (const QString &c : candidates) {
            handle = dlopen(c.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            if (handle)
                break;
            tried = QString::fromLocal8Bit(dlerror());
        }
        if (!handle)
            Fail(FailureNumber::LibraryNotLoaded,
                 QStringLiteral("Cannot load the download engine %1 (%2).")
                     .arg(QString::fromLatin1(kEngineFile), tried));
        Exports e;
        resolve(handle, e.init, "VeltoWebInit");
        resolve(handle, e.openUrl, "VeltoWebOpenUrl");
        resolve(handle, e.readFile, "VeltoWebReadFile");
        resolve(handle, e.getBytesRead, "VeltoWebGetBytesRead");
        resolve(handle, e.closeUrl, "VeltoWebCloseUrl");
        resolve(handle, e.getLastError, "VeltoWebGetLastError");
        resolve(handle, e.end, "VeltoWebEnd");
        e.startOpenUrl = reinterpret_cast<decltype(e.startOpenUrl)>(dlsym(handle, "VeltoWebStartOpenUrl"));
        e.finishOpenUrl = reinterpret_cast<decltype(e.finishOpenUrl)>(dlsym(handle, "VeltoWebFinishOpenUrl"));
        e.setMaxBytes = reinterpret_cast<decltype(e.setMaxBytes)>(dlsym(handle, "VeltoWebSetMaxBytes"));
        e.setResume = reinterpret_cast<decltype(e.setResume)>(dlsym(handle, "VeltoWebSetResume"));
        e.resumeOffset = reinterpret_cast<decltype(e.resumeOffset)>(dlsym(handle, "VeltoWebGetResumeOffset"));
        e.validator = reinterpret_cast<decltype(e.validator)>(dlsym(handle, "VeltoWebGetValidator"));
        e.lastErrorDetail =
            reinterpret_cast<decltype(e.lastErrorDetail)>(dlsym(handle, "VeltoWebGetLastErrorDetail"));
        exports_ = e;
        bound_ = true;
        return exports_;
    }

    Exports exports_;
    bool bound_ = false;
};

std::unique_ptr<Engine> &engineSlot()
{
    static std::unique_ptr<Engine> engine;
    return engine;
}

}  // namespace

int32_t Engine::startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd)
{
    openResult_ = openUrl(url, localPath);
    const uint64_t one = 1;
    while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    return 0;
}

Engine &currentEngine()
{
    auto &slot = engineSlot();
    if (!slot)
        slot = std::make_unique<LibraryEngine>();
    return *slot;
}

void setEngine(std::unique_ptr<Engine> engine)
{
    engineSlot() = std::move(engine);
}

}  // namespace veltoweb
