// The windows say what is so: a new file's figures start at 0, a long
// description is elided, the folder browser's controls follow a resize, the
// report is handed over by an absolute file:// URL and a missing one is said
// in a box, "Modifica" says why no editor started, terminal prompts wrap at blanks.
#include "Forms.h"
#include "Scripted.h"
#include "common/TtyIo.h"
#include "download/DownloadForm.h"
#include "download/DownloadTtyView.h"
#include "pathBrowser/PathBrowserForm.h"
#include "statViewer/StatViewer.h"
#include "statViewer/StatViewerForm.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace veltoweb::test {
namespace {

// A progress task that does nothing, so a DownloadForm or DownloadModel can be built without a
// real transfer.
struct NoTask : ProgressTask {
    void perform(ProgressView &) override {}
    void stopPressed() override {}
};

// Answers the next message box with its default button and keeps its text.
class BoxCatcher {
public:
    // Polls every 10 ms from the moment it is made; a tick can only run inside an event loop, for
    // example the one a modal box runs.
    BoxCatcher()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Each tick looks at every top-level widget; a visible message box has its text
            // recorded, then its default button clicked, which closes it and lets the call that
            // opened it return.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    texts << box->text();
                    box->defaultButton()->click();
                }
        });
        timer_.start();
    }
    QStringList texts;

private:
    // The timer is a member, so it stops when the catcher goes out of scope.
    QTimer timer_;
};

using TruthfulWindows = CoreTest;

TEST_F(TruthfulWindows, ANewFileShowsItsOwnByteCountAndAnElidedDescription)
{
    NoTask task;
    DownloadForm form(task);
    // Per-file figures set here are expected to show as "0" on the labels and in the model, while
    // the description is shown as given.
    form.setLabel(ProgressLabel::BytesReceivedFile, QStringLiteral("1,572,864"));
    form.setLabel(ProgressLabel::TimeElapsedFile, QStringLiteral("3 sec"));
    form.setLabel(ProgressLabel::FileDescr, QStringLiteral("ARCHIVI.DBF  Tabelle aggiornate"));
    const auto shown = [&](const char *name) { return form.findChild<QLabel *>(QLatin1String(name))->text(); };
    EXPECT_EQ(shown("lblBytesReceivedFile"), QStringLiteral("0"));
    EXPECT_EQ(shown("lblTimeElapsedFile"), QStringLiteral("0"));
    EXPECT_EQ(shown("lblFileDescr"), QStringLiteral("ARCHIVI.DBF  Tabelle aggiornate"));
    EXPECT_EQ(form.model().label(ProgressLabel::BytesReceivedFile), QStringLiteral("0"));

    // 13 characters of file name, 30 'x' and a long sentence: wider than the description label.
    const QString longText = QStringLiteral("ARCHIVI.DBF  ") + QString(30, QLatin1Char('x'))
                             + QStringLiteral(" Tabelle aggiornate con tutte le modifiche di marzo");
    form.setLabel(ProgressLabel::FileDescr, longText);
    auto *descr = form.findChild<QLabel *>(QStringLiteral("lblFileDescr"));
    // The label shows an elided text ending in "…" that fits its width, and the tooltip keeps the
    // full text.
    EXPECT_TRUE(descr->text().endsWith(QChar(0x2026))) << descr->text().toStdString();
    EXPECT_LE(descr->fontMetrics().horizontalAdvance(descr->text()), descr->width());
    EXPECT_EQ(descr->toolTip(), longText);
    EXPECT_EQ(form.model().label(ProgressLabel::FileDescr), longText);  // the model keeps it whole

    // The terminal block at 40 columns: the description elided with dots, no line too long.
    DownloadModel model(task);
    DownloadTtyView view(model);
    view.setLabel(ProgressLabel::BytesReceivedFile, QStringLiteral("1,572,864"));
    view.setLabel(ProgressLabel::FileDescr, longText);
    EXPECT_EQ(model.label(ProgressLabel::BytesReceivedFile), QStringLiteral("0"));
    // At 40 columns no line may go past 39 characters; the description line is two spaces, the
    // first 34 characters and "...", so 2 + 34 + 3 = 39.
    const QStringList lines = view.screenLines(40);
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 39) << line.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  ") + longText.left(34) + QStringLiteral("...")))
        << lines.join(QLatin1Char('|')).toStdString();
}

TEST_F(TruthfulWindows, TheFolderBrowsersControlsFollowAResize)
{
    // The folder browser is opened for the download field, on the test's temporary directory.
    FrmPath form(*ui, FolderField::Download, dir.path());
    form.show();
    const QSize base = form.size();
    // The distance from a control's right and bottom edges to the form's edges; bottom-right
    // anchored buttons must keep it after a resize.
    const auto margins = [&](QWidget *w) {
        return QPoint(form.width() - w->geometry().right(), form.height() - w->geometry().bottom());
    };
    const QPoint okMargins = margins(form.cmdOk), createMargins = margins(form.cmdCreate);
    const QRect files = form.File1->geometry(), dirs = form.Dir1->geometry(), box = form.txtPath->geometry();

    // After growing by 200 by 150, both lists are 150 taller, the path box is 200 wider, and the
    // buttons keep their margins.
    form.resize(base + QSize(200, 150));
    EXPECT_EQ(margins(form.cmdOk), okMargins);
    EXPECT_EQ(margins(form.cmdCreate), createMargins);
    EXPECT_EQ(margins(form.cmdCancel).y(), okMargins.y());
    EXPECT_EQ(form.File1->height(), files.height() + 150);
    EXPECT_EQ(form.Dir1->height(), dirs.height() + 150);
    EXPECT_EQ(form.txtPath->width(), box.width() + 200);
    EXPECT_GT(form.File1->width(), files.width());
    EXPECT_LT(form.Dir1->geometry().right(), form.File1->geometry().left());  // the lists never overlap
    EXPECT_LT(form.File1->geometry().bottom(), form.txtPath->geometry().top());

    // Shrinking back must restore the exact starting geometry, so the layout keeps no leftover
    // offsets.
    form.resize(base);  // back: every control where it started
    EXPECT_EQ(form.File1->geometry(), files);
    EXPECT_EQ(form.txtPath->geometry(), box);
}

TEST_F(TruthfulWindows, TheReportIsAnAbsoluteFileUrlAndAMissingOneIsSaidInABox)
{
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QUrl url = TextFileUrl(QStringLiteral("dl/rep.log"));
    EXPECT_EQ(url.scheme(), QStringLiteral("file"));
    EXPECT_EQ(url.toLocalFile(), QDir(dir.path()).absoluteFilePath(QStringLiteral("dl/rep.log")));
    EXPECT_TRUE(url.toString().startsWith(QStringLiteral("file:///")));

    // ShowReport hands the viewer an absolute name for a relative download folder.
    VeltoWebCtrl ctrl;
    // The download folder is given as a relative path; ShowReport still logs "textFile:" followed
    // by the absolute path of rep.log.
    ctrl.setDwp(QStringLiteral("dl"));
    ctrl.ShowReport();
    EXPECT_EQ(ui->log.last(), QStringLiteral("textFile:") + path(QStringLiteral("dl/rep.log")));
    QDir::setCurrent(old);

    // No rep.log: the window says so in a box, with the words the terminal uses.
    const QString missing = path(QStringLiteral("dl/rep.log"));
    // The catcher is created before the call, so its timer is already running when the box's event
    // loop starts.
    BoxCatcher boxes;
    ShowTextFileQt(missing);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Impossibile aprire %1: il file non esiste.").arg(missing)});
    const QString said = onTerminal("", [&] { ShowTextFileTty(missing); });
    // The terminal prints the same words as the box, followed by a newline.
    EXPECT_EQ(said, boxes.texts.value(0) + QLatin1Char('\n'));
}

TEST_F(TruthfulWindows, ModificaSaysInABoxWhyNoEditorStarted)
{
    const QString file = writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=7\r\n");
    const QByteArray visual = qgetenv("VISUAL");
    // qgetenv alone gives an empty value for an empty variable and for an unset one, so hadVisual
    // records whether VISUAL existed and restoring can unset it.
    const bool hadVisual = qEnvironmentVariableIsSet("VISUAL");
    qputenv("VISUAL", "/nonexistent/editor");
    SetTerminalCheck([] { return true; });
    BoxCatcher boxes;
    ShowStatFileQt(file, ShowMode::Modeless);
    ASSERT_NE(FrmStat::loaded(), nullptr);
    // Triggering the edit menu entry fails to start the editor; the box that reports it is
    // answered by the catcher.
    FrmStat::loaded()->mnuEdit->trigger();
    SetTerminalCheck(nullptr);
    if (hadVisual)
        qputenv("VISUAL", visual);
    else
        qunsetenv("VISUAL");
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral(
                               "Impossibile avviare l'editor: il comando '/nonexistent/editor' di $VISUAL non si avvia.")});
    // After the failure the viewer is no longer loaded; the posted DeferredDelete events are then
    // delivered, so objects released with deleteLater are destroyed before the test ends.
    EXPECT_EQ(FrmStat::loaded(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TerminalWrap, LinesBreakAtBlanksAndKeepTheirIndentation)
{
    // At 40 columns, text breaks at the last blank that fits; an indented item continues under its
    // text, six spaces in; a path with no blanks at 21 columns is cut every 20 characters, for
    // example "/una/cartella/molto/" is 20.
    const struct {
        const char *text;
        int columns;
        const char *want;
    } cases[] = {
        {"short", 40, "short"},
        {"La velocita' di scaricamento risulta molto bassa:", 40,
         "La velocita' di scaricamento risulta\nmolto bassa:"},
        {"   -  il path name specificato in configurazione sia corretto", 40,
         "   -  il path name specificato in\n      configurazione sia corretto"},
        {"a\n\nb", 40, "a\n\nb"},  // line ends stay
        {"/una/cartella/molto/lunga/senza/spazi/status.inf", 21, "/una/cartella/molto/\nlunga/senza/spazi/st\natus.inf"},
        {"  3) Completarlo  [Invio]", 120, "  3) Completarlo  [Invio]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString got = tty::Wrapped(QString::fromUtf8(c.text), c.columns);
        EXPECT_EQ(got, QString::fromUtf8(c.want));
        // Every wrapped line, including those between kept blank lines, must be shorter than the
        // column count.
        for (const QString &line : got.split(QLatin1Char('\n')))
            EXPECT_LT(line.size(), c.columns);
    }
}

}  // namespace
}  // namespace veltoweb::test
