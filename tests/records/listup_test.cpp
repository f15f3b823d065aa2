// The reference list: substring search, related terms, new values through the reference value
// dialog; and the reference value dialog itself.
#include "editor_form_fixture.h"

#include "records/browse/owndbgr.h"
#include "records/editor/me_768.h"
#include "records/editor/reflookup.h"
#include "records/reference/neueref.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

namespace {

using namespace karto::test;
using platform::MessageResult;

class ReferenceList : public EditorFormTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, then the editor forms are created. The tests below use the
        // shared list form without creating it themselves.
        EditorFormTest::SetUp();
        CreateRecordEditorForms();
    }

    // The list prepared as a caller does, on a reference slot, at the typed text; shown without
    // its modal loop.
    void Prepare(ReferenceSlot slot, const QString& typed, bool buttons = true)
    {
        liste->Table2->Close();
        liste->Table2->SetTableName(Settings->RefTablePaths[slot].toStdString());
        liste->Table2->SetIndexName(QString::fromStdString(ReferenceKeyField(slot)));
        liste->KeyFieldName = QString::fromStdString(ReferenceKeyField(slot));
        liste->Table2->Open();
        liste->TypedText = typed;
        liste->Table2->FindNearest(typed);
        liste->DataSource2->SetDataSet(liste->Table2);
        liste->Button1->setVisible(buttons);
        liste->Button2->setVisible(buttons);
        liste->setGeometry(100, 100, 400, 210);
        liste->show();
        QApplication::processEvents();
    }

    // The first field of every row the grid shows, in its order.
    static QStringList ShownValues()
    {
        QStringList values;
        TDataSet* ds = liste->Shown();
        for (ds->First(); !ds->IsEmpty() && !ds->Eof(); ds->Next())
            values << ds->Fields(0)->AsString();
        return values;
    }

    // The keypad modifier is what marks the key as one of the grey keys.
    static void GreyKey(Qt::Key key)
    {
        QTest::keyClick(liste->Dbgrid1, key, Qt::KeypadModifier);
        QApplication::processEvents();
    }
};

TEST_F(ReferenceList, F4ListsEveryValueThatContainsTheTypedTextTakenLiterally)
{
    // "Mann, Thomas" is entered twice and must be listed once, and Heinrich comes before Thomas
    // although he was added later. The other values hold quotes and the SQL wildcards % and _,
    // which as patterns would match far more than the one value expected. Case counts: "mann"
    // finds Hamann but neither of the Mann entries.
    AddReferences(kAuthorSlot, {"Mann, Thomas", "Mann, Heinrich", "O'Neill, Eugene", "Brecht \"B.B.\"",
                                "100% Kafka", "A_Z", "Mann, Thomas", "Hamann"});
    struct Case {
        const char* typed;
        QStringList expected;
    } cases[] = {
        {"Mann", {"Mann, Heinrich", "Mann, Thomas"}},
        {"mann", {"Hamann"}},
        {"'", {"O'Neill, Eugene"}},
        {"\"", {"Brecht \"B.B.\""}},
        {"%", {"100% Kafka"}},
        {"_", {"A_Z"}},
    };
    for (const Case& c : cases) {
        Prepare(kAuthorSlot, QString::fromUtf8(c.typed));
        Key(liste->Dbgrid1, Qt::Key_F4);
        EXPECT_EQ(liste->Shown(), liste->Query1) << c.typed;
        EXPECT_EQ(ShownValues(), c.expected) << c.typed;
        liste->done(2);
    }
    // Nothing found: the table at the typed text and a notice.
    Prepare(kAuthorSlot, QStringLiteral("Zweig"));
    boxes.ExpectExact(QStringLiteral("Keine Übereinstimmungen gefunden."), MessageResult::Ok);
    Key(liste->Dbgrid1, Qt::Key_F4);
    EXPECT_EQ(liste->Shown(), liste->Table2);
    // Grey / returns to the table; taking a value gives its first field.
    Prepare(kAuthorSlot, QStringLiteral("Heinrich"));
    Key(liste->Dbgrid1, Qt::Key_F4);
    GreyKey(Qt::Key_Slash);
    EXPECT_EQ(liste->Shown(), liste->Table2);
    Key(liste->Dbgrid1, Qt::Key_F4);
    Key(liste->Dbgrid1, Qt::Key_F12);
    EXPECT_EQ(liste->result(), 1);
    EXPECT_EQ(liste->ChosenValue, QStringLiteral("Mann, Heinrich"));
    EXPECT_FALSE(liste->Table2->Active()) << "closing the list closes the table";
}

TEST_F(ReferenceList, GreyPlusAndMinusListTheRelatedTermsOnce)
{
    AddReferences(kKeywordSlot, {"Tier", "Hund"});
    {
        TTable thes(session);
        thes.SetTableName(Settings->RefTablePaths[kThesaurusSlot].toStdString());
        thes.Open();
        // Hund and Katze are each tied to Tier twice, once in a row of Tier's that names them
        // under UNTER and once in their own row with Tier under OBER. Each must still appear once
        // in the list.
        for (auto [k, o, u] : {std::tuple{"Tier", "Lebewesen", "Hund"},
                               {"Hund", "Tier", ""},
                               {"Katze", "Tier", ""},
                               {"Tier", "", "Katze"}}) {
            thes.Append();
            thes.FieldByName("SCHLAGW")->SetAsString(k);
            thes.FieldByName("OBER")->SetAsString(o);
            thes.FieldByName("UNTER")->SetAsString(u);
            thes.Post();
        }
    }
    Prepare(kKeywordSlot, QStringLiteral("Tier"));
    EXPECT_TRUE(liste->Dbgrid1->toolTip().contains(QStringLiteral("Synonyme")));
    GreyKey(Qt::Key_Plus);
    EXPECT_EQ(liste->Shown(), liste->Table1);
    EXPECT_EQ(ShownValues(), QStringList({"Hund", "Katze"}));
    EXPECT_TRUE(std::filesystem::exists(Tliste::ThesTmpPath().toStdString()));
    // From a listed term on: Hund's broader term.
    liste->Table1->First();
    GreyKey(Qt::Key_Minus);
    EXPECT_EQ(ShownValues(), QStringList({"Tier"}));
    EXPECT_EQ(liste->TypedText, QStringLiteral("Hund"));
    // None: the list stays where it was, with a notice.
    GreyKey(Qt::Key_Slash);
    // Hund has an empty UNTER and is no other term's OBER, so there is nothing narrower to list.
    liste->Table2->FindNearest(QStringLiteral("Hund"));
    boxes.ExpectExact(QStringLiteral("Keine Unterbegriffe gefunden."), MessageResult::Ok);
    GreyKey(Qt::Key_Plus);
    EXPECT_EQ(liste->Shown(), liste->Table2);
    EXPECT_EQ(Field(liste->Table2, "SCHLAGW"), QStringLiteral("Hund"));
    liste->done(2);
    // Not in other lists.
    Prepare(kAuthorSlot, QString());
    GreyKey(Qt::Key_Plus);
    EXPECT_EQ(liste->Shown(), liste->Table2);
    liste->done(2);
}

TEST_F(ReferenceList, ANewValueStartsFromTheTypedTextAndCancellingLeavesNoRow)
{
    AddReferences(kJournalSlot, {"Die Zeit"});
    // Cancel must come first, because OK leaves its row in the table. One row is there besides Die
    // Zeit, so cancelling gives 2 records and accepting gives 3; in the other order both counts
    // would be 3.
    for (MessageResult answer : {MessageResult::Cancel, MessageResult::Ok}) {
        Prepare(kJournalSlot, QStringLiteral("Merkur"));
        // Must be set up before Insert is sent, since the value dialog then takes control until
        // one of its buttons is clicked.
        auto watch = WhenShown(
            [] { return ref_form; },
            [&] {
                EXPECT_EQ(ref_form->windowTitle(), QStringLiteral("Neue Referenz erstellen: Zeitschrift"));
                EXPECT_EQ(ref_form->Label1->text(), QStringLiteral("Neue Zeitschrift:"));
                EXPECT_EQ(ref_form->dDBEdit1->text(), QStringLiteral("Merkur"));
                EXPECT_TRUE(ref_form->dDBEdit5->isVisible());
                ref_form->dDBEdit2->setText(QStringLiteral("Deutsche Zeitschrift für europäisches Denken"));
                if (answer == MessageResult::Ok)
                    ref_form->BitBtn1->click();
                else
                    ref_form->BitBtn2->click();
            });
        Key(liste->Dbgrid1, Qt::Key_Insert);
        EXPECT_EQ(liste->Table2->State(), TDataSetState::dsBrowse);
        const bool added = answer == MessageResult::Ok;
        EXPECT_EQ(liste->Table2->RecordCount(), added ? 3u : 2u);
        // Merkur sorts after the values already there, so after a cancel the nearest-match search
        // ends on the last row, Die Zeit.
        EXPECT_EQ(Field(liste->Table2, "ZEITSCHR"),
                  added ? QStringLiteral("Merkur") : QStringLiteral("Die Zeit"))
            << "the list stands on the new value, or at the typed text";
        if (added) {
            EXPECT_EQ(Field(liste->Table2, "TITELEI1"),
                      QStringLiteral("Deutsche Zeitschrift für europäisches Denken"));
        }
        liste->done(2);
    }
    // Ins does nothing where new values are not offered; editing waits for the system-wide rename.
    Prepare(kJournalSlot, QStringLiteral("X"), false);
    Key(liste->Dbgrid1, Qt::Key_Insert);
    // A null pointer here shows that no value dialog was opened.
    EXPECT_EQ(ref_form, nullptr);
    liste->done(2);
    Prepare(kJournalSlot, QStringLiteral("X"));
    EXPECT_FALSE(liste->Button2->isEnabled());
    liste->done(2);
}

TEST_F(ReferenceList, NarrowListsShowTheShortCaptions)
{
    // One width on each side of the limit of 97: 120 gets the full captions, 80 the short ones.
    // "&Neu..." is the same for both. The width is set before Prepare because the list is already
    // showing its captions when that returns.
    for (int width : {120, 80}) {
        liste->Bitbtn2->resize(width, 26);
        Prepare(kAuthorSlot, QString());
        const bool wide = width >= 97;
        EXPECT_EQ(liste->Bitbtn2->text(), wide ? QStringLiteral("&Übernehmen") : QStringLiteral("&Ok"));
        EXPECT_EQ(liste->Bitbtn1->text(), wide ? QStringLiteral("&Abbruch") : QStringLiteral("&Abbr."));
        EXPECT_EQ(liste->Button2->text(), wide ? QStringLiteral("&Bearbeiten") : QStringLiteral("&Bearb."));
        EXPECT_EQ(liste->Button1->text(), QStringLiteral("&Neu..."));
        liste->done(2);
    }
}

TEST_F(ReferenceList, TheValueDialogFitsItsKeyAndCountsTheCharactersLeft)
{
    struct Case {
        ReferenceSlot slot;
        bool extended;
        const char* label;
        const char* group;
    } cases[] = {
        {kAuthorSlot, false, "Autor:", ""},
        {kJournalSlot, true, "Zeitschrift:", "Erweiterte Zeitschriften- und Reiheninformation"},
        {kPublisherSlot, true, "Verlag:", "Erweiterte Verlagsinformation"},
        {kKeywordSlot, false, "Schlagwort:", ""},
    };
    for (const Case& c : cases) {
        TTable t(session);
        t.SetTableName(Settings->RefTablePaths[c.slot].toStdString());
        t.SetIndexName(QString::fromStdString(ReferenceKeyField(c.slot)));
        t.Open();
        // Puts the table into edit state so that CancelEdit has something to undo; the check at
        // the end of the loop expects it back in browse state.
        t.Edit();
        Tref_form form;
        form.DataSource1->SetDataSet(&t);
        form.Prepare(QString::fromStdString(ReferenceKeyField(c.slot)), false);
        EXPECT_EQ(form.Label1->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(form.Label2->text(), QString::fromUtf8(c.group));
        // The form is never shown here, so isVisible would be false for every field. isVisibleTo
        // asks whether the field would appear with the form.
        EXPECT_EQ(form.dDBEdit5->isVisibleTo(&form), c.extended);
        EXPECT_EQ(form.height(), c.extended ? Tref_form::kExtendedHeight : Tref_form::kKeyOnlyHeight);
        EXPECT_LE(form.BitBtn1->geometry().bottom(), form.height());
        EXPECT_EQ(form.dDBEdit1->maxLength(), ReferenceKeyWidth(c.slot, ReferenceCreation::FirstStart));
        form.CancelEdit();
        EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    }
    // 72 characters less the 40 used leaves 32.
    EXPECT_EQ(Tref_form::CounterText(72, 40), QStringLiteral("Feldlänge 72 Zeichen, davon 32 verfügbar."));
}

TEST_F(ReferenceList, TheValueDialogRefusesAnEmptyKeyAndStaysOpenInEdit)
{
    TTable t(session);
    t.SetTableName(Settings->RefTablePaths[kAuthorSlot].toStdString());
    t.SetIndexName(QString::fromStdString(ReferenceKeyField(kAuthorSlot)));
    t.Open();
    // Starts a new row, matching the true passed to Prepare below; the test above uses Edit with
    // false.
    t.Append();
    Tref_form form;
    form.DataSource1->SetDataSet(&t);
    form.Prepare(QString::fromStdString(ReferenceKeyField(kAuthorSlot)), true);
    // A key of blanks is refused just like an empty one. Both passes work on the same pending row,
    // which is still in insert state after the first refusal, and CancelEdit drops it at the end.
    for (const char* key : {"", "   "}) {
        form.dDBEdit1->setText(QString::fromUtf8(key));
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact(EmptyReferenceValueMessage(), platform::MessageResult::Ok);
        form.Ok();
        EXPECT_EQ(boxes.Pending(), 0u);
        EXPECT_EQ(t.State(), TDataSetState::dsInsert) << "nothing posted for '" << key << "'";
    }
    form.CancelEdit();
}

} // namespace

namespace {

TEST_F(ReferenceList, OnlyTheEditorsListOffersNewAndEditWhileItIsShown)
{
    QLineEdit field;
    field.setGeometry(50, 50, 300, 22);
    field.show();
    for (bool editButtons : {true, false}) {
        SCOPED_TRACE(editButtons ? "record editor" : "replace dialog / query tree");
        ListRequest request;
        request.binding.slot = kAuthorSlot;
        request.binding.key = QString::fromStdString(ReferenceKeyField(kAuthorSlot));
        request.tablePath = Settings->RefTablePaths[kAuthorSlot];
        request.editButtons = editButtons;
        // Both start with the opposite of the expected value, so the test fails if the timer never
        // gets to read the buttons.
        bool newShown = !editButtons, editShown = !editButtons;
        // Queued before the call because ShowReferenceList does not return until the list is
        // closed; the timer fires while it is open. Ending with done(2) chooses nothing, hence the
        // empty result.
        QTimer::singleShot(0, [&] {
            newShown = liste->Button1->isVisible();
            editShown = liste->Button2->isVisible();
            liste->done(2);
        });
        EXPECT_FALSE(ShowReferenceList(&field, request).has_value());
        EXPECT_EQ(newShown, editButtons);
        EXPECT_EQ(editShown, editButtons);
        // The list is closed by now, so isVisible would be false in any case; isVisibleTo shows
        // whether the buttons themselves have been switched back on.
        EXPECT_TRUE(liste->Button1->isVisibleTo(liste) && liste->Button2->isVisibleTo(liste))
            << "the buttons are back for the next caller";
    }
}

} // namespace
