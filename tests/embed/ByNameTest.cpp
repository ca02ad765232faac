// The control as a scripting host sees it: members called by name through the
// meta-object system, properties read and written through QObject::property.
#include "Engine.h"
#include "Failure.h"
#include "Scripted.h"
#include "Settings.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>

using namespace veltoweb;
using veltoweb::test::CoreTest;

namespace {

// An engine that opens its session as told and never has a transfer to run.
class IdleEngine : public Engine {
public:
    bool missing = false;  // behave like an engine library that cannot be loaded
    int inits = 0, ends = 0;

    int32_t init() override
    {
        ++inits;
        if (missing)
            Fail(FailureNumber::LibraryNotLoaded, QStringLiteral("Cannot load the download engine libveltowebeng.so."));
        return 0;
    }
    int32_t openUrl(const QByteArray &, const QByteArray &) override { return -1; }
    int32_t readFile(int) override { return -1; }
    int32_t getBytesRead(int32_t *errorFlag) override
    {
        *errorFlag = -1;
        return 0;
    }
    int32_t closeUrl() override { return 0; }
    int32_t getLastError() override { return 0; }
    int32_t end() override
    {
        ++ends;
        return 0;
    }
};

class ByNameTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        engine = installEngine<IdleEngine>();
    }

    // Calls a member returning a string, by name; fails the test when the call cannot be made.
    QString callText(const char *member)
    {
        QString result;
        EXPECT_TRUE(QMetaObject::invokeMethod(&ctrl, member, Qt::DirectConnection, Q_RETURN_ARG(QString, result)))
            << member;
        return result;
    }
    // Calls a member without a result, by name.
    void callVoid(const char *member)
    {
        EXPECT_TRUE(QMetaObject::invokeMethod(&ctrl, member, Qt::DirectConnection)) << member;
    }
    QString download(const QString &uList, const QString &sList)
    {
        QString result;
        EXPECT_TRUE(QMetaObject::invokeMethod(&ctrl, "DownloadUpdates", Qt::DirectConnection,
                                              Q_RETURN_ARG(QString, result), Q_ARG(QString, uList),
                                              Q_ARG(QString, sList)));
        return result;
    }
    void setFolders()
    {
        ASSERT_TRUE(ctrl.setProperty("stp", dir.path()));
        ASSERT_TRUE(ctrl.setProperty("dwp", dir.path()));
    }

    VeltoWebCtrl ctrl;
    IdleEngine *engine = nullptr;  // owned by the core while installed
};

}  // namespace

TEST_F(ByNameTest, MetaObjectOffersEveryMemberAndProperty)
{
    const QMetaObject *mo = ctrl.metaObject();
    const struct { const char *signature; const char *returns; } members[] = {
        {"GetStatusInf()", "QString"},  {"DownloadUpdates(QString,QString)", "QString"},
        {"GetSetOptions()", "void"},    {"CancelUpdate()", "void"},
        {"ShowReport()", "void"},       {"GetCli()", "QString"},
    };
    for (const auto &m : members) {
        const int i = mo->indexOfMethod(m.signature);
        ASSERT_GE(i, 0) << m.signature;
        const QMetaMethod method = mo->method(i);
        EXPECT_EQ(method.methodType(), QMetaMethod::Method) << m.signature;
        EXPECT_EQ(method.access(), QMetaMethod::Public) << m.signature;
        EXPECT_STREQ(method.typeName(), m.returns) << m.signature;
    }
    for (const char *name : {"stp", "dwp", "ext"}) {
        const int i = mo->indexOfProperty(name);
        ASSERT_GE(i, 0) << name;
        const QMetaProperty p = mo->property(i);
        EXPECT_TRUE(p.isReadable() && p.isWritable()) << name;
        EXPECT_EQ(p.metaType(), QMetaType::fromType<QString>()) << name;
    }
}

TEST_F(ByNameTest, PropertiesReadAndWrittenByName)
{
    const struct { const char *name; QString value; QString readBack; } cases[] = {
        {"stp", QStringLiteral("c:\\exp"), QStringLiteral("c:/exp")},
        {"dwp", QStringLiteral("\\srv\\upd\\"), QStringLiteral("/srv/upd/")},
        {"dwp", QStringLiteral("/already/native"), QStringLiteral("/already/native")},
        {"ext", QStringLiteral("a\\b/c"), QStringLiteral("a\\b/c")},  // ext is kept as given
        {"ext", QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(ctrl.setProperty(c.name, c.value)) << c.name;
        EXPECT_EQ(ctrl.property(c.name).toString(), c.readBack) << c.name;
        // Every instance sees the one control state, new ones included.
        VeltoWebCtrl other;
        EXPECT_EQ(other.property(c.name).toString(), c.readBack) << c.name;
    }
    // Nothing is stored by the properties.
    EXPECT_EQ(ReadSetting(SettingKey::StatusFilePath), "");
    EXPECT_EQ(ReadSetting(SettingKey::DownloadPath), "");
}

TEST_F(ByNameTest, StatusMembersByName)
{
    writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=4711\r\nprod=VW\r\n");
    setFolders();
    ASSERT_TRUE(ctrl.setProperty("ext", QStringLiteral("x1")));
    EXPECT_EQ(callText("GetStatusInf"), "cc=4711&prod=VW&ext=x1");
    EXPECT_EQ(callText("GetCli"), "4711");
    EXPECT_EQ(ui->count("options"), 0);

    // No folders known: the configuration dialog opens and, cancelled, gives "".
    ASSERT_TRUE(ctrl.setProperty("stp", QString()));
    ASSERT_TRUE(ctrl.setProperty("dwp", QString()));
    EXPECT_EQ(callText("GetStatusInf"), "");
    EXPECT_EQ(ui->count("options"), 1);
    EXPECT_EQ(callText("GetCli"), "4711");  // the last code read stays
    EXPECT_EQ(ctrl.property("stp").toString(), "");
}

TEST_F(ByNameTest, StatusFailureReachesTheScriptAsVeltoWebError)
{
    // A missing file abandoned at the prompt is no failure; a failure inside the
    // query (here the prompt itself) travels through invokeMethod to the caller.
    setFolders();
    ui->onStatErr = [](Folders &) -> Choice { Fail(FailureNumber::DeviceIoError, QStringLiteral("status.inf")); };
    try {
        callText("GetStatusInf");
        ADD_FAILURE() << "GetStatusInf returned";
    } catch (const VeltoWebError &e) {
        EXPECT_EQ(e.failure(), FailureNumber::DeviceIoError);
    }
}

TEST_F(ByNameTest, OptionsCancelAndReportByName)
{
    callVoid("GetSetOptions");
    EXPECT_EQ(ui->log, QStringList{QStringLiteral("options")});

    callVoid("CancelUpdate");  // no session runs: nothing to stop
    control().running = &state();
    callVoid("CancelUpdate");
    control().running = nullptr;
    EXPECT_TRUE(state().cancelRequested);

    ASSERT_TRUE(ctrl.setProperty("dwp", dir.path()));
    callVoid("ShowReport");
    EXPECT_EQ(ui->log.last(), QStringLiteral("textFile:") + dir.path() + QStringLiteral("/rep.log"));

    // With no download folder the stored one is taken, and kept.
    ASSERT_TRUE(ctrl.setProperty("dwp", QString()));
    WriteSetting(SettingKey::DownloadPath, path(QStringLiteral("stored")));
    callVoid("ShowReport");
    EXPECT_EQ(ui->log.last(), QStringLiteral("textFile:") + path(QStringLiteral("stored/rep.log")));
    EXPECT_EQ(ctrl.property("dwp").toString(), path(QStringLiteral("stored")));
}

TEST_F(ByNameTest, ShowReportNeverThrowsEvenWhenTheViewerFails)
{
    class FailingViewerUi : public veltoweb::test::ScriptedUi {
    public:
        void showTextFile(const QString &) override { throw std::runtime_error("no viewer"); }
    };
    auto u = std::make_unique<FailingViewerUi>();
    ui = u.get();
    setUi(std::move(u));
    ASSERT_TRUE(ctrl.setProperty("dwp", dir.path()));
    EXPECT_NO_THROW(callVoid("ShowReport"));
}

TEST_F(ByNameTest, DownloadUpdatesByName)
{
    // No folders and the dialog cancelled: the session ends before it starts.
    EXPECT_EQ(download(QString(), QString()), "$!$");
    EXPECT_EQ(ui->count("options"), 1);
    EXPECT_EQ(engine->inits, 0);

    // Folders known, nothing to fetch: a whole session; the result carries the separator.
    setFolders();
    const QString result = download(QString(), QString());
    EXPECT_TRUE(result.contains(QStringLiteral("$!$"))) << result.toStdString();
    EXPECT_EQ(engine->inits, 1);
    EXPECT_EQ(engine->ends, 1);
}

TEST_F(ByNameTest, DownloadFailureReachesTheScriptAsVeltoWebError)
{
    setFolders();
    engine->missing = true;
    try {
        download(QStringLiteral("UPDAGG01#agg01#0#Info#@"), QStringLiteral("SITI#@&main=http://127.0.0.1:9/&"));
        ADD_FAILURE() << "DownloadUpdates returned";
    } catch (const VeltoWebError &e) {
        EXPECT_EQ(e.failure(), FailureNumber::LibraryNotLoaded);
        EXPECT_FALSE(e.text().isEmpty());
    }
    // The control stays usable after the failure.
    EXPECT_EQ(ctrl.property("dwp").toString(), dir.path());
    engine->missing = false;
    EXPECT_TRUE(download(QString(), QString()).contains(QStringLiteral("$!$")));
}
