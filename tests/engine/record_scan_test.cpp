// The scan's tests on a record's bytes against the same tests through the field accessors, on
// bytes where the two could part: folded letters, padding, full and blank fields, deleted
// records; and what a scan sees of another session's changes made while it runs.
#include "engine/collation.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/qbe_cursor.h"

#include "table_fixture.h"

#include <gtest/gtest.h>

using namespace karto::test;

namespace {

// The records of the table, as the bytes of NAME (20), JAHR (11) and AM (8); '*' deletes.
struct RawRecord {
    char mark;
    std::string name, jahr, am;
};
const std::vector<RawRecord> kRecords = {
    {' ', "\xC4rger", "1990", "19900201"},              // 1: Ärger
    {' ', "b\xE4r", "1990", "00000000"},                // 2: bär
    {' ', "\x8A\x61\x66\x9Fr", "1990", ""},             // 3: Š, Ÿ: capitals outside A-Z
    {' ', "xxxxxxxxxxxxxxxfaust", "1990", ""},          // 4: the pattern fills the field's end
    {' ', "faust" + std::string(15, '\0'), "1990", ""}, // 5: NUL bytes after the text
    {' ', "", "", ""},                                  // 6: blank
    {' ', "st x", "1995", ""},                          // 7
    {'*', "Faust", "1990", ""},                         // 8: deleted
    {' ', "F\xDF\xD7", "2001", ""},                     // 9: ß and × have no other case
    {' ', std::string("abc\0", 4), "1990", ""},         // 10: a NUL byte inside the text
    {' ', "a", "  -12", "20000229"},                    // 11: a short text
};

std::string Pad(const std::string& s, size_t width, bool right)
{
    const std::string blanks(width - s.size(), ' ');
    return right ? blanks + s : s + blanks;
}

// A query on the sample table checking NAME, JAHR and AM, one example row per cell, the cells
// in `field`.
std::string Query(const std::string& table, const std::string& field, const std::vector<std::string>& cells)
{
    std::string text = "Query\r\n";
    for (const std::string f : {"NAME", "JAHR", "AM"}) {
        text += table + " | " + f + " |\r\n";
        for (const std::string& cell : cells)
            text += "|CHECK " + (f == field ? cell : "") + "|\r\n";
        text += "\r\n";
    }
    return text + "EndQuery\r\n";
}

// The records the query finds, the evaluator testing the records' bytes or (onBytes false)
// reading every field through the scan's accessors, as a record without bytes is tested.
std::vector<uint32_t> Found(engine::Table& table, const std::string& text, bool onBytes,
                            bool blankAsZero = false)
{
    std::vector<engine::QbeFieldInfo> fields = engine::QbeFieldsOf(*table.layout());
    if (!onBytes)
        for (engine::QbeFieldInfo& f : fields)
            f.width = 0;
    engine::QbeEvaluator evaluator(engine::ParseQbe(text), fields, engine::Collate, blankAsZero);
    engine::QbeTableScan scan(table);
    std::vector<uint32_t> found;
    while (scan.Next())
        if (evaluator.Matches(scan))
            found.push_back(scan.RecNo());
    return found;
}

class RecordBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_.CreateTable(path_, SampleDef());
        {
            auto c = session_.Open(path_);
            for (size_t i = 0; i < kRecords.size(); ++i)
                AppendRow(*c, {});
        }
        std::string bytes = ReadFileBytes(path_);
        const engine::Layout layout(SampleDef().fields);
        const size_t header = engine::GetLE16(bytes, engine::kHdrHeaderLength);
        for (size_t i = 0; i < kRecords.size(); ++i) {
            const RawRecord& r = kRecords[i];
            const std::string record = std::string(1, r.mark) + Pad(r.name, 20, false) +
                                       Pad(r.jahr, 11, true) + Pad(r.am, 8, false) + std::string(10, ' ');
            ASSERT_EQ(layout.record_length(), record.size());
            bytes.replace(header + i * record.size(), record.size(), record);
        }
        WriteFileBytes(path_, bytes);
    }

    TempDir dir_;
    engine::Session session_;
    const std::string path_ = dir_.file("roh.dbf");
};

TEST_F(RecordBytesTest, FindsWhatTheFieldAccessorsFind)
{
    struct Case {
        const char* field;
        std::vector<std::string> cells; // one per example row
        std::vector<uint32_t> found;
        bool blankAsZero = false;
    } cases[] = {
        {"NAME", {" ..\"\xE4\".. "}, {1, 2}},  // ä finds Ä
        {"NAME", {" ..\"\xC4R\".. "}, {1, 2}}, // a folded pattern of capitals
        {"NAME", {" ..\"\x9A\".. "}, {3}},     // š finds Š
        {"NAME", {" ..\"\xFFR\".. "}, {3}},    // ÿ finds Ÿ
        {"NAME", {" ..\"\xDF\xD7\".. "}, {9}}, // ß×, no other case
        {"NAME", {" ..\"\xF7\".. "}, {}},      // ÷ is not ×
        {"NAME", {" ..\"FAUST\".. "}, {4, 5}}, // at the field's end, before NUL bytes
        {"NAME", {" ..\"t \".. "}, {7}},       // a blank of the padding is not text
        {"NAME", {" ..\"r \".. "}, {}},
        {"NAME", {" ..\"c\".. "}, {10}},                            // before a NUL byte inside the text
        {"NAME", {" ..\"\".. "}, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}}, // the empty pattern: every live record
        {"NAME", {" \"faust\" "}, {5}},                             // equal, NUL bytes after the text
        {"NAME", {" \"abc\" "}, {}},                                // a NUL byte inside is text
        {"NAME", {" \"a\" "}, {11}},
        {"NAME", {" \"xxxxxxxxxxxxxxxfaust\" "}, {4}}, // the whole width
        {"NAME", {" \"FA\".. "}, {5}},                 // begins
        {"NAME", {" \"faust \".. "}, {}},
        {"NAME", {" \"\xC4rger \".. "}, {}}, // a blank of the padding is not text
        {"NAME", {" \"XXXXXXXXXXXXXXXFAUST\".. "}, {4}},
        {"NAME", {" \"\".. "}, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}},
        {"NAME", {" <\"b\" "}, {1, 10, 11}}, // the collation; blank never
        {"NAME", {" >\"s\" "}, {3, 4, 7}},
        {"JAHR", {" >1989, <2000"}, {1, 2, 3, 4, 5, 7, 10}},
        {"JAHR", {" <1"}, {11}},          // a blank number never
        {"JAHR", {" <1"}, {6, 11}, true}, // unless blank counts as zero
        {"JAHR", {" -12"}, {11}},
        {"JAHR", {" <1", " >2000"}, {9, 11}}, // rows of their own: no condition of all
        {"JAHR", {" >1989, <1991", " >1989, <1996"}, {1, 2, 3, 4, 5, 7, 10}},
        {"AM", {" 1.2.1990"}, {1}},
        {"AM", {" >1.1.1990"}, {1, 11}}, // blank and 00000000 never
    };
    auto c = session_.Open(path_);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + k.cells[0]);
        const std::string text = Query(path_, k.field, k.cells);
        EXPECT_EQ(k.found, Found(c->table(), text, true, k.blankAsZero));
        EXPECT_EQ(k.found, Found(c->table(), text, false, k.blankAsZero));
    }
}

TEST_F(RecordBytesTest, BadNumbersFailAsThroughTheAccessors)
{
    // Record 10's year becomes "19x0": every query that decides the year on it fails, before
    // a text condition is tested (numbers are tested first); one that never looks passes.
    std::string bytes = ReadFileBytes(path_);
    const engine::Layout layout(SampleDef().fields);
    const size_t at =
        engine::GetLE16(bytes, engine::kHdrHeaderLength) + 9 * layout.record_length() + layout.offset(1);
    bytes.replace(at, 11, "       19x0");
    WriteFileBytes(path_, bytes);

    auto c = session_.Open(path_);
    std::string both = Query(path_, "JAHR", {" >1989"});
    both.replace(both.find("|CHECK |"), 8, "|CHECK ..\"zzz\"..|");
    for (const bool onBytes : {true, false}) {
        SCOPED_TRACE(onBytes);
        for (const std::string& text : {Query(path_, "JAHR", {" >1989, <2000"}), both}) {
            try {
                Found(c->table(), text, onBytes);
                ADD_FAILURE() << "no error";
            } catch (const engine::Error& e) {
                EXPECT_STREQ("Ungültiger Wert in Feld JAHR", e.what());
            }
        }
        EXPECT_EQ((std::vector<uint32_t>{4, 5}),
                  Found(c->table(), Query(path_, "NAME", {" ..\"faust\".. "}), onBytes));
    }
}

// Records as wide as they come, so that a scan reads its records in several blocks.
TEST(RecordScan, SeesChangesToLaterBlocksButNoRecordAppendedSinceItBegan)
{
    TempDir dir;
    engine::Session session;
    engine::TableDef def;
    for (int i = 0; i < 15; ++i)
        def.fields.push_back(engine::FieldDef::Text("F" + std::to_string(i), 254));
    const std::string path = dir.file("breit.dbf");
    session.CreateTable(path, def);
    constexpr uint32_t kCount = 120; // 34 records fill a block
    auto mine = session.Open(path);
    for (uint32_t r = 1; r <= kCount; ++r) {
        mine->Append();
        mine->SetField(size_t{0}, engine::Value::Text("Satz " + std::to_string(r)));
        mine->Post();
    }
    std::string text = "Query\r\n" + path + " | F0 |\r\n|CHECK ..\"neu\"..|\r\n\r\nEndQuery\r\n";
    engine::QbeEvaluator evaluator(engine::ParseQbe(text), engine::QbeFieldsOf(mine->layout()),
                                   engine::Collate);
    engine::QbeTableScan scan(mine->table());
    ASSERT_TRUE(scan.Next());

    // Another session, while the scan stands in its first block: a record of that block and
    // one of a later block change, one more record is appended, and a later one is deleted.
    engine::Session other;
    auto theirs = other.Open(path);
    auto change = [&](uint32_t recno) {
        ASSERT_TRUE(theirs->GotoRecord(recno));
        theirs->Edit();
        theirs->SetField(size_t{0}, engine::Value::Text("neu " + std::to_string(recno)));
        theirs->Post();
    };
    change(2);
    change(70);
    change(100);
    theirs->Append();
    theirs->SetField(size_t{0}, engine::Value::Text("neu angefügt"));
    theirs->Post();
    ASSERT_TRUE(theirs->GotoRecord(100));
    theirs->Delete();

    std::vector<uint32_t> found, seen = {scan.RecNo()};
    do {
        if (evaluator.Matches(scan))
            found.push_back(scan.RecNo());
        if (scan.RecNo() != seen.back())
            seen.push_back(scan.RecNo());
    } while (scan.Next());
    EXPECT_EQ((std::vector<uint32_t>{70}), found);
    EXPECT_EQ(kCount - 1, seen.size()); // all but the deleted one, none appended
    EXPECT_FALSE(scan.Next());
}

} // namespace
