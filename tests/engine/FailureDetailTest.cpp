// What a failed opening's code does not tell (VeltoWebGetLastErrorDetail):
// the certificate's fault and the proxy at fault; and the authorities named
// by the environment (SSL_CERT_FILE, CURL_CA_BUNDLE, SSL_CERT_DIR) trusted.
#include "EngineFixture.h"
#include "TlsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>

namespace veltoweb::test {
namespace {

constexpr int32_t kCertificate = 12060;  // CURLE_PEER_FAILED_VERIFICATION

// Sets (or with nullptr unsets) a variable for the test's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};

// A loopback listener; with answer set, each connection gets it once its
// request's head has arrived, then is closed. Without, it only binds: connections are refused.
class RawServer {
public:
    explicit RawServer(std::string answer = {}) : answer_(std::move(answer))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        if (answer_.empty())
            return;
        ::listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        quit_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve()
    {
        while (!quit_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            std::string head;
            char buf[1024];
            ssize_t n = 0;
            while (head.find("\r\n\r\n") == std::string::npos && (n = ::read(c, buf, sizeof buf)) > 0)
                head.append(buf, static_cast<size_t>(n));
            (void)!::write(c, answer_.data(), answer_.size());
            ::close(c);
        }
    }

    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

class FailureDetailTest : public EngineTest {
protected:
    // The authorities are the system's unless a test names others (a machine
    // may set these variables for every program).
    const ScopedEnv noBundle{"CURL_CA_BUNDLE", nullptr};
    const ScopedEnv noFile{"SSL_CERT_FILE", nullptr};
    const ScopedEnv noDir{"SSL_CERT_DIR", nullptr};

    // A TLS server with a certificate of that kind; false (the test skipped) without openssl.
    bool startTls(TlsCert kind)
    {
        tls = std::make_unique<TlsServer>(tlsDir.path(), QStringList{"-www"}, kind);
        if (tls->problem() == QLatin1String("no openssl program"))
            return false;
        EXPECT_TRUE(tls->problem().isEmpty()) << tls->problem().toStdString();
        return true;
    }
    // The session again, so it reads the environment anew.
    void reopen()
    {
        ASSERT_EQ(VeltoWebEnd(), 0);
        ASSERT_EQ(VeltoWebInit(), 0);
    }
    // Opens url: its code and detail (0, 0 when it opened).
    std::pair<int32_t, int32_t> open(const std::string &url)
    {
        if (VeltoWebOpenUrl(url.c_str(), path("f").c_str()) == 0) {
            closeUrl();
            return {0, 0};
        }
        return {VeltoWebGetLastError(), VeltoWebGetLastErrorDetail()};
    }

    QTemporaryDir tlsDir;
    std::unique_ptr<TlsServer> tls;
};

struct CertCase {
    const char *name;
    TlsCert kind;
    bool trustAuthority;  // the test's authority named in SSL_CERT_FILE
    int32_t detail;
};

void PrintTo(const CertCase &c, std::ostream *os) { *os << c.name; }

class CertificateDetailTest : public FailureDetailTest, public ::testing::WithParamInterface<CertCase> {};

TEST_P(CertificateDetailTest, TheCertificatesFaultIsNamed)
{
    const CertCase &c = GetParam();
    if (!startTls(c.kind))
        GTEST_SKIP() << "no openssl program";
    const ScopedEnv file("SSL_CERT_FILE", c.trustAuthority ? tls->authority().toLocal8Bit().constData() : nullptr);
    reopen();
    EXPECT_EQ(open(tls->url("/").toStdString()), std::make_pair(kCertificate, c.detail));
    // A later failure of another kind carries no detail of this one.
    const RawServer refused;
    EXPECT_EQ(open(refused.url() + "/f"), std::make_pair(int32_t{12007}, int32_t{VELTOWEB_DETAIL_NONE}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CertificateDetailTest,
    ::testing::Values(CertCase{"SelfSigned", TlsCert::SelfSigned, false, VELTOWEB_DETAIL_CERT_SELF_SIGNED},
                      CertCase{"UnknownAuthority", TlsCert::Signed, false, VELTOWEB_DETAIL_CERT_UNKNOWN_ISSUER},
                      CertCase{"Expired", TlsCert::Expired, true, VELTOWEB_DETAIL_CERT_EXPIRED},
                      CertCase{"OtherName", TlsCert::OtherName, true, VELTOWEB_DETAIL_CERT_NAME}),
    [](const ::testing::TestParamInfo<CertCase> &info) { return std::string(info.param.name); });

TEST_F(FailureDetailTest, AuthoritiesNamedByTheEnvironmentAreTrusted)
{
    if (!startTls(TlsCert::Signed))
        GTEST_SKIP() << "no openssl program";
    const std::string url = tls->url("/").toStdString();
    const std::string ca = tls->authority().toStdString();
    {
        const ScopedEnv file("SSL_CERT_FILE", ca.c_str());
        reopen();
        EXPECT_EQ(open(url).first, 0);
    }
    {
        const ScopedEnv bundle("CURL_CA_BUNDLE", ca.c_str());
        reopen();
        EXPECT_EQ(open(url).first, 0);
    }
    {
        // A hashed folder: the authority under its subject hash.
        QProcess hash;
        hash.start(QStringLiteral("openssl"), {"x509", "-hash", "-noout", "-in", tls->authority()});
        ASSERT_TRUE(hash.waitForFinished(30000));
        const QString name = QString::fromLatin1(hash.readAllStandardOutput().trimmed()) + QStringLiteral(".0");
        const QString folder = tlsDir.path() + QStringLiteral("/hashed");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(tls->authority(), folder + QLatin1Char('/') + name));
        const ScopedEnv dir("SSL_CERT_DIR", folder.toLocal8Bit().constData());
        reopen();
        EXPECT_EQ(open(url).first, 0);
    }
    // Named nowhere: not trusted.
    reopen();
    EXPECT_EQ(open(url).first, kCertificate);
}

TEST_F(FailureDetailTest, ProxyThatIsDownIsNamed)
{
    server.serve("/f", std::string("body"));
    const RawServer deadProxy;
    const ScopedEnv noProxy("no_proxy", nullptr);
    {
        const ScopedEnv proxy("http_proxy", (deadProxy.url() + "/").c_str());
        EXPECT_EQ(open(server.url("/f")), std::make_pair(int32_t{12007}, int32_t{VELTOWEB_DETAIL_PROXY_UNREACHABLE}));
    }
    // The same code without a proxy: the server's refusal.
    EXPECT_EQ(open(deadProxy.url() + "/f"), std::make_pair(int32_t{12007}, int32_t{VELTOWEB_DETAIL_NONE}));
}

TEST_F(FailureDetailTest, ProxyThatWantsALoginIsNamed)
{
    const RawServer proxy(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Content-Length: 0\r\nConnection: close\r\n\r\n");
    const ScopedEnv noProxy("no_proxy", nullptr);
    const ScopedEnv viaHttp("http_proxy", (proxy.url() + "/").c_str());
    const ScopedEnv viaHttps("https_proxy", (proxy.url() + "/").c_str());
    // Plain http: the proxy's answer is the status itself.
    EXPECT_EQ(open("http://127.0.0.1:9/f").first, 407);
    // https: the tunnel is refused; the code alone reads like a reset.
    EXPECT_EQ(open("https://127.0.0.1:9/f").second, VELTOWEB_DETAIL_PROXY_AUTH);
}

}  // namespace
}  // namespace veltoweb::test
