// Redirects between https and http, against an `openssl s_server` whose
// certificate this build of the engine is told to trust: from https a
// redirect may lead only to https; from http to either.
#include "EngineFixture.h"
#include "TlsServer.h"

#include <QFile>
#include <cstdlib>

namespace veltoweb::test {
namespace {

constexpr int32_t kBadScheme = 12001;  // CURLE_UNSUPPORTED_PROTOCOL

class EngineHttpsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        tls = std::make_unique<TlsServer>(tlsDir.path(), QStringList{"-HTTP"});
        if (tls->problem() == QLatin1String("no openssl program"))
            GTEST_SKIP() << "no openssl program";
        ASSERT_TRUE(tls->problem().isEmpty()) << tls->problem().toStdString();
        ::setenv("VELTOWEBENG_TEST_CAINFO", tls->certificate().toLocal8Bit().constData(), 1);
        ASSERT_EQ(VeltoWebEnd(), 0);  // the session's options are set at VeltoWebInit
        ASSERT_EQ(VeltoWebInit(), 0);
    }
    void TearDown() override
    {
        ::unsetenv("VELTOWEBENG_TEST_CAINFO");
        EngineTest::TearDown();
    }

    // A whole answer that s_server -HTTP sends for GET /name.
    void answer(const char *name, const std::string &text)
    {
        QFile f(tlsDir.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }

    QTemporaryDir tlsDir;
    std::unique_ptr<TlsServer> tls;
};

TEST_F(EngineHttpsTest, RedirectFromHttpsToHttpIsRefused)
{
    server.serve("/plain", std::string("plain text"));
    answer("ok", "HTTP/1.0 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure");
    answer("down", "HTTP/1.0 302 Found\r\nLocation: " + server.url("/plain")
                       + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    answer("across", "HTTP/1.0 302 Found\r\nLocation: " + tls->url("/ok").toStdString()
                         + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    server.serve("/up", Reply::redirect(tls->url("/ok").toStdString()));

    // The server is trusted: an https URL and an https redirect are fetched.
    Outcome o = download(tls->url("/ok").toStdString(), path("ok"));
    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(contents(path("ok")), "secure");
    o = download(tls->url("/across").toStdString(), path("across"));
    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(contents(path("across")), "secure");

    // https -> http: refused before the plain server is asked.
    EXPECT_EQ(VeltoWebOpenUrl(tls->url("/down").toStdString().c_str(), path("down").c_str()), -1);
    EXPECT_EQ(VeltoWebGetLastError(), kBadScheme);
    EXPECT_FALSE(exists(path("down")));
    EXPECT_EQ(server.requestCount(), 0);

    // http -> https is followed.
    o = download(server.url("/up"), path("up"));
    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(contents(path("up")), "secure");
}

}  // namespace
}  // namespace veltoweb::test
