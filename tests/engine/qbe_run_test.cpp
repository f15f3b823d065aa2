// Running QBE texts on real tables: the scan, the answer table and what failures leave behind.
#include "engine/collation.h"
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/qbe_cursor.h"
#include "engine/qbe_run.h"

#include "table_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace karto::test;

namespace {

// A query on `table` checking NAME, JAHR, AM and MEMO1, with one example row per entry of
// `cells`: the entry goes into `field`, jahr[r] (when given) into JAHR.
std::string Query(const std::string& table, const std::vector<std::string>& cells,
                  const std::vector<std::string>& jahr = {}, const std::string& field = "NAME")
{
    // All four fields get a block, so the answer has every one of them, whichever field carries
    // the conditions.
    std::string text = "Query\r\n";
    for (const std::string f : {"NAME", "JAHR", "AM", "MEMO1"}) {
        text += table + " | " + f + " |\r\n";
        // The number of entries in `cells` sets the number of rows. A query on JAHR alone still
        // passes one empty entry, and surplus entries of `jahr` are dropped.
        for (size_t r = 0; r < cells.size(); ++r) {
            // `field` takes precedence: with field "JAHR" the cells go there and `jahr` is not
            // used. A row without an entry in `jahr` gets an empty cell, which sets no condition.
            const std::string cell = f == field ? cells[r] : f == "JAHR" && r < jahr.size() ? jahr[r] : "";
            text += "|CHECK " + cell + "|\r\n";
        }
        text += "\r\n";
    }
    return text + "EndQuery\r\n";
}

// r1..r6 in record order; r4 is deleted. The memos hold bytes a text reader would stop at.
const std::vector<Row> kRows = {
    {"Apfel", 1990, engine::Date{1990, 2, 1}, std::string("bin\0\x1A\x1F\r\nend", 11)},
    {"\xC4rger", std::nullopt, std::nullopt, ""},
    {"banane", 1995, engine::Date{2001, 12, 31}, "x"},
    {"Birne", 1996, std::nullopt, "weg"},
    {"Zitrone \"gelb\" | sauer", 2001, std::nullopt, std::string(3000, 'm')},
    {"apfelsine", 1989, engine::Date{1989, 1, 1}, ""},
};

// A set makes the comparison independent of the order in which the directory is listed. Names are
// kept without their path, as each test has its own directory.
std::set<std::string> Files(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Each test starts with a fresh directory holding just the source table and its memo file; the
// answer path is only a name until a query writes to it.
class QbeRunTest : public ::testing::Test {
protected:
    void SetUp() override { MakeSource(src_); }

    void MakeSource(const std::string& path)
    {
        session_.CreateTable(path, SampleDef());
        auto c = session_.Open(path);
        for (const Row& row : kRows)
            AppendRow(*c, row);
        // Delete works on the current record, hence the move first. The deleted record keeps its
        // place in the file, so the rows behind it stay records 5 and 6.
        ASSERT_TRUE(c->GotoRecord(4));
        c->Delete();
    }

    // Declared first because the paths below are built from it, and so that it is destroyed after
    // the session.
    TempDir dir_;
    engine::Session session_;
    const std::string src_ = dir_.file("quelle.dbf");
    // Given without an extension; the files that appear are antwort.dbf and antwort.dbt.
    const std::string ans_ = dir_.file("antwort");
};

TEST_F(QbeRunTest, AnswerHoldsTheMatchingRecordsInRecordOrderWithTheirBytes)
{
    // The expected numbers are those of the source's records. With <"B" the collation places the
    // umlaut of record 2 beside A, which plain byte order would not. In the last case records 1
    // and 6 satisfy both rows and are still listed once. Record 4 would fit the year range but is
    // deleted.
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32_t> recnos;
        bool blankAsZero = false;
    } cases[] = {
        {"smaller sorts by the collation, umlauts beside their letter", Query(src_, {" <\"B\" "}), {1, 2, 6}},
        {"greater sorts by the collation", Query(src_, {" >\"B\" "}), {3, 5}},
        {"equal counts letter case", Query(src_, {" \"apfel\" "}), {}},
        {"begins ignores letter case", Query(src_, {" \"APFEL\".. "}), {1, 6}},
        {"contains ignores letter case", Query(src_, {" ..\"\\\"GELB\\\" |\".. "}), {5}},
        {"a deleted record is never in the answer", Query(src_, {" \"Birne\" "}), {}},
        {"a year range in one cell", Query(src_, {""}, {" >1989, <2000"}), {1, 3}},
        {"empty years never match", Query(src_, {""}, {" <1"}), {}},
        {"empty years count as zero when asked", Query(src_, {""}, {" <1"}), {2}, true},
        {"a date", Query(src_, {" 1.2.1990"}, {}, "AM"), {1}},
        {"memo contains", Query(src_, {" ..\"MMM\".. "}, {}, "MEMO1"), {5}},
        {"rows are alternatives, each record once",
         Query(src_, {" \"A\".. ", " ..\"e\".. "}),
         {1, 2, 3, 5, 6}},
    };
    // Stays open through all the runs, so a query has to work while another cursor is on its
    // source.
    auto source = session_.Open(src_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer path is the same for each case, so from the second one on the run also
        // replaces the answer before it.
        engine::QbeAnswer answer = engine::RunQbe(session_, c.text, ans_, {c.blankAsZero});
        EXPECT_EQ(c.recnos, answer.recnos);
        EXPECT_EQ(src_, answer.source);

        // Closed afterwards: the browse window opens it exclusively.
        auto out = session_.Open(ans_, engine::ShareMode::Exclusive);
        // The cursor behind this reference closes at the end of the loop body; an answer still
        // open would make the next run fail as in use.
        engine::Table& t = out->table();
        EXPECT_EQ(source->layout().fields(), out->layout().fields());
        EXPECT_EQ(engine::kDbWinUs0, t.language_driver());
        // The answer is a plain copy of records and must not claim an index file that nobody has
        // built.
        EXPECT_FALSE(t.production_index());
        // Asserted first, because the loop below goes to as many records in the answer as there
        // are expected numbers.
        ASSERT_EQ(c.recnos.size(), t.RecordCount());
        for (size_t i = 0; i < c.recnos.size(); ++i) {
            ASSERT_TRUE(source->GotoRecord(c.recnos[i]));
            // Vector positions start at 0 and record numbers at 1. For {3, 5} the answer's record
            // 1 is compared with source record 3 and its record 2 with source record 5.
            ASSERT_TRUE(out->GotoRecord(static_cast<uint32_t>(i + 1)));
            EXPECT_EQ(ReadRow(*source), ReadRow(*out));
            // Every byte but the memo pointer is the source's.
            std::string a = source->table().ReadRecord(c.recnos[i]).bytes();
            std::string b = t.ReadRecord(static_cast<uint32_t>(i + 1)).bytes();
            // MEMO1 is the field with index 3 and the last one, so everything before its offset
            // can be compared bytewise. The pointer itself may differ, as the answer's memo file
            // has its own blocks.
            const size_t memo = source->layout().offset(3);
            EXPECT_EQ(a.substr(0, memo), b.substr(0, memo));
        }
    }
    // Checked after all the runs: neither temporary files nor leftovers of replaced answers may
    // remain.
    EXPECT_EQ((std::set<std::string>{"quelle.dbf", "quelle.dbt", "antwort.dbf", "antwort.dbt"}),
              Files(dir_.path()));
}

// Some fields, checked in another order than the table's: each keeps its value, the memo its
// bytes, records without memo stay without.
TEST_F(QbeRunTest, AnAnswerOfSomeFieldsInTheQuerysOrderKeepsTheirValuesAndMemos)
{
    // AM has no block and the others stand out of table order, so copying whole records would not
    // do here; each field has to be moved on its own.
    std::string text = "Query\r\n";
    for (const char* f : {"JAHR", "NAME", "MEMO1"})
        text += src_ + " | " + f + " |\r\n|CHECK |\r\n\r\n";
    text += "EndQuery\r\n";
    engine::RunQbe(session_, text, ans_);
    auto out = session_.Open(ans_);
    ASSERT_EQ(3u, out->FieldCount());
    EXPECT_EQ("JAHR", out->layout().field(0).name);
    EXPECT_EQ("NAME", out->layout().field(1).name);
    std::vector<Row> rows;
    for (out->First(); !out->Eof(); out->Next()) {
        const engine::Value jahr = out->Field(size_t{0}), name = out->Field(size_t{1}),
                            memo = out->Field(size_t{2});
        // Put back into the order of Row so that it can be compared with the source's rows. An
        // empty name or memo becomes an empty string, and the date stays empty because the answer
        // has no such field.
        rows.push_back({name.IsNull() ? "" : name.AsText(),
                        jahr.IsNull() ? std::nullopt : std::optional(jahr.AsInteger()), std::nullopt,
                        memo.IsNull() ? "" : memo.AsText()});
    }
    std::vector<Row> expected = AllRows(session_, src_); // the live records
    // The answer cannot hold this field, so it is cleared on the expected side as well.
    for (Row& r : expected)
        r.am = std::nullopt;
    // Six rows less the deleted one. The check also keeps two empty lists from passing as equal.
    ASSERT_EQ(5u, expected.size());
    EXPECT_EQ(expected, rows);
}

TEST_F(QbeRunTest, ReplacesAnOldAnswerWithItsCompanions)
{
    engine::TableDef old;
    // Different fields from the source's, so that any part of the old answer left in place would
    // show. The memo field gives the old table a memo file too.
    old.fields = {engine::FieldDef::Text("ALT", 5), engine::FieldDef::Memo("M")};
    session_.CreateTable(ans_, old);
    // The content need not be a valid index. What counts is that the file bears the answer's name
    // and would otherwise lie beside a table it does not belong to.
    WriteFileBytes(dir_.file("antwort.mdx"), "stale index");

    engine::RunQbe(session_, Query(src_, {" \"Apfel\" "}), ans_);
    auto out = session_.Open(ans_);
    EXPECT_EQ(SampleDef().fields, out->layout().fields());
    EXPECT_EQ(kRows[0], ReadRow(*out));
    EXPECT_EQ((std::set<std::string>{"quelle.dbf", "quelle.dbt", "antwort.dbf", "antwort.dbt"}),
              Files(dir_.path()));
}

TEST_F(QbeRunTest, WithoutAnAnswerTableOnlyTheRecordNumbersAreGiven)
{
    // An empty answer path means that nothing is written, and the matching record numbers are the
    // whole result.
    engine::QbeAnswer answer = engine::RunQbe(session_, Query(src_, {" ..\"apfel\".. "}), "");
    EXPECT_EQ((std::vector<uint32_t>{1, 6}), answer.recnos);
    EXPECT_EQ((std::set<std::string>{"quelle.dbf", "quelle.dbt"}), Files(dir_.path()));
}

// Fails every write to the new answer's files after the first `allowed` ones.
class FullDiskEnv : public engine::EnvWrapper {
public:
    // `allowed` counts write calls, not bytes, and is shared by all the files this object wraps.
    FullDiskEnv(engine::Env& target, int allowed) : EnvWrapper(target), allowed_(allowed) {}
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        // The file is opened normally first, then wrapped if "_q" occurs in its name. The part
        // after the last slash is searched, so a directory name cannot trigger it; without a
        // slash, npos + 1 wraps to 0 and the whole path is searched.
        auto file = EnvWrapper::Open(path, mode);
        if (path.substr(path.rfind('/') + 1).find("_q") == std::string::npos)
            return file;
        return std::make_unique<Full>(std::move(file), allowed_);
    }

private:
    struct Full : engine::FileWrapper {
        // Takes the counter by reference, so writes to the table and to its memo file draw on one
        // budget. The environment therefore has to outlive its open files.
        Full(std::unique_ptr<engine::File> f, int& allowed) : FileWrapper(std::move(f)), allowed_(allowed) {}
        void WriteAt(uint64_t o, const void* b, size_t n) override
        {
            // With 4 allowed, the calls see 4, 3, 2 and 1 and pass; the fifth sees 0 and throws,
            // as does each later one. Throwing before the real write means that no part of a
            // refused write reaches the file.
            if (allowed_-- <= 0)
                throw engine::Error("Datenträger voll");
            target().WriteAt(o, b, n);
        }
        int& allowed_;
    };
    int allowed_;
};

TEST(QbeRunFailure, LeavesNoPartialAnswerAndOldAnswersOnlyWhenNothingRan)
{
    enum Setup { kNone, kAnswerOpen, kDamagedMemo };
    // The old answer survives errors found before the scan starts, such as a bad text, a missing
    // table or field, or a file in use. Once the run has begun, a failure leaves neither the old
    // answer nor a new one.
    struct Case {
        const char* name;
        std::string text; // "@" stands for the source's path
        Setup setup;
        int allowedWrites; // -1: no fault
        std::string error;
        bool oldAnswerStays;
        std::string answer = "antwort";
    } cases[] = {
        {"a text outside the subset", "Query\r\n@ | NAME |\r\n|CHECK =\"x\"|\r\n\r\nEndQuery\r\n", kNone, -1,
         "QBE-Zeile 3", true},
        {"a missing table", "Query\r\nfehlt.dbf | NAME |\r\n|CHECK |\r\n\r\nEndQuery\r\n", kNone, -1,
         "Tabelle nicht gefunden", true},
        {"a missing field", "Query\r\n@ | TITEL |\r\n|CHECK |\r\n\r\nEndQuery\r\n", kNone, -1, "TITEL", true},
        {"a number on a text field", "Query\r\n@ | NAME |\r\n|CHECK 12|\r\n\r\nEndQuery\r\n", kNone, -1,
         "erwartet einen Text", true},
        {"the old answer still open", "Query\r\n@ | NAME |\r\n|CHECK |\r\n\r\nEndQuery\r\n", kAnswerOpen, -1,
         "in Gebrauch", true},
        {"the answer named like the source", "Query\r\n@ | NAME |\r\n|CHECK |\r\n\r\nEndQuery\r\n", kNone, -1,
         "in Gebrauch", true, "quelle"},
        {"a damaged memo in the third hit",
         "Query\r\n@ | NAME |\r\n|CHECK |\r\n\r\n@ | MEMO1 |\r\n|CHECK |\r\n\r\nEndQuery\r\n", kDamagedMemo,
         -1, "Memodatei", false},
        // 4 writes: the new files' headers and the memo blocks go through, the records' write fails.
        {"a full disk while the answer is written",
         "Query\r\n@ | NAME |\r\n|CHECK |\r\n\r\n@ | MEMO1 |\r\n|CHECK |\r\n\r\nEndQuery\r\n", kNone, 4,
         "Datenträger voll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Without a fault the budget is 2^30 writes, far beyond what these small tables need. The
        // environment is declared before the session, which uses it and must be destroyed first.
        FullDiskEnv env(engine::Env::Default(), c.allowedWrites < 0 ? 1 << 30 : c.allowedWrites);
        engine::Session session(env);
        const std::string src = dir.file("quelle.dbf");
        session.CreateTable(src, SampleDef());
        {
            // The block closes the cursor before the file's bytes are read and changed below. No
            // record is deleted here, so all six rows are hits and record 3 is the third.
            auto s = session.Open(src);
            for (const Row& row : kRows)
                AppendRow(*s, row);
        }
        engine::TableDef old;
        // Has no memo field, so the old answer is one file and a single erase below describes its
        // disappearance.
        old.fields = {engine::FieldDef::Text("ALT", 5)};
        session.CreateTable(dir.file("antwort.dbf"), old);
        if (c.setup == kDamagedMemo) {
            // Record 3's memo pointer names a block far past the end of the memo file.
            std::string bytes = ReadFileBytes(src);
            const engine::Layout layout(SampleDef().fields);
            // Header length plus two record lengths is the start of record 3; the offset of field
            // 3 then leads to its memo pointer.
            const size_t at = engine::GetLE16(bytes, engine::kHdrHeaderLength) + 2 * layout.record_length() +
                              layout.offset(3);
            // Six blanks and four digits fill the ten bytes of the pointer exactly, so the file
            // keeps its length and the records behind stay in place.
            bytes.replace(at, 10, "      9999");
            WriteFileBytes(src, bytes);
        }
        std::unique_ptr<engine::Cursor> holder;
        if (c.setup == kAnswerOpen)
            holder = session.Open(dir.file("antwort.dbf"));
        // Taken after the setup and before the run, so a file that appears or vanishes later is
        // the run's doing.
        const std::set<std::string> before = Files(dir.path());

        std::string text = c.text;
        // Runs until no "@" is left, so the path put in must not contain one itself.
        for (size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, src);
        try {
            engine::RunQbe(session, text, dir.file(c.answer));
            // Reached when the query succeeds. The failure is recorded without leaving the test,
            // so the checks on the files still run.
            ADD_FAILURE() << "no error";
        } catch (const engine::Error& e) {
            // Only a part of the message is looked for, since the full text may name paths that
            // change from run to run.
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.error)) << e.what();
        }
        std::set<std::string> expected = before;
        if (!c.oldAnswerStays)
            expected.erase("antwort.dbf");
        EXPECT_EQ(expected, Files(dir.path()));
        // Gives up the open answer, which was needed only while the query ran.
        holder.reset();
        EXPECT_EQ(kRows.size(), session.Open(src)->RecordCount()); // the source is untouched
    }
}

// A table of wide records, so that a scan crosses several of its read blocks.
TEST(QbeTableScan, VisitsEveryLiveRecordOnceWithItsBytesAcrossReadBlocks)
{
    TempDir dir;
    engine::Session session;
    engine::TableDef def;
    // Fifteen fields of 254 bytes make 3810 bytes of field data per record.
    for (int i = 0; i < 15; ++i)
        def.fields.push_back(engine::FieldDef::Text("F" + std::to_string(i), 254));
    const std::string path = dir.file("breit.dbf");
    session.CreateTable(path, def);
    auto c = session.Open(path);
    // Eleven full blocks take 374 records, so the remaining 26 fall into a twelfth that is only
    // partly filled.
    constexpr uint32_t kCount = 400; // 34 records fill a read block
    for (uint32_t r = 1; r <= kCount; ++r) {
        c->Append();
        // The field changes with the record number: record 16 writes to field 1, record 30 to
        // field 0. A scan that mixed up records or offsets would find blanks or another number.
        c->SetField(r % 15, engine::Value::Text("Satz " + std::to_string(r)));
        c->Post();
    }
    std::vector<uint32_t> live;
    for (uint32_t r = 1; r <= kCount; ++r) {
        // The gaps lie at the awkward places: the first and the last record, and 137 and 138,
        // which open the fifth block because four blocks end at 136. Every seventh record spreads
        // further gaps over the rest.
        const bool drop = r % 7 == 0 || r == 1 || r == 137 || r == 138 || r == kCount;
        if (drop) {
            ASSERT_TRUE(c->GotoRecord(r));
            c->Delete();
        } else {
            live.push_back(r);
        }
    }
    // The scan reads the table owned by the cursor, so the cursor must stay open as long as the
    // scan is used.
    engine::QbeTableScan scan(c->table());
    std::vector<uint32_t> seen;
    while (scan.Next()) {
        seen.push_back(scan.RecNo());
        // ReadRecord fetches the same record on its own and serves as the reference for the bytes
        // the scan took from its block.
        ASSERT_EQ(c->table().ReadRecord(scan.RecNo()).bytes(), scan.Bytes()) << scan.RecNo();
        // The field is padded with blanks to 254 bytes, so these are cut off before comparing.
        EXPECT_EQ("Satz " + std::to_string(scan.RecNo()),
                  engine::TrimTrailingBlanks(scan.Text(static_cast<int>(scan.RecNo() % 15))));
    }
    // Comparing the lists in order shows skipped, repeated and misplaced records alike.
    EXPECT_EQ(live, seen);
    // Asking again after the end must give false once more and not start over.
    EXPECT_FALSE(scan.Next());
}

TEST(QbeTableScan, ReadsNumbersAndDatesFromTheirBytes)
{
    // Empty and broken fields are told apart: blanks, or a date of eight zeros, give no value,
    // while "19x0", "1.5" or the 30th of February must throw.
    struct Case {
        std::string jahr, am; // raw field bytes, 11 and 8 wide
        std::optional<int64_t> number;
        std::optional<int32_t> date;
        bool badNumber = false, badDate = false;
    } cases[] = {
        {"       1990", "19900201", 1990, 19900201},
        {"           ", "        ", std::nullopt, std::nullopt},
        {"        -12", "00000000", -12, std::nullopt},
        {"0000000000\0", "20000229", 0, 20000229},
        {"       19x0", "19900230", std::nullopt, std::nullopt, true, true},
        {"        1.5", "1990020 ", std::nullopt, std::nullopt, true, true},
    };
    TempDir dir;
    engine::Session session;
    const std::string path = dir.file("werte.dbf");
    session.CreateTable(path, SampleDef());
    {
        auto c = session.Open(path);
        // Only placeholders, one per case in the order of the cases; the name alone is given, so
        // the memo stays empty.
        for (size_t i = 0; i < std::size(cases); ++i)
            AppendRow(*c, {"x"});
    }
    std::string bytes = ReadFileBytes(path);
    const engine::Layout layout(SampleDef().fields);
    const size_t header = engine::GetLE16(bytes, engine::kHdrHeaderLength);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index starts at 0, so case 0 lands directly behind the header and case i is read as
        // record i + 1.
        const size_t at = header + i * layout.record_length();
        // The string made from "0000000000\0" ends before the zero byte and holds just ten
        // characters. Taking eleven from c_str() includes its terminator, so the zero byte does
        // reach the file.
        bytes.replace(at + layout.offset(1), 11, cases[i].jahr.c_str(), 11);
        bytes.replace(at + layout.offset(2), 8, cases[i].am);
    }
    WriteFileBytes(path, bytes);

    // Opened anew after the bytes were changed, so the values come from the patched file.
    auto c = session.Open(path);
    engine::QbeTableScan scan(c->table());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.jahr + "/" + k.am);
        // Each step moves on by one record, so the cases have to be walked in the order in which
        // they were written.
        ASSERT_TRUE(scan.Next());
        // A bad number must not spoil the rest of the record: the date and the memo are still
        // asked for afterwards, each with its own expectation.
        if (k.badNumber)
            EXPECT_THROW(scan.Integer(1), engine::Error);
        else
            EXPECT_EQ(k.number, scan.Integer(1));
        if (k.badDate)
            EXPECT_THROW(scan.Date(2), engine::Error);
        else
            EXPECT_EQ(k.date, scan.Date(2));
        EXPECT_EQ("", scan.Memo(3));
    }
    // There are as many records as cases, so the scan has to end here.
    EXPECT_FALSE(scan.Next());
}

} // namespace
