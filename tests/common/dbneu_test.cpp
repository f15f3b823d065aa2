/*
 * Drives the dialog that creates a new literature database, from the check of the typed name to
 * the files and settings it leaves behind. Two plain tests pin the name rules and the path
 * building; the others share a fixture that starts with one registered database and a separate
 * data directory. Its helper fills in a dialog and calls the OK handler directly, after which a
 * test compares the dialog's result and output fields, the files on disk, Settings and the INI
 * text. Answers to message boxes are queued in boxes, so each expectation has to stand before the
 * click that raises the box.
 */
#include "common/dbneu.h"

#include "common/filelists.h"
#include "common/literaturetable.h"
#include "engine/dbf_format.h"
#include "support/program_dir_fixture.h"

#include <QLabel>
#include <QLineEdit>

namespace {

namespace fs = std::filesystem;
using platform::MessageResult;

TEST(NewDatabaseName, AcceptsDosNamesWithDbfAndRefusesEverythingElse)
{
    // The name is stored in lower case because IsValidDatabaseName is tried here only with input
    // the dialog has already converted.
    struct Case {
        const char* name; // already lower-cased, as the dialog checks it
        bool valid;
    };
    // The pairs mark the limits. With ".dbf" the stem may have eight characters: "abcdefgh.dbf"
    // passes, "literatur.dbf" with nine does not. Without a dot twelve pass ("abcdefghijkl") and
    // thirteen fail. A slash is refused, so "../x" cannot lead out of the directory chosen in the
    // dialog.
    const Case cases[] = {
        {"lit.dbf", true},      {"neu", true},
        {"abcdefgh.dbf", true}, {"a.dbf", true},
        {"abcdefghijkl", true}, {"literatur.dbf", false},
        {"a.dbfx", false},      {"lit.txt", false},
        {"*.dbf", false},       {"a?.dbf", false},
        {".dbf", false},        {"abcdefghijklm", false},
        {"x.y.dbf", false},     {"", false},
        {"a/b.dbf", false},     {"../x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidDatabaseName(QString::fromUtf8(c.name))) << c.name;
}

// A suffix already typed is not added again, and a directory that ends in a slash gets no second
// one: "/" and "neu" give "/neu.dbf", not "//neu.dbf".
TEST(NewDatabaseName, PathGetsDbfOnceAndNoDoubledSlashInTheRoot)
{
    EXPECT_EQ(QStringLiteral("/neu.dbf"), NewDatabasePath("/", "neu"));
    EXPECT_EQ(QStringLiteral("/daten/lit.dbf"), NewDatabasePath("/daten", "lit.dbf"));
    EXPECT_EQ(QStringLiteral("/daten/lit.dbf"), NewDatabasePath("/daten/", "lit"));
}

// Every test starts with the database count at 1, so a successful creation shows as 2 and a
// refused one leaves 1.
class NewDatabaseTest : public karto::test::ProgramDirTest {
protected:
    void SetUp() override
    {
        ProgramDirTest::SetUp();
        fs::create_directory(dataDir);
        registered = progDir + "/alt.dbf";
        CreateLiteratureTable(registered);
        // An entry is the table's path and its description joined by a slash, the same form the
        // INI checks below look for.
        WriteIniWithDatabases({registered + "/Alte Literatur"});
        // Loads the entry just written into Settings. The fatal assertion matters: if loading
        // fails, the test body is not run against an empty list.
        ASSERT_TRUE(ReadIniSection("Datenbanken"));
    }

    // A dialog in dataDir with the name and description typed, then OK.
    std::unique_ptr<Tneue_db> Ok(const QString& name, const QString& alias = QStringLiteral("Neue Literatur"))
    {
        auto dialog = std::make_unique<Tneue_db>(nullptr, session, &dialogFont);
        // EXPECT instead of ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_TRUE(dialog->DirectoryListBox1->SetDirectory(QString::fromStdString(dataDir)));
        dialog->Db_Name->setText(name);
        dialog->Aliasedit->setText(alias);
        // The handler runs without exec(), so no event loop is needed and the caller can inspect
        // the finished dialog.
        dialog->OKBtnClick();
        return dialog;
    }

    // Only the path is formed here; SetUp creates the directory. The initializer can use tmp
    // because base class members are constructed first.
    const std::string dataDir = tmp.file("Daten");
    std::string registered;
    // A member, so that it outlives the dialogs that receive its address.
    QFont dialogFont{QStringLiteral("Arial"), 9};
};

// Checks one creation from end to end. The name is typed in capitals and the description is 60
// characters long, to show that the name is lower-cased and the description cut to 50.
TEST_F(NewDatabaseTest, OkCreatesTheLiteratureLayoutWithItsTagsAndRegistersItAtTheEnd)
{
    std::unique_ptr<Tneue_db> dialog = Ok("LIT.DBF", QString(60, QChar(u'ü')));
    const std::string path = dataDir + "/lit.dbf";
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_EQ(QStringLiteral("lit.dbf"), dialog->Db_Name->text());
    EXPECT_EQ(QString::fromStdString(path), dialog->DbPfad);
    // The cut counts characters, not bytes: 50 times "ü" remain, although each takes two bytes in
    // UTF-8.
    EXPECT_EQ(QString(50, QChar(u'ü')), dialog->DbAlias);

    auto table = session.Open(path);
    const std::vector<engine::FieldDef> expected = LiteratureFields();
    // Fatal, because the loops below index fields 0 to 31.
    ASSERT_EQ(32u, table->layout().size());
    // Field number and width as plain figures. Comparing with LiteratureFields() alone would still
    // pass if that list and the created table changed together.
    const std::pair<int, uint8_t> widths[] = {{0, 4},   {2, 72},  {5, 182}, {7, 68},  {8, 30},
                                              {9, 10},  {10, 8},  {12, 32}, {13, 22}, {24, 30},
                                              {25, 14}, {26, 10}, {29, 12}};
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(FieldNameByNumber(i).toStdString(), table->layout().field(i).name) << i;
        EXPECT_EQ(expected[i], table->layout().field(i)) << i;
    }
    for (auto [field, width] : widths)
        EXPECT_EQ(width, table->layout().field(field).width) << field;
    for (int field : {11, 27, 31}) {
        EXPECT_EQ(engine::FieldType::Numeric, table->layout().field(field).type) << field;
        EXPECT_EQ(engine::kIntegerWidth, table->layout().field(field).width) << field;
    }
    EXPECT_EQ(engine::FieldType::Date, table->layout().field(28).type);
    EXPECT_EQ(engine::FieldType::Memo, table->layout().field(30).type);
    EXPECT_TRUE(table->table().production_index());
    EXPECT_TRUE(HasLiteratureLayout(table->layout()));
    // Gives up the cursor before the test reads the header bytes and opens the index file itself.
    table.reset();

    // The fixed part of a dBase header is 32 bytes long, and the language driver byte lies inside
    // it.
    const std::string header = karto::test::ReadFileBytes(path).substr(0, 32);
    EXPECT_EQ(char(engine::kDbWinUs0), header[engine::kHdrLanguageDriver]);
    // The memo field makes the table need a companion .dbt file.
    EXPECT_TRUE(fs::exists(dataDir + "/lit.dbt"));
    ASSERT_TRUE(fs::exists(dataDir + "/lit.mdx"));
    // The index is opened here without its table, so the test has to supply the name, type, record
    // offset and width of each field a key may come from. The memo is left out, since its text
    // lies in the .dbt and not in the record.
    std::vector<engine::IndexField> keyed;
    engine::Layout layout(LiteratureFields());
    for (size_t i = 0; i < layout.size(); ++i)
        if (layout.field(i).type != engine::FieldType::Memo)
            keyed.push_back(
                {layout.field(i).name, char(layout.field(i).type), layout.offset(i), layout.field(i).width});
    auto mdx = engine::Mdx::Open(engine::Env::Default(), dataDir + "/lit.mdx", keyed, true);
    // Compared by position, so the order in which the tags are created counts as well as their
    // names.
    const char* tags[] = {"AUTOR",    "TITEL",    "ZEITSCHR", "BAND",     "JAHR",     "JAHRGANG", "KATALOG",
                          "VERLAG",   "SCHLAGW",  "SCHLAGW0", "SCHLAGW1", "SCHLAGW2", "SCHLAGW3", "SCHLAGW4",
                          "SCHLAGW5", "SCHLAGW6", "SCHLAGW7", "SCHLAGW8", "STANDORT", "STATUS"};
    ASSERT_EQ(20u, mdx->TagCount());
    for (size_t t = 0; t < 20; ++t) {
        EXPECT_EQ(tags[t], mdx->Tag(t).name) << t;
        // The tag's name must match exactly, while the field it refers to may differ in case.
        EXPECT_TRUE(engine::EqualsNoCase(tags[t], mdx->Tag(t).field)) << t;
    }

    // DbPaths counts from 1: the database registered by the fixture stays at 1 and the new one is
    // appended at 2.
    ASSERT_EQ(2, Settings->DbCount);
    EXPECT_EQ(QString::fromStdString(registered), Settings->DbPaths[1]);
    EXPECT_EQ(QString::fromStdString(path), Settings->DbPaths[2]);
    // The line breaks in the search text tie the count to the entry after it, so this also shows
    // that the first entry kept its place.
    EXPECT_NE(std::string::npos, Ini().find("Dateien=2\r\nDatei1=" + registered + "/Alte Literatur\r\n"));
    EXPECT_NE(std::string::npos,
              Ini().find("Datei2=" + path + "/" + QString(50, QChar(u'ü')).toStdString() + "\r\n"));
}

// One valid name is followed by six invalid ones, each of which has to raise its message and leave
// the output path empty.
TEST_F(NewDatabaseTest, NameWithoutDotGetsDbfAndAnInvalidNameKeepsTheDialogOpen)
{
    std::unique_ptr<Tneue_db> neu = Ok("Neu");
    EXPECT_EQ(QDialog::Accepted, neu->result());
    EXPECT_EQ(QStringLiteral("neu.dbf"), neu->Db_Name->text());
    EXPECT_TRUE(fs::exists(dataDir + "/neu.dbf"));

    for (const char* name : {"Literatur.dbf", "a.dbfx", "lit.txt", "*.dbf", ".dbf", "abcdefghijklm"}) {
        const QString lower = QString::fromUtf8(name).toLower();
        // The message quotes the lower-cased name: typing "Literatur.dbf" reports "literatur.dbf",
        // so the conversion comes before the check.
        boxes.ExpectExact(QStringLiteral("Ungültiger Dateiname: >") + lower + QStringLiteral("<."),
                          MessageResult::Ok);
        std::unique_ptr<Tneue_db> dialog = Ok(QString::fromUtf8(name));
        EXPECT_EQ(0, dialog->result()) << name << ": the dialog stays open";
        EXPECT_TRUE(dialog->DbPfad.isEmpty());
    }
    // The fixture's database and "neu.dbf" make two; the six refused names added nothing.
    EXPECT_EQ(2, Settings->DbCount);
}

TEST_F(NewDatabaseTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    const std::string path = dataDir + "/lit.dbf";
    // The content is no dBase table, so the question depends on the file's existence alone. The
    // same bytes later show whether the file was touched.
    karto::test::WriteFileBytes(path, "kein dBase");
    const QString question = QStringLiteral("Die Datei ") + QString::fromStdString(path) +
                             QStringLiteral(" existiert bereits. Überschreiben?");

    // After No the file keeps its bytes and nothing is registered.
    boxes.ExpectExact(question, MessageResult::No);
    EXPECT_EQ(0, Ok("lit.dbf")->result());
    EXPECT_EQ("kein dBase", karto::test::ReadFileBytes(path));
    EXPECT_EQ(1, Settings->DbCount);

    // "LIT.dbf" raises the same question with the lower-case path, because the path is built from
    // the converted name.
    boxes.ExpectExact(question, MessageResult::Yes);
    EXPECT_EQ(QDialog::Accepted, Ok("LIT.dbf")->result());
    EXPECT_TRUE(HasLiteratureLayout(session.Open(path)->layout()));
    EXPECT_EQ(2, Settings->DbCount);
}

// Neither kind of table may be replaced, and the dialog says so without offering the overwrite
// question.
TEST_F(NewDatabaseTest, RegisteredDatabasesAndReferenceTablesAreNeverOverwritten)
{
    // Adds one record as a marker. A newly created table would not contain it, so the count of 1
    // at the end proves that the file was left alone.
    auto table = session.Open(registered);
    table->Append();
    table->SetField("AUTOR", engine::Value::Text("Goethe"));
    table->Post();
    // Closed before the dialog is tried, so the refusal comes from the registration and not from a
    // table in use.
    table.reset();
    // The path is stored with a capital A while the test types "autor.dbf", so the comparison has
    // to ignore case.
    Settings->RefTablePaths[0] = QString::fromStdString(dataDir + "/Autor.dbf");
    karto::test::WriteFileBytes(dataDir + "/Autor.dbf", "Referenz");

    struct Case {
        std::string dir;
        QString name;
        QString message;
    };
    const Case cases[] = {
        {progDir, "ALT.DBF",
         QStringLiteral(
             " gehört zur eingebundenen Datenbank \"Alte Literatur\" und wird nicht überschrieben.")},
        {dataDir, "autor.dbf",
         QStringLiteral(" ist eine Referenztabelle von Karto und wird nicht überschrieben.")},
    };
    for (const Case& c : cases) {
        // Only the part after the file path is given, since the path differs between the cases.
        boxes.Expect(c.message, MessageResult::Ok);
        auto dialog = std::make_unique<Tneue_db>(nullptr, session, &dialogFont);
        // Built by hand instead of through Ok(), which is tied to dataDir; the first case needs
        // the program directory.
        dialog->DirectoryListBox1->SetDirectory(QString::fromStdString(c.dir));
        dialog->Db_Name->setText(c.name);
        dialog->OKBtnClick();
        EXPECT_EQ(0, dialog->result()) << c.name.toStdString();
    }
    EXPECT_EQ(1u, session.Open(registered)->RecordCount());
    EXPECT_EQ("Referenz", karto::test::ReadFileBytes(dataDir + "/Autor.dbf"));
    EXPECT_EQ(1, Settings->DbCount);
}

TEST_F(NewDatabaseTest, TwentyRegisteredDatabasesAreRefusedBeforeAnythingIsCreated)
{
    // Starts at 2 because the fixture already fills slot 1. The paths need not exist, as only the
    // number of entries counts.
    for (int i = 2; i <= kMaxDatabases; ++i)
        ASSERT_TRUE(Settings->AddDatabase(QStringLiteral("/x/%1.dbf").arg(i), QStringLiteral("D%1").arg(i)));
    boxes.Expect(QStringLiteral("Es sind bereits 20 Datenbanken im System eingebunden."), MessageResult::Ok);
    std::unique_ptr<Tneue_db> dialog = Ok("neu");
    EXPECT_EQ(QDialog::Rejected, dialog->result());
    EXPECT_TRUE(dialog->DbPfad.isEmpty());
    // The limit is checked before the table is written, so there is no file to remove afterwards.
    EXPECT_FALSE(fs::exists(dataDir + "/neu.dbf"));
    EXPECT_EQ(kMaxDatabases, Settings->DbCount);
}

TEST_F(NewDatabaseTest, AFailedCreationIsReportedLeavesNoHalfTableAndRegistersNothing)
{
    struct Case {
        const char* what;
        // Runs after the directory has been chosen and just before OK.
        std::function<void()> fault;
    };
    // One fault removes the target directory, the other makes only the index creation fail. In
    // both cases no neu.dbf may be left.
    const Case cases[] = {
        {"directory gone", [this] { fs::remove_all(dataDir); }},
        {"index not written", [this] { indexes.failCreate = true; }},
    };
    for (const Case& c : cases) {
        // The first case deletes the directory, so it is restored for the next; the call does no
        // harm when it still exists.
        fs::create_directories(dataDir);
        auto dialog = std::make_unique<Tneue_db>(nullptr, session, &dialogFont);
        ASSERT_TRUE(dialog->DirectoryListBox1->SetDirectory(QString::fromStdString(dataDir)));
        dialog->Db_Name->setText("neu");
        // Must follow SetDirectory, which would itself fail on a directory that has already been
        // removed.
        c.fault();
        boxes.ExpectExact(QStringLiteral("Datenbank konnte nicht korrekt angelegt werden !"),
                          MessageResult::Ok);
        dialog->OKBtnClick();
        // Cleared straight after the click, so that the fault does not reach beyond its own case.
        indexes.failCreate = false;
        EXPECT_EQ(QDialog::Rejected, dialog->result()) << c.what;
        EXPECT_TRUE(dialog->DbPfad.isEmpty()) << c.what;
        EXPECT_TRUE(dialog->DbAlias.isEmpty()) << c.what;
        EXPECT_FALSE(fs::exists(dataDir + "/neu.dbf")) << c.what;
        EXPECT_EQ(1, Settings->DbCount) << c.what;
        EXPECT_EQ(std::string::npos, Ini().find("neu.dbf")) << c.what;
    }
}

// With a font the dialog takes over its family and size; with a null pointer it uses its own.
TEST_F(NewDatabaseTest, TheLibraryDialogKeepsItsOwnFontAndPlainLabels)
{
    const QFont big(QStringLiteral("Times New Roman"), 14);
    Tneue_db program(nullptr, session, &big);
    Tneue_db library(nullptr, session, nullptr);
    EXPECT_EQ(QStringLiteral("Times New Roman"), program.font().family());
    // 14 points at 96 dots per inch are 14 * 96 / 72 = 18.67 pixels, rounded to 19.
    EXPECT_EQ(19, program.font().pixelSize());
    EXPECT_TRUE(program.Label1->font().bold());
    EXPECT_EQ(QStringLiteral("Arial"), library.font().family());
    EXPECT_EQ(12, library.font().pixelSize());
    EXPECT_FALSE(library.Label3->font().bold());
    // The name field starts with a pattern that the name check refuses, so OK on an untouched
    // dialog creates nothing.
    EXPECT_EQ(QStringLiteral("*.dbf"), library.Db_Name->text());
    EXPECT_EQ(QSize(516, 313), library.size());
}

TEST_F(NewDatabaseTest, ChoosingAFileCopiesItsNameAndTheListShowsOnlyTables)
{
    // The contents are no tables: the list goes by the file name alone and accepts the suffix in
    // either case.
    for (const char* name : {"b.DBF", "a.dbf", "c.txt"})
        karto::test::WriteFileBytes(dataDir + "/" + name, "x");
    fs::create_directory(dataDir + "/Unter");
    Tneue_db dialog(nullptr, session, &dialogFont);
    ASSERT_TRUE(dialog.DirectoryListBox1->SetDirectory(QString::fromStdString(dataDir)));
    ASSERT_EQ(2, dialog.FileListBox1->count());
    EXPECT_EQ(QStringLiteral("a.dbf"), dialog.FileListBox1->item(0)->text());
    EXPECT_EQ(QStringLiteral("b.DBF"), dialog.FileListBox1->item(1)->text());
    // The selection ignores case, but the name field receives the spelling on disk, "b.DBF".
    EXPECT_TRUE(dialog.FileListBox1->SelectFile("B.dbf"));
    EXPECT_EQ(QStringLiteral("b.DBF"), dialog.Db_Name->text());

    // The new subdirectory is expected in the last row of the directory list.
    const int last = dialog.DirectoryListBox1->count() - 1;
    EXPECT_EQ(QString::fromStdString(dataDir + "/Unter"), dialog.DirectoryListBox1->PathAt(last));
    // Emitting the signal stands in for the user activating the row. The file list has to follow,
    // and is empty because the subdirectory is.
    emit dialog.DirectoryListBox1->itemActivated(dialog.DirectoryListBox1->item(last));
    EXPECT_EQ(QString::fromStdString(dataDir + "/Unter"), dialog.DirectoryListBox1->Directory());
    EXPECT_EQ(0, dialog.FileListBox1->count());
    // A failed change returns false and leaves the previous directory selected.
    EXPECT_FALSE(dialog.DirectoryListBox1->SetDirectory(QString::fromStdString(dataDir + "/fehlt")));
    EXPECT_EQ(QString::fromStdString(dataDir + "/Unter"), dialog.DirectoryListBox1->Directory());
}

} // namespace
