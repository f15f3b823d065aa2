/*
 * Sends real key clicks to shown dialogs and reads the effect from the focus, the text and the
 * dialog's accepted signal. Two separate rules are covered, each installed on one dialog: Enter
 * moving on to the next field, and keyboard entry that leaves a line edit unselected. Both are
 * also run without the rule, so that a pass cannot come from plain Qt behaviour. A dialog has to
 * be the active window before focus can be checked, hence the waits after showing or activating
 * one.
 */
#include "platform/entertab.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A dialog in tab order: edit, editable combo, spin box, memo, list-like combo, edit, default button.
struct Form {
    // Declared first because the initialisers below pass its address as parent. The dialog owns
    // and deletes the controls, and their order of creation is the tab order.
    QDialog dialog;
    QLineEdit* name = new QLineEdit(&dialog);
    QComboBox* place = new QComboBox(&dialog);
    QSpinBox* year = new QSpinBox(&dialog);
    QPlainTextEdit* memo = new QPlainTextEdit(&dialog);
    QComboBox* kind = new QComboBox(&dialog);
    QLineEdit* last = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // Kept for the tests to assert on, since a fatal gtest assertion cannot be used in a
    // constructor.
    bool active = false;

    Form()
    {
        // Being editable is what makes this combo count as an edit box; kind stays a plain list.
        place->setEditable(true);
        kind->addItems({QStringLiteral("Buch"), QStringLiteral("Artikel")});
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        // Stacks the controls 30 pixels apart; the seventh ends at 210 + 25 = 235, inside the
        // height of 260.
        int y = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{name, place, year, memo, kind, last, ok})
            w->setGeometry(0, (y += 30), 150, 25);
        dialog.resize(200, 260);
        dialog.show();
        active = QTest::qWaitForWindowActive(&dialog);
    }
};

TEST(EnterToNextField, EnterInAnEditBoxMovesTheFocusOnAndIsSwallowed)
{
    Form f;
    ASSERT_TRUE(f.active);
    platform::InstallEnterToNextField(&f.dialog);
    // If both installs acted, Enter in name would skip place and land on year, and the first case
    // would fail.
    platform::InstallEnterToNextField(&f.dialog); // a second install changes nothing
    QSignalSpy returnPressed(f.name, &QLineEdit::returnPressed);
    QSignalSpy accepted(&f.dialog, &QDialog::accepted);
    // The memo and the non-editable combo are left out here because they keep their Enter.
    struct Case {
        QWidget* from;
        Qt::Key key;
        QWidget* to;
    } cases[] = {
        {f.name, Qt::Key_Return, f.place},
        {f.place, Qt::Key_Enter, f.year}, // keypad Enter too
        {f.year, Qt::Key_Return, f.memo},
        {f.last, Qt::Key_Return, f.ok},
    };
    for (const Case& c : cases) {
        c.from->setFocus();
        ASSERT_TRUE(c.from->hasFocus());
        QTest::keyClick(c.from, c.key);
        EXPECT_TRUE(c.to->hasFocus()) << c.to->metaObject()->className();
    }
    EXPECT_EQ(0, returnPressed.count()) << "the edit box never saw the Enter";
    EXPECT_EQ(0, accepted.count()) << "the default button was not pressed";
    EXPECT_TRUE(f.dialog.isVisible());
}

TEST(EnterToNextField, MemoBoxesAndOtherControlsKeepTheirEnter)
{
    Form f;
    platform::InstallEnterToNextField(&f.dialog);
    f.memo->setFocus();
    QTest::keyClicks(f.memo, QStringLiteral("Zeile 1"));
    QTest::keyClick(f.memo, Qt::Key_Return);
    QTest::keyClicks(f.memo, QStringLiteral("Zeile 2"));
    EXPECT_TRUE(f.memo->hasFocus());
    EXPECT_EQ(QStringLiteral("Zeile 1\nZeile 2"), f.memo->toPlainText());

    // Ctrl+Enter in an edit box passes through to the form.
    f.name->setFocus();
    // Focus staying on name shows that the modifier takes the key out of the rule.
    QTest::keyClick(f.name, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(f.name->hasFocus());

    // Enter on a non-editable combo box is the dialog's: the default button closes it.
    QSignalSpy accepted(&f.dialog, &QDialog::accepted);
    // Comes last, as accepting hides the dialog.
    f.kind->setFocus();
    QTest::keyClick(f.kind, Qt::Key_Return);
    EXPECT_EQ(1, accepted.count());
}

TEST(EnterToNextField, WithoutTheRuleEnterPressesTheDefaultButton)
{
    Form f;
    QSignalSpy accepted(&f.dialog, &QDialog::accepted);
    f.name->setFocus();
    QTest::keyClick(f.name, Qt::Key_Return);
    EXPECT_EQ(1, accepted.count());
}

TEST(EnterToNextField, TheRuleEndsWithItsFormAndStaysInsideIt)
{
    Form other;
    {
        // The inner scope destroys f, and its rule with it, while the other dialog lives on for
        // the second half.
        Form f;
        platform::InstallEnterToNextField(&f.dialog);
        other.dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other.dialog));
        QSignalSpy accepted(&other.dialog, &QDialog::accepted);
        other.name->setFocus();
        QTest::keyClick(other.name, Qt::Key_Return);
        EXPECT_EQ(1, accepted.count()) << "another form is not affected";
    }
    // The accept above hid this dialog, so it must be shown and activated again; the new spy
    // counts from zero.
    other.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other.dialog));
    QSignalSpy accepted(&other.dialog, &QDialog::accepted);
    other.name->setFocus();
    QTest::keyClick(other.name, Qt::Key_Return); // the freed rule is gone from the application
    EXPECT_EQ(1, accepted.count());
}

} // namespace

namespace {

// Keyboard entry selects a line edit's whole text in Qt; the forms that keep the value do not.
TEST(CaretAtStartOnEntry, KeyboardEntrySelectsNothingAndPutsTheCaretAtTheStart)
{
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "plain Qt");
        QDialog dialog;
        auto* first = new QLineEdit(QStringLiteral("Müller, Hans"), &dialog);
        auto* second = new QLineEdit(QStringLiteral("Schmidt, Eva"), &dialog);
        first->setGeometry(0, 0, 150, 25);
        second->setGeometry(0, 30, 150, 25);
        if (installed)
            platform::InstallCaretAtStartOnEntry(&dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Focus set by code does not select the text. The Tab key that follows enters the second
        // edit with the focus reason for which Qt selects everything.
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Tab);
        ASSERT_TRUE(second->hasFocus());
        EXPECT_EQ(second->hasSelectedText(), !installed);
        if (installed) {
            EXPECT_EQ(second->cursorPosition(), 0);
            // With the text selected, the X would have replaced it; with the caret at 0 it goes in
            // front.
            QTest::keyClicks(second, QStringLiteral("X"));
            EXPECT_EQ(second->text(), QStringLiteral("XSchmidt, Eva")) << "typing keeps the value";
        }
    }
}

} // namespace
