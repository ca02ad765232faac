// Offscreen pictures of the folder browser and the status file viewer.
#include "Scripted.h"
#include "Screens.h"
#include "pathBrowser/PathBrowserForm.h"
#include "statViewer/StatViewerForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace veltoweb::test {
namespace {

using Screens = CoreTest;

TEST_F(Screens, frmPath)
{
    for (const char *name : {"dati", "exp", "vrt", "vrt/dati"})
        QDir().mkpath(path(QLatin1String(name)));
    writeFile(QStringLiteral("vrt/ELENCO.VRT"), "x");
    writeFile(QStringLiteral("vrt/rep.log"), "x");
    QString start = path(QStringLiteral("vrt"));
    FrmPath form(*ui, FolderField::Download, start);
    EXPECT_EQ(form.size(), QSize(6495 / 15, 4275 / 15));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Sfoglia"));
    EXPECT_TRUE(form.cmdOk->isDefault());
    EXPECT_FALSE(form.windowIcon().isNull());
    const QString file = SaveScreen(form, QStringLiteral("frmPath"));
    EXPECT_FALSE(file.isEmpty());

    // Resizing leaves the controls where they are.
    const QRect ok = form.cmdOk->geometry();
    form.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(form.cmdOk->geometry(), ok);
}

TEST_F(Screens, frmStat)
{
    FrmStat *w = FrmStat::load();
    w->append(path(QStringLiteral("status.inf")), QStringLiteral("[Status]\r\ncc=12345\r\nprod=VELTO\r\nver=4.2\r\ndescr=Aggiornamento con una riga "
                                  "molto lunga che richiede la barra orizzontale\r\n"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Status.inf"));
    EXPECT_EQ(w->size(), QSize(4725 / 15, 4305 / 15));
    EXPECT_FALSE(w->windowIcon().isNull());
    const QString file = SaveScreen(*w, QStringLiteral("frmStat"));
    EXPECT_FALSE(file.isEmpty());
    w->unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace veltoweb::test
