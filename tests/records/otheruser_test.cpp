// Browse-window commands on a record that another user (another process) deleted or changed
// meanwhile: nothing is done to any other record, the user is told, and what is shown is the
// record as it is now.
#include "browse_fixture.h"

#include "records/browse/childlocks.h"
#include "records/currentrecord.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

using karto::test::BrowseTest;
using karto::test::Fields;
using platform::MessageResult;

namespace {

std::vector<Fields> Library()
{
    return {
        {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Zauberberg"}},
        {{"AUTOR", "Fontane, Theodor"}, {"TITEL", "Effi Briest"}},
        {{"AUTOR", "Kafka, Franz"}, {"TITEL", "Der Proceß"}},
    };
}

// Another user's program: changes record `recno` of the table in a process of its own (delete,
// or a new TITEL) and ends.
void OtherUser(const std::string& path, uint32_t recno, const char* newTitle = nullptr)
{
    karto::test::Child other([&](karto::test::Child&) {
        engine::Session s;
        auto c = s.Open(path);
        if (!c->GotoRecord(recno))
            throw std::runtime_error("record missing");
        if (newTitle) {
            c->Edit();
            c->SetField("TITEL", engine::Value::Text(newTitle));
            c->Post();
        } else {
            c->Delete();
        }
    });
    ASSERT_EQ(0, other.Wait());
}

class OtherUserTest : public BrowseTest {
protected:
    std::vector<std::string> Titles(const std::string& path)
    {
        TTable t(session);
        t.SetTableName(path);
        t.Open();
        std::vector<std::string> titles;
        for (t.First(); !t.Eof(); t.Next())
            titles.push_back(Field(&t, "TITEL").toStdString());
        return titles;
    }
};

TEST_F(OtherUserTest, CommandsOnARecordAnotherUserDeletedDoNothingAndSaySo)
{
    enum class Command { Delete, Edit, View, DropCopy };
    const Command commands[] = {Command::Delete, Command::Edit, Command::View, Command::DropCopy};
    for (Command command : commands) {
        SCOPED_TRACE(static_cast<int>(command));
        const std::string n = std::to_string(static_cast<int>(command));
        Settings->DbCount = 0;
        std::string path = CreateDatabase("lit" + n + ".dbf", Library());
        std::string target = CreateDatabase("ziel" + n + ".dbf", {});
        std::vector<EditorMode> editorCalls;
        BrowseCommandHandlers().ShowEditor = [&](TMDIChild&, EditorMode mode) {
            editorCalls.push_back(mode);
        };
        TMDIChild* w = Open(1);
        TMDIChild* into = Open(2);
        w->Table1()->SetIndexName(QString());
        ASSERT_TRUE(w->Table1()->GotoRecord(2)); // "Effi Briest"; "Der Proceß" follows it

        OtherUser(path, 2);
        if (command == Command::Delete)
            boxes.Expect("Datensatz wirklich", MessageResult::Yes);
        boxes.ExpectExact(kRecordDeletedByOther, MessageResult::Ok);
        switch (command) {
        case Command::Delete:
            w->DeleteRecord();
            break;
        case Command::Edit:
            w->EditRecord();
            break;
        case Command::View:
            w->ViewRecord();
            break;
        case Command::DropCopy:
            w->Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmAutomatic);
            into->DropFrom(w->Pflegegrid1);
            break;
        }
        EXPECT_TRUE(editorCalls.empty());
        EXPECT_EQ((std::vector<std::string>{"Zauberberg", "Der Proceß"}), Titles(path));
        EXPECT_TRUE(Titles(target).empty());
        // Still on the record it meant, which is gone; the neighbour is not current.
        EXPECT_EQ(2u, w->Table1()->RecNo());
        EXPECT_TRUE(w->Table1()->RecordGone());
        EXPECT_EQ(TDataSetState::dsBrowse, w->Table1()->State());
        delete w;
        delete into;
    }
}

TEST_F(OtherUserTest, ViewAndEditShowTheRecordAsAnotherUserLeftIt)
{
    std::string path = CreateDatabase("lit.dbf", Library());
    QStringList shown;
    BrowseCommandHandlers().ShowEditor = [&](TMDIChild& child, EditorMode) {
        shown << Field(child.ShownDataSet(), "TITEL");
    };
    TMDIChild* w = Open(1);
    w->Table1()->SetIndexName(QString());
    ASSERT_TRUE(w->Table1()->GotoRecord(1));
    OtherUser(path, 1, "Der Zauberberg");
    w->ViewRecord();
    OtherUser(path, 1, "Zauberberg (Neuausgabe)");
    w->EditRecord();
    EXPECT_EQ((QStringList{QStringLiteral("Der Zauberberg"), QStringLiteral("Zauberberg (Neuausgabe)")}),
              shown);
}

TEST_F(OtherUserTest, TheLockTestTellsHeldFromDeletedFromFree)
{
    std::string path = CreateDatabase("lit.dbf", Library());
    BrowseCommandHandlers().ShowEditor = [](TMDIChild&, EditorMode) { ADD_FAILURE() << "editor shown"; };
    TMDIChild* w = Open(1);
    TTable& t = *w->Table1();
    t.SetIndexName(QString());
    ASSERT_TRUE(t.GotoRecord(2)); // standing there before the other user deletes it

    // The other process deletes record 2 and holds record 1; record 3 stays free.
    karto::test::Child other([&](karto::test::Child& self) {
        engine::Session s;
        auto c = s.Open(path);
        c->GotoRecord(2);
        c->Delete();
        c->GotoRecord(1);
        c->Edit();
        self.Send('h');
        self.Receive();
        c->Cancel();
    });
    ASSERT_EQ('h', other.Receive());
    struct Case {
        uint32_t moveTo; // 0: stay where the last case left the table
        bool refresh;    // look at the table first (else the test itself finds out)
        RecordLock expected;
    } cases[] = {
        {0, false, RecordLock::Deleted},
        {0, true, RecordLock::Deleted},
        {1, false, RecordLock::Locked},
        {3, false, RecordLock::Free},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(&k - cases);
        if (k.moveTo) {
            ASSERT_TRUE(t.GotoRecord(k.moveTo));
        }
        if (k.refresh)
            t.Refresh();
        EXPECT_EQ(k.expected, TestRecordLock(t).state);
        EXPECT_EQ(TDataSetState::dsBrowse, t.State());
        EXPECT_EQ(k.expected != RecordLock::Free, IsChildRecordLocked(w->Data()));
    }
    // The browse window's edit and delete say which it is, each in its own words.
    ASSERT_TRUE(t.GotoRecord(1));
    boxes.ExpectExact(QStringLiteral("Datensatz von anderem Benutzer gesperrt. Bearbeitung nicht möglich."),
                      MessageResult::Ok);
    w->EditRecord();
    boxes.Expect("Datensatz wirklich", MessageResult::Yes)
        .ExpectExact(QStringLiteral("Datensatz ist von anderem Benutzer gesperrt. Datensatz nicht gelöscht."),
                     MessageResult::Ok);
    w->DeleteRecord();
    EXPECT_EQ((std::vector<std::string>{"Zauberberg", "Der Proceß"}), Titles(path));
    other.Send('q');
    EXPECT_EQ(0, other.Wait());
}

// The user clicks a row whose record another user deleted after the grid showed it: the window
// stays on its record and the highlight goes back to it, so what is marked is what commands use.
TEST_F(OtherUserTest, ClickingARowWhoseRecordIsGoneLeavesHighlightAndRecordTogether)
{
    std::string path = CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    w->Table1()->SetIndexName(QString());
    ASSERT_TRUE(w->Table1()->GotoRecord(1));
    TOwnDBGrid& grid = *w->Pflegegrid1;
    platform::DataGridModel& model = grid.GridModel();
    ASSERT_EQ(2u, model.RecNoAt(1)); // "Effi Briest" shown in the second row
    OtherUser(path, 2);

    grid.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(1u, w->Table1()->RecNo());
    EXPECT_EQ(0, model.CurrentRow());
    EXPECT_EQ(0, grid.currentIndex().row());
    EXPECT_EQ(2, model.rowCount());
    // The row now second shows the record after it, which can be chosen.
    grid.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(3u, w->Table1()->RecNo());
    EXPECT_EQ(1, grid.currentIndex().row());
}

} // namespace
