// A TLS server whose certificate nobody signed: the engine verifies every
// certificate, so the open fails and the session ends at the retry prompt
// without a byte written. The server is `openssl s_server` on a loopback port.
#include "SessionProcess.h"

#include <QProcess>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veltoweb::test;

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A free loopback port (closed again at once; s_server binds it next).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class SelfSignedTls : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            GTEST_SKIP() << "no openssl program";
        const QString key = path("key.pem"), cert = path("cert.pem");
        QProcess req;
        req.setStandardOutputFile(QProcess::nullDevice());
        req.setStandardErrorFile(QProcess::nullDevice());
        req.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                              "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(req.waitForFinished(60000));
        ASSERT_EQ(req.exitCode(), 0);
        port = freePort();
        ASSERT_GT(port, 0);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("openssl"), {"s_server", "-quiet", "-accept", QStringLiteral("127.0.0.1:%1").arg(port),
                                                 "-cert", cert, "-key", key, "-www"});
        ASSERT_TRUE(server.waitForStarted());
        // Ready when it accepts a connection.
        ASSERT_TRUE(SessionProcess::waitFor([this] { return accepts(port); }, 10000));
        folders = std::make_unique<SessionFolders>(dir.path());
    }
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
        CoreTest::TearDown();
    }

    QProcess server;
    int port = 0;
    std::unique_ptr<SessionFolders> folders;
};

}  // namespace

TEST_F(SelfSignedTls, OpenFailsAtTheRetryPromptAndNothingIsWritten)
{
    const QString sites = QStringLiteral("#@&S1=https://127.0.0.1:%1&").arg(port);
    SessionProcess p(*folders, configHome.path(), UpdateList({QStringLiteral("F1.BIN 100 -1 P TAGTAG the file")}), sites);
    p.closeInput();  // "Ritentare ?" takes No, the end box its OK
    ASSERT_TRUE(p.wait(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
    EXPECT_TRUE(p.err().contains(QStringLiteral("Ritentare ?")));
    // 12000 + CURLE_PEER_FAILED_VERIFICATION (60) = 12060 = 0x2F1C
    EXPECT_TRUE(p.out().startsWith(QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (0, 0x00002F1C)@")))
        << p.out().toStdString();
    EXPECT_FALSE(folders->downloadNames().contains(QStringLiteral("F1.BIN")));
}
