// The browse window's "&Drucken" and F3 open the print dialog over the window's records; without
// registered print masks they say so and open nothing.
#include "printing/printdlg.h"

#include "printing/innerrec.h"
#include "printing/printmask.h"
#include "records/browse_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using karto::test::BrowseTest;
using platform::MessageResult;

// The browse window's print command as the program block installs it.
void InstallPrintCommand()
{
    // The handler takes its records from the window passed in, so one installation serves every
    // browse window. A window that shows no data set gives null here, and the command then does
    // nothing.
    BrowseCommandHandlers().Print = [](TMDIChild& child) {
        if (TDataSet* data = child.ShownDataSet())
            RunPrintDialog(&child, *data, child.windowTitle(), {});
    };
}

// Fixture with two records and the print command installed but no print mask registered. A test
// that wants the dialog calls AddMask first; one that wants the refusal leaves it out.
class PrintWiringTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        tprintmask::CreatePrintMask();
        TInnerrec::CreateRecordSlots();
        InstallPrintCommand();
        CreateDatabase("lit.dbf", {{{"AUTOR", "Adam"}, {"TITEL", "Erstes"}},
                                   {{"AUTOR", "Berta"}, {"TITEL", "Zweites"}}});
    }
    // Undoes SetUp in reverse order: record slots, print masks, then the base fixture.
    void TearDown() override
    {
        TInnerrec::FreeRecordSlots();
        tprintmask::FreePrintMask();
        BrowseTest::TearDown();
    }
    // Writes a mask file with a single title field and registers it as the only mask. The settings
    // arrays are filled from index 1, so the entry at 1 goes with a MaskCount of 1.
    void AddMask()
    {
        MaskField title;
        title.Typ = mfTitle;
        title.DruckImmer = 1;
        const QString path = QString::fromStdString(dir.file("titel.pmk"));
        WritePrintMaskFile(path, MaskSaveMode::SaveAs, QStringLiteral("Titel"), QStringLiteral("Arial"), 10,
                           &title, 1);
        Settings->MaskPaths[1] = path;
        Settings->MaskNames[1] = QStringLiteral("Titel");
        Settings->MaskCount = 1;
    }
};

TEST_F(PrintWiringTest, DruckenAndF3OpenThePrintDialogOverTheWindowsRecords)
{
    AddMask();
    TMDIChild* w = Open(1);
    ASSERT_TRUE(w->BitBtn3->isEnabled());
    // Moves off the first record, so that "Zweites" in the dialog proves it starts at the window's
    // current record and not at the top of the table.
    w->ShownDataSet()->Last();
    // Both ways run on the same window, button first. The second round therefore also shows that
    // the first dialog left the window on its record and able to print again.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey);
        QString shown;
        // Queued before the dialog is opened, because the click or key press does not return while
        // the modal dialog runs. The timer fires inside the dialog's own event loop, reads what it
        // shows and closes it.
        QTimer::singleShot(0, [&shown] {
            auto* d = qobject_cast<TDruckendialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, not the test; shown then stays empty and
            // the comparison after the dialog fails as well.
            ASSERT_NE(d, nullptr);
            shown = RecordSlots->Slots[1].Title.trimmed() + QLatin1Char('|') + d->ComboBox1->currentText();
            d->BitBtn3->click();
        });
        if (byKey) {
            w->show();
            w->Pflegegrid1->setFocus();
            // No widget may have the focus when the window is not active on the test platform; the
            // key then goes to the window itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_F3);
        } else {
            w->BitBtn3->click();
        }
        EXPECT_EQ(shown, QStringLiteral("Zweites|Titel"));
        // The data set must be handed back with its controls enabled, or the window's grid would
        // no longer follow it.
        EXPECT_FALSE(w->ShownDataSet()->ControlsDisabled());
    }
}

TEST_F(PrintWiringTest, WithoutPrintMasksTheWindowSaysSoAndOpensNothing)
{
    TMDIChild* w = Open(1);
    // The expected box has to be scripted before the click, since the message appears while the
    // click is being handled. Pending at 0 afterwards shows that it really came up.
    boxes.ExpectExact(QString::fromUtf8(kNoPrintMasks), MessageResult::Ok);
    w->BitBtn3->click();
    EXPECT_EQ(boxes.Pending(), 0u);
}

} // namespace

#include "records/editor_form_fixture.h"

namespace {

class EditorPrintTest : public karto::test::EditorFormTest {
protected:
    void SetUp() override
    {
        EditorFormTest::SetUp();
        tprintmask::CreatePrintMask();
        TInnerrec::CreateRecordSlots();
        InstallPrintCommand();
        MaskField title;
        title.Typ = mfTitle;
        title.DruckImmer = 1;
        const QString path = QString::fromStdString(dir.file("titel.pmk"));
        WritePrintMaskFile(path, MaskSaveMode::SaveAs, QStringLiteral("Titel"), QStringLiteral("Arial"), 10,
                           &title, 1);
        Settings->MaskPaths[1] = path;
        Settings->MaskNames[1] = QStringLiteral("Titel");
        Settings->MaskCount = 1;
    }
    // Here the base fixture is torn down first, so the record slots and print masks still exist
    // while it runs.
    void TearDown() override
    {
        EditorFormTest::TearDown();
        TInnerrec::FreeRecordSlots();
        tprintmask::FreePrintMask();
    }
};

TEST_F(EditorPrintTest, F3InTheEditorOpensThePrintDialogAndLeavesTheEditorsRecord)
{
    CreateDatabase("lit.dbf", {{{"AUTOR", "Adam"}, {"TITEL", "Erstes"}},
                               {{"AUTOR", "Berta"}, {"TITEL", "Zweites"}},
                               {{"AUTOR", "Cora"}, {"TITEL", "Drittes"}}});
    // Known values: leaving an input looks nothing up in a list.
    AddReferences(kAuthorSlot, {"Adam", "Berta", "Cora"});
    AddReferences(kTitleSlot, {"Erstes", "Zweites", "Drittes"});
    TMDIChild* w = Open(1);
    // The middle one of three records leaves a neighbour on either side, so a step made in the
    // dialog has somewhere to go.
    w->ShownDataSet()->Next();
    TEditmaske* e = ShowEditor(w, 2);
    const QString before = e->edittitel->text();
    QString previewed;
    auto answer =
        WhenShown([] { return qobject_cast<TDruckendialog*>(QApplication::activeModalWidget()); },
                  [&previewed] {
                      auto* d = qobject_cast<TDruckendialog*>(QApplication::activeModalWidget());
                      // Read before F7 is sent, because that key moves the dialog on to another
                      // record and the preview would no longer show the starting one.
                      previewed = RecordSlots->Slots[1].Title.trimmed();
                      QTest::keyClick(d, Qt::Key_F7); // the dialog walks the browse window's records
                      d->BitBtn3->click();
                  });
    e->editjahr->setFocus(); // a field without a reference look-up when it is left
    Key(e->editjahr, Qt::Key_F3);
    EXPECT_EQ(previewed, QStringLiteral("Zweites"));
    EXPECT_EQ(e->edittitel->text(), before);
    // F7 moved through the window's records, yet after the dialog closes the window must stand on
    // the second record again, the one the editor was opened for.
    EXPECT_EQ(w->ShownDataSet()->FieldByName(QStringLiteral("TITEL"))->AsString(), QStringLiteral("Zweites"));
}

} // namespace
