#include "download/DownloadForm.h"

#include "Forms.h"

#include "common/Controls.h"
#include "common/OwnerWindow.h"
#include "common/Placement.h"
#include "common/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace veltoweb {

namespace {

QWidget *MakeBar(QWidget *frame, const char *name)
{
    auto *bar = new QWidget(frame);
    bar->setObjectName(QLatin1String(name));
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Active, QPalette::Highlight));
    bar->setPalette(p);
    return bar;
}

// Quits a wait when the user presses a key or uses the mouse.
class InputWaker : public QObject {
public:
    explicit InputWaker(QEventLoop &loop) : loop_(loop) { qApp->installEventFilter(this); }
    ~InputWaker() override { qApp->removeEventFilter(this); }
    bool woke = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            woke = true;
            loop_.quit();
            break;
        default:
            break;
        }
        return false;  // the event goes on to its widget
    }

private:
    QEventLoop &loop_;
};

// Consumes a signalled event descriptor without ever blocking on it.
bool ConsumeEvent(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
        return false;
    uint64_t value = 0;
    return ::read(fd, &value, sizeof value) > 0;
}

// Ends loop, setting taken, once the event fd (-1: none, no notifier) is
// signalled; the signal is taken.
std::unique_ptr<QSocketNotifier> QuitOnEvent(int fd, QEventLoop &loop, bool &taken)
{
    if (fd < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QSocketNotifier *n = notifier.get();
    QObject::connect(n, &QSocketNotifier::activated, &loop, [fd, n, &loop, &taken] {
        if (ConsumeEvent(fd)) {
            taken = true;
            n->setEnabled(false);
            loop.quit();
        }
    });
    return notifier;
}

}  // namespace

DownloadForm::DownloadForm(ProgressTask &task, QWidget *parent)
    : QDialog(parent), model_(task)
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(model_.caption());
    // Fixed single border with the close box, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The outer size is taken as the inner area; the window manager's frame
    // comes on top. The controls sit on a body of that size, centred in a
    // window made wider when a caption needs it (setCaption).
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("body"));
    body_->setGeometry(0, 0, Px(4980), Px(4785));
    setFixedSize(body_->size());
    setCursor(Qt::BusyCursor);

    auto put = [this](ProgressLabel l, QLabel *w) { labels_[static_cast<size_t>(l)] = w; };
    PlaceControl<QLabel>(body_, "Label1", PxRect(135, 120, 1470, 195), QStringLiteral("Totale bytes ricevuti:"));
    put(ProgressLabel::BytesReceivedTot, PlaceControl<QLabel>(body_, "lblBytesReceivedTot", PxRect(1755, 120, 1095, 195), QString()));
    put(ProgressLabel::SizeTot, PlaceControl<QLabel>(body_, "lblSizeTot", PxRect(2940, 120, 1635, 195), QString()));
    QGroupBox *frameTot = PlaceControl<QGroupBox>(body_, "frameProgBarTot", PxRect(150, 375, 4740, 360), QString());
    bars_[0] = MakeBar(frameTot, "shapeProgBarTot");
    PlaceControl<QLabel>(body_, "Label2", PxRect(120, 900, 1665, 195), QStringLiteral("Tempo totale trascorso:"));
    put(ProgressLabel::TimeElapsedTot, PlaceControl<QLabel>(body_, "lblTimeElapsedTot", PxRect(2580, 900, 2055, 195), QString()));
    PlaceControl<QLabel>(body_, "Label3", PxRect(135, 1200, 2250, 195), QStringLiteral("Tempo totale rimanente stimato:"));
    put(ProgressLabel::TimeRemainingTot, PlaceControl<QLabel>(body_, "lblTimeRemainingTot", PxRect(2580, 1200, 1875, 195), QString()));
    PlaceControl<QLabel>(body_, "Label4", PxRect(135, 1500, 1950, 195), QStringLiteral("Velocita' media di ricezione:"));
    put(ProgressLabel::Speed, PlaceControl<QLabel>(body_, "lblSpeed", PxRect(2580, 1500, 1230, 195), QString()));

    QGroupBox *file = PlaceControl<QGroupBox>(body_, "frameFile", PxRect(120, 1920, 4710, 2085), QStringLiteral("File corrente"));
    put(ProgressLabel::FileDescr, PlaceControl<QLabel>(file, "lblFileDescr", PxRect(180, 300, 4335, 255), QString()));
    PlaceControl<QLabel>(file, "Label5", PxRect(180, 660, 990, 195), QStringLiteral("Bytes ricevuti:"));
    put(ProgressLabel::BytesReceivedFile, PlaceControl<QLabel>(file, "lblBytesReceivedFile", PxRect(1320, 660, 1035, 195), QString()));
    put(ProgressLabel::SizeFile, PlaceControl<QLabel>(file, "lblSizeFile", PxRect(2460, 660, 1815, 195), QString()));
    QGroupBox *frameFile = PlaceControl<QGroupBox>(file, "frameProgBarFile", PxRect(180, 900, 4425, 360), QString());
    bars_[1] = MakeBar(frameFile, "shapeProgBarFile");
    PlaceControl<QLabel>(file, "Label6", PxRect(180, 1410, 1230, 255), QStringLiteral("Tempo trascorso:"));
    put(ProgressLabel::TimeElapsedFile, PlaceControl<QLabel>(file, "lblTimeElapsedFile", PxRect(2130, 1410, 1230, 255), QString()));
    PlaceControl<QLabel>(file, "Label7", PxRect(180, 1710, 1815, 255), QStringLiteral("Tempo rimanente stimato:"));
    put(ProgressLabel::TimeRemainingFile, PlaceControl<QLabel>(file, "lblTimeRemainingFile", PxRect(2145, 1710, 1230, 255), QString()));

    stop_ = new QPushButton(QStringLiteral("Stop !"), body_);
    stop_->setObjectName(QStringLiteral("stopCmd"));
    stop_->setGeometry(PxRect(1890, 4260, 1275, 375));
    connect(stop_, &QPushButton::clicked, this, [this] { model_.stop(); });

    placeBar(ProgressBar::Tot);
    placeBar(ProgressBar::File);
    fitFont();
    fitTitle();

    CentreOnScreen(*this);
}

void DownloadForm::fitFont()
{
    // The boxes were measured for a small 8-point face; desktop fonts are
    // wider. The largest size (and, failing that, a condensed face) in which
    // every fixed caption fits its box is used; the smallest one otherwise.
    QList<QWidget *> captioned;
    for (QLabel *l : findChildren<QLabel *>())
        if (!l->text().isEmpty())
            captioned << l;
    captioned << stop_;
    const auto fits = [&](const QFont &f) {
        const QFontMetrics fm(f);
        for (QWidget *w : captioned) {
            const QString text = w == stop_ ? stop_->text() : static_cast<QLabel *>(w)->text();
            if (fm.horizontalAdvance(text) > w->width())
                return false;
        }
        return true;
    };
    QFont f = font();
    for (int stretch : {int(QFont::Unstretched), int(QFont::Condensed)}) {
        for (int px : {11, 10, 9}) {
            f.setStretch(stretch);
            f.setPixelSize(px);
            if (fits(f)) {
                setFont(f);
                return;
            }
        }
    }
    setFont(f);
}

void DownloadForm::setLabel(ProgressLabel label, const QString &text)
{
    if (label == ProgressLabel::FileDescr) {
        for (ProgressLabel l : model_.startFile(text))
            showLabel(l);
        return;
    }
    model_.setLabel(label, text);
    showLabel(label);
}

void DownloadForm::showLabel(ProgressLabel label)
{
    QLabel *w = labels_[static_cast<size_t>(label)];
    const QString &text = model_.label(label);
    if (label != ProgressLabel::FileDescr) {
        w->setText(text);
        return;
    }
    // A description longer than its box ends in an ellipsis; the whole of it is the tip.
    const QString shown = w->fontMetrics().elidedText(text, Qt::ElideRight, w->width());
    w->setText(shown);
    w->setToolTip(shown == text ? QString() : text);
}

void DownloadForm::setCaption(const QString &caption)
{
    model_.setCaption(caption);
    setWindowTitle(caption);
    fitTitle();
}

void DownloadForm::fitTitle()
{
    // Wide enough for the whole caption ("Scaricamento di " and a long update
    // name, "  (Completamento)"); never narrower than the controls.
    const int width = std::max(body_->width(), TitleWidth(windowTitle()));
    if (width == this->width())
        return;
    const int grown = width - this->width();
    setFixedSize(width, body_->height());
    body_->move((width - body_->width()) / 2, 0);
    if (isVisible())
        move(x() - grown / 2, y());  // it stays centred where it was
}

int DownloadForm::frameWidth(ProgressBar bar) const { return DownloadModel::frameWidth(bar); }

void DownloadForm::setBarWidth(ProgressBar bar, int twips)
{
    model_.setBarWidth(bar, twips);
    placeBar(bar);
}

void DownloadForm::placeBar(ProgressBar bar)
{
    QWidget *w = bars_[bar == ProgressBar::Tot ? 0 : 1];
    const QRect r = PxRect(ProgressLayout::BarLeft, ProgressLayout::BarTop, model_.barWidth(bar), ProgressLayout::BarHeight);
    w->setGeometry(r);
    w->setVisible(r.width() > 0);
}

void DownloadForm::setBusyPointer(bool busy)
{
    setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
}

WaitResult DownloadForm::waitForEvents(int eventFd, int wakeFd, int ms)
{
    if (const std::optional<WaitResult> now = TakeSignalAlreadyThere(eventFd, wakeFd))
        return *now;
    QEventLoop loop;
    bool signalled = false, woken = false;
    const auto notifier = QuitOnEvent(eventFd, loop, signalled);
    const auto wakeNotifier = QuitOnEvent(wakeFd, loop, woken);
    InputWaker waker(loop);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms < 0 ? 0 : ms);
    loop.exec();
    return signalled ? WaitResult::Signalled : WaitResult::InputOrTimeout;
}

void DownloadForm::processMessages() { QCoreApplication::processEvents(); }

void DownloadForm::reject()
{
    if (model_.runFinished())
        QDialog::reject();
}

bool DownloadForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        activated();
    return QDialog::event(e);
}

void DownloadForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    QTimer::singleShot(0, this, [this] { activated(); });
}

void DownloadForm::closeEvent(QCloseEvent *e)
{
    if (model_.runFinished()) {
        QDialog::closeEvent(e);
        return;
    }
    // The close box asks to stop like "Stop !"; the task's end closes the window.
    e->ignore();
    model_.stop();
}

std::exception_ptr DownloadForm::performModally()
{
    // Modal to no other window: the host's windows stay live during the run
    // (their handlers may call CancelUpdate), and the questions the run asks
    // are modal to this window alone.
    const OwnerWindowScope owner(this);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    if (!model_.runFinished())
        loop.exec();
    return failure_;
}

void DownloadForm::activated()
{
    if (!model_.activate())
        return;
    // Not inside the activation's own handling: the task pumps events for minutes.
    QTimer::singleShot(0, this, [this] { performNow(); });
}

void DownloadForm::performNow()
{
    // What the task throws must not cross the event loop: it is kept for performModally.
    failure_ = model_.perform(*this);
    done(QDialog::Accepted);
}

void ShowProgressQt(ProgressTask &task)
{
    DownloadForm form(task);
    if (const std::exception_ptr failure = form.performModally())
        std::rethrow_exception(failure);
}

}  // namespace veltoweb
