// The scan's tests on a record's bytes, where they lie in the file's map and in blocks read from
// it, against the same tests through the field accessors, on bytes where they could part: folded
// letters, padding, full and blank fields, deleted records; what a scan sees of another session's
// changes made while it runs; a file cut short under a scan; a file that does not map.
#include "engine/collation.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/qbe_cursor.h"
#include "engine/qbe_run.h"

#include "table_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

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

// How a scan hands the records to the evaluator: tested where they lie in the file's map first,
// read in blocks, or (accessors) read in blocks and every field read through the scan's
// accessors, as a record without bytes is tested.
enum class Path { Mapped, Blocks, Accessors };
constexpr Path kPaths[] = {Path::Mapped, Path::Blocks, Path::Accessors};

std::vector<uint32_t> Found(engine::Table& table, const std::string& text, Path path,
                            bool blankAsZero = false)
{
    std::vector<engine::QbeFieldInfo> fields = engine::QbeFieldsOf(*table.layout());
    if (path == Path::Accessors)
        for (engine::QbeFieldInfo& f : fields)
            f.width = 0;
    engine::QbeEvaluator evaluator(engine::ParseQbe(text), fields, engine::Collate, blankAsZero);
    std::optional<engine::QbeTableScan> scan;
    if (path == Path::Mapped)
        scan.emplace(table, evaluator);
    else
        scan.emplace(table);
    std::vector<uint32_t> found;
    while (scan->Next())
        if (evaluator.Matches(*scan))
            found.push_back(scan->RecNo());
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
        for (const Path path : kPaths)
            EXPECT_EQ(k.found, Found(c->table(), text, path, k.blankAsZero)) << static_cast<int>(path);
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
    for (const Path onBytes : kPaths) {
        SCOPED_TRACE(static_cast<int>(onBytes));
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

// A table of records as wide as they come, so that a scan reads its records in several blocks
// (34 records fill one): record r holds "Satz r" in F0.
class WideTableTest : public ::testing::Test {
protected:
    static engine::TableDef Def()
    {
        engine::TableDef def;
        for (int i = 0; i < 15; ++i)
            def.fields.push_back(engine::FieldDef::Text("F" + std::to_string(i), 254));
        return def;
    }
    // A new table of `count` records.
    std::unique_ptr<engine::Cursor> Create(engine::Session& session, uint32_t count)
    {
        std::filesystem::remove(path_);
        session.CreateTable(path_, Def());
        auto c = session.Open(path_);
        Fill(*c, 1, count);
        return c;
    }
    static void Fill(engine::Cursor& c, uint32_t first, uint32_t last)
    {
        for (uint32_t r = first; r <= last; ++r) {
            c.Append();
            c.SetField(size_t{0}, engine::Value::Text("Satz " + std::to_string(r)));
            c.Post();
        }
    }
    std::string QueryOnF0(const std::vector<std::string>& cells) const
    {
        std::string text = "Query\r\n" + path_ + " | F0 |\r\n";
        for (const std::string& cell : cells)
            text += "|CHECK " + cell + "|\r\n";
        return text + "\r\nEndQuery\r\n";
    }

    TempDir dir_;
    const std::string path_ = dir_.file("breit.dbf");
};

TEST_F(WideTableTest, SeesChangesToLaterBlocksButNoRecordAppendedSinceItBegan)
{
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped);
        engine::Session session, other;
        auto mine = Create(session, 120);
        auto theirs = other.Open(path_);
        // Record 1, and what another session changes to hold "neu".
        const std::string text = QueryOnF0({" \"Satz 1\" ", " ..\"neu\".. "});
        engine::QbeEvaluator evaluator(engine::ParseQbe(text), engine::QbeFieldsOf(mine->layout()),
                                       engine::Collate);
        std::optional<engine::QbeTableScan> scan;
        if (mapped)
            scan.emplace(mine->table(), evaluator);
        else
            scan.emplace(mine->table());
        ASSERT_TRUE(scan->Next());
        ASSERT_EQ(1u, scan->RecNo());

        // Another session, while the scan stands in its first block: a record of that block and
        // one of a later block change, one more record is appended, and a later one is deleted.
        const uint32_t count = mine->RecordCount();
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

        std::vector<uint32_t> found, seen = {scan->RecNo()};
        do {
            if (evaluator.Matches(*scan))
                found.push_back(scan->RecNo());
            if (scan->RecNo() != seen.back())
                seen.push_back(scan->RecNo());
        } while (scan->Next());
        EXPECT_EQ((std::vector<uint32_t>{1, 70}), found);
        if (!mapped) {                         // the mapped scan hands on only records that may match
            EXPECT_EQ(count - 1, seen.size()); // all but the deleted one, none appended
        }
        EXPECT_FALSE(scan->Next());
    }
}

// Another program cuts the file short while a scan stands in its first block: the rest of the
// scan gives the engine's error, on either path, never a crash (the mapped scan touches pages
// the file no longer covers).
TEST_F(WideTableTest, AFileCutShortUnderAScanGivesAnErrorNotACrash)
{
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        bool wholePages; // else only part of the last page
    } cases[] = {{"whole pages gone, in the second block", true}, {"part of the last page gone", false}};
    for (const Case& k : cases) {
        for (const bool mapped : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (mapped ? ", mapped" : ", blocks"));
            engine::Session session;
            uint32_t count = 100;
            auto c = Create(session, count);
            // The last page holding more than a record's last 100 bytes.
            while ((std::filesystem::file_size(path_) - 1) % page <= 200)
                ++count, Fill(*c, count, count);
            const uint64_t size = std::filesystem::file_size(path_);
            const uint64_t header = size - 1 - uint64_t{count} * c->layout().record_length();
            const uint64_t cut =
                k.wholePages ? header + 50 * uint64_t{c->layout().record_length()} : size - 101;
            ASSERT_EQ(k.wholePages, (size - 1) / page != (cut - 1) / page);

            const std::string text = QueryOnF0({" ..\"satz\".. "});
            engine::QbeEvaluator evaluator(engine::ParseQbe(text), engine::QbeFieldsOf(c->layout()),
                                           engine::Collate);
            std::optional<engine::QbeTableScan> scan;
            if (mapped)
                scan.emplace(c->table(), evaluator);
            else
                scan.emplace(c->table());
            ASSERT_TRUE(scan->Next());
            std::filesystem::resize_file(path_, cut);
            try {
                while (scan->Next())
                    evaluator.Matches(*scan);
                ADD_FAILURE() << "no error";
            } catch (const engine::Error& e) {
                EXPECT_STREQ("Tabelle beschädigt: Datensätze fehlen", e.what());
            }
        }
    }
}

// A session keeps the file its last scan read, with its map: the next query on the table sees
// the records appended since, and a table replaced meanwhile (another file renamed into its
// place) is read anew.
TEST_F(WideTableTest, QueriesOfASessionSeeAppendsAndAReplacedTable)
{
    engine::Session session;
    auto c = Create(session, 40);
    const std::string text = QueryOnF0({" ..\"satz 4\".. "});
    EXPECT_EQ((std::vector<uint32_t>{4, 40}), engine::RunQbe(session, text, "").recnos);
    Fill(*c, 41, 43);
    EXPECT_EQ((std::vector<uint32_t>{4, 40, 41, 42, 43}), engine::RunQbe(session, text, "").recnos);
    c.reset();

    const std::string other = dir_.file("neu.dbf");
    {
        engine::Session elsewhere;
        elsewhere.CreateTable(other, Def());
        Fill(*elsewhere.Open(other), 38, 41); // "Satz 38" .. "Satz 41"
    }
    std::filesystem::rename(other, path_);
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), engine::RunQbe(session, text, "").recnos);
    session.DeleteTable(path_);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// Files as they are opened on a file system that is not read through a map (a network share):
// the scan reads them in blocks. Counts the bytes read by system call and the visits of a map.
class ShareEnv : public engine::EnvWrapper {
public:
    ShareEnv(engine::Env& target, bool maps) : EnvWrapper(target), maps_(maps) {}
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        return std::make_unique<CountingFile>(target().Open(path, mode), *this);
    }
    uint64_t bytesRead = 0, mapVisits = 0;

private:
    class CountingFile : public engine::FileWrapper {
    public:
        CountingFile(std::unique_ptr<engine::File> file, ShareEnv& env)
            : FileWrapper(std::move(file)), env_(env)
        {
        }
        size_t ReadAt(uint64_t offset, void* buf, size_t n) override
        {
            env_.bytesRead += n;
            return target().ReadAt(offset, buf, n);
        }
        bool VisitMapped(uint64_t offset, size_t n, MappedVisit visit, void* context) override
        {
            return env_.maps_ && (++env_.mapVisits, target().VisitMapped(offset, n, visit, context));
        }

    private:
        ShareEnv& env_;
    };
    const bool maps_;
};

TEST_F(WideTableTest, AFileThatDoesNotMapIsReadInBlocks)
{
    constexpr uint32_t kCount = 200;
    {
        engine::Session session;
        Create(session, kCount);
    }
    const std::string text = QueryOnF0({" ..\"satz 1\".. "});
    std::vector<uint32_t> expected; // the numbers that begin with 1
    for (uint32_t r = 1; r <= kCount; ++r)
        if (std::to_string(r)[0] == '1')
            expected.push_back(r);
    for (const bool maps : {true, false}) {
        SCOPED_TRACE(maps);
        ShareEnv env(engine::Env::Default(), maps);
        engine::Session session(env);
        auto c = session.Open(path_);
        const uint64_t records = uint64_t{kCount} * c->layout().record_length();
        env.bytesRead = 0;
        EXPECT_EQ(expected, Found(c->table(), text, Path::Mapped));
        if (maps) {
            EXPECT_GE(env.mapVisits, kCount / 34);
            EXPECT_LT(env.bytesRead, records / 10);
        } else {
            EXPECT_EQ(0u, env.mapVisits);
            EXPECT_GE(env.bytesRead, records);
        }
    }
}

} // namespace
