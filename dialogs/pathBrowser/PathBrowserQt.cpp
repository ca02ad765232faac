/*
 * Shows PathBrowser as a Qt dialog. The constructor places the controls, records how each one
 * follows a resize, routes every user signal through act(), then loads the browser and draws it.
 * act() runs one browser action, redraws every control from the browser's state with refresh(),
 * and accepts the dialog once the browser is unloaded. Clicks in the folder list are queued and
 * carry the entry's full path, because refresh() clears and rebuilds that list. The refreshing_
 * flag keeps refresh()'s own row changes from being taken as user moves, and ShowPathBrowserQt
 * returns the browser's path, not the dialog's result code.
 */
#include "PathBrowserForm.h"

#include "Forms.h"
#include "common/Controls.h"
#include "common/ItalianQt.h"
#include "common/Placement.h"
#include "common/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

namespace veltoweb {

namespace {

// Item data roles that carry each folder entry's depth, used for the indent, and its full path,
// used to find the entry again after a rebuild.
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;

// Indents each folder by its depth below the mount root, as a tree would.
class DepthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Moves the item's left edge right by 10 pixels per level, so depth 3 starts 30 pixels in, and
    // then paints as usual; working on a copy leaves the view's option untouched.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        o.rect.adjust(index.data(kDepthRole).toInt() * 10, 0, 0, 0);
        QStyledItemDelegate::paint(painter, o, index);
    }
};

// A one-pixel-high rule at top that runs from the left margin 120 to 6360 in Px units; the +1
// makes the width cover both end pixels.
QWidget *MakeRule(QWidget *parent, const char *name, const QColor &color, int top)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(Px(120), Px(top), Px(6360) - Px(120) + 1, 1);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    return w;
}

}  // namespace

// Draws on a transparent 32x32 pixmap. The front panel comes after the back so it overlaps it, and
// the glass comes last so it lies over the folder.
QIcon PathBrowserIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge(128, 96, 0);
    // Folder: tab, back and front panels.
    p.setPen(QPen(edge, 1));
    p.setBrush(QColor(230, 180, 40));
    QPainterPath back;
    back.moveTo(2, 8);
    back.lineTo(2, 5);
    back.lineTo(11, 5);
    back.lineTo(13, 8);
    back.lineTo(26, 8);
    back.lineTo(26, 25);
    back.lineTo(2, 25);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(255, 220, 70));
    QPainterPath front;
    front.moveTo(2, 25);
    front.lineTo(5, 12);
    front.lineTo(29, 12);
    front.lineTo(26, 25);
    front.closeSubpath();
    p.drawPath(front);
    // Magnifying glass over the lower right corner.
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(30, 30));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(200, 230, 255, 220));
    p.drawEllipse(QPointF(19.5, 19.5), 6, 6);
    p.setPen(QPen(Qt::white, 1.5));
    // Angles are in sixteenths of a degree, so this is a quarter arc from 90 to 180 degrees: a
    // glint on the upper left of the glass.
    p.drawArc(QRectF(15.5, 15.5, 6, 6), 90 * 16, 90 * 16);
    p.end();
    return QIcon(pm);
}

FrmPath::FrmPath(Ui &ui, FolderField field, const QString &start, const QStringList &driveRoots, QWidget *parent)
    : QDialog(parent), browser_(ui, field, start, driveRoots)
{
    setObjectName(QStringLiteral("frmPath"));
    setWindowTitle(QStringLiteral("Sfoglia"));
    setWindowIcon(PathBrowserIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // The controls are placed for this size; a larger window gives the lists
    // more room (resizeEvent), and it cannot be made smaller than they need.
    resize(Px(6495), Px(4275));
    // resizeEvent measures growth from baseSize_, and this minimum keeps the window from going
    // below that size.
    setMinimumSize(size());
    baseSize_ = size();

    PlaceControl<QLabel>(this, "Label2", PxRect(120, 180, 1335, 255), QStringLiteral("Drives:"));
    Drive1 = PlaceControl<QComboBox>(this, "Drive1", PxRect(120, 420, 3015, 315));

    PlaceControl<QLabel>(this, "Label3", PxRect(120, 960, 2595, 195), QStringLiteral("Directories:"));
    Dir1 = PlaceControl<QListWidget>(this, "Dir1", PxRect(120, 1200, 3015, 1440));
    Dir1->setItemDelegate(new DepthDelegate(Dir1));
    Dir1->setUniformItemSizes(true);

    PlaceControl<QLabel>(this, "Label4", PxRect(3660, 180, 2475, 255), QStringLiteral("Files:"));
    File1 = PlaceControl<QListWidget>(this, "File1", PxRect(3660, 420, 2715, 2235));
    File1->setSelectionMode(QAbstractItemView::SingleSelection);

    // adjustSize fits the label to its text in place of the given rectangle.
    PlaceControl<QLabel>(this, "Label1", PxRect(120, 3120, 375, 195), QStringLiteral("Path:"))->adjustSize();
    txtPath = PlaceControl<QLineEdit>(this, "txtPath", PxRect(720, 3000, 4455, 345));

    cmdCreate = PlaceControl<QPushButton>(this, "cmdCreate", PxRect(5280, 3000, 1095, 360), QStringLiteral("Crea"));
    // Only Ok is the default button; with autoDefault off, Crea and Annulla do not take Enter when
    // they have focus.
    cmdCreate->setAutoDefault(false);

    // A white rule drawn 15 units above a dark one forms the separator above the buttons.
    MakeRule(this, "Line1_1", Qt::white, 3525);
    MakeRule(this, "Line1_0", QColor(64, 0, 64), 3540);

    cmdCancel = PlaceControl<QPushButton>(this, "cmdCancel", PxRect(3540, 3780, 1395, 375), QStringLiteral("Annulla"));
    cmdCancel->setAutoDefault(false);
    cmdOk = PlaceControl<QPushButton>(this, "cmdOk", PxRect(5040, 3780, 1335, 375), QStringLiteral("Ok"));
    cmdOk->setDefault(true);

    // The left column takes half of the added width, the file list the other
    // half; everything below the lists moves down with the lower edge.
    follow(Drive1, 0, 0, 0.5, 0);
    // follow() stores the widget's geometry at the time of the call as its base, so these calls
    // must come after the controls are placed; a label that findChild does not find is skipped.
    follow(Dir1, 0, 0, 0.5, 1);
    follow(findChild<QWidget *>(QStringLiteral("Label4")), 0.5, 0, 0, 0);
    follow(File1, 0.5, 0, 0.5, 1);
    follow(findChild<QWidget *>(QStringLiteral("Label1")), 0, 1, 0, 0);
    follow(txtPath, 0, 1, 1, 0);
    follow(cmdCreate, 1, 1, 0, 0);
    follow(findChild<QWidget *>(QStringLiteral("Line1_1")), 0, 1, 1, 0);
    follow(findChild<QWidget *>(QStringLiteral("Line1_0")), 0, 1, 1, 0);
    follow(cmdCancel, 1, 1, 0, 0);
    follow(cmdOk, 1, 1, 0, 0);

    // activated fires only on the user's choice, not on refresh()'s setCurrentIndex, so a redraw
    // does not feed back into the browser.
    connect(Drive1, &QComboBox::activated, this, [this](int index) { act([&] { browser_.userSelectDrive(index); }); });
    // A click (or a keyboard move) in the folder list is handled once the
    // list's own event is over, as it rebuilds the list; the entry is named by
    // its path so a repeated notice for the same entry does no harm.
    connect(Dir1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Queued because the handler rebuilds Dir1, which deletes this item while the list is
        // still handling it.
        const QString p = item->data(kPathRole).toString();
        QMetaObject::invokeMethod(this, [this, p] { clickDirEntry(p); }, Qt::QueuedConnection);
    });
    connect(Dir1, &QListWidget::currentRowChanged, this, [this](int row) {
        // Ignored while refresh() sets the row, when the list has emptied (row -1), and while a
        // mouse button is down, since itemClicked handles mouse clicks; what is left is keyboard
        // moves.
        if (refreshing_ || row < 0 || QApplication::mouseButtons() != Qt::NoButton)
            return;
        const QString p = Dir1->item(row)->data(kPathRole).toString();
        QMetaObject::invokeMethod(this, [this, p] { clickDirEntry(p); }, Qt::QueuedConnection);
    });
    // textEdited is raised only by the user's edits, not by refresh()'s setText; the caret is read
    // after the edit.
    connect(txtPath, &QLineEdit::textEdited, this,
            [this](const QString &text) { act([&] { browser_.userEditText(text, txtPath->cursorPosition()); }); });
    connect(cmdCreate, &QPushButton::clicked, this, [this] { act([&] { browser_.create(); }); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { act([&] { browser_.ok(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { act([&] { browser_.cancel(); }); });

    // The browser is loaded and drawn only after every control and connection exists.
    CentreOnScreen(*this);
    browser_.load();
    refresh();
}

// Every user action comes through here. ok(), cancel() and the close box set unloaded; the caller
// reads browser().path(), so accepting here does not change the result.
template <typename F> void FrmPath::act(F &&action)
{
    action();
    refresh();
    if (browser_.unloaded())
        QDialog::accept();
}

// Finds the entry again by path, because the list may have been rebuilt since the notice was
// queued; a path that is no longer listed is ignored.
void FrmPath::clickDirEntry(const QString &fullPath)
{
    const int index = browser_.dirs().indexOf(fullPath);
    if (index >= 0)
        act([&] { browser_.userClickDir(index); });
}

// refreshing_ stays set for the whole redraw, so the currentRowChanged signals raised by clear()
// and setCurrentRow() are ignored.
void FrmPath::refresh()
{
    refreshing_ = true;
    const DriveList &drives = browser_.drives();
    // The drive combo is rebuilt only when the number of drives differs; a drive with a label
    // shows as root, two spaces, then the label in brackets.
    if (Drive1->count() != drives.drives().size()) {
        Drive1->clear();
        for (const DriveList::Drive &d : drives.drives())
            Drive1->addItem(d.label.isEmpty() ? d.root : d.root + QStringLiteral("  [") + d.label + QLatin1Char(']'));
    }
    // An index of -1, when there are no drives, leaves the combo with nothing selected.
    Drive1->setCurrentIndex(drives.currentIndex());

    const DirList &dirs = browser_.dirs();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The folder list is always rebuilt, which deletes every item; this is why the click handlers
    // carry paths and not items.
    Dir1->clear();
    for (const DirList::Entry &e : dirs.entries()) {
        // Entries on the chain from the root to the current folder get the open-folder icon, and
        // subfolders get the closed one.
        auto *item = new QListWidgetItem(e.inChain ? open : closed, e.caption, Dir1);
        item->setData(kDepthRole, e.depth);
        item->setData(kPathRole, e.fullPath);
        item->setToolTip(e.fullPath);
    }
    Dir1->setCurrentRow(dirs.selected());
    if (QListWidgetItem *item = Dir1->currentItem())
        Dir1->scrollToItem(item);

    File1->clear();
    File1->addItems(browser_.files().names());

    // The text is rewritten only when it differs, so the user's own edit is left as it is; the
    // caret is placed from selStart in either case.
    if (txtPath->text() != browser_.text())
        txtPath->setText(browser_.text());
    txtPath->setCursorPosition(browser_.selStart());
    cmdCreate->setVisible(browser_.createVisible());
    cmdCreate->setEnabled(browser_.createEnabled());
    refreshing_ = false;
}

void FrmPath::reject()
{
    // The close box: the result stays the start folder.
    browser_.closeBox();
    QDialog::reject();
}

void FrmPath::follow(QWidget *widget, double x, double y, double w, double h)
{
    if (widget)
        follows_.push_back(Follow{widget, widget->geometry(), x, y, w, h});
}

// The growth beyond the base size is shared out by each control's fractions and cut to whole
// pixels. For example, 101 pixels wider with w 0.5 grows Dir1 by 50, and File1 moves right by 50
// and grows by 50.
void FrmPath::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int dx = std::max(width() - baseSize_.width(), 0);
    const int dy = std::max(height() - baseSize_.height(), 0);
    const auto part = [](int d, double f) { return static_cast<int>(d * f); };
    for (const Follow &f : follows_)
        f.widget->setGeometry(f.base.x() + part(dx, f.x), f.base.y() + part(dy, f.y),
                              f.base.width() + part(dx, f.w), f.base.height() + part(dy, f.h));
}

// A plain Escape clicks Annulla, so the result is the empty path, as with a click. QDialog's
// default would call reject() and keep the start folder.
void FrmPath::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The Italian texts object is declared before the form, so it lasts for the whole of exec().
QString ShowPathBrowserQt(Ui &ui, FolderField field, const QString &start)
{
    const ItalianQtTexts italian;  // the path box's context menu
    FrmPath form(ui, field, start);
    form.exec();
    return form.browser().path();
}

}  // namespace veltoweb
