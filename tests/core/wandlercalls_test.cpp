// The program's calls into Wandler: a missing library leaves only the re-read of the databases; an
// answer table is handed over as a copy of its files that goes again.
#include "support/program_dir_fixture.h"

#include "core/wandlercalls.h"
#include "platform/paths.h"

namespace karto::test {
namespace {

class WandlerCallsTest : public ProgramDirTest {};

TEST_F(WandlerCallsTest, MissingLibraryOnlyReReadsTheDatabases)
{
    WriteIniWithDatabases({progDir + "/a.dbf/Erste"});
    ReadIniSection(QStringLiteral("Datenbanken"));
    ASSERT_EQ(Settings->DbCount, 1);
    // What a wizard would have done: a second database registered in KARTO.INI.
    WriteIniWithDatabases({progDir + "/a.dbf/Erste", progDir + "/b.dbf/Zweite"});
    EXPECT_FALSE(CallImportWizard(QString::fromStdString(progDir), tmp.file("fehlt/libwandler.so")));
    EXPECT_EQ(Settings->DbCount, 2);
    EXPECT_EQ(QString(Settings->DbNames[2]), "Zweite");
    EXPECT_FALSE(CallExportWizard(QStringLiteral("x"), QString::fromStdString(progDir), ""));
}

TEST_F(WandlerCallsTest, AnswerSnapshotCopiesTableAndMemoAndGoesAgain)
{
    const std::string answer = progDir + "/ANTWORT.DBF";
    session.CreateTable(
        answer, {{engine::FieldDef::Text("TITEL", 20), engine::FieldDef::Memo("MEMO1")}, {}, {}}, true);
    {
        auto c = session.Open(answer, engine::ShareMode::Exclusive);
        c->Append();
        c->SetField("TITEL", engine::Value::Text("Eins"));
        c->SetField("MEMO1", engine::Value::Text(std::string(700, 'm')));
        c->Post();
    }
    const std::string temp = tmp.file("temp");
    std::filesystem::create_directory(temp);
    std::string copy;
    {
        // Named without extension and in another letter case, as a window names its answer.
        TableSnapshot snapshot(QString::fromStdString(progDir + "/antwort"), QString::fromStdString(temp));
        copy = snapshot.TableName().toStdString();
        EXPECT_EQ(ReadFileBytes(copy + ".dbf"), ReadFileBytes(answer));
        EXPECT_EQ(ReadFileBytes(copy + ".dbt"),
                  ReadFileBytes(platform::ResolveCaseBlind(progDir + "/antwort.dbt")));
        auto c = session.Open(copy);
        EXPECT_EQ(c->Field("MEMO1"), engine::Value::Text(std::string(700, 'm')));
    }
    EXPECT_FALSE(std::filesystem::exists(copy + ".dbf"));
    EXPECT_FALSE(std::filesystem::exists(copy + ".dbt"));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    EXPECT_THROW(TableSnapshot(QString::fromStdString(progDir + "/fehlt"), QString::fromStdString(temp)),
                 engine::Error);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

} // namespace
} // namespace karto::test
