// The session's side of signed lists: keys and flag from the settings, the
// highest serial per key in the state folder, refusals before anything is
// fetched or written.
#include "Engine.h"
#include "lists/ListSerials.h"
#include "lists/ListTrust.h"
#include "run/DownloadRun.h"
#include "Scripted.h"
#include "Settings.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QDir>
#include <QFile>

using namespace veltoweb;
using veltoweb::test::CoreTest;

namespace {

const QString kList = QStringLiteral("UPDU1#d1#0#i#F.BIN 1 -1 P ABCDEF uno#@U2#d2#0#i#G.BIN 1 -1 P ABCDEF due#@");
const QString kSites = QStringLiteral("x#@&main=http://127.0.0.1:9&");

class CountingEngine : public Engine {
public:
    int inits = 0, opens = 0;
    int32_t init() override { ++inits; return 0; }
    int32_t openUrl(const QByteArray &, const QByteArray &) override { ++opens; return -1; }
    int32_t readFile(int) override { return -1; }
    int32_t getBytesRead(int32_t *e) override { *e = 0; return 0; }
    int32_t closeUrl() override { return 0; }
    int32_t getLastError() override { return 0; }
    int32_t end() override { return 0; }
};

class ListTrustTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        engine = installEngine<CountingEngine>();
        QDir().mkpath(path("down"));
        QDir().mkpath(path("stat"));
        ctrl.setStp(path("stat"));
        ctrl.setDwp(path("down"));
        ui->onDownload = [this](ProgressTask &run) {
            ran << control().running->updates.at(dynamic_cast<DownloadRun &>(run).update()).name;
        };
        a = GenerateListKey();
        b = GenerateListKey();
        // Two keys as a person writes them: unquoted, a blank after the comma.
        QFile ini(SettingsFilePath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Parametri]\nListKeys=" + a.publicKey.toLatin1() + ", " + b.publicKey.toLatin1() + "\n");
    }

    QString sign(const ListSigningKey &key, quint64 serial, int days = 10, const QString &list = kList)
    {
        return SignUpdateList(list, key.privatePem, serial, QDateTime::currentDateTimeUtc().addDays(days)) + "\n";
    }

    // The failure number of a session, 0 when it ran.
    int session(const QString &uList)
    {
        try {
            ctrl.DownloadUpdates(uList, kSites);
            return 0;
        } catch (const VeltoWebError &e) {
            why = e.text();
            return e.number();
        }
    }

    QString serials() const { return QString::fromLatin1(readFile(StateFolder() + "/list-serials")); }

    VeltoWebCtrl ctrl;
    CountingEngine *engine = nullptr;
    ListSigningKey a, b;
    QStringList ran;
    QString why;
};

}  // namespace

TEST_F(ListTrustTest, KeysAreReadFromTheSettingsAsWritten)
{
    const ListKeys keys = ConfiguredListKeys();
    ASSERT_EQ(keys.keys.size(), 2);
    EXPECT_TRUE(keys.faults.isEmpty());
    EXPECT_EQ(QString::fromLatin1(keys.keys[1].toBase64()), b.publicKey);
    EXPECT_EQ(StateFolder(), configHome.path() + "/state/veltoweb");
}

// Serials: equal accepted (a host may run the same list twice), lower
// refused, each key counted on its own; recorded once the list is accepted.
TEST_F(ListTrustTest, ReplayedListIsRefusedEqualSerialAccepted)
{
    EXPECT_EQ(session(sign(a, 5)), 0) << qPrintable(why);
    EXPECT_EQ(serials(), a.publicKey + " 5\n");
    EXPECT_EQ(session(sign(a, 5)), 0) << qPrintable(why);
    EXPECT_EQ(session(sign(b, 1)), 0) << qPrintable(why);  // another key, its own count
    ran.clear();
    const int opensBefore = engine->opens;
    EXPECT_EQ(session(sign(a, 4)), 84);
    EXPECT_EQ(why, QStringLiteral("update list: replayed (serial 4 below 5, the highest accepted under key %1)").arg(a.keyId));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(engine->opens, opensBefore);
    EXPECT_EQ(session(sign(a, 6)), 0) << qPrintable(why);
    const QStringList lines = serials().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.contains(a.publicKey + " 6"));
    EXPECT_TRUE(lines.contains(b.publicKey + " 1"));
    // Written whole: nothing but the file in the folder.
    EXPECT_EQ(QDir(StateFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"list-serials"});
    EXPECT_FALSE((QFileInfo(StateFolder()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)).toInt());
}

// A lost state folder forgets the serials: an older list still in date is
// accepted again, and counting starts over from it.
TEST_F(ListTrustTest, LostOrDamagedStateFolderForgetsTheSerials)
{
    EXPECT_EQ(session(sign(a, 9)), 0) << qPrintable(why);
    ASSERT_TRUE(QDir(StateFolder()).removeRecursively());
    EXPECT_EQ(session(sign(a, 3)), 0) << qPrintable(why);
    EXPECT_EQ(serials(), a.publicKey + " 3\n");
    // Lines that are no "<key> <serial>" are skipped; the others still count.
    QFile f(StateFolder() + "/list-serials");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage\n" + a.publicKey.toLatin1() + " 8\n" + b.publicKey.toLatin1() + " -1\n");
    f.close();
    EXPECT_EQ(session(sign(a, 7)), 84);
    EXPECT_EQ(session(sign(b, 0)), 0) << qPrintable(why);
}

// Each refusal comes before the engine opens anything and before any file
// of the download folder is written; a list refused by the parser after its
// signature verified leaves its serial unrecorded.
TEST_F(ListTrustTest, RefusalsComeBeforeAnythingIsFetchedOrWritten)
{
    WriteSetting(SettingKey::RequireSignature, QStringLiteral("yes"));
    QString tampered = sign(a, 2);
    tampered.replace(QStringLiteral("uno"), QStringLiteral("UNO"));
    const ListSigningKey stranger = GenerateListKey();
    const struct {
        QString list;
        int number;
    } cases[] = {
        {kList, 80},
        {sign(stranger, 1), 81},
        {tampered, 82},
        {sign(a, 2, -1), 83},
        {sign(a, 3, 10, QStringLiteral("UPDU1#d#0@")), 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(session(c.list), c.number) << qPrintable(why);
        EXPECT_EQ(engine->opens, 0);
        EXPECT_TRUE(ran.isEmpty());
        EXPECT_TRUE(QDir(path("down")).isEmpty());
        EXPECT_FALSE(QFile::exists(StateFolder() + "/list-serials"));
    }
    // RequireSignature off: the unsigned list runs as before, the tampered one is still refused.
    WriteSetting(SettingKey::RequireSignature, QStringLiteral("no"));
    EXPECT_EQ(session(tampered), 82);
    EXPECT_EQ(session(kList), 0) << qPrintable(why);
    EXPECT_EQ(ran, QStringList({"U1", "U2"}));
}

// A serial that cannot be recorded weakens the replay check: the session goes
// on, and the warning shows without any logging rule.
TEST_F(ListTrustTest, SerialNotRecordedIsWarnedByDefault)
{
    static QStringList messages;
    messages.clear();
    QFile blocker(configHome.path() + "/state");  // a file where the state folder's parent belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &c, const QString &m) {
        if (type == QtWarningMsg)
            messages << QString::fromLatin1(c.category) + ": " + m;
    });
    const int failure = session(sign(a, 5));
    qInstallMessageHandler(previous);
    EXPECT_EQ(failure, 0) << qPrintable(why);
    ASSERT_EQ(messages.size(), 1) << qPrintable(messages.join('\n'));
    EXPECT_TRUE(messages[0].startsWith("veltoweb.lists: serial 5 of key " + a.keyId + " not recorded")) << qPrintable(messages[0]);
}
