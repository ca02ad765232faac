// Signed lists end to end: `veltoweb keygen`, `veltoweb list --sign`,
// `veltoweb verify`, and whole sessions against `veltoweb serve` with
// RequireSignature on and off.
#include "E2eRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace veltoweb::e2e;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SignedListE2eTest : public E2eTest {
protected:
    // Runs the program to its end.
    ProgramRun &program(const QStringList &args)
    {
        runs.push_back(std::make_unique<ProgramRun>(configPath, args));
        runs.back()->closeInput();
        runs.back()->finish();
        return *runs.back();
    }

    void settings(const QByteArray &lines) { writeBytes(configPath + "/Velto.ini", "[Parametri]\n" + lines); }

    // `veltoweb list --sign` of the site below, as the vendor publishes it.
    QByteArray signedList(const QString &key, int serial, const QString &days = QStringLiteral("3"))
    {
        ProgramRun &r = program({"list", "--sign", key, "--serial", QString::number(serial), "--expires", days,
                                 desc, site});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    }

    QString site = tmp.filePath(QStringLiteral("site"));
    QString desc = tmp.filePath(QStringLiteral("updates.txt"));
};

}  // namespace

TEST_F(SignedListE2eTest, KeygenWritesANewKeyOnlyAndPrintsItsPublicHalf)
{
    const QString key = tmp.filePath(QStringLiteral("vendor.key"));
    ProgramRun &made = program({"keygen", key});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out.size(), 45);  // base64 of 32 bytes and a line end
    EXPECT_EQ(QByteArray::fromBase64(made.out.trimmed()).size(), 32);
    EXPECT_TRUE(made.err.contains("key id ")) << made.err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const QByteArray pem = readBytes(key);
    EXPECT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----"));

    // Never over an existing file, nor through a link.
    ProgramRun &again = program({"keygen", key});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.out.isEmpty());
    EXPECT_TRUE(again.err.startsWith("veltoweb: keygen: cannot create " + key.toUtf8())) << again.err.toStdString();
    EXPECT_EQ(readBytes(key), pem);
    const QString link = tmp.filePath(QStringLiteral("link.key")), target = tmp.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(program({"keygen", link}).exitCode, 2);
    EXPECT_FALSE(QFile::exists(target));

    EXPECT_EQ(program({"keygen"}).exitCode, 64);
    EXPECT_EQ(program({"list", "--sign", key, desc, site}).exitCode, 64);
    EXPECT_EQ(program({"list", "--sign", key, "--serial", "-1", "--expires", "3", desc, site}).exitCode, 64);
    EXPECT_EQ(program({"list", "--sign", key, "--serial", "1", "--expires", "0", desc, site}).exitCode, 64);
    EXPECT_EQ(program({"verify"}).exitCode, 64);
}

// The vendor signs with `list --sign`; `veltoweb serve` serves the folders; a
// host with the key and RequireSignature on downloads the list cleanly, and
// refuses a replayed older list, a tampered one and an unsigned one without
// touching the download folder. RequireSignature off, the unsigned list runs.
TEST_F(SignedListE2eTest, WholeSessionsWithASignedListFromVeltowebServe)
{
    const QByteArray prog = Pattern(300000, 1), note = QByteArray("Leggimi\r\n");
    writeBytes(site + "/agg01/PROGRAMMA.EXE", prog);
    writeBytes(site + "/LEGGIMI.TXT", note);
    writeBytes(desc, "UPDATE AGG01 agg01 0 versione 4.2\nFILE PROGRAMMA.EXE P PRG001 Programma più nuovo\n"
                     "UPDATE NOTE - 0\nFILE LEGGIMI.TXT X TXT001 Note\n");
    const QString key = tmp.filePath(QStringLiteral("vendor.key")), other = tmp.filePath(QStringLiteral("other.key"));
    const QByteArray pub = program({"keygen", key}).out.trimmed();
    const QByteArray otherPub = program({"keygen", other}).out.trimmed();
    ASSERT_FALSE(pub.isEmpty());

    const QByteArray list5 = signedList(key, 5), list4 = signedList(key, 4);
    EXPECT_EQ(list5.count('\n'), 2);
    EXPECT_TRUE(list5.contains("#@\nVWSIG1 ")) << list5.toStdString();
    const QString file5 = tmp.filePath(QStringLiteral("list5.txt"));
    writeBytes(file5, list5);

    // verify: with the key given, with the settings' keys, with another key, tampered, unsigned.
    ProgramRun &ok = program({"verify", "--keys", QString::fromLatin1(otherPub + "," + pub), file5});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.startsWith(file5.toUtf8() + ": verified: key ")) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains(", serial 5, expires ")) << ok.out.toStdString();
    ProgramRun &unknown = program({"verify", "--keys", QString::fromLatin1(otherPub), file5});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(": error 81: update list: unknown key ")) << unknown.err.toStdString();
    QByteArray tampered = list5;
    tampered.replace("Programma più nuovo", "Programma piu nuovo");
    const QString tamperedFile = tmp.filePath(QStringLiteral("tampered.txt"));
    writeBytes(tamperedFile, tampered);
    ProgramRun &bad = program({"verify", "--keys", QString::fromLatin1(pub), tamperedFile});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(": error 82: update list: bad signature (")) << bad.err.toStdString();
    const QByteArray unsignedList = list5.left(list5.indexOf("\nVWSIG1"));
    const QString unsignedFile = tmp.filePath(QStringLiteral("unsigned.txt"));
    writeBytes(unsignedFile, unsignedList);
    ProgramRun &none = program({"verify", "--keys", QString::fromLatin1(pub), unsignedFile});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.endsWith(": error 80: update list: no signature\n")) << none.err.toStdString();
    EXPECT_EQ(program({"verify", file5}).exitCode, 2);  // no key anywhere
    settings("ListKeys=" + pub + "\n");
    EXPECT_EQ(program({"verify", file5}).exitCode, 0);

    runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"serve", site}));
    ProgramRun &serve = *runs.back();
    ASSERT_TRUE(serve.waitForOut("/\n")) << serve.err.toStdString();
    const QString sites = QStringLiteral("x#@&vendor=") + QString::fromUtf8(serve.out).trimmed().chopped(1) + "&";

    settings("ListKeys=" + otherPub + "," + pub + "\nRequireSignature=true\nRequireDigest=true\n");
    ProgramRun &r = session(QString::fromUtf8(list5), sites);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString result = QString::fromUtf8(r.out.split('\n').value(0));
    EXPECT_TRUE(result.contains(QStringLiteral("@SUCCESSO@AGG01@300,000@"))) << qPrintable(result);
    EXPECT_FALSE(result.contains(QStringLiteral("PARZIALE"))) << qPrintable(result);
    EXPECT_EQ(down("PROGRAMMA.EXE"), prog);
    EXPECT_EQ(down("LEGGIMI.TXT"), note);
    EXPECT_EQ(readBytes(configPath + "/state/veltoweb/list-serials"), pub + " 5\n");

    // The same list again is accepted (a host may run it twice).
    EXPECT_EQ(session(QString::fromUtf8(list5), sites).exitCode, 0);
    const QStringList before = downEntries();
    const QByteArray report = down("rep.log");
    const struct {
        QByteArray list;
        const char *error;
    } refused[] = {
        {list4, "veltoweb: error 84: update list: replayed (serial 4 below 5, the highest accepted under key "},
        {tampered, "veltoweb: error 82: update list: bad signature ("},
        {unsignedList, "veltoweb: error 80: update list: no signature"},
        {signedList(other, 9).replace("VWSIG1", "VWSIG2"), "veltoweb: error 82: update list: bad signature ("},
    };
    for (const auto &c : refused) {
        ProgramRun &x = session(QString::fromUtf8(c.list), sites);
        EXPECT_EQ(x.exitCode, 2);
        EXPECT_TRUE(x.err.contains(c.error)) << x.err.toStdString();
        EXPECT_EQ(downEntries(), before);
        EXPECT_EQ(down("rep.log"), report);
    }
    EXPECT_EQ(readBytes(configPath + "/state/veltoweb/list-serials"), pub + " 5\n");

    // RequireSignature off: the unsigned list runs as before; the tampered one is still refused.
    settings("ListKeys=" + pub + "\n");
    EXPECT_EQ(session(QString::fromUtf8(tampered), sites).exitCode, 2);
    ProgramRun &plain = session(QString::fromUtf8(unsignedList), sites);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_NE(down("rep.log"), report);
}
