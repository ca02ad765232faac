// `openssl s_server` on a free loopback port with a fresh self-signed
// certificate for 127.0.0.1, for the tests of HTTPS.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace veltoweb::test {

class TlsServer {
public:
    // Makes the key and certificate in folder and starts the server there with
    // mode (for example {"-www"}, or {"-HTTP"}: files of folder as whole answers).
    TlsServer(const QString &folder, const QStringList &mode);
    ~TlsServer();
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    // Empty when the server accepts connections; else why not (no openssl program, ...).
    QString problem() const { return problem_; }
    int port() const { return port_; }
    // The certificate, to be trusted by a client that is to accept the server.
    QString certificate() const { return cert_; }
    // "https://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;

private:
    QProcess server_;
    QString cert_;
    QString problem_;
    int port_ = 0;
};

}  // namespace veltoweb::test
