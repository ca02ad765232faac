#include "PromptForm.h"

#include "Placement.h"
#include "Twips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace veltoweb {

namespace {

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

}  // namespace

PromptForm::PromptForm(Prompt &prompt, int widthTw, int heightTw, Border border, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), prompt_(prompt)
{
    // prompt may still be under construction (a member of the derived form):
    // only its address is kept here.
    setModal(true);
    setSizeGripEnabled(false);
    setFont(dialogFont(false));
    // The sizes these windows were laid out with leave about ten pixels to the
    // right of and below their controls only when they are taken as the inner
    // area; less a title bar and border they would cut the buttons off. So they
    // size the inner area, and the frame the window manager adds comes on top.
    const QSize inner(Px(widthTw), Px(heightTw));
    if (border == Border::Fixed)
        setFixedSize(inner);
    else
        resize(inner);
    CentreOnScreen(*this);
}

QFont PromptForm::dialogFont(bool bold)
{
    // The texts were laid out for a narrow dialog font: prefer one of its
    // metric twins, then a condensed sans, then whatever the desktop uses.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed"), font.family()});
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

QPushButton *PromptForm::button(const QString &name) const
{
    return findChild<QPushButton *>(name, Qt::FindDirectChildrenOnly);
}

QLabel *PromptForm::addPicture(const QPixmap &picture, int left, int top, int width, int height)
{
    auto *label = new QLabel(this);
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(PxRect(left, top, width, height));
    return label;
}

QLabel *PromptForm::addLabel(const QString &text, int left, int top, int width, int height, bool sizeToText)
{
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(PxRect(left, top, width, height));
    if (sizeToText)
        label->adjustSize();
    return label;
}

QLabel *PromptForm::addTitle(const QString &text, int left, int top, int width, int height, bool sizeToText)
{
    auto *label = new QLabel(text, this);
    label->setFont(dialogFont(true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(PxRect(left, top, width, height));
    if (sizeToText)
        label->adjustSize();
    return label;
}

QPlainTextEdit *PromptForm::addText(const QString &crlfText, int left, int top, int width, int height)
{
    auto *text = new QPlainTextEdit(this);
    text->setPlainText(PromptText(crlfText));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFocusPolicy(Qt::NoFocus);  // Enter must reach the default button
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The line breaks are part of the layout: lines are never re-wrapped, and
    // a font wider than the one the texts were written for is narrowed just
    // enough to keep the longest line inside the box.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->document()->setDocumentMargin(1);
    text->setFont(FitLines(text->font(), PromptText(crlfText).split(QLatin1Char('\n')), Px(width) - 4));
    text->viewport()->setCursor(Qt::ArrowCursor);
    QPalette pal = text->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Button));
    text->setPalette(pal);
    text->setGeometry(PxRect(left, top, width, height));
    return text;
}

QPushButton *PromptForm::addButton(const QString &name, int left, int top, int width, int height)
{
    const int index = prompt_.indexOf(name);
    Q_ASSERT(index >= 0);
    auto *b = new QPushButton(prompt_.buttons().value(index).caption, this);
    b->setObjectName(name);
    b->setGeometry(PxRect(left, top, width, height));
    if (index == prompt_.defaultIndex())
        b->setDefault(true);
    connect(b, &QPushButton::clicked, this, [this, index] { pressed(index); });
    return b;
}

void PromptForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QPushButton *b = button(prompt_.buttons().value(prompt_.defaultIndex()).name))
        b->setFocus(Qt::OtherFocusReason);
}

void PromptForm::pressed(int index)
{
    if (unloaded_)
        return;
    if (prompt_.press(index, [this] { hide(); })) {
        unloaded_ = true;
        done(QDialog::Accepted);
    }
}

}  // namespace veltoweb
