// The logging categories over a whole session of the veltoweb program: a
// session that skips steps (a journal that is a symbolic link can be neither
// read nor saved) prints nothing of them by default; QT_LOGGING_RULES switches
// a category on, by category and level.
#include "SessionProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace veltoweb::test;

namespace {

class DiagnosticsTest : public ListedFilesTest {
protected:
    void TearDown() override
    {
        qunsetenv("QT_LOGGING_RULES");
        ListedFilesTest::TearDown();
    }
};

// The lines of the logging categories in a session's standard error.
QStringList categoryLines(const QString &err)
{
    static const QRegularExpression line(QStringLiteral("^veltoweb\\.[a-z]+: .*$"),
                                         QRegularExpression::MultilineOption);
    QStringList out;
    for (auto it = line.globalMatch(err); it.hasNext();)
        out << it.next().captured();
    return out;
}

}  // namespace

TEST_F(DiagnosticsTest, SkippedStepsAreLoggedOnlyWhenACategoryIsOn)
{
    ASSERT_TRUE(QFile::link(folders->root + "/elsewhere", down(QStringLiteral("part.log"))));
    const QString notRead = QStringLiteral("veltoweb.files: %1 not read (a symbolic link): no journal")
                                .arg(down(QStringLiteral("part.log")));
    const QString notSaved =
        QStringLiteral("veltoweb.files: %1 not saved: not a plain file; this session's changes to it are lost")
            .arg(down(QStringLiteral("part.log")));
    const struct {
        const char *rules;  // nullptr: QT_LOGGING_RULES unset
        QStringList lines;
    } cases[] = {
        {nullptr, {}},
        {"veltoweb.*=true", {notRead, notSaved}},
        {"veltoweb.files.warning=true", {notRead, notSaved}},
        {"veltoweb.files.debug=true;veltoweb.run=true", {}},
    };
    QString quietErr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rules ? c.rules : "unset");
        if (c.rules)
            qputenv("QT_LOGGING_RULES", c.rules);
        else
            qunsetenv("QT_LOGGING_RULES");
        SessionProcess p(*folders, configHome.path(), PartialUpdateList(), SiteList(server));
        p.closeInput();
        ASSERT_TRUE(p.wait());
        EXPECT_EQ(p.exitCode(), 0) << p.err().toStdString();
        EXPECT_TRUE(p.out().contains(QStringLiteral("PARZIALE@AGG02@"))) << p.out().toStdString();
        const QStringList printed = categoryLines(p.err());
        EXPECT_EQ(printed.filter(QStringLiteral("veltoweb.files: ")), c.lines) << p.err().toStdString();
        if (!c.rules) {
            EXPECT_EQ(printed, QStringList()) << p.err().toStdString();
        }
        // Nothing else of standard error changes (but the time a file took).
        QString rest = p.err();
        for (const QString &l : printed)
            rest.remove(l + '\n');
        rest.replace(QRegularExpression(QStringLiteral("Tempo trascorso: [^\n]*")), QStringLiteral("Tempo trascorso: T"));
        if (!c.rules)
            quietErr = rest;
        EXPECT_EQ(rest, quietErr);
        EXPECT_TRUE(QFileInfo(down(QStringLiteral("part.log"))).isSymLink());
    }
}
