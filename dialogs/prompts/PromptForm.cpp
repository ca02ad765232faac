#include "prompts/PromptForm.h"

#include "Forms.h"
#include "lists/StatusFile.h"
#include "text/Text.h"
#include "common/Icons.h"
#include "common/ItalianQt.h"
#include "common/OwnerWindow.h"
#include "common/Placement.h"
#include "common/Twips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>

namespace veltoweb {

namespace {

QRect PxRect(const TwipsRect &r) { return veltoweb::PxRect(r.left, r.top, r.width, r.height); }

int Widest(const QFont &font, const QStringList &lines)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// font, narrowed (by at most a fifth) until every line fits in room pixels.
// The stretch is relative to the matched face, which may itself be condensed,
// so the widths are measured rather than computed.
QFont FitLines(QFont font, const QStringList &lines, int room)
{
    const int natural = Widest(font, lines);
    if (natural <= room)
        return font;
    for (int stretch = 100; stretch >= 40; --stretch) {
        QFont narrow = font;
        narrow.setStretch(stretch);
        const int w = Widest(narrow, lines);
        if (w < natural * 4 / 5)
            break;
        if (w <= room)
            return narrow;
    }
    return font;
}

// The font of the texts and the bold titles. The texts were laid out for a
// narrow dialog font: one of its metric twins is preferred, then a condensed
// sans, then whatever the desktop uses.
QFont DialogFont(bool bold)
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed"), font.family()});
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

}  // namespace

PromptForm::PromptForm(const PromptTable &table, Ui &ui, Folders *f, const QString &aggName, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), prompt_(table, ui, f, aggName)
{
    SetModality(*this);
    setSizeGripEnabled(false);
    setFont(DialogFont(false));
    // The sizes these windows were laid out with leave about ten pixels to the
    // right of and below their controls only when they are taken as the inner
    // area; less a title bar and border they would cut the buttons off. So they
    // size the inner area, and the frame the window manager adds comes on top.
    // A window never narrower than its title needs.
    // The status file's prompt names the file it tried on a line of its own
    // above the buttons.
    if (&table == &StatErrPrompt() && f)
        triedFile_ = [f] { return StatusFileName(f->statusFilePath); };
    const int extra = triedFile_ ? kTriedFileRow : 0;
    const QSize inner(std::max(Px(table.width), TitleWidth(prompt_.caption())), Px(table.height + extra));
    if (table.sizable) {
        resize(inner);
        setMinimumSize(inner);  // the controls keep their places: smaller would hide them
    } else {
        setFixedSize(inner);
    }
    CentreOnScreen(*this);

    setWindowTitle(prompt_.caption());
    addPicture(table.icon, table.iconName, table.iconPlace);
    for (const PromptItem &item : table.items)
        addItem(item);
    if (triedFile_)
        addTriedFile(table);
    for (int i = 0; i < prompt_.buttonCount(); ++i)
        addButton(i, extra);
    prompt_.load();
}

void PromptForm::addTriedFile(const PromptTable &table)
{
    const TwipsRect first = table.buttons.front().place;
    triedLabel_ = new QLabel(this);
    triedLabel_->setObjectName(QStringLiteral("lblFile"));
    triedLabel_->setTextFormat(Qt::PlainText);
    triedLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    triedLabel_->setGeometry(PxRect(TwipsRect{first.left, first.top, table.width - 2 * first.left, 255}));
    showTriedFile();
}

void PromptForm::showTriedFile()
{
    if (!triedLabel_)
        return;
    // A long path keeps its start and its end; the whole of it is the tip.
    const QString file = triedFile_();
    const QString caption = QStringLiteral("File cercato: ");
    const QFontMetrics metrics(triedLabel_->font());
    const int room = triedLabel_->width() - metrics.horizontalAdvance(caption);
    triedLabel_->setText(caption + metrics.elidedText(file, Qt::ElideMiddle, room));
    triedLabel_->setToolTip(file);
}

QString PromptForm::triedFileText() const
{
    return triedLabel_ ? triedLabel_->text() : QString();
}

QPushButton *PromptForm::button(const QString &name) const
{
    return findChild<QPushButton *>(name, Qt::FindDirectChildrenOnly);
}

void PromptForm::addPicture(PromptIcon icon, const char *name, const TwipsRect &place)
{
    auto *label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(icon == PromptIcon::StopSign ? StopSignIcon() : WarningIcon());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(PxRect(place));
}

void PromptForm::addItem(const PromptItem &item)
{
    const QString text = QString::fromUtf8(item.text);
    if (item.kind == PromptItem::Kind::Text) {
        auto *box = new QPlainTextEdit(this);
        box->setObjectName(QLatin1String(item.name));
        const QString shown = CrLfToLf(text);
        box->setPlainText(shown);
        box->setReadOnly(true);
        box->setFrameShape(QFrame::NoFrame);
        box->setFocusPolicy(Qt::NoFocus);  // Enter must reach the default button
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The line breaks are part of the layout: lines are never re-wrapped,
        // and a font wider than the one the texts were written for is narrowed
        // just enough to keep the longest line inside the box.
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->document()->setDocumentMargin(1);
        box->setFont(FitLines(box->font(), shown.split(QLatin1Char('\n')), Px(item.place.width) - 4));
        box->viewport()->setCursor(Qt::ArrowCursor);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, palette().color(QPalette::Button));
        box->setPalette(pal);
        box->setGeometry(PxRect(item.place));
        return;
    }
    auto *label = new QLabel(item.kind == PromptItem::Kind::NameBox ? prompt_.aggName() : text, this);
    label->setObjectName(QLatin1String(item.name));
    if (item.kind == PromptItem::Kind::Title)
        label->setFont(DialogFont(true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(PxRect(item.place));
    if (item.kind == PromptItem::Kind::NameBox) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setIndent(2);
    }
    if (item.sizeToText)
        label->adjustSize();
}

void PromptForm::addButton(int index, int shift)
{
    const PromptButton &table = prompt_.table().buttons[static_cast<size_t>(index)];
    auto *b = new QPushButton(prompt_.buttonCaption(index), this);
    b->setObjectName(QLatin1String(table.name));
    TwipsRect place = table.place;
    place.top += shift;
    b->setGeometry(PxRect(place));
    if (index == prompt_.defaultIndex())
        b->setDefault(true);
    connect(b, &QPushButton::clicked, this, [this, index] { pressed(index); });
}

void PromptForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QPushButton *b = button(QLatin1String(prompt_.table().defaultButton)))
        b->setFocus(Qt::OtherFocusReason);
}

void PromptForm::pressed(int index)
{
    if (unloaded_)
        return;
    if (prompt_.press(index, [this] { hide(); })) {
        unloaded_ = true;
        done(QDialog::Accepted);
        return;
    }
    showTriedFile();  // "Configurazione" may have moved the folder
}

Choice ShowPromptQt(const PromptTable &table, Ui &ui, Folders *f, const QString &aggName)
{
    const ItalianQtTexts italian;  // the texts' context menus
    PromptForm form(table, ui, f, aggName, OwnerWindow());
    form.exec();
    return form.prompt().result();
}

}  // namespace veltoweb
