// TLDTable: creating tables with a language driver, as every table of the system is created.
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "platform/ldtable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using engine::FieldDef;

namespace {

// Reads in binary mode, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The literature database: 32 fields and 20 tags.
void SetLiteratureLayout(TLDTable& t)
{
    auto text = [](const char* n, uint8_t w) { return FieldDef::Text(n, w); };
    t.FieldDefs() = {text("Bearb", 4),   text("STATUS", 4),   text("Autor", 72),    text("Autor1", 72),
                     text("Titel", 72),  text("Titel1", 182), text("Zeitschr", 72), text("Zeitschr1", 68),
                     text("Verlag", 30), text("Band", 10),    text("Jahrgang", 8),  FieldDef::Integer("Jahr"),
                     text("Ort", 32),    text("Katalog", 22), text("Standort", 22), text("Schlagw", 30)};
    // Adds Schlagw0 to Schlagw8. With 16 fields before and 7 after them the table has 16 + 9 + 7 =
    // 32 fields.
    for (int i = 0; i <= 8; ++i)
        t.FieldDefs().push_back(text(("Schlagw" + std::to_string(i)).c_str(), 30));
    t.FieldDefs().insert(t.FieldDefs().end(),
                         {text("ISBN", 14), text("ISSN", 10), FieldDef::Integer("Sondernr"),
                          FieldDef::OfDate("Am"), text("von", 12), FieldDef::Memo("Memo1"),
                          FieldDef::Integer("Auflage")});
    // The field list is assigned as a whole, but the tags are only appended, so old ones have to
    // go first. The tags then number 9 + 9 + 2 = 20.
    t.IndexDefs().clear();
    for (const char* tag :
         {"Autor", "Titel", "Zeitschr", "Band", "Jahr", "Jahrgang", "Katalog", "Verlag", "Schlagw"})
        t.IndexDefs().push_back({tag, tag, 0});
    for (int i = 0; i <= 8; ++i)
        t.IndexDefs().push_back({"Schlagw" + std::to_string(i), "Schlagw" + std::to_string(i), 0});
    t.IndexDefs().push_back({"Standort", "Standort", 0});
    // The field was defined as STATUS; the tag can spell it differently because field names are
    // found without regard to case.
    t.IndexDefs().push_back({"Status", "Status", 0});
}

TEST(TLDTable, CreatesTheLiteratureTableWithTheAnsiDriver)
{
    karto::test::TempDir dir;
    // Declared before the table that is built on it, so it is destroyed after the table.
    engine::Session session;
    TLDTable t(session);
    t.SetTableName(dir.file("LIT.DBF"));
    t.SetTableType(TTableType::ttDBase);
    t.SetLangDriver("DBWINUS0");
    SetLiteratureLayout(t);
    // Checks the layout itself first, so a slip in the lists above is not mistaken for a failure
    // of CreateTable.
    ASSERT_EQ(32u, t.FieldDefs().size());
    ASSERT_EQ(20u, t.IndexDefs().size());
    t.CreateTable();

    t.Open();
    EXPECT_EQ(32u, t.Cursor().FieldCount());
    // Field numbers start at 0, and names come back in capitals: Zeitschr1, the eighth definition,
    // is field 7. Memo1 follows 16 + 9 + 5 others and so has index 30, found here by a name in
    // small letters.
    EXPECT_EQ("ZEITSCHR1", t.Cursor().layout().field(7).name);
    EXPECT_EQ(30, t.Cursor().FieldIndex("memo1"));
    EXPECT_EQ(0x57, t.Cursor().table().language_driver());
    t.Cursor().Append();
    // One cp1252 byte for the umlaut. The escape ends at the 't' because that is no hex digit; a
    // letter from a to f in its place would be read as part of the number.
    t.Cursor().SetField("AUTOR", engine::Value::Text("G\xF6the"));
    t.Cursor().Post();
    EXPECT_THROW(t.CreateTable(), engine::Error); // not while open
    t.Close();

    t.CreateTable(); // replaces the table: its record is gone
    t.Open();
    // The record posted before the second CreateTable would show up here if the old file had been
    // kept.
    EXPECT_EQ(0u, t.Cursor().RecordCount());
}

TEST(TLDTable, LanguageDriverAndTableTypeDecideHowTheTableIsCreated)
{
    struct Case {
        const char* name;
        TTableType type;
        std::string driver;
        bool created;
    } cases[] = {
        {"a.dbf", TTableType::ttDefault, "DBWINUS0", true},
        {"b", TTableType::ttDefault, "dbwinus0", true},
        {"c.DBF", TTableType::ttDefault, "", true}, // the engine's default driver
        {"d.txt", TTableType::ttDBase, "DBWINUS0", true},
        {"e.db", TTableType::ttDefault, "DBWINUS0", false},
        {"f.dbf", TTableType::ttParadox, "DBWINUS0", false},
        {"g.dbf", TTableType::ttDefault, "DB437US0", false},
    };
    karto::test::TempDir dir;
    engine::Session session;
    // With ttDefault the extension decides: .dbf or none gives a dBASE table, .db is refused. An
    // explicit type outweighs the extension, so d.txt is created as ttDBase and f.dbf is refused
    // as ttParadox. The driver name is compared without regard to case, and DB437US0 is refused.
    for (const Case& k : cases) {
        // A new object for each case, so no type, driver or field list is carried over from the
        // one before.
        TLDTable t(session);
        t.SetTableName(dir.file(k.name));
        t.SetTableType(k.type);
        t.SetLangDriver(k.driver);
        t.FieldDefs() = {FieldDef::Text("A", 3)};
        if (!k.created) {
            EXPECT_THROW(t.CreateTable(), engine::Error) << k.name;
            continue;
        }
        t.CreateTable();
        t.Open();
        EXPECT_EQ(0x57, t.Cursor().table().language_driver()) << k.name;
    }
    // Table "b" was named without an extension, so finding b.dbf proves that one was added. The
    // byte is read from the file itself, not through the engine that wrote it.
    EXPECT_EQ(0x57, static_cast<unsigned char>(ReadBytes(dir.file("b.dbf"))[engine::kHdrLanguageDriver]));
}

TEST(TLDTable, LangDriverHoldsAtMost255Characters)
{
    engine::Session session;
    TLDTable t(session);
    EXPECT_EQ("", t.LangDriver());
    // A name that is too long is cut silently: of 300 characters 255 remain, and no error is
    // thrown.
    t.SetLangDriver(std::string(300, 'x'));
    EXPECT_EQ(std::string(255, 'x'), t.LangDriver());
    t.SetLangDriver("DBWINUS0");
    EXPECT_EQ("DBWINUS0", t.LangDriver());
    TLDTable empty(session);
    empty.SetTableName("/nirgends/x.dbf");
    EXPECT_THROW(empty.CreateTable(), engine::Error); // no field definitions
}

} // namespace
