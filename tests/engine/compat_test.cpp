// Our tables in other dBase tools (python3-dbfread, Perl XBase) and theirs in ours (python3-dbf).
#include "engine/dbf_format.h"
#include "engine/session.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using engine::Date;
using karto::test::Row;

namespace {

// Turns each byte into two lowercase digits, so 0xFC becomes "fc". The loop variable is unsigned
// because a negative char would be widened with its sign and no longer fit in two digits.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The rows every reader must see, umlauts (cp1252), nulls and a memo of several blocks included.
const std::vector<Row>& Rows()
{
    // The third name is split after \xDF because a hex escape takes in every hex digit that
    // follows, and "e" is one. The last name has 22 characters, two more than the NAME column
    // holds, so readers see "zweiundzwanzig Zeich".
    static const std::vector<Row> rows = {
        {"M\xFCller, J\xFCrgen", 1999, Date{1999, 12, 31}, "Memo mit \xC4\xD6\xDC\xDF\r\nzweite Zeile"},
        {"", std::nullopt, std::nullopt, ""},
        {"Stra\xDF"
         "e",
         -5, Date{2024, 2, 29}, std::string(600, 'x') + "\xE9nde"},
        {"zweiundzwanzig Zeichen", 2147483647, Date{1900, 1, 1}, "kurz"},
    };
    return rows;
}

// One line per record as the scripts below print it: fields hex-encoded (cp1252), "-" for null.
std::string ExpectedLine(const Row& r)
{
    // Empty text and null print alike here, as the readers' scripts also print "-" for both.
    auto text = [](const std::string& s) { return s.empty() ? std::string("-") : Hex(s); };
    char date[16] = "-";
    if (r.am)
        std::snprintf(date, sizeof date, "%04d%02d%02d", r.am->year, r.am->month, r.am->day);
    // The name is cut to 20 bytes before encoding, the width at which the table stores it.
    return text(std::string(engine::CutToWidth(r.name, 20))) + "|" +
           (r.jahr ? std::to_string(*r.jahr) : "-") + "|" + date + "|" + text(r.memo);
}

class CompatTest : public ::testing::Test {
protected:
    // Writes the script into the test's directory, runs it and returns what it printed. A failing
    // exit code is reported but does not stop the test. Each run overwrites the script of the run
    // before.
    std::string Run(const std::string& interpreter, const std::string& script, const std::string& args)
    {
        std::string path = dir.file("script");
        karto::test::WriteFileBytes(path, script);
        std::string out;
        int rc = karto::test::RunCommand(interpreter + " " + path + " " + args, &out);
        EXPECT_EQ(0, rc) << out;
        return out;
    }

    // Writes the four rows of Rows() and a fifth that is then deleted, so the file holds five
    // records of which readers may show four. The cursor is destroyed on return, before a caller
    // hands the path to a script.
    std::string WriteOurTable()
    {
        std::string path = dir.file("lit.dbf");
        session.CreateTable(path, karto::test::SampleDef());
        auto c = session.Open(path);
        for (const Row& r : Rows())
            karto::test::AppendRow(*c, r);
        karto::test::AppendRow(*c, {"gel\xF6scht", 1, std::nullopt, "weg"});
        c->Last();
        c->Delete();
        return path;
    }

    // The deleted fifth record has no line here, so a reader that shows it fails the comparison.
    std::string ExpectedLines()
    {
        std::string lines;
        for (const Row& r : Rows())
            lines += ExpectedLine(r) + "\n";
        return lines;
    }

    // Declared before the session, so that the session is destroyed first and the directory
    // outlives it.
    karto::test::TempDir dir;
    engine::Session session;
};

TEST_F(CompatTest, DbfreadReadsOurTableWithUmlautsNullsAndMemos)
{
    std::string path = WriteOurTable();
    // The first line printed describes the header, then comes one line per live record. Text goes
    // back to cp1252 before it is hex-encoded, so the comparison is on the stored bytes.
    const char* script = R"(import sys, dbfread
t = dbfread.DBF(sys.argv[1])
h = t.header
print(hex(h.dbversion), hex(h.language_driver), h.numrecords, t.encoding, len(t.deleted))
def cell(v):
    if v is None or v == "": return "-"
    if isinstance(v, str): return v.encode("cp1252").hex()
    if hasattr(v, "strftime"): return v.strftime("%Y%m%d")
    return str(v)
for rec in t:
    print("|".join(cell(rec[f]) for f in ("NAME", "JAHR", "AM", "MEMO1")))
)";
    std::string out = Run("/usr/bin/python3", script, path);
    // The header count includes the deleted record: 5 records, 1 of them deleted, and four lines
    // after that.
    EXPECT_EQ("0x8b 0x57 5 cp1252 1\n" + ExpectedLines(), out);
}

TEST_F(CompatTest, PerlXBaseReadsOurTableWithUmlautsNullsAndMemos)
{
    std::string path = WriteOurTable();
    // last_record is the index of the last record counted from 0, hence the + 1 for a count of 5.
    // get_record puts the deleted flag before the fields, and only the text fields 0 and 3 are
    // hex-encoded.
    const char* script = R"(use strict; use XBase;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
print join(",", $t->field_names), " ", $t->last_record + 1, "\n";
for my $i (0 .. $t->last_record) {
    my ($deleted, @f) = $t->get_record($i) or die $t->errstr;
    next if $deleted;
    my @cells = map { defined $_ && $_ ne "" ? $_ : "-" } @f;
    $cells[0] = unpack("H*", $f[0]) if defined $f[0] && $f[0] ne "";
    $cells[3] = unpack("H*", $f[3]) if defined $f[3] && $f[3] ne "";
    print join("|", @cells), "\n";
}
)";
    std::string out = Run("perl", script, path);
    EXPECT_EQ("NAME,JAHR,AM,MEMO1 5\n" + ExpectedLines(), out);
}

TEST_F(CompatTest, OurHeaderCarriesCountDateDriverAndLengths)
{
    std::string bytes = karto::test::ReadFileBytes(WriteOurTable());
    engine::DbfHeader h = engine::ParseDbfHeader(bytes, bytes.size());
    Date today = engine::Today();
    EXPECT_EQ(0x8B, h.version);
    EXPECT_EQ(0x57, h.language_driver);
    EXPECT_EQ(5u, h.record_count);
    // A 32-byte header, 32 bytes for each of the four fields and one terminator byte make 161.
    EXPECT_EQ(32 + 4 * 32 + 1, h.header_length);
    // The delete mark takes one byte, then come the widths of NAME, JAHR, AM and the memo's block
    // number: 50 in all.
    EXPECT_EQ(1 + 20 + 11 + 8 + 10, h.record_length);
    // The year is stored as an offset from 1900 in one byte. The cast keeps it positive once it
    // passes 127, that is from 2028 on.
    EXPECT_EQ(today.year - 1900, static_cast<unsigned char>(bytes[1]));
    EXPECT_EQ(today.month, bytes[2]);
    EXPECT_EQ(today.day, bytes[3]);
    EXPECT_FALSE(h.production_index);
    EXPECT_EQ('\x1A', bytes.back());
    // 161 + 5 * 50 + 1 = 412: nothing follows the end mark.
    EXPECT_EQ(h.header_length + 5u * h.record_length + 1, bytes.size());
}

TEST_F(CompatTest, WeReadADbase3TableWithMemoWrittenByPythonDbf)
{
    std::string path = dir.file("DB3.DBF");
    const char* script = R"(import sys, dbf, datetime
t = dbf.Table(sys.argv[1], "NAME C(20); JAHR N(11,0); AM D; MEMO1 M", dbf_type="db3", codepage="cp1252")
t.open(dbf.READ_WRITE)
t.append(("M\u00fcller, J\u00fcrgen", 1999, datetime.date(1999, 12, 31), "Memo mit \u00c4\u00d6\u00dc\u00df\r\nzweite Zeile"))
t.append(("Stra\u00dfe", -5, datetime.date(2024, 2, 29), "x" * 600 + "\u00e9nde"))
t.append(("ohne Memo", 7, datetime.date(2000, 1, 1), ""))
t.close()
)";
    Run("/usr/bin/python3", script, path);
    auto c = session.Open(dir.file("db3")); // extension and letter case found on disk
    // 0x83 marks a dBase III table with a memo, where our own tables carry 0x8B.
    EXPECT_EQ(0x83, c->table().version());
    std::vector<Row> rows;
    for (c->First(); !c->Eof(); c->Next())
        rows.push_back(karto::test::ReadRow(*c));
    std::vector<Row> expected = {Rows()[0], Rows()[2], {"ohne Memo", 7, Date{2000, 1, 1}, ""}};
    EXPECT_EQ(expected, rows);

    // And we can add to it in its own memo layout.
    karto::test::AppendRow(*c, {"neu", 8, std::nullopt, "dr\xEBi"});
    // Python opens the table while our cursor is still open, so the appended record and its memo
    // must already be in the files.
    std::string out = Run("/usr/bin/python3",
                          "import sys, dbf\nt = dbf.Table(sys.argv[1]); t.open()\n"
                          "print(t[-1].memo1.encode('cp1252').hex())\n",
                          path);
    EXPECT_EQ(Hex("dr\xEBi") + "\n", out);
}

TEST_F(CompatTest, WeReadLogicalAndDecimalFieldsOfAForeignTable)
{
    // The py delimiter is needed because the script contains a closing bracket followed by a
    // quote, which would end a plain raw string.
    const char* script = R"py(import sys, dbf
t = dbf.Table(sys.argv[1], "N C(6); OK L; PREIS N(8,2)", dbf_type="db3", codepage="cp1252")
t.open(dbf.READ_WRITE)
t.append(("eins", True, 12.5)); t.append(("zwei", False, -0.25)); t.append(("drei", None, None))
t.close()
)py";
    Run("/usr/bin/python3", script, dir.file("fremd.dbf"));
    auto c = session.Open(dir.file("fremd.dbf"));
    using engine::Value;
    // A blank logical or number must come back as null, not as false or 0. Both prices are exact
    // in binary, so comparing them for equality works.
    const Value expected[][2] = {{Value::Logical(true), Value::Float(12.5)},
                                 {Value::Logical(false), Value::Float(-0.25)},
                                 {Value::Null(), Value::Null()}};
    // There is no First() here: a newly opened cursor has to stand on the first record already.
    for (const auto& row : expected) {
        EXPECT_EQ(row[0], c->Field("OK"));
        EXPECT_EQ(row[1], c->Field("PREIS"));
        c->Next();
    }
    EXPECT_TRUE(c->Eof());
}

} // namespace
