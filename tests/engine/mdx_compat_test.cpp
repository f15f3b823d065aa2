// Our .mdx files read by other dBase tools: Perl XBase walks each tag in our order, and the
// Python dBase readers still open the table whose production-index flag is set.
#include "engine/batch_copy.h"
#include "engine/mdx.h"
#include "engine/session.h"
#include "support/temp_dir.h"
#include "tests/engine/cp1252.h"
#include "tests/engine/mdx_fixture.h"
#include "tests/engine/table_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using engine::Mdx;
using karto::test::Cp1252;
using karto::test::MiniTable;
using karto::test::RunCommand;
using karto::test::TempDir;

namespace {

// A minimal dBase IV table (no memo) with the layout of MiniTable: header, field
// descriptors, records, end mark. Byte 28 says that a production index exists; byte 29 is
// the language driver DBWINUS0.
void WriteDbf(const std::string& path, const MiniTable& t)
{
    struct Desc {
        const char* name;
        char type;
        uint8_t width;
    } descs[] = {{"NAME", 'C', static_cast<uint8_t>(t.nameWidth)}, {"JAHR", 'N', 6}, {"AM", 'D', 8}};
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 124;
    h[2] = 5;
    h[3] = 17;
    uint32_t count = static_cast<uint32_t>(t.records.size());
    std::memcpy(&h[4], &count, 4);
    uint16_t headerLength = 32 + 32 * 3 + 1, recordLength = static_cast<uint16_t>(t.RecordLength());
    std::memcpy(&h[8], &headerLength, 2);
    std::memcpy(&h[10], &recordLength, 2);
    h[28] = 1;
    h[29] = 0x57;
    for (const Desc& d : descs) {
        std::string f(32, '\0');
        std::memcpy(&f[0], d.name, std::strlen(d.name));
        f[11] = d.type;
        f[16] = static_cast<char>(d.width);
        h += f;
    }
    h += '\r';
    for (const auto& [recno, rec] : t.records)
        h += rec;
    h += '\x1A';
    std::ofstream(path, std::ios::binary).write(h.data(), static_cast<std::streamsize>(h.size()));
}

std::vector<uint32_t> OurOrder(Mdx& mdx, size_t tag)
{
    std::vector<uint32_t> out;
    for (const auto& e : MiniTable::Walk(mdx, tag))
        out.push_back(e.recno);
    return out;
}

std::vector<uint32_t> Numbers(const std::string& text)
{
    std::vector<uint32_t> out;
    std::istringstream in(text);
    for (uint32_t n; in >> n;)
        out.push_back(n);
    return out;
}

// The record numbers Perl XBase walks through tag `tag` of the index `mdx` of the table `dbf`.
std::vector<uint32_t> PerlXBaseOrder(const std::string& dbf, const std::string& mdx, const std::string& tag)
{
    const std::string script = "use XBase; my $t = XBase->new('" + dbf +
                               "') or die XBase->errstr; my $c = $t->prepare_select_with_index(['" + mdx +
                               "', '" + tag +
                               "'], 'NAME') or die $t->errstr; "
                               "while (my @r = $c->fetch) { print $c->last_fetched + 1, qq(\\n); }";
    const std::string pl = dbf + ".pl";
    std::ofstream(pl) << script;
    std::string out;
    if (RunCommand("perl " + pl, &out) != 0) {
        ADD_FAILURE() << out;
        return {};
    }
    return Numbers(out);
}

} // namespace

TEST(MdxCompat, PerlXBaseWalksEveryTagInOurOrderAndPythonReadsTheTable)
{
    TempDir dir;
    MiniTable table(20);
    auto mdx =
        Mdx::Create(engine::Env::Default(), dir.file("lit.mdx"), "lit", table.fields, karto::test::kMiniTags);
    const char* names[] = {"Müller", "Meier",   "",    "Muller",  "Zander", "müller", "Ärger", "Abel",
                           "Straße", "Strasse", "Øre", "Mueller", "Zürich", "abel",   "Müller"};
    uint32_t recno = 0;
    // Enough records for trees of more than one level: 20-byte keys give 42 keys a page.
    for (int round = 0; round < 12; ++round) {
        for (size_t i = 0; i < std::size(names); ++i) {
            ++recno;
            std::string rec =
                table.Record(Cp1252(names[i]) + (round ? std::to_string(round) : ""),
                             std::to_string((static_cast<int>(recno) * 37) % 300 - 100),
                             std::to_string(1950 + recno % 60) + "0" + std::to_string(1 + recno % 9) + "1" +
                                 std::to_string(recno % 10));
            auto keys = mdx->ExtractKeys(rec);
            mdx->Update(recno, nullptr, &keys);
            table.records[recno] = rec;
        }
    }
    // Deleted records leave the index (and are marked in the table).
    for (uint32_t r : {3u, 50u, 77u}) {
        auto keys = mdx->ExtractKeys(table.records[r]);
        mdx->Update(r, &keys, nullptr);
        table.records[r][0] = '*';
    }
    WriteDbf(dir.file("lit.dbf"), table);

    for (const char* tag : {"NAME", "JAHR", "AM"}) {
        EXPECT_EQ(OurOrder(*mdx, mdx->TagIndex(tag)),
                  PerlXBaseOrder(dir.file("lit.dbf"), dir.file("lit.mdx"), tag))
            << tag;
    }

    std::string out;
    ASSERT_EQ(0,
              RunCommand("/usr/bin/python3 -c \"import dbfread; t = dbfread.DBF('" + dir.file("lit.dbf") +
                             "', encoding='cp1252'); print(len(list(t)), list(t)[0]['NAME'] == 'Müller')\"",
                         &out))
        << out;
    EXPECT_EQ("177 True\n", out);
    ASSERT_EQ(0, RunCommand("/usr/bin/python3 -c \"import dbf; t = dbf.Table('" + dir.file("lit.dbf") +
                                "'); t.open(); print(len(t), sum(1 for r in t if dbf.is_deleted(r)))\"",
                            &out))
        << out;
    EXPECT_EQ("180 3\n", out);
}

// Pages read back from the file and then changed go to the file in its own form again: Perl
// XBase walks every tag of an index changed after a fresh open in our order.
TEST(MdxCompat, PerlXBaseWalksAnIndexChangedAfterItWasReadBack)
{
    TempDir dir;
    MiniTable table(20);
    const std::string names[] = {
        "Abc", "Abc  x", "  Abc", Cp1252("Abc\u00a0"), "Abc\t", "", std::string(20, 'Z'), Cp1252("Müller")};
    {
        auto mdx = Mdx::Create(engine::Env::Default(), dir.file("lit.mdx"), "lit", table.fields,
                               karto::test::kMiniTags);
        for (uint32_t recno = 1; recno <= 400; ++recno) {
            std::string rec = table.Record(names[recno % std::size(names)] + (recno % 5 ? "" : "1"),
                                           std::to_string(recno % 70), "2001010" + std::to_string(recno % 9));
            auto keys = mdx->ExtractKeys(rec);
            mdx->Update(recno, nullptr, &keys);
            table.records[recno] = rec;
        }
    }
    auto mdx = Mdx::Open(engine::Env::Default(), dir.file("lit.mdx"), table.fields);
    for (uint32_t r = 7; r <= 400; r += 13) {
        auto oldKeys = mdx->ExtractKeys(table.records[r]);
        if (r % 2) { // deleted: it leaves the index and is marked in the table
            mdx->Update(r, &oldKeys, nullptr);
            table.records[r][0] = '*';
            continue;
        }
        std::string rec = table.Record(std::string(20, 'Y'), "5", "20020202");
        auto newKeys = mdx->ExtractKeys(rec);
        mdx->Update(r, &oldKeys, &newKeys);
        table.records[r] = rec;
    }
    mdx.reset();
    WriteDbf(dir.file("lit.dbf"), table);
    mdx = Mdx::Open(engine::Env::Default(), dir.file("lit.mdx"), table.fields);
    for (const char* tag : {"NAME", "JAHR", "AM"}) {
        const std::vector<uint32_t> ours = OurOrder(*mdx, mdx->TagIndex(tag));
        EXPECT_EQ(400u - 16u, ours.size()) << tag;
        EXPECT_EQ(ours, PerlXBaseOrder(dir.file("lit.dbf"), dir.file("lit.mdx"), tag)) << tag;
    }
}

// 240 sample records appended one by one through a cursor, four of them deleted and one edited.
void FillThroughTheCursor(engine::Cursor& c)
{
    const char* names[] = {"Müller", "Meier",   "",    "Muller",  "Zander", "müller", "Ärger", "Abel",
                           "Straße", "Strasse", "Øre", "Mueller", "Zürich", "abel",   "MÜLLER"};
    for (int i = 0; i < 240; ++i) {
        std::string name = Cp1252(names[i % std::size(names)]);
        if (i >= static_cast<int>(std::size(names)) && !name.empty())
            name += " " + std::to_string(i % 13);
        karto::test::AppendRow(
            c, {name, (i * 37) % 300 - 100, engine::Date{1950 + i % 60, 1 + i % 12, 1 + i % 28}});
    }
    for (uint32_t r : {3u, 50u, 77u, 240u}) { // deleted records leave every tag
        ASSERT_TRUE(c.GotoRecord(r));
        c.Delete();
    }
    ASSERT_TRUE(c.GotoRecord(9));
    c.Edit();
    c.SetField("NAME", engine::Value::Text(Cp1252("Ähre")));
    c.Post();
}

// Perl XBase walks each of the three tags of the table at `path` in the cursor's order.
void ExpectPerlXBaseWalksInTheCursorsOrder(engine::Cursor& c, const std::string& path, const std::string& mdx)
{
    for (const char* tag : {"NAME", "JAHR", "AM"}) {
        c.SetIndexTag(tag);
        std::vector<uint32_t> ours;
        for (c.First(); !c.Eof(); c.Next())
            ours.push_back(c.RecNo());
        ASSERT_EQ(236u, ours.size());
        EXPECT_EQ(ours, PerlXBaseOrder(path, mdx, tag)) << tag;
    }
}

engine::TableDef ThreeTagDef()
{
    engine::TableDef def = karto::test::SampleDef();
    def.indexes = {{"NAME", "NAME", 0}, {"Jahr", "JAHR", 0}, {"AM", "AM", 0}};
    return def;
}

TEST(MdxCompat, PerlXBaseWalksTheTagsOfATableCreatedThroughTheSessionInTheCursorsOrder)
{
    TempDir dir;
    engine::Session session;
    const std::string path = dir.file("lit.dbf");
    session.CreateTable(path, ThreeTagDef());
    auto c = session.Open(path, engine::ShareMode::Shared, "NAME");
    FillThroughTheCursor(*c);
    ExpectPerlXBaseWalksInTheCursorsOrder(*c, path, dir.file("lit.mdx"));
}

// A batch copy writes its records in chunks and builds every tag once at the end: the copy opens
// in the other tools as a table written record by record does.
TEST(MdxCompat, PerlXBaseAndDbfreadReadABatchCopy)
{
    TempDir dir;
    engine::Session session;
    const std::string source = dir.file("quelle.dbf"), path = dir.file("kopie.dbf");
    const engine::TableDef def = ThreeTagDef();
    session.CreateTable(source, def);
    auto src = session.Open(source);
    FillThroughTheCursor(*src);
    ASSERT_EQ(236u, engine::BatchCopy(session, *src, path, &def));
    auto c = session.Open(path);
    ExpectPerlXBaseWalksInTheCursorsOrder(*c, path, dir.file("kopie.mdx"));
    std::string out;
    ASSERT_EQ(0, RunCommand("/usr/bin/python3 -c \"import dbfread; t = list(dbfread.DBF('" + path +
                                "', encoding='cp1252')); print(len(t), t[7]['NAME'] == 'Ähre')\"",
                            &out))
        << out;
    EXPECT_EQ("236 True\n", out);
}
