// `openssl s_server` on a free loopback port with a fresh certificate for
// 127.0.0.1 (self-signed, or signed by a fresh authority of its own: valid,
// expired, or for another name), for the tests of HTTPS.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace veltoweb::test {

enum class TlsCert {
    SelfSigned,  // for 127.0.0.1, signed by itself
    Signed,      // for 127.0.0.1, signed by authority()
    Expired,     // the same, its validity ended yesterday
    OtherName    // signed by authority(), for other.example only
};

class TlsServer {
public:
    // Makes the key and certificate in folder and starts the server there with
    // mode (for example {"-www"}, or {"-HTTP"}: files of folder as whole answers).
    TlsServer(const QString &folder, const QStringList &mode, TlsCert kind = TlsCert::SelfSigned);
    ~TlsServer();
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    // Empty when the server accepts connections; else why not (no openssl program, ...).
    QString problem() const { return problem_; }
    int port() const { return port_; }
    // The certificate, to be trusted by a client that is to accept the server.
    QString certificate() const { return cert_; }
    // The authority that signed it ("" for a self-signed one).
    QString authority() const { return ca_; }
    // "https://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;

private:
    QProcess server_;
    QString cert_;
    QString ca_;
    QString problem_;
    int port_ = 0;
};

}  // namespace veltoweb::test
