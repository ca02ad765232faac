// The engine loader: the library found by its SONAME, every place tried named
// with its own error, the calls known from the interface version, and a
// seven-call engine of the first interface driven through its fallbacks.
#include "EngineLoader.h"
#include "Failure.h"
#include "RunFixture.h"

#include <veltowebeng.h>

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace veltoweb::test {
namespace {

// What binding an engine from places threw: the number and text of the failure.
struct BindFailure {
    int number = 0;
    QString text;
};

BindFailure bindFailure(const QStringList &places)
{
    LibraryEngine engine(places);
    try {
        engine.init();
    } catch (const VeltoWebError &e) {
        return {e.number(), e.text()};
    }
    ADD_FAILURE() << "the engine was bound from " << places.join(QLatin1Char(' ')).toStdString();
    engine.end();
    return {};
}

class EngineLoaderTest : public RunTest {};

TEST_F(EngineLoaderTest, ABrokenEngineBesideTheLibraryIsReportedWithItsOwnError)
{
    // Beside the library a file that is no shared object; the real engine further on is not taken instead.
    const QString broken = writeFile(QStringLiteral("lib/libveltowebeng.so.1"), QByteArray(256, 'x'));
    const BindFailure f = bindFailure({broken, QStringLiteral(REAL_ENGINE)});
    EXPECT_EQ(f.number, static_cast<int>(FailureNumber::LibraryNotLoaded));
    EXPECT_TRUE(f.text.contains(broken + QStringLiteral(": invalid ELF header"))) << f.text.toStdString();
    EXPECT_FALSE(f.text.contains(QLatin1String("cannot open shared object file"))) << f.text.toStdString();
    EXPECT_FALSE(f.text.contains(QLatin1String(REAL_ENGINE))) << f.text.toStdString();
}

TEST_F(EngineLoaderTest, EveryPlaceTriedIsNamedWithItsOwnError)
{
    const QString a = path(QStringLiteral("a/libveltowebeng.so.1")), b = path(QStringLiteral("b/libveltowebeng.so.1"));
    const QString bare = QStringLiteral("libveltowebeng-absent.so.1");
    const BindFailure f = bindFailure({a, b, bare});
    EXPECT_EQ(f.number, static_cast<int>(FailureNumber::LibraryNotLoaded));
    for (const QString &place : {a, b, bare})
        EXPECT_TRUE(f.text.contains(place + QStringLiteral(": cannot open shared object file"))) << f.text.toStdString();
    EXPECT_TRUE(f.text.startsWith(QStringLiteral("Cannot load the download engine libveltowebeng.so.1 ("))) << f.text.toStdString();
}

TEST_F(EngineLoaderTest, AMissingPlaceIsPassedByForTheNext)
{
    LibraryEngine engine({path(QStringLiteral("none/libveltowebeng.so.1")), QStringLiteral(STUB_ENGINE_V1)});
    EXPECT_EQ(engine.interfaceVersion(), 1);
}

TEST_F(EngineLoaderTest, TheLibraryIsLookedForByItsSonameAndHasItsVersionNode)
{
    for (const QString &place : EnginePlaces())
        EXPECT_TRUE(place.endsWith(QLatin1String("/libveltowebeng.so.1")) || place == QLatin1String("libveltowebeng.so.1"))
            << place.toStdString();
    EXPECT_EQ(EnginePlaces().last(), QStringLiteral("libveltowebeng.so.1"));

    LibraryEngine engine({QStringLiteral(REAL_ENGINE)});
    EXPECT_EQ(engine.interfaceVersion(), VELTOWEBENG_INTERFACE_VERSION);
    void *handle = dlopen(REAL_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char *call : {"VeltoWebGetVersion", "VeltoWebInit", "VeltoWebStartOpenUrl", "VeltoWebGetValidator",
                             "VeltoWebGetLastErrorDetail", "VeltoWebEnd"})
        EXPECT_NE(dlvsym(handle, call, "VELTOWEBENG_1"), nullptr) << call;
    EXPECT_NE(dlvsym(handle, "VeltoWebSetMaxRate", "VELTOWEBENG_1.1"), nullptr);
    for (const char *call : {"VeltoWebPrefetchStart", "VeltoWebPrefetchStatus", "VeltoWebPrefetchValidator",
                             "VeltoWebPrefetchEnd"})
        EXPECT_NE(dlvsym(handle, call, "VELTOWEBENG_1.2"), nullptr) << call;
    EXPECT_TRUE(engine.canFetchAhead());
    dlclose(handle);
}

TEST_F(EngineLoaderTest, AVersionWithoutTheCallsItPromisesIsRefused)
{
    const BindFailure f = bindFailure({QStringLiteral(STUB_ENGINE_V2_MISSING)});
    EXPECT_EQ(f.number, static_cast<int>(FailureNumber::LibraryNotLoaded));
    EXPECT_TRUE(f.text.contains(QLatin1String("has no export VeltoWebStartOpenUrl"))) << f.text.toStdString();
}

TEST_F(EngineLoaderTest, ASevenCallEngineTakesTheFallbacks)
{
    LibraryEngine engine({QStringLiteral(STUB_ENGINE_V1)});
    EXPECT_EQ(engine.interfaceVersion(), 1);
    EXPECT_EQ(engine.setMaxBytes(10), 0);                                // no limit
    EXPECT_EQ(engine.setMaxRate(2048), -1);                              // no cap: the session runs uncapped
    EXPECT_FALSE(engine.canFetchAhead());                                // one file at a time
    EXPECT_EQ(engine.setResume(0, QByteArray()), 0);                     // a whole body: fine
    EXPECT_EQ(engine.setResume(5, QByteArrayLiteral("\"v\"")), -1);     // cannot continue
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const QString local = path(QStringLiteral("opened.bin"));
    EXPECT_EQ(engine.startOpenUrl("http://127.0.0.1/x", QFile::encodeName(local), fd), 0);  // the blocking opening
    uint64_t signalled = 0;
    EXPECT_EQ(::read(fd, &signalled, sizeof signalled), static_cast<ssize_t>(sizeof signalled));
    EXPECT_EQ(signalled, 1u);
    EXPECT_EQ(engine.finishOpenUrl(), 0);
    EXPECT_EQ(engine.resumeOffset(), 0);
    EXPECT_EQ(engine.validator(), QByteArray());
    EXPECT_EQ(engine.getLastErrorDetail(), 0);  // the code alone
    EXPECT_EQ(readFile(local), QByteArray("seven calls\n"));
    EXPECT_EQ(engine.closeUrl(), 0);
    EXPECT_EQ(engine.end(), 0);
    ::close(fd);
}

TEST_F(EngineLoaderTest, ARunDownloadsThroughASevenCallEngine)
{
    const QByteArray body("seven calls\n");
    const int update =
        addUpdate(QStringLiteral("S"), QString(), {fileFor("s.bin", body), fileFor("t.bin", body), fileFor("u.bin", body)});
    state().parallel = 6;  // asked for, but the engine has no calls for it: one file at a time
    setEngine(std::make_unique<LibraryEngine>(QStringList{QStringLiteral(STUB_ENGINE_V1)}));
    engine = nullptr;  // the scripted one is gone
    ScriptedProgressView window(*clock);

    DownloadRun(state(), update, *ui).perform(window);

    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(state().files.at(i).state, FileState::Received) << i;
    for (const char *name : {"s.bin", "t.bin", "u.bin"})
        EXPECT_EQ(readFile(path(QString::fromLatin1(name))), body) << name;
}

}  // namespace
}  // namespace veltoweb::test
