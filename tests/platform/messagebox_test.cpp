/*
 * Tests message boxes in two ways: answered from a script without a window, and really shown by
 * ShowMessageBoxOnScreen. While a ScriptedMessageBoxes object lives, platform::MessageBox takes
 * its answers from the expectations in their order and sends mismatches to a reporter that is
 * global to the process. ScriptFailures replaces that reporter to collect the messages, and it
 * must outlive the script, which reports leftover expectations when it is destroyed. A box on
 * screen blocks its caller, so those tests queue the click before they open it.
 */
#include "platform/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Collects script failures instead of failing the test, so the hook itself can be checked.
class ScriptFailures {
public:
    // The reporter keeps a pointer to this object, so the object must stay where it is until the
    // destructor has replaced the reporter.
    ScriptFailures()
    {
        platform::SetScriptFailureReporter([this](const std::string& m) { messages.push_back(m); });
    }
    ~ScriptFailures()
    {
        // Installs a reporter that fails the running test. This is a fixed choice, not the
        // reporter that was active before.
        platform::SetScriptFailureReporter([](const std::string& m) { ADD_FAILURE() << m; });
    }
    std::vector<std::string> messages;
};

TEST(ScriptedMessageBoxes, AnswerExpectedBoxesInOrder)
{
    ScriptFailures failures;
    {
        // The inner block ends the script before the messages are checked, so a report made by its
        // destructor would be counted too.
        platform::ScriptedMessageBoxes boxes;
        // Expect is content with a part of the text, here the end of a longer question;
        // ExpectExact wants the whole text.
        boxes.Expect("Speichern ?", MessageResult::Cancel)
            .ExpectExact("Datensatz abgespeichert", MessageResult::Ok);
        EXPECT_EQ(MessageResult::Cancel,
                  platform::MessageBox(nullptr, "Aktueller Datensatz ist verändert worden. Speichern ?",
                                       "Karto", MessageButtons::YesNoCancel, MessageIcon::Question));
        // A beep is recorded in a list of its own. It uses up no expectation, so the next box
        // still meets the second one.
        platform::MessageBeep(MessageIcon::Error);
        EXPECT_EQ(MessageResult::Ok, platform::MessageBox(nullptr, "Datensatz abgespeichert", "Karto"));
        EXPECT_EQ(0u, boxes.Pending());
        ASSERT_EQ(2u, boxes.Shown().size());
        EXPECT_EQ(MessageIcon::Question, boxes.Shown()[0].icon);
        EXPECT_EQ(MessageButtons::YesNoCancel, boxes.Shown()[0].buttons);
        EXPECT_EQ(std::vector<MessageIcon>{MessageIcon::Error}, boxes.Beeps());
    }
    EXPECT_TRUE(failures.messages.empty());
}

TEST(ScriptedMessageBoxes, UnexpectedBoxFailsAndGetsTheSafeAnswer)
{
    struct Case {
        MessageButtons buttons;
        MessageResult safe;
    };
    // The fallback answer is Cancel if the box has that button, otherwise No, otherwise OK.
    // YesNoCancel therefore gives Cancel and not No.
    const Case cases[] = {
        {MessageButtons::Ok, MessageResult::Ok},
        {MessageButtons::Cancel, MessageResult::Cancel},
        {MessageButtons::OkCancel, MessageResult::Cancel},
        {MessageButtons::YesNo, MessageResult::No},
        {MessageButtons::YesNoCancel, MessageResult::Cancel},
    };
    for (const Case& c : cases) {
        ScriptFailures failures;
        // A script without expectations makes any box an unexpected one. It is declared after
        // failures and so is destroyed before it.
        platform::ScriptedMessageBoxes boxes;
        EXPECT_EQ(c.safe, platform::MessageBox(nullptr, "Datenbank löschen?", "Karto", c.buttons));
        ASSERT_EQ(1u, failures.messages.size());
        EXPECT_NE(std::string::npos, failures.messages[0].find("Datenbank löschen?"));
    }
}

TEST(ScriptedMessageBoxes, ReportsWrongTextWrongAnswerAndBoxesNeverShown)
{
    ScriptFailures failures;
    {
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact("Fehler", MessageResult::Ok)
            .Expect("Frage", MessageResult::Yes)
            .Expect("nie gezeigt", MessageResult::Ok);
        // A box with the wrong text is reported but leaves the expectation in place, so the next
        // call still finds "Fehler".
        EXPECT_EQ(MessageResult::Ok, platform::MessageBox(nullptr, "Fehler!", "K")); // not exact
        EXPECT_EQ(MessageResult::Ok, platform::MessageBox(nullptr, "Fehler", "K"));
        // Here the text fits and only the answer does not: the expectation is used up, a failure
        // is reported and the box returns OK. One expectation is left.
        EXPECT_EQ(MessageResult::Ok, platform::MessageBox(nullptr, "Frage", "K")); // Yes is no button of OK
        EXPECT_EQ(1u, boxes.Pending());
    }
    // Two reports came from the calls; the third was added when the script ended with "nie
    // gezeigt" still waiting.
    ASSERT_EQ(3u, failures.messages.size());
    EXPECT_NE(std::string::npos, failures.messages[0].find("Fehler!"));
    EXPECT_NE(std::string::npos, failures.messages[1].find("Frage"));
    EXPECT_NE(std::string::npos, failures.messages[2].find("nie gezeigt"));
}

TEST(ScriptedMessageBoxes, BoxWithoutScriptFailsInsteadOfBlocking)
{
    ScriptFailures failures;
    // With no script alive the call still opens no window: it reports the text and returns the
    // fallback answer for its buttons.
    EXPECT_EQ(MessageResult::No, platform::MessageBox(nullptr, "Ohne Skript?", "K", MessageButtons::YesNo));
    ASSERT_EQ(1u, failures.messages.size());
    EXPECT_NE(std::string::npos, failures.messages[0].find("Ohne Skript?"));
}

TEST(MessageBoxOnScreen, ShowsGermanButtonsAndReturnsThePressedOne)
{
    struct Case {
        MessageButtons buttons;
        QStringList captions;
        QString press;
        MessageResult result;
    };
    const Case cases[] = {
        {MessageButtons::YesNoCancel, {"&Ja", "&Nein", "Abbrechen"}, "&Nein", MessageResult::No},
        {MessageButtons::YesNo, {"&Ja", "&Nein"}, "&Ja", MessageResult::Yes},
        {MessageButtons::OkCancel, {"OK", "Abbrechen"}, "Abbrechen", MessageResult::Cancel},
        {MessageButtons::Ok, {"OK"}, "OK", MessageResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        QStringList seen;
        QString icon;
        // Queued now, but run only by the event loop of the box that opens below. The references
        // to local variables hold because that call returns only after the box is closed.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, box);
            QPushButton* press = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                seen << b->text();
                if (b->text() == c.press)
                    press = qobject_cast<QPushButton*>(b);
            }
            icon = box->icon() == QMessageBox::Warning ? "warning" : "other";
            EXPECT_EQ("Titel", box->windowTitle());
            ASSERT_NE(nullptr, press);
            // Ends the modal loop, so that ShowMessageBoxOnScreen can return the matching result.
            press->click();
        });
        MessageResult r = platform::ShowMessageBoxOnScreen(
            nullptr, {QStringLiteral("Text"), QStringLiteral("Titel"), c.buttons, MessageIcon::Warning});
        EXPECT_EQ(c.result, r);
        // The order of the buttons depends on the style of the platform, so both lists are sorted
        // and only the captions count.
        seen.sort();
        QStringList expected = c.captions;
        expected.sort();
        EXPECT_EQ(expected, seen);
        EXPECT_EQ("warning", icon);
    }
}

// A box for a window that is not shown yet (a form failing while it is made) would sit at that
// window's unplaced corner; it goes over the active window instead. A shown owner keeps it.
TEST(MessageBoxOnScreen, AWindowNotShownYetLeavesTheBoxToTheActiveWindow)
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    QWidget shown;
    shown.show();
    main.activateWindow();
    // Makes main the active window although shown came up later; the second case needs an owner
    // that is not the active window.
    QApplication::setActiveWindow(&main);
    QWidget notShown;
    struct Case {
        QWidget* parent;
        QWidget* owner;
    } cases[] = {{&notShown, &main}, {&shown, &shown}};
    // notShown gives way to main, whereas shown keeps its box even though main is active.
    for (const Case& c : cases) {
        QWidget* owner = nullptr;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(nullptr, box);
            // Read while the box is open, since its parent cannot be asked for after the call has
            // returned.
            owner = box->parentWidget();
            qobject_cast<QMessageBox*>(box)->buttons().front()->click();
        });
        platform::ShowMessageBoxOnScreen(c.parent, {QStringLiteral("Text"), QStringLiteral("Fehler"),
                                                    MessageButtons::Ok, MessageIcon::Error});
        EXPECT_EQ(c.owner, owner);
    }
}

} // namespace
