// TSyswideakt: the rename runs when the dialog is shown and the dialog closes itself; a locked
// record is waited for until released or cancelled, and what was left is told.
#include "records/reference/sysakt.h"
#include "tests/records/browse_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace karto::test {
namespace {

// Each test starts with one registered database in which two of three records carry the old
// author.
class RenameDialogTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        Build();
    }

    // The count goes back to 0 so that a rebuilt database is registered in place of the former one
    // and not in addition to it.
    void Build()
    {
        Settings->DbCount = 0;
        db = CreateDatabase("eins.dbf", {{{"AUTOR", "Alt"}, {"TITEL", "Erstes"}},
                                         {{"AUTOR", "Alt"}, {"TITEL", "Zweites"}, {"TITEL1", "Teil"}},
                                         {{"AUTOR", "Berg"}, {"TITEL", "Drittes"}}});
    }

    // All fields must be set before exec, because showing the dialog already starts the rename. An
    // empty own title means that no record is treated as the caller's.
    std::unique_ptr<TSyswideakt> Dialog(const char* ownTitle = "")
    {
        auto d = std::make_unique<TSyswideakt>(nullptr, session, QFont());
        d->UpdateField = "AUTOR";
        d->OldValue = "Alt";
        d->NewValue = "Neu";
        d->OwnRecordTitle = ownTitle;
        return d;
    }

    std::vector<std::string> Authors()
    {
        std::vector<std::string> out;
        auto c = session.Open(db);
        for (c->First(); !c->Eof(); c->Next())
            out.push_back(c->Field("AUTOR").AsText());
        return out;
    }

    std::string db;
};

TEST_F(RenameDialogTest, RunsOnShowShowsTheJobAndClosesItself)
{
    auto d = Dialog();
    // Nothing clicks a button here, so exec returns only if the dialog closes itself.
    EXPECT_EQ(d->exec(), QDialog::Accepted);
    EXPECT_EQ(d->UpdatedCount, 2);
    EXPECT_EQ(d->Label6->text(), "2");
    EXPECT_EQ(d->Gauge1->value(), 100);
    EXPECT_EQ(d->windowTitle(), "Systemweite Aktualisierung.");
    EXPECT_EQ(d->Label3->text(), "\" Alt \"  durch");
    EXPECT_EQ(d->Label4->text(), "\" Neu \".");
    EXPECT_EQ(d->Label7->text(), "Aktuelle Datenbank: eins.dbf");
    EXPECT_EQ(Authors(), (std::vector<std::string>{"Neu", "Neu", "Berg"}));
    EXPECT_EQ(boxes.Shown().size(), 0u);
}

TEST_F(RenameDialogTest, WaitsOnALockedRecordUntilCancelledAndTellsWhatIsLeft)
{
    struct Case {
        const char* name;
        bool release; // the other user lets go (else the user cancels)
        std::vector<std::string> authors;
    };
    const Case cases[] = {
        {"released", true, {"Neu", "Neu", "Berg"}},
        {"cancelled", false, {"Alt", "Alt", "Berg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case renames the records, so the second needs fresh ones.
        Build();
        auto holder = session.Open(db);
        holder->Edit(); // record 1, first in AUTOR order
        auto d = Dialog();
        QString seen;
        // The timer fires inside the dialog's own event loop, so this works only if the dialog
        // keeps handling events while it waits. The text is read first, as either action ends the
        // wait.
        QTimer::singleShot(400, d.get(), [&] {
            seen = d->Label8->text();
            if (c.release)
                holder->Cancel();
            else
                d->BitBtn1->click();
        });
        // The box has to be announced before exec, since it appears during that call. It counts 2
        // because the run stops at the very first match.
        if (!c.release)
            boxes.Expect("Die Aktualisierung wurde abgebrochen.\nDen alten Wert tragen noch:\n  eins.dbf: 2",
                         platform::MessageResult::Ok);
        d->exec();
        EXPECT_EQ(seen, "Datensatz gesperrt, warte auf Freigabe...");
        EXPECT_EQ(Authors(), c.authors);
        EXPECT_EQ(d->Result().cancelled, !c.release);
    }
}

TEST_F(RenameDialogTest, SkipsTheCallersOwnRecordAndSaysSo)
{
    // Nobody releases this record. Its title and continuation join to "Zweites Teil", which marks
    // it as the caller's own; a plain wait would never end.
    auto holder = session.Open(db);
    holder->GotoRecord(2);
    holder->Edit();
    auto d = Dialog("Zweites Teil");
    boxes.Expect("eins.dbf: Zweites Teil", platform::MessageResult::Ok);
    d->exec();
    EXPECT_EQ(Authors(), (std::vector<std::string>{"Neu", "Alt", "Berg"}));
    EXPECT_EQ(d->UpdatedCount, 1);
}

} // namespace
} // namespace karto::test
