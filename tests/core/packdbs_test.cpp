// The pack run and its dialog: deleted records go, the rest and their index stay usable; a table
// held by anyone else is refused with its line; the right list runs top to bottom; the messages
// are saved as cp1252 lines with CR LF.
#include "common/referencetables.h"
#include "core/packdbs.h"
#include "support/child_process.h"
#include "support/program_dir_fixture.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace karto::test {
namespace {

const QString kNotice = QStringLiteral("Ausgewählte Datenbanken wurden verkleinert.");

class PackTest : public ProgramDirTest {
protected:
    // A table with an AUTOR tag holding `keys`, of which those in `deleted` are then deleted.
    std::string MakeTable(const std::string& name, const std::vector<std::string>& keys,
                          const std::vector<std::string>& deleted = {})
    {
        const std::string path = progDir + "/" + name;
        engine::TableDef def{{engine::FieldDef::Text("AUTOR", 20)}, {{"AUTOR", "AUTOR"}}, "DBWINUS0"};
        db.CreateTable(path, def, true);
        auto c = db.Open(path);
        for (const std::string& k : keys) {
            c->Append();
            c->SetField("AUTOR", engine::Value::Text(k));
            c->Post();
        }
        for (const std::string& k : deleted) {
            c->SetIndexTag("AUTOR");
            EXPECT_TRUE(c->FindKey(k));
            c->Delete();
        }
        return path;
    }

    // Registers the databases (description, path) and puts the reference tables in progDir.
    void Register(const std::vector<std::pair<QString, std::string>>& dbs)
    {
        Settings->DbCount = uint8_t(dbs.size());
        for (size_t i = 0; i < dbs.size(); ++i) {
            Settings->DbNames[int(i) + 1] = dbs[i].first;
            Settings->DbPaths[int(i) + 1] = QString::fromStdString(dbs[i].second);
        }
        for (ReferenceSlot slot : kAllReferenceSlots)
            Settings->RefTablePaths[slot] = QString::fromStdString(progDir) + "/" + ReferenceFileName(slot);
    }

    // Keys in tag order and the records in the file (deleted ones included).
    std::pair<std::vector<std::string>, uint32_t> Contents(const std::string& path)
    {
        auto c = db.Open(path, engine::ShareMode::Shared, "AUTOR");
        std::vector<std::string> keys;
        for (c->First(); !c->Eof();) {
            keys.push_back(c->Field("AUTOR").AsText());
            if (!c->Next())
                break;
        }
        return {keys, c->table().RecordCount()};
    }

    engine::Session db; // production indexes kept up to date
};

TEST_F(PackTest, PackRemovesDeletedRecordsAndKeepsTheRestWithAUsableIndex)
{
    const std::string path =
        MakeTable("buch.dbf", {"Eco", "Duerer", "Cato", "Brecht", "Abel"}, {"Duerer", "Brecht"});
    Register({{QStringLiteral("Bücher"), path}});
    TPackRun run(db);
    EXPECT_EQ(run.PackEntry(QStringLiteral("Bücher")), QStringList{QStringLiteral("Verkleinere Bücher.")});
    EXPECT_TRUE(run.HoldsTable()); // the packed table stays held until the next entry or Close
    run.Close();

    auto [keys, records] = Contents(path);
    EXPECT_EQ(keys, (std::vector<std::string>{"Abel", "Cato", "Eco"}));
    EXPECT_EQ(records, 3u);
    auto c = db.Open(path, engine::ShareMode::Shared, "AUTOR");
    EXPECT_TRUE(c->FindKey("Cato"));
    EXPECT_FALSE(c->FindKey("Duerer"));
}

TEST_F(PackTest, TableThatCannotBeOpenedExclusivelyIsReportedAndLeftAlone)
{
    const std::string held = MakeTable("held.dbf", {"A", "B"}, {"A"});
    const std::string authors = MakeTable("Autor.dbf", {"A", "B"}, {"B"});
    Register({{QStringLiteral("Gehalten"), held}, {QStringLiteral("Fehlt"), progDir + "/nothere.dbf"}});
    auto browse = db.Open(held);         // a browse window's cursor
    auto authorsOpen = db.Open(authors); // the reference list has the authors open

    struct Case {
        QString entry;
        QString line;
    };
    const QString busy = QStringLiteral(" ist bereits geöffnet und kann somit nicht verkleinert werden. ");
    const Case cases[] = {
        {QStringLiteral("Gehalten"), QStringLiteral("Gehalten") + busy},
        {QStringLiteral("Fehlt"), QStringLiteral("Fehlt") + busy},
        {QStringLiteral("Unbekannt"), QStringLiteral("Unbekannt") + busy},
        {QStringLiteral("Hilfsindex: Autoren"),
         QStringLiteral("Hilfsindex: Autoren kann nicht geöffnet und kann somit nicht verkleinert werden. ")},
        {QStringLiteral("Hilfsindex: Titel"), QStringLiteral("Hilfsindex: Titel") + busy}, // no such file
    };
    TPackRun run(db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(run.PackEntry(c.entry), QStringList{c.line});
        EXPECT_FALSE(run.HoldsTable());
    }
    browse.reset();
    authorsOpen.reset();
    EXPECT_EQ(Contents(held).second, 2u); // untouched: the deleted record is still in the file
    EXPECT_EQ(Contents(authors).second, 2u);
}

TEST_F(PackTest, TableOpenInAnotherProgramIsRefusedUntilThatProgramLetsGo)
{
    const std::string path = MakeTable("shared.dbf", {"A", "B"}, {"A"});
    Register({{QStringLiteral("Geteilt"), path}});
    TPackRun run(db);
    {
        Child other([&path](Child& self) {
            engine::Session session;
            auto cursor = session.Open(path);
            self.Send('o');
            self.Receive(); // holds the table until told to go
        });
        ASSERT_EQ(other.Receive(), 'o');
        EXPECT_EQ(run.PackEntry(QStringLiteral("Geteilt")),
                  QStringList{QStringLiteral(
                      "Geteilt ist bereits geöffnet und kann somit nicht verkleinert werden. ")});
        other.Send('x');
        EXPECT_EQ(other.Wait(), 0);
    }
    EXPECT_EQ(run.PackEntry(QStringLiteral("Geteilt")), QStringList{QStringLiteral("Verkleinere Geteilt.")});
    run.Close();
    EXPECT_EQ(Contents(path).second, 1u);
}

// A disk that refuses to put the packed files in place.
struct RenameFailingEnv final : engine::EnvWrapper {
    RenameFailingEnv() : engine::EnvWrapper(engine::Env::Default()) {}
    void Rename(const std::string&, const std::string&) override { throw engine::Error("Schreibfehler"); }
};

TEST_F(PackTest, FailingPackIsReportedAfterItsLineAndLeavesTheTableWhole)
{
    const std::string path = MakeTable("voll.dbf", {"A", "B", "C"}, {"B"});
    Register({{QStringLiteral("Voll"), path}});
    RenameFailingEnv env;
    engine::Session failing(env);
    TPackRun run(failing);
    EXPECT_EQ(run.PackEntry(QStringLiteral("Voll")),
              (QStringList{QStringLiteral("Verkleinere Voll."),
                           QStringLiteral("Fehler beim Verkleinern von Voll.")}));
    run.Close();
    auto [keys, records] = Contents(path);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(records, 3u);
}

TEST_F(PackTest, DialogPacksTheRightListTopToBottomAndKeepsTheLeftList)
{
    const std::string a = MakeTable("a.dbf", {"1", "2"}, {"1"});
    const std::string b = MakeTable("b.dbf", {"1", "2"}, {"1"});
    const std::string c = MakeTable("c.dbf", {"1", "2"}, {"1"});
    const std::string twin = MakeTable("twin.dbf", {"1", "2"}, {"1"});
    // Two databases share a description: both entries pack the first.
    Register({{"A", a}, {"B", b}, {"C", c}, {"A", twin}});
    TVerkleinerndialog dialog(nullptr, db, QFont(QStringLiteral("Arial"), 8));
    ASSERT_EQ(dialog.SrcList->count(), 4 + 8);
    EXPECT_EQ(dialog.SrcList->item(4)->text(), QStringLiteral("Hilfsindex: Autoren"));
    EXPECT_EQ(dialog.SrcList->item(11)->text(), QStringLiteral("Hilfsindex: Verlag"));
    EXPECT_FALSE(dialog.Button3->isEnabled());

    for (int row : {0, 1, 2, 3})
        dialog.SrcList->item(row)->setSelected(true);
    dialog.Button1Click();
    QStringList right;
    for (int i = 0; i < dialog.DstList->count(); ++i)
        right << dialog.DstList->item(i)->text();
    EXPECT_EQ(right, (QStringList{"A", "C", "B", "A"})); // reverse order of the selection
    EXPECT_TRUE(dialog.Button3->isEnabled());
    EXPECT_EQ(dialog.SrcList->count(), 8);

    boxes.ExpectExact(kNotice, platform::MessageResult::Ok);
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.MessageLines(),
              (QStringList{"Verkleinere A.", "Verkleinere C.", "Verkleinere B.", "Verkleinere A."}));
    EXPECT_EQ(dialog.DstList->count(), 0);
    EXPECT_EQ(dialog.SrcList->count(), 8);
    EXPECT_FALSE(dialog.Button3->isEnabled());
    dialog.Run().Close();
    for (const std::string& path : {a, b, c})
        EXPECT_EQ(Contents(path).second, 1u) << path;
    EXPECT_EQ(Contents(twin).second, 2u); // the second "A" was never packed

    // Nothing chosen: only the notice, no line; messages accumulate over runs.
    boxes.ExpectExact(kNotice, platform::MessageResult::Ok);
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.MessageLines().size(), 4);
    dialog.Button2Click();
    EXPECT_EQ(dialog.DstList->count(), 8);
    EXPECT_EQ(dialog.SrcList->count(), 0);
    EXPECT_FALSE(dialog.Button1->isEnabled());
}

TEST_F(PackTest, SavedMessagesAreCp1252LinesEndingInCrLf)
{
    Register({});
    TVerkleinerndialog dialog(nullptr, db, QFont(QStringLiteral("Arial"), 8));
    dialog.Memo1->appendPlainText(QStringLiteral("Verkleinere Bücher."));
    dialog.Memo1->appendPlainText(QStringLiteral("Fehler beim Verkleinern von Maß."));
    const std::string file = tmp.file("meldungen.txt");
    WriteFileBytes(file, "old contents that are longer than the new ones ...................");
    QString target = QString::fromStdString(file);
    dialog.SaveDialog1 = [&target](QWidget*) { return target; };
    dialog.MeldungeninDateischreiben1Click();
    EXPECT_EQ(ReadFileBytes(file), "Verkleinere B\xfc"
                                   "cher.\r\nFehler beim Verkleinern von Ma\xdf.\r\n");

    // Cancelled: nothing written. Unwritable: the error box, the file as it was.
    target.clear();
    dialog.MeldungeninDateischreiben1Click();
    target = QString::fromStdString(tmp.file("no/such/dir/x.txt"));
    boxes.Expect(QStringLiteral("kann nicht erstellt werden"), platform::MessageResult::Ok);
    dialog.MeldungeninDateischreiben1Click();
    EXPECT_FALSE(std::filesystem::exists(tmp.file("no")));
}

} // namespace
} // namespace karto::test
