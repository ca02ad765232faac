/*
 * Generates a key and certificate with the openssl program in the given folder, then runs `openssl
 * s_server` on a loopback port and waits until it takes connections. The constructor goes through
 * fixed steps in order: find openssl, make the certificate, pick a port, start the server, then
 * poll with plain TCP connects. A self-signed certificate takes one openssl call. The other kinds
 * take three: an authority, a signing request, and a leaf signed by that authority with its
 * subjectAltName read from an extension file. The first failing step sets problem_ and returns, so
 * later steps never run.
 */
#include "TlsServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veltoweb::test {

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

// A bare TCP connect with no TLS handshake: success only shows that s_server is listening, and the
// connection is closed at once.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Runs the openssl program with args; true when it succeeded.
bool openssl(const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("openssl"), args);
    // Output is discarded and the wait is at most 60 s; a timeout, a crash or a non-zero exit code
    // all count as failure.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

TlsServer::TlsServer(const QString &folder, const QStringList &mode, TlsCert kind)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        problem_ = QStringLiteral("no openssl program");
        return;
    }
    const QString key = folder + QStringLiteral("/key.pem");
    cert_ = folder + QStringLiteral("/cert.pem");
    bool made = false;
    if (kind == TlsCert::SelfSigned) {
        made = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert_, "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    } else {
        ca_ = folder + QStringLiteral("/ca.pem");
        const QString caKey = folder + QStringLiteral("/ca.key"), csr = folder + QStringLiteral("/leaf.csr");
        const QString ext = folder + QStringLiteral("/leaf.ext");
        QFile e(ext);
        // The extension file is written before any openssl call; for OtherName it names only
        // DNS:other.example, so the leaf does not cover 127.0.0.1.
        made = e.open(QIODevice::WriteOnly)
               && e.write(kind == TlsCert::OtherName ? "subjectAltName=DNS:other.example\n"
                                                     : "subjectAltName=IP:127.0.0.1\n") > 0;
        e.close();
        const QString cn = kind == TlsCert::OtherName ? QStringLiteral("/CN=other.example") : QStringLiteral("/CN=127.0.0.1");
        // The && chain stops at the first failing call; -CAcreateserial creates the authority's
        // serial file, and Expired passes -1 as the day count where the others pass 1.
        made = made
               && openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", ca_, "-days", "2",
                           "-subj", "/CN=VeltoWeb test authority"})
               && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", cn})
               && openssl({"x509", "-req", "-in", csr, "-CA", ca_, "-CAkey", caKey, "-CAcreateserial", "-out", cert_,
                           "-days", kind == TlsCert::Expired ? "-1" : "1", "-extfile", ext});
    }
    if (!made) {
        problem_ = QStringLiteral("openssl req failed");
        return;
    }
    port_ = freePort();
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With folder as working directory, a mode such as -HTTP finds its files there.
    server_.setWorkingDirectory(folder);
    server_.start(QStringLiteral("openssl"), QStringList{"s_server", "-quiet", "-accept",
                                                         QStringLiteral("127.0.0.1:%1").arg(port_), "-cert", cert_,
                                                         "-key", key}
                                                 + mode);
    if (port_ == 0 || !server_.waitForStarted()) {
        problem_ = QStringLiteral("openssl s_server did not start");
        return;
    }
    // Ready when it accepts a connection.
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms and gives up after 10 s.
    while (!accepts(port_)) {
        if (t.elapsed() > 10000) {
            problem_ = QStringLiteral("openssl s_server does not accept connections");
            return;
        }
        QThread::msleep(20);
    }
}

TlsServer::~TlsServer()
{
    if (server_.state() != QProcess::NotRunning) {
        // kill is followed by a wait so the process has ended before the QProcess member is
        // destroyed.
        server_.kill();
        server_.waitForFinished();
    }
}

QString TlsServer::url(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port_) + path;
}

}  // namespace veltoweb::test
