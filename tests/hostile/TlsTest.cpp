// A TLS server whose certificate nobody signed: the engine verifies every
// certificate, so the open fails and the session ends at the retry prompt
// without a byte written. The server is `openssl s_server` on a loopback port.
#include "SessionProcess.h"
#include "TlsServer.h"

using namespace veltoweb::test;

namespace {

class SelfSignedTls : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        server = std::make_unique<TlsServer>(dir.path(), QStringList{"-www"});
        if (server->problem() == QLatin1String("no openssl program"))
            GTEST_SKIP() << "no openssl program";
        ASSERT_TRUE(server->problem().isEmpty()) << server->problem().toStdString();
        folders = std::make_unique<SessionFolders>(dir.path());
    }

    std::unique_ptr<TlsServer> server;
    std::unique_ptr<SessionFolders> folders;
};

}  // namespace

TEST_F(SelfSignedTls, OpenFailsAtTheRetryPromptAndNothingIsWritten)
{
    const QString sites = QStringLiteral("#@&S1=") + server->url(QString()) + QStringLiteral("&");
    SessionProcess p(*folders, configHome.path(), UpdateList({QStringLiteral("F1.BIN 100 -1 P TAGTAG the file")}), sites);
    p.closeInput();  // "Ritentare ?" takes No, the end box its OK
    ASSERT_TRUE(p.wait(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
    EXPECT_TRUE(p.err().contains(QStringLiteral("Ritentare ?")));
    // The reason says which fault of the certificate it is.
    EXPECT_TRUE(p.err().contains(QStringLiteral("certificato del server autofirmato"))) << p.err().toStdString();
    // 12000 + CURLE_PEER_FAILED_VERIFICATION (60) = 12060 = 0x2F1C
    EXPECT_TRUE(p.out().startsWith(QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (12060, 0x00002F1C)@")))
        << p.out().toStdString();
    EXPECT_FALSE(folders->downloadNames().contains(QStringLiteral("F1.BIN")));
}
