// The copy, move and replace dialogs and their progress dialog, driven as the browse window's
// commands drive them, over databases and reference tables built in the test.
#include "batch_fixture.h"
#include "browse_fixture.h"

#include "common/referencetables.h"
#include "platform/formgeometry.h"
#include "records/batch/batchcommands.h"
#include "records/batch/ds_akt.h"
#include "records/batch/ds_go1.h"
#include "records/batch/ds_move.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using karto::test::BrowseTest;
using karto::test::Fields;
using karto::test::RecordHolder;
using platform::MessageResult;

namespace {

// Both records share the author but hold the keyword in different fields, so a keyword replacement
// has to look beyond one field. Title and year differ, which lets a test pick out a single record.
std::vector<Fields> Library()
{
    return {
        {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Zauberberg"}, {"SCHLAGW3", "Roman"}, {"JAHR", "1924"}},
        {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Buddenbrooks"}, {"SCHLAGW7", "Roman"}, {"JAHR", "1901"}},
    };
}

// Adds reference tables to the browse fixture, with one known author and one known keyword. Any
// other author or keyword therefore counts as new to the dialogs. It also supplies the helper that
// closes a progress dialog from inside its own event loop.
class BatchDialogs : public BrowseTest {
protected:
    void SetUp() override
    {
        // The base class comes first: the lines below already use Settings and the session.
        BrowseTest::SetUp();
        Settings->ReferenceDir = Settings->ProgramDir;
        TLDTable table(session);
        // All reference tables are created before AddReference opens two of them through their
        // paths in Settings.
        for (ReferenceSlot slot : kAllReferenceSlots)
            CreateReferenceTable(table, slot, Settings->ProgramDir, ReferenceCreation::FirstStart);
        AddReference(kAuthorSlot, "Mann, Thomas");
        AddReference(kKeywordSlot, "Roman");
    }

    void TearDown() override
    {
        // The hook outlives the test, while the functions stored in it capture local variables by
        // reference. Clearing it keeps a later test from calling into variables that no longer
        // exist.
        ReferenceList() = {};
        BrowseTest::TearDown();
    }

    void AddReference(ReferenceSlot slot, const char* value)
    {
        TTable t(session);
        t.SetTableName(Settings->RefTablePaths[slot].toStdString());
        t.Open();
        t.Append();
        t.FieldByName(QString::fromStdString(ReferenceKeyField(slot)))->SetAsString(QString::fromUtf8(value));
        t.Post();
    }

    // Returns duplicates as well, so a test can tell a value added once from one added twice.
    std::vector<QString> References(ReferenceSlot slot)
    {
        TTable t(session);
        t.SetTableName(Settings->RefTablePaths[slot].toStdString());
        t.Open();
        std::vector<QString> values;
        for (t.First(); !t.Eof(); t.Next())
            values.push_back(t.FieldByName(QString::fromStdString(ReferenceKeyField(slot)))->AsString());
        return values;
    }

    // Counts through a table of its own, so the number does not depend on the position or state of
    // a window.
    size_t Count(const std::string& path)
    {
        TTable t(session);
        t.SetTableName(path);
        t.Open();
        return t.RecordCount();
    }

    // Presses the progress dialog's OK once its job has finished, from inside its modal loop.
    void ConfirmWhenDone(Tdsgodlg1& job)
    {
        // The click or exec that starts a job returns only when the dialog closes, so this must be
        // called before it. The timer belongs to the job dialog and goes with it. Where the job
        // never starts, the dialog stays hidden and the timer does nothing.
        auto* timer = new QTimer(&job);
        QObject::connect(timer, &QTimer::timeout, &job, [&job, this] {
            // Both conditions are needed. While the job runs the same button is the cancel button,
            // and a click then would stop the job instead of confirming it.
            if (job.isVisible() && job.JobFinished()) {
                buttonAfterJob = job.OKBtn->text();
                job.OKBtn->click();
            }
        });
        timer->start(5);
    }

    QFont font;
    QString buttonAfterJob;
};

TEST_F(BatchDialogs, TheBrowseCommandsAreOfferedOnceRegistered)
{
    CreateDatabase("lit.dbf", Library());
    // Opened before the commands are registered, so its button has to be disabled. This holds only
    // while nothing else in the process has registered them earlier.
    TMDIChild* before = Open(1);
    EXPECT_FALSE(before->BitBtn4->isEnabled());
    RegisterBatchCommands();
    TMDIChild* after = Open(1);
    EXPECT_TRUE(after->BitBtn4->isEnabled());
    const QList<QAction*> items = after->PopupMenu1->actions();
    int enabled = 0;
    // Captions are compared by their beginning, and each enabled entry adds 1. The sum of 2 means
    // that copy and move are both there and both enabled.
    for (QAction* a : items)
        if (a->text().startsWith(QStringLiteral("Datensätze &kopieren")) ||
            a->text().startsWith(QStringLiteral("Datensätze &verschieben")))
            enabled += a->isEnabled();
    EXPECT_EQ(2, enabled);
}

TEST_F(BatchDialogs, TheTargetListOffersANewDatabaseAndTheRegisteredOnes)
{
    // The list has one entry more than there are databases, because the entry for a new one comes
    // first. With no database that entry is selected, at position 0; with two it is the first
    // registered one, at position 1.
    struct Case {
        int databases;
        uint8_t move;
        int selected;
        const char* label1;
        const char* check;
        const char* caption;
    } cases[] = {
        {0, 0, 0, "Kopieren aus:", "Alle Datensätze der Datenmenge kopieren", "Datensätze kopieren"},
        {2, 1, 1, "Löschen aus :", "&Alle Datensätze der Datenmenge verschieben", "Datensätze verschieben"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.databases);
        // Forgets the databases of the previous case, which would otherwise appear in this list
        // too.
        Settings->DbCount = 0;
        for (int i = 0; i < k.databases; ++i)
            CreateDatabase("db" + std::to_string(i) + ".dbf", {});
        Tdsgodlg1 job(nullptr, font);
        Tdsmovedlg dialog(nullptr, session, job, font);
        // Has to be set before show, since the texts checked below depend on it.
        dialog.MoveRecords = k.move;
        dialog.show();
        ASSERT_EQ(k.databases + 1, dialog.ComboBox1->count());
        EXPECT_EQ(QStringLiteral("Neue Datenbank..."), dialog.ComboBox1->itemText(0));
        if (k.databases) {
            EXPECT_EQ(QStringLiteral("db0.dbf"), dialog.ComboBox1->itemText(1));
        }
        EXPECT_EQ(k.selected, dialog.ComboBox1->currentIndex());
        EXPECT_EQ(QString::fromUtf8(k.label1), dialog.Label1->text());
        EXPECT_EQ(QString::fromUtf8(k.check), dialog.CheckBox1->text());
        EXPECT_EQ(QString::fromUtf8(k.caption), dialog.windowTitle());
        EXPECT_TRUE(dialog.CheckBox1->isChecked());
    }
}

TEST_F(BatchDialogs, CopyStartsOnlyWhenConfirmedAndWithATarget)
{
    // The steps come in a fixed order: the confirmation, then the new-database dialog if position
    // 0 is chosen, then the job. Each of the first two rows stops at a different step, and the
    // last two reach the job by different targets.
    struct Case {
        MessageResult answer;
        int target;      // list position
        bool newCreated; // the new-database dialog confirmed
        size_t copied;
    } cases[] = {
        {MessageResult::No, 1, false, 0},
        {MessageResult::Yes, 0, false, 0}, // new database cancelled: no target, nothing runs
        {MessageResult::Yes, 0, true, 2},
        {MessageResult::Yes, 2, false, 2},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        Settings->DbCount = 0;
        const std::string tag = std::to_string(n++);
        CreateDatabase("quelle" + tag + ".dbf", Library());
        std::string target = CreateDatabase("ziel" + tag + ".dbf", {});
        std::string created = CreateDatabase("neu" + tag + ".dbf", {});
        // Three databases exist but only two are listed: position 1 is the source and 2 the
        // prepared target. The third can be reached only through the NewDatabase hook.
        Settings->DbCount = 2; // the new one is not offered in the list
        TMDIChild* w = Open(1);
        Tdsgodlg1 job(nullptr, font);
        // The job only points to the data of the window, so the window is deleted after the job
        // has ended.
        job.Source = &w->Data();
        Tdsmovedlg dialog(nullptr, session, job, font);
        dialog.MoveRecords = 0;
        dialog.Label2->setText(w->windowTitle());
        bool askedForNew = false;
        // Takes the place of the new-database dialog: nullopt means cancelled, otherwise the title
        // and path of the table to fill are returned.
        dialog.NewDatabase = [&]() -> std::optional<NewDatabaseChoice> {
            askedForNew = true;
            if (!k.newCreated)
                return std::nullopt;
            return NewDatabaseChoice{QStringLiteral("Neu"), QString::fromStdString(created)};
        };
        dialog.show();
        dialog.ComboBox1->setCurrentIndex(k.target);
        // The answer and the timer must both be in place before the click, because the message box
        // and the whole job run inside it.
        boxes.ExpectExact(QStringLiteral("Wollen Sie wirklich starten?"), k.answer);
        ConfirmWhenDone(job);
        dialog.OKBtn->click();
        // A refused confirmation must not lead to the question for a new database, and neither
        // must a target from the list.
        EXPECT_EQ(k.answer == MessageResult::Yes && k.target == 0, askedForNew);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(k.copied ? QDialog::Accepted : QDialog::Rejected, dialog.result());
        // Reads the table that should have been filled. In the cancelled case this is the unused
        // new one, which must still be empty.
        EXPECT_EQ(k.copied, Count(k.target == 0 ? created : target));
        if (k.copied) {
            EXPECT_EQ(QStringLiteral("Kopiere alle Datensätze aus"), job.Label2->text());
            EXPECT_EQ(QStringLiteral("\"") + w->windowTitle() + QStringLiteral("\""), job.Label3->text());
            EXPECT_EQ(platform::StdButtonCaption(platform::StdButton::Ok), buttonAfterJob);
            EXPECT_EQ(100, job.Gauge1->value());
            EXPECT_FALSE(job.Label6->isVisible());
        }
        // Shows that the expected question really appeared; an answer nobody asked for would still
        // be waiting.
        EXPECT_EQ(0u, boxes.Pending());
        delete w;
    }
}

TEST_F(BatchDialogs, TheProgressDialogReportsWhatTheJobLeft)
{
    // An unknown author ends the job with a message and no count. A held record is skipped when a
    // year is replaced, giving a message and the count 0. The last row meets no hold and changes
    // the one record from 1924.
    struct Case {
        const char* field;
        const char* oldValue;
        bool lock;
        const char* message; // nullptr: none
        const char* updated;
    } cases[] = {
        {"AUTOR", "Mann, Heinrich", false,
         "Der Feldwert \" Mann, Heinrich \" konnte nicht gefunden werden. Aktualisierung abgebrochen. ", ""},
        {"JAHR", "1901", true,
         "Aufgrund von Datensatzsperrungen konnten nicht alle Datensätze bearbeitet werden.", "0"},
        {"JAHR", "1924", false, nullptr, "1"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        Settings->DbCount = 0;
        std::string path = CreateDatabase("db" + std::to_string(n++) + ".dbf", Library());
        TMDIChild* w = Open(1);
        // Positioned on the record from 1901, so its hold affects only the row that searches for
        // that year. It is created in every case but takes the hold only when asked.
        RecordHolder other(session, path, QStringLiteral("Buddenbrooks"));
        if (k.lock)
            other.Hold();
        Tdsgodlg1 job(nullptr, font);
        job.Source = &w->Data();
        // Set here directly, as no replace dialog takes part; this kind gives the replacement
        // texts checked below.
        job.JobKind = 2;
        job.FieldName = QString::fromLatin1(k.field);
        job.OldValue = QString::fromUtf8(k.oldValue);
        job.NewValue = QStringLiteral("2000");
        if (k.message)
            boxes.ExpectExact(QString::fromUtf8(k.message), MessageResult::Ok);
        ConfirmWhenDone(job);
        EXPECT_EQ(QDialog::Accepted, job.exec());
        EXPECT_EQ(0u, boxes.Pending());
        EXPECT_EQ(QString::fromUtf8(k.updated), job.Label6->text());
        EXPECT_EQ(QStringLiteral("Ersetze "), job.Label2->text());
        EXPECT_EQ(QStringLiteral("\" ") + job.OldValue + QStringLiteral(" \"  durch"), job.Label3->text());
        EXPECT_EQ(QStringLiteral("\" 2000 \"."), job.Label4->text());
        other.Release();
        delete w;
    }
    // Without a browse window there is nothing to work on.
    Tdsgodlg1 job(nullptr, font);
    boxes.ExpectExact(QStringLiteral("Kein aktives Pflege- oder Abfragefenster gefunden. Kann Aktion nicht "
                                     "durchführen. "),
                      MessageResult::Cancel);
    // Source was not set, so exec returns after the message without starting a job. No timer is
    // needed to close it.
    EXPECT_EQ(QDialog::Rejected, job.exec());
}

// A held record stops the author replacement until it is released, unlike the year replacement in
// the test before, which skips it. That keeps the job running long enough to be cancelled.
TEST_F(BatchDialogs, TheCancelButtonStopsTheJobAndClosesTheDialog)
{
    std::string path = CreateDatabase("db.dbf", Library());
    TMDIChild* w = Open(1);
    RecordHolder other(session, path, QStringLiteral("Buddenbrooks"));
    other.Hold(); // the author walk waits on it
    Tdsgodlg1 job(nullptr, font);
    job.Source = &w->Data();
    job.JobKind = 2;
    job.FieldName = QStringLiteral("AUTOR");
    job.OldValue = QStringLiteral("Mann, Thomas");
    job.NewValue = QStringLiteral("Mann, T.");
    // The checks have to run inside exec, so they are scheduled beforehand. The 50 ms give the job
    // time to reach the held record.
    QTimer::singleShot(50, &job, [&] {
        EXPECT_EQ(QStringLiteral("Datensatz gesperrt, warte auf Freigabe..."), job.Label7->text());
        EXPECT_EQ(QStringLiteral("&Abbruch"), job.OKBtn->text());
        // Closing the dialog in any other way has no effect during the job. Only the click on the
        // button that follows ends it, and exec then returns Rejected.
        job.reject(); // refused while the job runs
        EXPECT_TRUE(job.isVisible());
        job.OKBtn->click();
    });
    EXPECT_EQ(QDialog::Rejected, job.exec());
    EXPECT_EQ(1, job.CancelRequested);
    other.Release();
    // The record shown in the window must still have its old author, so the cancelled job has not
    // changed it.
    EXPECT_EQ(QStringLiteral("Mann, Thomas"), Field(w->Table1(), "AUTOR"));
}

TEST_F(BatchDialogs, TheReplaceDialogChecksValuesAgainstTheReferenceTable)
{
    // field is a position in kReplaceFields. The number of list calls tells which check failed to
    // find its value: with "mann, thomas" it is the search value on leaving Edit1, with "Mann, T."
    // the replacement value on OK. Each gives exactly one call.
    struct Case {
        int field;
        const char* search;
        const char* replacement;
        bool addNew;
        std::optional<QString> listAnswer; // what the list returns (nullopt: result 2)
        int listCalls;
        bool started;
        const char* box; // the job's message, or nullptr
    } cases[] = {
        // Jahr: no check box, no look-up.
        {5, "1901", "1900", false, std::nullopt, 0, true, nullptr},
        // Another letter case opens the list when the search value is left; cancelling keeps it
        // (and the job then finds no such author).
        {0, "mann, thomas", "Mann, Thomas", false, std::nullopt, 1, true, "Der Feldwert \" mann, thomas \""},
        // A replacement value that is not there keeps the dialog open.
        {0, "Mann, Thomas", "Mann, T.", false, std::nullopt, 1, false, nullptr},
        // ... until the list gives one that is.
        {0, "Mann, Thomas", "Mann, T.", false, QStringLiteral("Mann, Thomas"), 1, true, nullptr},
        // A new keyword ticked as new: added once, no list.
        {4, "Roman", "Epik", true, std::nullopt, 0, true, nullptr},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n++);
        Settings->DbCount = 0;
        CreateDatabase("db" + std::to_string(n) + ".dbf", Library());
        TMDIChild* w = Open(1);
        Tdsgodlg1 job(nullptr, font);
        job.Source = &w->Data();
        Tds_aktdlg dialog(nullptr, session, job, font);
        int listCalls = 0;
        // Stands in for the reference list, counting its calls and returning the answer of the
        // case. nullopt stands for a cancelled list.
        ReferenceList() = [&](Tds_aktdlg&, QLineEdit&, ReferenceSlot, const QString&, const QString&) {
            ++listCalls;
            return k.listAnswer;
        };
        dialog.show();
        EXPECT_EQ(0, dialog.ComboBox1->currentIndex());
        EXPECT_TRUE(dialog.CheckBox1->isVisible());
        dialog.ComboBox1->setCurrentIndex(k.field);
        // The box for a new value makes sense only with a reference table, so it disappears for
        // the year.
        EXPECT_EQ(kReplaceFields[k.field].slot.has_value(), dialog.CheckBox1->isVisible());
        dialog.Edit1->setText(QString::fromUtf8(k.search));
        // Leaving the field starts the look-up of the search value. The event is sent by hand, so
        // the test does not depend on which window has the focus. The text must survive it, even
        // when the list was opened and cancelled.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(dialog.Edit1, &leave);
        EXPECT_EQ(QString::fromUtf8(k.search), dialog.Edit1->text());
        dialog.Edit2->setText(QString::fromUtf8(k.replacement));
        dialog.CheckBox1->setChecked(k.addNew);
        if (k.box)
            boxes.Expect(QString::fromUtf8(k.box), MessageResult::Ok);
        if (k.started) {
            ConfirmWhenDone(job);
            // With "Mann, T." the first OK finds no such author and opens the list, which supplies
            // "Mann, Thomas". The dialog stays open until the second OK, which finds that value
            // and starts the job, so the list is called only once.
            if (k.listAnswer)
                dialog.OKBtn->click(); // the list answers; the second OK starts
        }
        dialog.OKBtn->click();
        EXPECT_EQ(k.listCalls, listCalls);
        EXPECT_EQ(0u, boxes.Pending());
        // A refused value leaves the dialog open with the job not run; a started one closes it.
        EXPECT_EQ(!k.started, dialog.isVisible());
        EXPECT_EQ(k.started, job.JobFinished());
        if (k.started) {
            EXPECT_EQ(QString::fromLatin1(kReplaceFields[k.field].field), job.FieldName);
        }
        if (k.addNew) {
            auto keywords = References(kKeywordSlot);
            // Exactly one entry: ticking the box adds the keyword to the reference table and does
            // not add it again during the job.
            EXPECT_EQ(1, std::count(keywords.begin(), keywords.end(), QStringLiteral("Epik")));
        }
        delete w;
    }
}

// Presses F4 in one of the two edit fields and checks whether the list opens and what it is given.
// No job is started, so the progress dialog needs no source.
TEST_F(BatchDialogs, F4OpensTheListForFieldsWithAReferenceTable)
{
    struct Case {
        int field;
        bool onEdit2;
        bool ticked;
        bool listOpens;
    } cases[] = {
        {0, false, false, true}, // even for a value the table holds
        {0, true, true, false},  // a replacement ticked as new needs no list
        {5, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        Tdsgodlg1 job(nullptr, font);
        Tds_aktdlg dialog(nullptr, session, job, font);
        QString listTyped;
        int listCalls = 0;
        ReferenceList() = [&](Tds_aktdlg&, QLineEdit&, ReferenceSlot slot, const QString& key,
                              const QString& typed) {
            // Only the author rows may come here, so slot and key can be compared with fixed
            // values. The typed text is kept to show that it reaches the list.
            ++listCalls;
            EXPECT_EQ(kAuthorSlot, slot);
            EXPECT_EQ(QStringLiteral("AUTOR"), key);
            listTyped = typed;
            return std::optional<QString>(QStringLiteral("Mann, Thomas"));
        };
        dialog.show();
        dialog.ComboBox1->setCurrentIndex(k.field);
        // The tick concerns the replacement value, so the row with it sends the key to Edit2.
        dialog.CheckBox1->setChecked(k.ticked);
        QLineEdit* edit = k.onEdit2 ? dialog.Edit2 : dialog.Edit1;
        edit->setText(QStringLiteral("Mann, Thomas"));
        QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        QApplication::sendEvent(edit, &f4);
        EXPECT_EQ(k.listOpens ? 1 : 0, listCalls);
        EXPECT_EQ(k.listOpens ? QStringLiteral("Mann, Thomas") : QString(), listTyped);
        // ValueAccepted is 0 after the list was opened and 1 when no list was needed.
        EXPECT_EQ(k.listOpens ? 0 : 1, dialog.ValueAccepted);
        // The request for the list must not outlast the key press, or a later check would open it
        // for a value that is present.
        EXPECT_EQ(0, dialog.ForceList);
    }
}

} // namespace
