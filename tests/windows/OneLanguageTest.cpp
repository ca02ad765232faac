// One language in both front ends: the message boxes' buttons as the Qt form
// and the terminal form show them, the answers the terminal takes for them,
// and Qt's own Italian texts present only while a window of the control is open.
#include "Forms.h"
#include "Scripted.h"
#include "common/ItalianQt.h"
#include "common/Placement.h"
#include "common/TtyIo.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace veltoweb::test {
namespace {

using OneLanguage = CoreTest;

// Runs fn on the message box as soon as it is shown.
void OnBox(std::function<void(QMessageBox &)> fn)
{
    // A zero-delay timer fires only once an event loop runs, which here is the modal box's own, so
    // activeModalWidget is the box MessageBoxQt has just shown.
    QTimer::singleShot(0, [fn] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        fn(*box);
    });
}

// Sorting makes the comparison independent of the order the style lays buttons out: "&Sì" and
// "&No" come back as "&No", "&Sì".
QStringList ButtonTexts(const QMessageBox &box)
{
    QStringList texts;
    for (QAbstractButton *b : box.buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

TEST_F(OneLanguage, QtMessageBoxesShowItalianButtonsAndAnswerWhatWasClicked)
{
    // Captions carry the & of their keyboard mnemonic except "OK"; a null clicked caption presses
    // Escape, which must answer No even when Yes is the default.
    struct Case {
        const char *name;
        MsgButtons buttons;
        MsgAnswer defaultButton;
        const char *clicked;  // caption clicked; nullptr: Esc
        MsgAnswer expected;
    };
    const Case cases[] = {
        {"yes clicked", MsgButtons::YesNo, MsgAnswer::No, "&S\u00ec", MsgAnswer::Yes},
        {"no clicked", MsgButtons::YesNo, MsgAnswer::Yes, "&No", MsgAnswer::No},
        {"escape is no", MsgButtons::YesNo, MsgAnswer::Yes, nullptr, MsgAnswer::No},
        {"ok", MsgButtons::Ok, MsgAnswer::Ok, "OK", MsgAnswer::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxSpec question;
        question.title = QStringLiteral("Servizio aggiornamento prodotti Quarna");
        question.text = QStringLiteral("Interrotto !");
        question.icon = MsgIcon::Information;
        question.buttons = c.buttons;
        question.defaultButton = c.defaultButton;
        QStringList seen;
        QString defaultText;
        OnBox([&](QMessageBox &box) {
            seen = ButtonTexts(box);
            defaultText = box.defaultButton() ? box.defaultButton()->text() : QString();
            // No minimise or maximise button, and the box at least as wide as TitleWidth gives for
            // its title.
            EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            EXPECT_GE(box.width(), TitleWidth(box.windowTitle()));
            if (!c.clicked) {
                QTest::keyClick(&box, Qt::Key_Escape);
                return;
            }
            // Clicking ends the box's event loop, so MessageBoxQt returns only after this lambda
            // has run.
            for (QAbstractButton *b : box.buttons())
                if (b->text() == QString::fromUtf8(c.clicked))
                    b->click();
        });
        EXPECT_EQ(MessageBoxQt(question), c.expected);
        if (c.buttons == MsgButtons::YesNo) {
            EXPECT_EQ(seen, (QStringList{QStringLiteral("&No"), QStringLiteral("&S\u00ec")}));
            // The default button's caption has to be the one YesCaption or NoCaption gives for the
            // default asked.
            EXPECT_EQ(defaultText, c.defaultButton == MsgAnswer::Yes ? YesCaption() : NoCaption());
        } else {
            EXPECT_EQ(seen, QStringList{QStringLiteral("OK")});
        }
    }
}

// The terminal message box fed through a pipe: what it answers and what it wrote.
class TtyBox : public OneLanguage {
protected:
    MsgAnswer ask(const QByteArray &answers, MsgAnswer defaultButton = MsgAnswer::No)
    {
        MessageBoxSpec question;
        question.title = QStringLiteral("Conferma");
        question.text = QStringLiteral("Creare la cartella?");
        question.buttons = MsgButtons::YesNo;
        question.defaultButton = defaultButton;
        // Ok is not a YesNo answer, so if the box never set one, every expected Yes or No fails.
        MsgAnswer answer = MsgAnswer::Ok;
        written = onTerminal(answers, [&] { answer = MessageBoxTty(question); });
        return answer;
    }
    QString written;
};

TEST_F(TtyBox, ShowsTheQtFormsCaptionsAndTakesThemTypedWithOrWithoutTheAccent)
{
    // Yes is accepted without the accent, with it lowercase or uppercase in UTF-8, or as its
    // number 1. An empty line and no input at all both give the default No. A rejected word such
    // as "forse" is followed by asking again, so the next line answers.
    const struct {
        const char *typed;
        MsgAnswer expected;
    } cases[] = {
        {"si\n", MsgAnswer::Yes},    {"Si\n", MsgAnswer::Yes}, {"S\xc3\xac\n", MsgAnswer::Yes},
        {"S\xc3\x8c\n", MsgAnswer::Yes}, {"1\n", MsgAnswer::Yes}, {"NO\n", MsgAnswer::No},
        {"2\n", MsgAnswer::No},      {"\n", MsgAnswer::No},    {"", MsgAnswer::No},
        {"forse\nsi\n", MsgAnswer::Yes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ask(c.typed), c.expected);
        EXPECT_TRUE(written.contains(QStringLiteral("1) S\u00ec")));
        EXPECT_TRUE(written.contains(QStringLiteral("2) No")));
    }
    // With Yes as default, an empty line answers Yes.
    EXPECT_EQ(ask("\n", MsgAnswer::Yes), MsgAnswer::Yes);
}

TEST_F(TtyBox, APipedAnswerIsEchoedAndAWrongOneIsToldWhatIsAccepted)
{
    ask("forse\nsi\n");
    // The transcript: each answer right after its prompt.
    EXPECT_TRUE(written.contains(QStringLiteral("Scelta [2]: forse\n"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Scelta [2]: si\n"))) << written.toStdString();
    const qsizetype complaint = written.indexOf(QStringLiteral("Risposta non valida"));
    ASSERT_GE(complaint, 0);
    // Cuts the complaint's own line: from its start up to the next newline.
    const QString line = written.mid(complaint, written.indexOf(QLatin1Char('\n'), complaint) - complaint);
    EXPECT_TRUE(line.contains(QStringLiteral("da 1 a 2"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("S\u00ec, No"))) << line.toStdString();
}

TEST_F(OneLanguage, QtsItalianTextsLiveExactlyWhileAWindowOfTheControlDoes)
{
    // The Italian texts can be installed only when Qt's qtbase_it.qm exists, so each check expects
    // `installed()` to equal shipped.
    const bool shipped = QFileInfo::exists(
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_it.qm")));
    EXPECT_FALSE(ItalianQtTexts::installed());
    {
        // Nested instances: leaving the inner scope must keep the texts the outer one still needs.
        const ItalianQtTexts outer;
        EXPECT_EQ(ItalianQtTexts::installed(), shipped);
        {
            const ItalianQtTexts inner;  // a window opened from a window
            EXPECT_EQ(ItalianQtTexts::installed(), shipped);
        }
        EXPECT_EQ(ItalianQtTexts::installed(), shipped);  // the outer window is still open
    }
    EXPECT_FALSE(ItalianQtTexts::installed());  // the host's own windows keep their language
    // The skip comes after the checks, so the scoping is verified even without the translation
    // file.
    if (!shipped)
        GTEST_SKIP() << "Qt's Italian translation is not installed here; only the scoping was checked";
}

}  // namespace
}  // namespace veltoweb::test
