// The dialogs of the rebuild and of the extended-information import: they run their job when
// shown, refuse every close request while it runs, and close themselves (or wait for OK) after it.
#include "platform/messagebox.h"
#include "records/reference/hilfnew.h"
#include "records/reference/imp_erw.h"
#include "records/reference/imp_erwg.h"
#include "records/reference/refneu.h"
#include "records_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using platform::MessageResult;
using platform::ScriptedMessageBoxes;
using records_test::RecordsTest;
using records_test::Row;
using Strings = std::vector<std::string>;

namespace {

const QFont kDialogFont(QStringLiteral("Arial"), 9);

// Tries every way of closing a job dialog whenever its gauge moves during the job.
class CloseAttempts {
public:
    // The connection captures this helper's address and has the dialog as its context. A copied or
    // moved helper would leave the connection counting on the old object, so declare one per
    // dialog, after the dialog, and leave it in place.
    CloseAttempts(JobDialog& dialog, QProgressBar* gauge) : dialog_(dialog)
    {
        QObject::connect(gauge, &QProgressBar::valueChanged, &dialog, [this] { Try(); });
    }
    int attempts = 0;
    int refused = 0;

private:
    // Runs synchronously inside the job, because the gauge emits valueChanged while the job is
    // setting it. One attempt stands for four close requests in a row: reject, close, the Escape
    // key and done. It counts as refused when the dialog is still visible after the last of them,
    // so attempts equal to refused means that none of the four got through.
    void Try()
    {
        // Gauge moves outside the job are ignored: a close request may succeed then and would say
        // nothing about refusal.
        if (!dialog_.JobRunning())
            return;
        ++attempts;
        dialog_.reject();
        dialog_.close();
        QTest::keyClick(&dialog_, Qt::Key_Escape);
        dialog_.done(QDialog::Accepted);
        if (dialog_.isVisible())
            ++refused;
    }
    JobDialog& dialog_;
};

// Fails the test and ends a dialog that is still open long after its job.
void Watchdog(QDialog& dialog)
{
    // The dialog is the timer's context, so the timer dies with it and the captured reference
    // cannot outlive the dialog. Calling done makes exec return, so a dialog that hangs gives a
    // failed test instead of a run that never ends.
    QTimer::singleShot(10000, &dialog, [&dialog] {
        ADD_FAILURE() << "dialog did not close";
        dialog.done(QDialog::Rejected);
    });
}

class JobFormsTest : public RecordsTest {
protected:
    // Builds a source table with the keys Z0, Z1 and so on, one per row and all distinct, so 5
    // rows give Z0 to Z4. The returned string is used as the path for SourceFile.
    std::string JournalSource(int rows)
    {
        std::vector<Row> r;
        for (int i = 0; i < rows; ++i)
            r.push_back({{"Zeitschr", "Z" + std::to_string(i)}, {"Titelei1", "Zeile"}});
        return SideTable("_zeitsch.dbf", "Zeitschr", "Titelei", r);
    }
};

TEST_F(JobFormsTest, ImportDialogRefusesToCloseWhileMergingThenClosesItselfOrWaitsForOk)
{
    struct Case {
        const char* name;
        uint8_t autoClose;
        bool missingSource;
        // Not simply the opposite of autoClose: the third case has autoClose 0 and still closes by
        // itself, because its source table is missing.
        bool waitsForOk;
        const char* buttonAfter;
        int rowsRead;
    };
    const Case cases[] = {
        {"closes itself", 1, false, false, "OK", 5},
        {"waits for OK", 0, false, true, "OK", 5},
        {"an error closes it whatever AutoClose says", 0, true, false, "Abbrechen", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand for each case, on top of the call googletest makes before the test body,
        // so the fixture's preparation is repeated before each import.
        SetUp();
        ScriptedMessageBoxes boxes;
        if (c.missingSource)
            boxes.Expect(QStringLiteral("Tabelle nicht gefunden"), MessageResult::Ok);
        TImp_erw_g dialog(nullptr, session, kDialogFont);
        dialog.ImportKind = 0;
        dialog.ImportAll = 1;
        dialog.AutoClose = c.autoClose;
        dialog.SourceFile = QString::fromStdString(c.missingSource ? File("fehlt.dbf") : JournalSource(5));
        CloseAttempts attempts(dialog, dialog.Gauge1);
        bool waited = false;
        // Only the waiting case gets this timer. It fires inside exec, three timer intervals after
        // it is set, and records whether the dialog is still open with its job finished. The click
        // then stands for the user's OK; without it exec would go on until the watchdog ends it.
        if (c.waitsForOk)
            QTimer::singleShot(3 * TImp_erw_g::kTimerIntervalMs, &dialog, [&] {
                waited = dialog.isVisible() && dialog.JobFinished();
                dialog.BitBtn1->click();
            });
        Watchdog(dialog);

        int result = dialog.exec();
        EXPECT_EQ(c.waitsForOk, waited);
        // Accepted comes back in all three cases, the missing source included, so the dialog
        // result does not tell whether the import worked. MergeComplete and rowsRead do.
        EXPECT_EQ(QDialog::Accepted, result);
        EXPECT_EQ(c.rowsRead, static_cast<int>(dialog.Result().rowsRead));
        EXPECT_EQ(!c.missingSource, dialog.MergeComplete);
        EXPECT_EQ(QString::fromUtf8(c.buttonAfter), dialog.BitBtn1->text());
        EXPECT_EQ("Importiere alle erw. Zeitschrifteninfos in die Referenztabelle.",
                  dialog.Label1->text().toStdString());
        // With a missing source no row is read, so there need be no gauge movement to hang a close
        // attempt on. For the other cases the count must be above 0, otherwise the equality below
        // would hold as 0 == 0 without testing anything.
        if (!c.missingSource) {
            EXPECT_GT(attempts.attempts, 0);
            EXPECT_EQ(attempts.attempts, attempts.refused);
            EXPECT_EQ(100, dialog.Gauge1->value());
        }
    }
}

TEST_F(JobFormsTest, CancelButtonEndsTheMergeAfterTheRowBeingWorkedOn)
{
    TImp_erw_g dialog(nullptr, session, kDialogFont);
    dialog.ImportAll = 1;
    dialog.AutoClose = 1;
    dialog.SourceFile = QString::fromStdString(JournalSource(6));
    bool clicked = false;
    QObject::connect(dialog.Gauge1, &QProgressBar::valueChanged, &dialog, [&] {
        // The first gauge change comes while the merge is running, which is when the button still
        // cancels. The flag limits this to one click, as the gauge may move again afterwards.
        if (!clicked) {
            clicked = true;
            EXPECT_EQ(QStringLiteral("Abbrechen"), dialog.BitBtn1->text());
            dialog.BitBtn1->click();
        }
    });
    Watchdog(dialog);
    dialog.exec();
    EXPECT_TRUE(dialog.Result().cancelled);
    EXPECT_FALSE(dialog.MergeComplete);
    // The cancel arrives during the first of six rows. That row is still completed, so one row
    // counts as read and Z0 is in the table, while Z1 to Z5 are not. The empty key in the list
    // below does not come from the source, whose keys start at Z0.
    EXPECT_EQ(1u, dialog.Result().rowsRead);
    EXPECT_EQ((Strings{"", "Z0"}), Keys(Slot(kJournalSlot), "ZEITSCHR"));
}

TEST_F(JobFormsTest, RebuildDialogRefusesToCloseWhileRunningRestoresTheInformationAndClosesItself)
{
    std::vector<Row> records(40, Row{{"Autor", "Goethe"}, {"Zeitschr", "Nature"}});
    // The last of the 40 records differs: 39 have Goethe and Nature, one has Schiller and no
    // journal. The rebuild has to reduce the 39 repeats to one entry per table and still reach the
    // final record.
    records[39] = {{"Autor", "Schiller"}};
    AddDatabase("LIT.DBF", records);
    Append(Slot(kAuthorSlot), {{{"Autor", "Unbenutzt"}}});
    // Nature occurs in the database but London does not, so London can only survive if the rebuild
    // carries the extended information over. Alt, like Unbenutzt above, is used by no record and
    // has to be gone afterwards, which needs NurAnfuegen at 0.
    Append(Slot(kJournalSlot), {{{"Zeitschr", "Nature"}, {"Titelei1", "London"}}, {{"Zeitschr", "Alt"}}});

    TRefneugo dialog(nullptr, session, kDialogFont);
    dialog.MitAutor = 1;
    dialog.MitZeitschrift = 1;
    dialog.NurAnfuegen = 0;
    CloseAttempts attempts(dialog, dialog.Gauge1);
    Watchdog(dialog);
    dialog.exec();

    EXPECT_GT(attempts.attempts, 0);
    EXPECT_EQ(attempts.attempts, attempts.refused);
    EXPECT_EQ(2, dialog.TableCount);
    EXPECT_EQ(1, dialog.DatabaseCount);
    // The label keeps the last table worked on after the job ends. The journal table comes after
    // the author table, and the count of 2 matches the two tables chosen.
    EXPECT_EQ("Aktuelle Referenztabelle: Zeitschrift/Reihe", dialog.Label1->text().toStdString());
    EXPECT_EQ("", dialog.Label3->text().toStdString());
    EXPECT_EQ(100, dialog.Gauge2->value());
    EXPECT_EQ((Strings{"", "Goethe", "Schiller"}), Keys(Slot(kAuthorSlot), "AUTOR"));
    EXPECT_EQ((std::vector<Row>{{{"ZEITSCHR", ""}, {"TITELEI1", ""}},
                                {{"ZEITSCHR", "Nature"}, {"TITELEI1", "London"}}}),
              Rows(Slot(kJournalSlot), {"ZEITSCHR", "TITELEI1"}));
}

TEST_F(JobFormsTest, RebuildDialogTellsWhyItRecreatesNothingAndClosesItself)
{
    // Holds the title table open until the end of the test, which is what makes the rebuild find
    // it in use. If this handle were closed before exec, the expected box would not appear and
    // Pending would stay at 1.
    auto elsewhere = session.Open(Slot(kTitleSlot));
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Titel-Hilfsindex: Tabelle ist in Gebrauch"), MessageResult::Ok);
    TRefneugo dialog(nullptr, session, kDialogFont);
    dialog.MitTitel = 1;
    Watchdog(dialog);
    dialog.exec();
    EXPECT_EQ(0u, boxes.Pending());
}

TEST_F(JobFormsTest, ChoiceDialogAsksFirstAndRunsTheChosenTablesInTheChosenMode)
{
    AddDatabase("LIT.DBF", {{{"Autor", "Goethe"}, {"Titel", "Faust"}}});
    Thilfneu dialog(nullptr, session, kDialogFont);
    EXPECT_TRUE(dialog.RadioItem0->isChecked());
    dialog.CheckBox1->setChecked(true); // Autor
    {
        // The block ends the first script before the second one is set up. Answering No must leave
        // the author table with nothing but its empty key.
        ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("Trotzdem ausführen?"), MessageResult::No);
        dialog.BitBtn1->click();
        EXPECT_EQ((Strings{""}), Keys(Slot(kAuthorSlot), "AUTOR"));
    }
    ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("mehrere Stunden dauern"), MessageResult::Yes);
    dialog.BitBtn1->click();
    EXPECT_EQ((Strings{"", "Goethe"}), Keys(Slot(kAuthorSlot), "AUTOR"));
    // The record also has the title Faust, but only the author box was ticked, so the title table
    // stays as it was.
    EXPECT_EQ((Strings{""}), Keys(Slot(kTitleSlot), "TITEL"));
}

TEST_F(JobFormsTest, FileDialogChecksTheChoiceBeforeItImports)
{
    JournalSource(3);
    // A readable table whose fields do not fit a journal import. It separates the check of the
    // fields from the failure to open a table at all.
    Table("links.dbf",
          {{engine::FieldDef::Text("OBER", 32), engine::FieldDef::Text("SCHLAGW", 32),
            engine::FieldDef::Text("UNTER", 32)},
           {},
           {}},
          {});
    struct Case {
        const char* name;
        const char* file;
        const char* message; // expected box, nullptr for none
        MessageResult answer;
        // The result is compared only when the form has closed, so the 0 in the cases that stay
        // open is just a filler. A table that cannot be found closes the form with Rejected,
        // whereas a missing name or unsuitable fields leave it open for another choice.
        bool staysOpen;
        int result;
    };
    const Case cases[] = {
        {"no file", "", "Sie müssen eine Datei angeben, um den Import zu starten.", MessageResult::Cancel,
         true, 0},
        {"only a mask", "*.dbf", "Sie müssen eine Datei angeben, um den Import zu starten.",
         MessageResult::Cancel, true, 0},
        {"wrong fields", "links.dbf", "Keine für diesen Import verwertbare Datenbank.", MessageResult::Ok,
         true, 0},
        {"not a table", "fehlt.dbf", "Tabelle nicht gefunden", MessageResult::Ok, false, QDialog::Rejected},
        {"usable", "_zeitsch.dbf", nullptr, MessageResult::Ok, false, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        if (c.message)
            boxes.Expect(QString::fromUtf8(c.message), c.answer);
        TForm1 form(nullptr, session, kDialogFont);
        form.SetDirectory(Dir());
        form.show();
        form.Edit1->setText(QString::fromUtf8(c.file));
        // This is the choice that takes over all entries, not just information for journals
        // already present. The reference table has no Z0 to Z2 yet, so the final check depends on
        // it.
        form.RadioButton2->setChecked(true);
        // The progress dialog waits for OK after the merge.
        QTimer ok;
        // The progress dialog is created inside the click on BitBtn1, so the test has no pointer
        // to it and looks through the top-level windows. The timer repeats because the end of the
        // merge is not known in advance, and it must be started before the click, which does not
        // return while that dialog is waiting.
        QObject::connect(&ok, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<TImp_erw_g*>(w); progress && progress->JobFinished())
                    progress->BitBtn1->click();
        });
        ok.start(50);
        form.BitBtn1->click();
        EXPECT_EQ(c.staysOpen, form.isVisible());
        if (!c.staysOpen) {
            EXPECT_EQ(c.result, form.result());
        }
        EXPECT_EQ(0u, boxes.Pending());
    }
    // The four refused choices added nothing; the three keys come from the one usable case.
    EXPECT_EQ((Strings{"", "Z0", "Z1", "Z2"}), Keys(Slot(kJournalSlot), "ZEITSCHR"));
}

TEST_F(JobFormsTest, FileDialogTakesTheTextsAndFilterOfItsImportKind)
{
    // Created in capitals while the mask is written _Verlag.dbf, so the listing further down
    // depends on matching without case.
    SideTable("_VERLAG.DBF", "Verlag", "Verlag", {});
    TForm1 form(nullptr, session, kDialogFont);
    form.SetDirectory(Dir());
    EXPECT_EQ("_zeitsch.dbf", form.Edit1->text().toStdString());
    form.PrepareImportKind(1);
    EXPECT_EQ(1, form.ImportKind);
    EXPECT_EQ("Alle Verlage aus der gewählten Datenbank übernehmen", form.RadioButton2->text().toStdString());
    EXPECT_EQ("Nur Erw. Infos zu bereits vorhandenen Verlagen übernehmen",
              form.RadioButton1->text().toStdString());
    EXPECT_EQ("Erw. Verlag-Infos", form.FilterComboBox1->itemText(0).toStdString());
    EXPECT_EQ("_Verlag.dbf", form.Edit1->text().toStdString());
    ASSERT_EQ(1, form.FileListBox1->count()); // the mask matches without regard to case
    EXPECT_EQ("_VERLAG.DBF", form.FileListBox1->item(0)->text().toStdString());
    form.FilterComboBox1->setCurrentIndex(1);
    EXPECT_EQ("*.dbf", form.Edit1->text().toStdString());
    EXPECT_GT(form.FileListBox1->count(), 8); // every table of the directory
    form.FileListBox1->setCurrentRow(0);
    // Picking a row copies its bare file name into the edit field; ChosenFile then puts the
    // directory set above in front of it.
    EXPECT_EQ(form.FileListBox1->item(0)->text(), form.Edit1->text());
    EXPECT_EQ(QString::fromStdString(File(form.Edit1->text().toStdString())), form.ChosenFile());
}

} // namespace
