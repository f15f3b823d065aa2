// The record editor form: modes, layouts, panel, keys, navigation, look-ups and saving through
// the browse window.
#include "editor_form_fixture.h"

#include "records/browse/browsehost.h"
#include "records/editinputs.h"
#include "records/editor/editorlayout.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

using namespace karto::test;
using platform::MessageResult;

// Drives the record editor through its widgets and keys and checks what arrives in the inputs, in
// the browse window's table and on disk. The usual path is to create lit.dbf, open it in a browse
// window and show the editor for that window in mode 0 (edit), 1 (new) or 2 (view). Message boxes
// are announced to `boxes` with their answer before the action that raises them, and saved values
// are read back through a newly opened table. Later fixtures add reference tables for the look-ups
// and an answer table whose rows are copies of database rows.
std::vector<Fields> Library()
{
    return {{{"AUTOR", "Kafka, Franz"}, {"TITEL", "Der Proceß"}, {"JAHR", "1925"}, {"AUFLAGE", "3"}},
            {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Der Zauberberg"}, {"JAHR", "1924"}},
            {{"AUTOR", "Musil, Robert"},
             {"TITEL", "Der Mann ohne Eigenschaften"},
             {"MEMO1", "Band 1\r\nBand 2"}}};
}

// Adds nothing to the base fixture; it only gives the tests of modes, layout and panel a suite of
// their own.
class EditorForm : public EditorFormTest {};

TEST_F(EditorForm, EachModeHasItsCaptionButtonsAndWritableInputs)
{
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    w->setWindowTitle(QStringLiteral("Pflege: lit"));
    struct Case {
        uint8_t mode;
        const char* caption;
        bool navigation, save, deleting, panelButton, readOnly;
        // Empty in view mode, where the save button stays disabled even after a change.
        const char* saveHint;
    } cases[] = {
        {0, "Datensatz editieren: Pflege: lit", true, true, true, true, false, "Änderungen abspeichern"},
        {1, "Neuen Datensatz erstellen: Pflege: lit", false, true, false, true, false,
         "Neuen Datensatz abspeichern"},
        {2, "Datensatz anzeigen: Pflege: lit", true, false, false, false, true, ""},
    };
    for (const Case& c : cases) {
        TEditmaske* e = ShowEditor(w, c.mode);
        EXPECT_EQ(e->windowTitle(), QString::fromUtf8(c.caption));
        for (QToolButton* b : {e->SpeedButton1, e->SpeedButton2, e->SpeedButton3, e->SpeedButton4})
            EXPECT_EQ(b->isEnabled(), c.navigation) << c.mode << " " << b->objectName().toStdString();
        EXPECT_FALSE(e->SpeedButton5->isEnabled()) << "nothing to save yet";
        EXPECT_EQ(e->SpeedButton7->isEnabled(), c.deleting) << c.mode;
        EXPECT_EQ(e->SpeedButton8->isEnabled(), c.panelButton) << c.mode;
        EXPECT_EQ(e->SpeedButton5->toolTip(), QString::fromUtf8(c.saveHint)) << c.mode;
        for (EditorInput input : AllInputs()) {
            QWidget* in = e->Input(input);
            // Only line edits and memos are asked for their read-only state. Another kind of
            // widget counts as writable here, which is why SpinEdit1 is left out of the view mode
            // expectation below.
            bool readOnly = qobject_cast<QLineEdit*>(in)  ? static_cast<QLineEdit*>(in)->isReadOnly()
                            : qobject_cast<TextMemo*>(in) ? static_cast<TextMemo*>(in)->isReadOnly()
                                                          : false;
            EXPECT_EQ(readOnly, c.readOnly && input != EditorInput::SpinEdit1)
                << c.mode << " " << InputInfo(input).name;
        }
        // A change enables discard, and save outside view mode.
        e->SpinEdit1->setValue(7);
        // Lets the change reach the buttons before their state is read. SpinEdit1 takes the 7 in
        // view mode too, so one change serves all three modes.
        QApplication::processEvents();
        EXPECT_EQ(e->RecordChanged(), 1);
        EXPECT_TRUE(e->SpeedButton6->isEnabled()) << c.mode;
        EXPECT_EQ(e->SpeedButton5->isEnabled(), c.save) << c.mode;
        // Modes 0 and 1 ask before they drop the change, and No discards it. View mode closes
        // without a question although RecordChanged() is 1, so no box may be announced for it.
        if (c.mode != 2)
            boxes.ExpectExact(QString::fromUtf8(EditorTexts::kChangedSave), MessageResult::No);
        e->close();
        EXPECT_FALSE(e->isVisible());
    }
    // View mode saved nothing: the edition is as before.
    auto t = Reopen(Settings->DbPaths[1].toStdString());
    // 7 occurs nowhere in Library(), whose only edition is 3, so finding it would mean that one of
    // the three closes had saved.
    for (t->First(); !t->Eof(); t->Next())
        EXPECT_NE(t->FieldByName("AUFLAGE")->AsInteger(), 7);
}

TEST_F(EditorForm, EveryControlLiesInsideTheClientAreaOfItsLayout)
{
    for (uint8_t small : {0, 1}) {
        // Set before the forms are created, so that the form measured below is built with this
        // layout.
        Settings->SmallMask = small;
        CreateRecordEditorForms();
        TEditmaske* e = Editmaske;
        const QSize client = EditorClientSize(small);
        EXPECT_EQ(e->size(), client) << int(small);
        const QRect area(QPoint(0, 0), client);
        int checked = 0;
        for (QWidget* child : e->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Panel1 lies outside the client area on purpose and is checked on its own further
            // down. Children that are windows have positions unrelated to this area.
            if (child == e->Panel1 || child->isWindow())
                continue;
            EXPECT_TRUE(area.contains(child->geometry()))
                << int(small) << " " << child->objectName().toStdString();
            ++checked;
        }
        // Keeps the loop from passing because controls are missing: the inputs plus 20 labels, 4
        // bevels and 9 buttons, 33 besides the inputs. A control added to the form has to be
        // counted here as well.
        EXPECT_EQ(checked, kEditorInputs + 20 + 4 + 9) << "inputs, labels, bevels, buttons";
        // The panel lies beyond, reached by widening the form; its buttons inside it.
        EXPECT_GE(e->Panel1->x(), client.width());
        // QRect::right() is x + width - 1, hence the + 1: a panel at x 600 with width 100 has
        // right() 699 and ends at 700.
        EXPECT_LE(e->Panel1->geometry().right() + 1, EditorWidthWithPanel(small));
        for (QPushButton* b : e->Buttons)
            EXPECT_TRUE(e->Panel1->rect().contains(b->geometry())) << b->objectName().toStdString();
        EXPECT_EQ(e->Buttons.size(), 32);
    }
}

TEST_F(EditorForm, InputsShowTheirColoursOrBlackOnWhite)
{
    struct Case {
        uint8_t blackWhite;
        // A function instead of a widget, because the forms are created anew for each row. It is
        // called after that and so picks the input of the Editmaske that is current then.
        QWidget* (*input)(TEditmaske*);
        QColor background, text;
    } cases[] = {
        {0, [](TEditmaske* e) -> QWidget* { return e->editautor; }, QColor(0, 0, 255), Qt::white},
        {0, [](TEditmaske* e) -> QWidget* { return e->editissn; }, QColor(128, 0, 64), Qt::yellow},
        {0, [](TEditmaske* e) -> QWidget* { return e->Editschlagwort[9]; }, Qt::yellow, Qt::black},
        {0, [](TEditmaske* e) -> QWidget* { return e->SpinEdit1; }, QColor(0, 0, 128), Qt::yellow},
        {1, [](TEditmaske* e) -> QWidget* { return e->editautor; }, Qt::white, Qt::black},
        {1, [](TEditmaske* e) -> QWidget* { return e->Edittitel1; }, Qt::white, Qt::black},
        {1, [](TEditmaske* e) -> QWidget* { return e->SpinEdit1; }, Qt::white, Qt::black},
    };
    for (const Case& c : cases) {
        // The colours are read from forms created after the setting was changed; the order of
        // these two lines matters.
        Settings->BlackWhite = c.blackWhite;
        CreateRecordEditorForms();
        QWidget* w = c.input(Editmaske);
        EXPECT_EQ(w->palette().color(QPalette::Base), c.background) << w->objectName().toStdString();
        EXPECT_EQ(w->palette().color(QPalette::Text), c.text) << w->objectName().toStdString();
    }
}

TEST_F(EditorForm, ThePanelOpensWithTheSettingAndWidensTheForm)
{
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    // The editor is meant to open with its panel, so the setting has to stand before the forms are
    // created and shown.
    Settings->ShowSpecialChars = 1;
    CreateRecordEditorForms();
    const int base = EditorClientSize(false).width();
    TEditmaske* e = ShowEditor(w, 0);
    EXPECT_TRUE(e->Panel1->isVisible());
    EXPECT_TRUE(e->SpeedButton8->isChecked());
    EXPECT_EQ(e->width(), EditorWidthWithPanel(false));
    // The button toggles: the first click hides the panel and brings the form back to its base
    // width, the second widens it again.
    e->SpeedButton8->click();
    EXPECT_FALSE(e->Panel1->isVisible());
    EXPECT_EQ(e->width(), base);
    e->SpeedButton8->click();
    EXPECT_EQ(e->width(), EditorWidthWithPanel(false));
    e->close();
    // ShowSpecialChars is still 1 and the panel was open when the editor closed, yet view mode
    // shows neither the panel nor the wider form, since nothing can be typed there.
    e = ShowEditor(w, 2);
    EXPECT_FALSE(e->Panel1->isVisible());
    EXPECT_FALSE(e->SpeedButton8->isEnabled());
    EXPECT_EQ(e->width(), base);
    e->close();
}

TEST_F(EditorForm, ASpecialCharacterGoesInAtTheCaretOfTheLastInputWithoutTheClipboard)
{
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    TEditmaske* e = ShowEditor(w, 0);
    // A marker that has to survive all the insertions below; inserting by way of copy and paste
    // would overwrite it.
    QApplication::clipboard()->setText(QStringLiteral("Zwischenablage"));
    struct Case {
        QWidget* input;
        const char* before;
        // Counted in characters from the start of the text. In "Zeile\nzwei" the word takes 0 to 4
        // and the line break 5, so position 6 stands before the "z" and the result is
        // "Zeile\nÁzwei".
        int caret;
        const char* after;
    } cases[] = {
        {e->editautor, "Kfka", 1, "KÁfka"},
        {e->Dbmemo1, "Zeile\nzwei", 6, "Zeile\nÁzwei"},
        {e->Edittitel1, "", 0, "Á"},
    };
    for (const Case& c : cases) {
        if (auto* edit = qobject_cast<QLineEdit*>(c.input)) {
            edit->setText(QString::fromUtf8(c.before));
            edit->setCursorPosition(c.caret);
        } else {
            auto* memo = static_cast<TextMemo*>(c.input);
            memo->setPlainText(QString::fromUtf8(c.before));
            QTextCursor cursor = memo->textCursor();
            cursor.setPosition(c.caret);
            memo->setTextCursor(cursor);
        }
        // The character goes to the input that last had the focus, so the focus has to arrive,
        // events included, before the button is clicked.
        c.input->setFocus();
        QApplication::processEvents();
        e->Buttons[0]->click();
        QString text = qobject_cast<QLineEdit*>(c.input) ? static_cast<QLineEdit*>(c.input)->text()
                                                         : static_cast<TextMemo*>(c.input)->toPlainText();
        EXPECT_EQ(text, QString::fromUtf8(c.after));
        // The insertion leaves this mark behind. Leaving a reference field uses it up, as the
        // look-up tests show.
        EXPECT_EQ(e->SuppressList, 1);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Zwischenablage"));
    // A full input takes nothing.
    e->Editstatus->setText(QStringLiteral("ABCD"));
    e->Editstatus->setFocus();
    QApplication::processEvents();
    e->Buttons[0]->click();
    EXPECT_EQ(e->Editstatus->text(), QStringLiteral("ABCD"));
    boxes.Expect("verändert", MessageResult::No);
    e->close();
}

} // namespace

namespace {

using namespace karto::test;
using platform::MessageResult;

// Base for the keyboard and navigation tests: three records in title order with matching reference
// tables, and a way to read the saved file back.
class EditorKeys : public EditorFormTest {
protected:
    TMDIChild* OpenLibrary()
    {
        CreateDatabase("lit.dbf", Library());
        // Holds each author the tests below type, among them "Neu" and "Verworfen". A reference
        // field left with a text that has no exact match would open the list and get in the way of
        // the key under test.
        AddReferences(kAuthorSlot,
                      {"Kafka, Franz", "Mann, Thomas", "Musil, Robert", "Musil, R.", "Neu", "Verworfen"});
        AddReferences(kTitleSlot,
                      {"Der Proceß", "Der Zauberberg", "Der Mann ohne Eigenschaften", "Das Schloß"});
        TMDIChild* w = Open(1);
        // The records were written in author order, Kafka, Mann, Musil. By title Musil's record
        // comes first, and First() makes it the current one whatever was current before.
        w->Table1()->SetIndexName(QStringLiteral("TITEL"));
        w->Table1()->First(); // Der Mann ohne Eigenschaften, Der Proceß, Der Zauberberg
        return w;
    }
    // Reads the first record in title order from a newly opened table, not the one the editor
    // stands on. While no title changes, that is Musil's "Der Mann ohne Eigenschaften".
    QString Db(const char* field)
    {
        return Field(Reopen(Settings->DbPaths[1].toStdString(), "TITEL").get(), field);
    }
};

TEST_F(EditorKeys, F5AndF7MoveThroughTheBrowseWindowAndShowTheRecordOnRelease)
{
    TMDIChild* w = OpenLibrary();
    TEditmaske* e = ShowEditor(w, 0);
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Mann ohne Eigenschaften"));
    // The field was written with "\r\n"; the memo gives its lines back separated by "\n" alone.
    EXPECT_EQ(e->Dbmemo1->toPlainText(), QStringLiteral("Band 1\nBand 2"));
    struct Step {
        Qt::Key key;
        // The title expected after the key. The repeated titles are the ends of the table: F7 on
        // the last record and F5 on the first stay where they are.
        const char* title;
    } steps[] = {{Qt::Key_F7, "Der Proceß"},
                 {Qt::Key_F7, "Der Zauberberg"},
                 {Qt::Key_F7, "Der Zauberberg"},
                 {Qt::Key_F5, "Der Proceß"},
                 {Qt::Key_F5, "Der Mann ohne Eigenschaften"},
                 {Qt::Key_F5, "Der Mann ohne Eigenschaften"}};
    for (const Step& s : steps) {
        // Press and release are sent separately because the move belongs to the press and the
        // display to the release; the title is compared only after both.
        QTest::keyPress(e->editband, s.key);
        QTest::keyRelease(e->editband, s.key);
        EXPECT_EQ(e->edittitel->text(), QString::fromUtf8(s.title));
        EXPECT_EQ(Field(w->Table1(), "TITEL"), QString::fromUtf8(s.title)) << "the browse window follows";
        // Filling the inputs from another record must not count as a change by the user, or the
        // next step would ask about saving.
        EXPECT_EQ(e->RecordChanged(), 0);
    }
    // Unsaved input: Cancel stays, No moves without saving, Yes saves and stays.
    e->editautor->setText(QStringLiteral("Neu"));
    boxes.ExpectExact(QString::fromUtf8(EditorTexts::kSaveBeforeMove), MessageResult::Cancel);
    Key(e->editband, Qt::Key_F7);
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Mann ohne Eigenschaften"));
    boxes.ExpectExact(QString::fromUtf8(EditorTexts::kSaveBeforeMove), MessageResult::Yes);
    Key(e->editband, Qt::Key_F7);
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Mann ohne Eigenschaften"));
    EXPECT_EQ(e->RecordChanged(), 0);
    // Read from the file, so the Yes has really written "Neu" and not just cleared the change
    // mark.
    EXPECT_EQ(Db("AUTOR"), QStringLiteral("Neu"));
    e->close();
}

TEST_F(EditorKeys, AClickOnNextMovesOneRecordAndTheLastButtonAsksFirst)
{
    TMDIChild* w = OpenLibrary();
    TEditmaske* e = ShowEditor(w, 2);
    // A whole mouse click with press and release, as a held button would start it. It must move
    // exactly one record and leave RepeatState() at 0.
    QTest::mouseClick(e->SpeedButton3, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Proceß"));
    EXPECT_EQ(e->RepeatState(), 0);
    e->SpeedButton4->click();
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Zauberberg"));
    // From the third title straight to the first, past "Der Proceß", which tells this button from
    // a mere step back.
    e->SpeedButton1->click();
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Mann ohne Eigenschaften"));
    e->close();
    e = ShowEditor(w, 0);
    e->editjahr->setText(QStringLiteral("1930"));
    boxes.ExpectExact(QString::fromUtf8(EditorTexts::kSaveBeforeMove), MessageResult::No);
    // Skips "Der Proceß" as well, so this is the last record and not the next. The answer No drops
    // the typed 1930, and the 1924 shown afterwards is the year of Mann's own record.
    e->SpeedButton4->click();
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Zauberberg"));
    EXPECT_EQ(e->editjahr->text(), QStringLiteral("1924"));
    e->close();
}

TEST_F(EditorKeys, F12SavesEscAsksAndCtrlBackspaceDeletes)
{
    TMDIChild* w = OpenLibrary();
    TEditmaske* e = ShowEditor(w, 0);
    e->editautor->setText(QStringLiteral("Musil, R."));
    // Sent to a different input than the one changed, since the key has to work for the form as a
    // whole.
    Key(e->editautor1, Qt::Key_F12);
    EXPECT_EQ(e->RecordChanged(), 0);
    EXPECT_EQ(Db("AUTOR"), QStringLiteral("Musil, R."));
    EXPECT_EQ(Host().StatusLine(), QStringLiteral("Datensatz abgespeichert"));
    // Esc with unsaved input asks; Cancel keeps the editor open, No closes it without saving.
    e->editautor->setText(QStringLiteral("Verworfen"));
    // Cancel leaves the editor open with "Verworfen" still unsaved, which is why the next plain
    // Esc asks the same question again.
    boxes.ExpectExact(QString::fromUtf8(EditorTexts::kChangedSave), MessageResult::Cancel);
    Key(e->editautor1, Qt::Key_Escape);
    EXPECT_TRUE(e->isVisible());
    Key(e->editautor1, Qt::Key_Escape, Qt::ControlModifier); // exactly Ctrl: nothing
    EXPECT_TRUE(e->isVisible());
    boxes.ExpectExact(QString::fromUtf8(EditorTexts::kChangedSave), MessageResult::No);
    Key(e->editautor1, Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(Db("AUTOR"), QStringLiteral("Musil, R."));
    // Delete in edit mode, with its own question.
    e = ShowEditor(w, 0);
    boxes.ExpectExact(QString::fromUtf8(EditorTexts::kDeleteKey), MessageResult::Yes);
    Key(e->editautor, Qt::Key_Backspace, Qt::ControlModifier);
    // The deleted record was the first by title, so its successor "Der Proceß" moves up, and two
    // of the three records remain.
    EXPECT_EQ(e->edittitel->text(), QStringLiteral("Der Proceß")) << "the record now current is shown";
    EXPECT_EQ(Reopen(Settings->DbPaths[1].toStdString())->RecordCount(), 2u);
    e->close();
    // Not in view mode.
    e = ShowEditor(w, 2);
    // No box is announced, because the key must neither ask nor delete here; the count stays at 2.
    Key(e->editautor, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(Reopen(Settings->DbPaths[1].toStdString())->RecordCount(), 2u);
    e->close();
}

TEST_F(EditorKeys, DateAndYearAreCheckedOnLeavingAndF4GivesToday)
{
    TMDIChild* w = OpenLibrary();
    TEditmaske* e = ShowEditor(w, 0);
    Key(e->Editaufgenommenam, Qt::Key_F4);
    EXPECT_EQ(e->Editaufgenommenam->text(), FormatShortDate(QDate::currentDate()));
    // Day, month and year may be short: "3.4.98" is completed to "03.04.1998" on leaving. The same
    // date with slashes is refused further down.
    e->Editaufgenommenam->setText(QStringLiteral("3.4.98"));
    Leave(e->Editaufgenommenam);
    EXPECT_EQ(e->Editaufgenommenam->text(), QStringLiteral("03.04.1998"));
    e->Editaufgenommenam->setText(QStringLiteral("3/4/98"));
    boxes.Expect(QStringLiteral("kein gültiges Datum"), MessageResult::Ok);
    Leave(e->Editaufgenommenam);
    EXPECT_EQ(e->Editaufgenommenam->text(), QStringLiteral("3/4/98")) << "never replaced by today";
    // The wrong date is still in its input, so saving checks it again and raises the message a
    // second time, though the key goes to another field.
    boxes.Expect(QStringLiteral("kein gültiges Datum"), MessageResult::Ok);
    Key(e->editautor, Qt::Key_F12);
    EXPECT_EQ(e->RecordChanged(), 1) << "refused, nothing posted";
    EXPECT_EQ(Host().StatusLine(), QStringLiteral("Datensatz NICHT abgespeichert."));
    // Put right first, so that the year is the only thing left to complain about.
    e->Editaufgenommenam->setText(QStringLiteral("03.04.1998"));
    e->editjahr->setText(QStringLiteral("19x8"));
    boxes.ExpectExact(YearMessage(), MessageResult::Ok);
    Leave(e->editjahr);
    // Unlike the date, which stays as typed, a year that is not a number is replaced by "0" after
    // the message.
    EXPECT_EQ(e->editjahr->text(), QStringLiteral("0"));
    // F9 goes to the memo and back.
    Key(e->editband, Qt::Key_F9);
    EXPECT_EQ(QApplication::focusWidget(), e->Dbmemo1);
    // The way back leads to editautor, not to editband, where F9 was pressed first.
    Key(e->Dbmemo1, Qt::Key_F9);
    EXPECT_EQ(QApplication::focusWidget(), e->editautor);
    boxes.Expect(QStringLiteral("verändert"), MessageResult::No);
    e->close();
}

TEST_F(EditorKeys, NewRecordsAreSavedWithTheCarryOverAndTheBrowseWindowInTitleOrder)
{
    TMDIChild* w = OpenLibrary();
    // Starts in author order on purpose, so that the TITEL index found after saving is the work of
    // the save.
    w->Table1()->SetIndexName(QStringLiteral("AUTOR"));
    // This entry makes the author carry over to the next new record. After saving, the author is
    // still there while title, memo and edition are empty or 0 again.
    Settings->KeepContents[1] = 1;
    TEditmaske* e = ShowEditor(w, 1);
    e->editautor->setText(QStringLiteral("Kafka, Franz"));
    e->edittitel->setText(QStringLiteral("Das Schloß"));
    e->Dbmemo1->setPlainText(QStringLiteral("Fragment"));
    e->SpinEdit1->setValue(2);
    Key(e->editjahr, Qt::Key_F12);
    EXPECT_EQ(e->editautor->text(), QStringLiteral("Kafka, Franz"));
    EXPECT_EQ(e->edittitel->text(), QString());
    EXPECT_EQ(e->Dbmemo1->toPlainText(), QString());
    EXPECT_EQ(e->SpinEdit1->value(), 0);
    EXPECT_EQ(w->Table1()->IndexName().toUpper(), QStringLiteral("TITEL"));
    // The three records of Library() and the new one; the browse window's count follows the save
    // without being refreshed by the test.
    EXPECT_EQ(w->Panel3->Caption(), QStringLiteral("4 Datensätze"));
    auto t = Reopen(Settings->DbPaths[1].toStdString(), "TITEL");
    // Also makes the new record current in `t`, on which the three checks below depend.
    ASSERT_TRUE(t->FindKey(QStringLiteral("Das Schloß")));
    EXPECT_EQ(Field(t.get(), "MEMO1"), QStringLiteral("Fragment"));
    // The test enters no date, so today's date comes from the editor itself.
    EXPECT_EQ(t->FieldByName("AM")->AsDate(), QDate::currentDate());
    EXPECT_EQ(t->FieldByName("AUFLAGE")->AsInteger(), 2);
    e->close();
}

// Base for the tests of the reference list, with few enough entries that each typed text has a
// known outcome: two authors and one keyword.
class EditorLookups : public EditorFormTest {
protected:
    void SetUp() override
    {
        EditorFormTest::SetUp();
        AddReferences(kAuthorSlot, {"Kafka, Franz", "Mann, Thomas"});
        AddReferences(kKeywordSlot, {"Roman"});
        CreateDatabase("lit.dbf", {{{"AUTOR", "Kafka, Franz"}, {"TITEL", "Amerika"}}});
        window = Open(1);
        CreateRecordEditorForms();
    }

    // Leaves `input` with `text`; when the list pops up, `onList` runs on it.
    bool LeaveWith(
        QLineEdit* input, const QString& text, const std::function<void()>& onList = [] { liste->reject(); })
    {
        bool shown = false;
        // In place before the input is left, since the list opens during that step. The handler
        // has to close the list, and the watch must end with this call because it refers to
        // `shown` and `onList`.
        auto watch = WhenShown([] { return liste; },
                               [&] {
                                   shown = true;
                                   onList();
                               });
        input->setFocus();
        input->setText(text);
        Leave(input);
        QApplication::processEvents();
        return shown;
    }

    TMDIChild* window = nullptr;
};

TEST_F(EditorLookups, LeavingAReferenceFieldOpensTheListOnlyWithoutAnExactMatch)
{
    TEditmaske* e = ShowEditor(window, 0);
    struct Case {
        const char* typed;
        bool list;
        // In the last row "Man" has no exact match, the list stands at "Mann, Thomas", and taking
        // that value puts it into the input. In the row before, Esc leaves "kafka, franz" as
        // typed.
        bool take; // take the list's value, else cancel
        const char* result;
    } cases[] = {
        {"Kafka, Franz", false, false, "Kafka, Franz"},
        {"", false, false, ""},
        {"kafka, franz", true, false, "kafka, franz"}, // other letter case; cancel keeps the text
        {"Man", true, true, "Mann, Thomas"},           // the list stands at the nearest key
    };
    for (const Case& c : cases) {
        QString nearest;
        bool shown = LeaveWith(e->editautor, QString::fromUtf8(c.typed), [&] {
            // Noted while the list is open, before the button or Esc closes it, to show where it
            // stood at the start.
            nearest = Field(liste->Table2, "AUTOR");
            EXPECT_EQ(liste->KeyFieldName, QStringLiteral("AUTOR"));
            EXPECT_EQ(liste->TypedText, QString::fromUtf8(c.typed));
            EXPECT_GE(liste->width(), e->editautor->width());
            if (c.take)
                liste->Bitbtn2->click();
            else
                QTest::keyClick(liste->Dbgrid1, Qt::Key_Escape);
        });
        EXPECT_EQ(shown, c.list) << c.typed;
        EXPECT_EQ(e->editautor->text(), QString::fromUtf8(c.result)) << c.typed;
        if (c.take) {
            EXPECT_EQ(nearest, QStringLiteral("Mann, Thomas"));
        }
    }
    // F4 opens it on an exact text too.
    bool shown = false;
    // Leaving the field with this text opened nothing in the first row above; the key asks for the
    // list outright, so the exact match does not matter.
    auto watch = WhenShown([] { return liste; },
                           [&] {
                               shown = true;
                               liste->reject();
                           });
    e->editautor->setText(QStringLiteral("Kafka, Franz"));
    Key(e->editautor, Qt::Key_F4);
    EXPECT_TRUE(shown);
    boxes.Expect(QStringLiteral("verändert"), MessageResult::No);
    e->close();
}

TEST_F(EditorLookups, ASpecialCharacterJustInsertedKeepsTheListClosedExceptInKeywordFields)
{
    TEditmaske* e = ShowEditor(window, 0);
    e->editautor->setFocus();
    e->editautor->setText(QStringLiteral("Kafk"));
    // At the end of the four letters, so the text becomes "KafkÁ". No author matches it, and
    // without the inserted character leaving the field would open the list.
    e->editautor->setCursorPosition(4);
    QApplication::processEvents();
    e->Buttons[0]->click(); // "Á"
    bool shown = false;
    auto watch = WhenShown([] { return liste; },
                           [&] {
                               shown = true;
                               liste->reject();
                           });
    Leave(e->editautor);
    EXPECT_FALSE(shown);
    EXPECT_EQ(e->editautor->text(), QStringLiteral("KafkÁ"));
    // Used up by this one departure, so the next time a field is left the look-up works as usual.
    EXPECT_EQ(e->SuppressList, 0);
    // Removed before LeaveWith() sets its own watch on the same list; otherwise two handlers would
    // answer it.
    watch.reset();
    // A keyword field looks up all the same.
    QLineEdit* keyword = e->Editschlagwort[4];
    keyword->setFocus();
    QApplication::processEvents();
    e->Buttons[0]->click();
    // Passes the input's own text, so nothing changes but the departure. "Á" is not the stored
    // "Roman", the list opens, and the default handler cancels it, which keeps the text.
    EXPECT_TRUE(LeaveWith(keyword, keyword->text()));
    EXPECT_EQ(keyword->text(), QStringLiteral("Á"));
    boxes.Expect(QStringLiteral("verändert"), MessageResult::No);
    e->close();
}

TEST_F(EditorLookups, TitlesAreLookedUpOnlyWhileTheyAreNotAddedOnSaving)
{
    // With this on, saving adds an unknown title to the reference table, so leaving the field with
    // "Unbekannt" has no need to ask. F4 still opens the list.
    Settings->TitleRefAuto = 1;
    TEditmaske* e = ShowEditor(window, 0);
    EXPECT_FALSE(LeaveWith(e->edittitel, QStringLiteral("Unbekannt")));
    bool shown = false;
    auto watch = WhenShown([] { return liste; },
                           [&] {
                               shown = true;
                               EXPECT_EQ(liste->KeyFieldName, QStringLiteral("TITEL"));
                               liste->reject();
                           });
    Key(e->edittitel, Qt::Key_F4);
    EXPECT_TRUE(shown);
    Key(e->editautor, Qt::Key_F12);
    auto titles = Reopen(Settings->RefTablePaths[kTitleSlot].toStdString(), "TITEL");
    // The title was in no list before, so the key can only be found if the save added it.
    EXPECT_TRUE(titles->FindKey(QStringLiteral("Unbekannt")));
    // No box is announced: F12 has saved everything, and closing has nothing to ask.
    e->close();
}

} // namespace

namespace {

using namespace karto::test;
using platform::MessageResult;

// Base for editing a row of an answer table, where one save has to reach two files: the answer and
// the database it was copied from.
class EditorOnAnswer : public EditorFormTest {
protected:
    // An answer table holding copies of the database records of these authors.
    void MakeAnswer(const QStringList& authors)
    {
        // Kept without an extension; the file itself is read back below as `answer` plus ".dbf".
        answer = dir.file("ANTWORT");
        std::vector<std::string> names;
        for (const QString& a : authors)
            names.push_back(a.toStdString());
        WriteAnswerTable(session, Settings->DbPaths[1].toStdString(), answer, "AUTOR", names);
    }

    std::string answer;
};

TEST_F(EditorOnAnswer, TheBrowseCommandsShowTheEditorAndAnAnswerRowIsSavedWithItsDatabaseRow)
{
    CreateDatabase("lit.dbf", Library());
    AddReferences(kAuthorSlot, {"Kafka, Franz", "Mann, Thomas", "Musil, Robert"});
    AddReferences(kTitleSlot, {"Der Proceß", "Der Zauberberg", "Der Mann ohne Eigenschaften"});
    CreateRecordEditorForms();
    TMDIChild* browse = Open(1);
    EXPECT_TRUE(browse->BitBtn6->isEnabled());
    EXPECT_TRUE(browse->BitBtn7->isEnabled());
    EXPECT_TRUE(browse->BitBtn8->isEnabled());
    delete browse;
    // The window was deleted by hand just above, so its pointer must leave the list as well.
    windows.clear();

    MakeAnswer({"Kafka, Franz"});
    Settings->CurrentDb = 1;
    TMDIChild* w = Track(new TMDIChild(AnswerRequest(1, answer), session));
    ASSERT_TRUE(w->IsAnswerWindow());
    // The same button was enabled in the window on the database; an answer window does not offer
    // it.
    EXPECT_FALSE(w->BitBtn6->isEnabled());
    bool shown = false;
    // Set up before EditRecord(), because the check of `shown` follows that call directly. The
    // handler does the whole edit and closes the editor, so EditRecord() can return.
    auto watch = WhenShown([] { return Editmaske; },
                           [&] {
                               shown = true;
                               EXPECT_EQ(Editmaske->EditMode, 0);
                               EXPECT_EQ(Editmaske->EditsQueryRow(), 1);
                               EXPECT_EQ(Editmaske->SourceChild(), w);
                               // 3 is the edition of Kafka's record in Library(), which shows that
                               // the editor was filled from the answer row. It is raised to 4 and
                               // saved from another input.
                               EXPECT_EQ(Editmaske->SpinEdit1->value(), 3);
                               Editmaske->SpinEdit1->setValue(4);
                               Key(Editmaske->editband, Qt::Key_F12);
                               EXPECT_EQ(Editmaske->RecordChanged(), 0);
                               Editmaske->close();
                           });
    w->EditRecord();
    EXPECT_TRUE(shown);
    // Closing lets go of the browse window, so the editor keeps no pointer to a window that may be
    // deleted before it.
    EXPECT_EQ(Editmaske->SourceChild(), nullptr);
    // The answer holds only this one row, so no search is needed. The database has three, and
    // there the row is found by its author first.
    EXPECT_EQ(Reopen(answer + ".dbf")->FieldByName("AUFLAGE")->AsInteger(), 4);
    auto db = Reopen(Settings->DbPaths[1].toStdString(), "AUTOR");
    ASSERT_TRUE(db->FindKey(QStringLiteral("Kafka, Franz")));
    EXPECT_EQ(db->FieldByName("AUFLAGE")->AsInteger(), 4);
}

} // namespace
