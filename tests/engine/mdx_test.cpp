#include "engine/error.h"
#include "engine/mdx.h"
#include "support/temp_dir.h"
#include "tests/engine/cp1252.h"
#include "tests/engine/mdx_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

using engine::Error;
using engine::IndexEntry;
using engine::KeyType;
using engine::Mdx;
using karto::test::Cp1252;
using karto::test::kMiniTags;
using karto::test::MiniTable;
using karto::test::TempDir;

namespace {

// Files read with pread only, as files on a network share are (they have no map).
class PlainReadEnv : public engine::EnvWrapper {
public:
    PlainReadEnv() : EnvWrapper(engine::Env::Default()) {}
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        return std::make_unique<engine::FileWrapper>(target().Open(path, mode));
    }
};

// Appends a record to the model and the index through the one record-change call.
void AppendRecord(Mdx& mdx, MiniTable& table, uint32_t recno, const std::string& rec)
{
    std::vector<std::string> keys = mdx.ExtractKeys(rec);
    mdx.Update(recno, nullptr, &keys);
    table.records[recno] = rec;
}

void Append(Mdx& mdx, MiniTable& table, uint32_t recno, const std::string& name, const std::string& jahr = "",
            const std::string& am = "")
{
    AppendRecord(mdx, table, recno, table.Record(name, jahr, am));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Get32(const std::string& f, size_t at)
{
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

void Set32(std::string& f, size_t at, uint32_t v)
{
    std::memcpy(f.data() + at, &v, 4);
}
void Set16(std::string& f, size_t at, uint16_t v)
{
    std::memcpy(f.data() + at, &v, 2);
}

} // namespace

TEST(MdxKeys, NumbersAndDatesSortByValue)
{
    // Ascending; rows in one group are the same key.
    const std::vector<std::vector<const char*>> numbers = {{"-100"},
                                                           {"-2.5", " -2.50"},
                                                           {"-0.01"},
                                                           {"", "0", "  0.00", "abc"},
                                                           {"0.001"},
                                                           {"0.5", ".5"},
                                                           {"1", "1.0", "001"},
                                                           {"2"},
                                                           {"10"},
                                                           {"99.99"},
                                                           {"100"},
                                                           {"123456789012345"}};
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (size_t j = 0; j < numbers.size(); ++j) {
            for (const char* a : numbers[i]) {
                for (const char* b : numbers[j]) {
                    int c = engine::CompareKeys(KeyType::Numeric, engine::MakeKey(KeyType::Numeric, 12, a),
                                                engine::MakeKey(KeyType::Numeric, 12, b));
                    EXPECT_EQ((i > j) - (i < j), (c > 0) - (c < 0)) << a << " vs " << b;
                }
            }
        }
    }
    // The dBase IV BCD layout and its text form.
    struct Bcd {
        const char* text;
        std::vector<uint8_t> head;
        const char* back;
    } bcd[] = {{"1", {0x35, 0x05, 0x10}, "1"},
               {"-12.5", {0x36, 0x8D, 0x12, 0x50}, "-12.5"},
               {"0.05", {0x33, 0x05, 0x50}, "0.05"},
               {"1997", {0x38, 0x11, 0x19, 0x97}, "1997"},
               {"", {0x34, 0x05, 0x00}, "0"}};
    for (const Bcd& b : bcd) {
        std::string key = engine::MakeKey(KeyType::Numeric, 12, b.text);
        ASSERT_EQ(12u, key.size());
        for (size_t i = 0; i < b.head.size(); ++i)
            EXPECT_EQ(b.head[i], static_cast<uint8_t>(key[i])) << b.text << " byte " << i;
        EXPECT_EQ(b.back, engine::NumericKeyText(key));
    }
    // Dates: the Julian day as a double; blank and impossible dates are 0.
    struct Date {
        const char* text;
        double jd;
    } dates[] = {{"20000101", 2451545}, {"19991231", 2451544}, {"16000301", 2305508}, {"        ", 0},
                 {"20000230", 0},       {"2000013", 0},        {"2000a101", 0}};
    for (const Date& d : dates) {
        std::string key = engine::MakeKey(KeyType::Date, 8, d.text);
        double v;
        std::memcpy(&v, key.data(), 8);
        EXPECT_EQ(d.jd, v) << d.text;
        if (d.jd > 0) {
            EXPECT_EQ(d.text, engine::DateKeyText(key));
        }
    }
}

TEST(MdxSearch, KeyAndNearestSearchFollowTheCollation)
{
    TempDir dir;
    MiniTable table(10);
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("t.mdx"), "T", table.fields, kMiniTags);
    const char* names[] = {"", "Meier", "Müller", "Muller", "müller", "Mueller", "Zander", "Müller", "Abel"};
    const char* years[] = {"", "1999", "2001", "-5", "0.5", "1999", "12", "100", "1999"};
    const char* dates[] = {"",         "19990101", "20010615", "19500101", "",
                           "19991231", "20200229", "18000101", "20000101"};
    for (uint32_t i = 0; i < 9; ++i)
        Append(*mdx, table, i + 1, Cp1252(names[i]), years[i], dates[i]);

    struct Case {
        size_t tag;
        const char* text;
        uint32_t exact;   // 0: not found
        uint32_t nearest; // 0: past the last entry
    } cases[] = {
        {0, "Müller", 3, 3},             // the first of two equal keys, in record order
        {0, "müller", 5, 5},             // letter case counts
        {0, "MÜLLER", 0, 7},             // upper case sorts after, so the next key is reached
        {0, "Mu", 0, 6},                 // a prefix reaches the first longer key
        {0, "Mü", 0, 6},                 // accents weigh less than letters: "Mü" < "Mueller"
        {0, "", 1, 1},                   // the empty key is a key, and the first
        {0, "   ", 1, 1},                // blanks are the empty key
        {0, "A", 0, 9},                  // before the first real name
        {0, "Zz", 0, 0},                 // after the last
        {0, "Zander", 7, 7},             //
        {0, "Zander    XYZ", 7, 7},      // longer than the field: cut to its width
        {0, "Müller-Lüdenscheid", 0, 7}, // cut to "Müller-Lüd", which sorts after "Müller"
        {1, "1999", 2, 2},               // numbers by value, equal keys in record order
        {1, "1999.0", 2, 2},             //
        {1, "0", 1, 1},                  // a blank number is zero
        {1, "-10", 0, 4},                // before -5
        {1, "13", 0, 8},                 // between 12 and 100
        {1, "5000", 0, 0},               //
        {2, "19991231", 6, 6},           //
        {2, "19991232", 1, 1},           // an impossible date is the blank date...
        {2, "20000102", 0, 3},           // ...a real one reaches the next date
        {2, "", 1, 1},                   // blank dates first
    };
    for (const Case& c : cases) {
        std::string text = Cp1252(c.text);
        auto exact = mdx->Find(c.tag, text);
        auto nearest = mdx->FindNearest(c.tag, text);
        EXPECT_EQ(c.exact, exact ? exact->recno : 0u) << c.tag << " " << c.text;
        EXPECT_EQ(c.nearest, nearest ? nearest->recno : 0u) << c.tag << " " << c.text;
    }
}

TEST(MdxTree, RandomChangesKeepEveryTagEqualToTheModel)
{
    // A 100-byte key gives 9 keys per page, so a few thousand entries make trees of 4 levels
    // or more; a small alphabet makes long runs of equal keys.
    TempDir dir;
    MiniTable table(100);
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("r.mdx"), "R", table.fields, kMiniTags);
    std::mt19937 rng(42);
    const std::string alphabet = Cp1252("aAäÄb ß");
    auto randomName = [&] {
        std::string s;
        for (int k = static_cast<int>(rng() % 4); k > 0; --k)
            s.push_back(alphabet[rng() % alphabet.size()]);
        return s;
    };
    auto randomRecord = [&] {
        return table.Record(randomName(), std::to_string(static_cast<int>(rng() % 200) - 50),
                            "20" + std::to_string(10 + rng() % 10) + "0" + std::to_string(1 + rng() % 9) +
                                "15");
    };
    auto check = [&](const char* phase) {
        for (size_t tag = 0; tag < mdx->TagCount(); ++tag) {
            auto expected = table.Expected(*mdx, tag);
            ASSERT_EQ(expected, MiniTable::Walk(*mdx, tag)) << phase << " tag " << tag;
            auto backward = MiniTable::Walk(*mdx, tag, false);
            std::reverse(backward.begin(), backward.end());
            ASSERT_EQ(expected, backward) << phase;
            ASSERT_EQ(expected.size(), mdx->Count(tag)) << phase;
            for (size_t i = 0; i < expected.size(); i += 1 + expected.size() / 25) {
                ASSERT_EQ(expected[i], mdx->AtRank(tag, i)) << phase;
                ASSERT_EQ(i, mdx->Rank(tag, expected[i])) << phase;
                auto next = mdx->Next(tag, expected[i]);
                ASSERT_EQ(i + 1 < expected.size(), next.has_value());
                if (next) {
                    ASSERT_EQ(expected[i + 1], *next);
                }
                auto prev = mdx->Prev(tag, expected[i]);
                ASSERT_EQ(i > 0, prev.has_value());
                if (prev) {
                    ASSERT_EQ(expected[i - 1], *prev);
                }
            }
        }
        ASSERT_TRUE(table.Verify(*mdx)) << phase;
    };

    uint32_t nextRecno = 1;
    auto randomLive = [&] {
        auto it = table.records.begin();
        std::advance(it, rng() % table.records.size());
        return it->first;
    };
    for (int op = 0; op < 5000; ++op) {
        unsigned dice = rng() % 10;
        if (table.records.empty() || dice < 6) {
            AppendRecord(*mdx, table, nextRecno++, randomRecord());
        } else if (dice < 8) {
            uint32_t r = randomLive();
            std::string rec = randomRecord();
            auto oldKeys = mdx->ExtractKeys(table.records[r]), newKeys = mdx->ExtractKeys(rec);
            mdx->Update(r, &oldKeys, &newKeys);
            table.records[r] = rec;
        } else {
            uint32_t r = randomLive();
            auto oldKeys = mdx->ExtractKeys(table.records[r]);
            mdx->Update(r, &oldKeys, nullptr);
            table.records.erase(r);
        }
        if (op % 1000 == 999)
            check("growing");
    }
    ASSERT_GT(table.records.size(), 1500u);
    // Reopened from the file alone, the trees are the same.
    mdx = Mdx::Open(engine::Env::Default(), dir.file("r.mdx"), table.fields);
    check("reopened");
    // Shrinking merges pages and lowers the trees, down to empty.
    while (!table.records.empty()) {
        uint32_t r = randomLive();
        auto oldKeys = mdx->ExtractKeys(table.records[r]);
        mdx->Update(r, &oldKeys, nullptr);
        table.records.erase(r);
        if (table.records.size() % 400 == 0)
            check("shrinking");
    }
    for (size_t tag = 0; tag < mdx->TagCount(); ++tag) {
        EXPECT_FALSE(mdx->First(tag));
        EXPECT_EQ(0u, mdx->Count(tag));
    }
    // Freed pages are reused: the file does not grow when it fills again.
    uint64_t size = std::filesystem::file_size(dir.file("r.mdx"));
    for (uint32_t r = 1; r <= 300; ++r)
        Append(*mdx, table, r, randomName(), "1", "20200101");
    check("refilled");
    EXPECT_EQ(size, std::filesystem::file_size(dir.file("r.mdx")));
}

TEST(MdxTree, CountsFilledInSlicesStayExactThroughChangesAndPositionLookUps)
{
    // Through the file's map and, as on a network share, through pread.
    PlainReadEnv plain;
    for (engine::Env* envp : {&engine::Env::Default(), static_cast<engine::Env*>(&plain)}) {
        SCOPED_TRACE(envp == &plain ? "pread" : "map");
        engine::Env& env = *envp;
        // 9 keys per page: 4000 entries make some 600 leaves in four levels. Filling two pages at a
        // time takes hundreds of slices; between them the tree changes (splits, merges, a new root
        // level, a lower one) and positions are looked up, which finish the counting at once.
        TempDir dir;
        MiniTable table(100);
        auto mdx = Mdx::Create(env, dir.file("f.mdx"), "F", table.fields, kMiniTags);
        std::mt19937 rng(7);
        auto name = [&] { return std::to_string(rng() % 100000); };
        uint32_t nextRecno = 1;
        for (; nextRecno <= 4000; ++nextRecno)
            Append(*mdx, table, nextRecno, name(), std::to_string(rng() % 50), "20200101");
        auto check = [&](const std::string& phase) {
            for (size_t tag = 0; tag < mdx->TagCount(); ++tag) {
                auto expected = table.Expected(*mdx, tag);
                ASSERT_EQ(expected.size(), mdx->Count(tag)) << phase;
                for (size_t i = 0; i < expected.size(); i += 1 + expected.size() / 40) {
                    ASSERT_EQ(expected[i], mdx->AtRank(tag, i)) << phase;
                    ASSERT_EQ(i, mdx->Rank(tag, expected[i])) << phase;
                }
            }
        };
        auto change = [&](int op) {
            if (op % 3 != 0) {
                Append(*mdx, table, nextRecno++, name(), std::to_string(rng() % 50), "20200101");
            } else {
                auto it = table.records.begin();
                std::advance(it, rng() % table.records.size());
                auto oldKeys = mdx->ExtractKeys(it->second);
                mdx->Update(it->first, &oldKeys, nullptr);
                table.records.erase(it);
            }
        };
        struct Case {
            const char* name;
            bool changes;      // the tree changes between slices
            bool lookUpMidway; // a position is looked up before the fill is complete
        } cases[] = {{"plain", false, false}, {"changing", true, false}, {"looked up midway", true, true}};
        {
            // Positions looked up before anything is counted count only what lies before them.
            auto fresh = Mdx::Open(env, dir.file("f.mdx"), table.fields);
            auto expected = table.Expected(*fresh, 0);
            ASSERT_EQ(expected[10], fresh->AtRank(0, 10));
            ASSERT_EQ(expected.size() / 2, fresh->Rank(0, expected[expected.size() / 2]));
            EXPECT_FALSE(fresh->FillCounts(0, 1));
            ASSERT_FALSE(fresh->AtRank(0, expected.size())); // past the end
            ASSERT_FALSE(fresh->AtRank(0, expected.size() + 7));
            EXPECT_TRUE(fresh->FillCounts(0, 1));
            EXPECT_EQ(expected.size(), fresh->Count(0));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            mdx = Mdx::Open(env, dir.file("f.mdx"), table.fields); // nothing counted
            int slices = 0;
            bool done = false;
            while (!done) {
                done = mdx->FillCounts(0, 2);
                ++slices;
                ASSERT_LT(slices, 100000);
                if (c.changes && !done)
                    change(slices);
                if (c.lookUpMidway && slices == 40) {
                    check("midway");
                    done = mdx->FillCounts(0, 2);
                    ASSERT_TRUE(done); // the look-up counted the rest
                }
            }
            if (!c.lookUpMidway) {
                EXPECT_GT(slices, 100);
            }
            check("filled");
            // Changes after the fill keep the counts exact; so does shrinking to a lower tree.
            for (int op = 0; op < 300; ++op)
                change(op);
            check("after changes");
        }
        while (table.records.size() > 20) {
            auto it = table.records.begin();
            auto oldKeys = mdx->ExtractKeys(it->second);
            mdx->Update(it->first, &oldKeys, nullptr);
            table.records.erase(it);
        }
        check("shrunk");
        EXPECT_TRUE(mdx->FillCounts(0, 1));
        ASSERT_TRUE(table.Verify(*mdx));
    }
}

TEST(MdxTree, BulkBuildPacksPagesAndLaterChangesStayConsistent)
{
    TempDir dir;
    MiniTable table(100);
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("b.mdx"), "B", table.fields, kMiniTags);
    std::mt19937 rng(5);
    for (uint32_t r = 1; r <= 4000; ++r)
        table.records[r] =
            table.Record("k" + std::to_string(rng() % 700), std::to_string(rng() % 90), "20240101");
    for (size_t tag = 0; tag < mdx->TagCount(); ++tag) {
        std::vector<IndexEntry> entries;
        for (const auto& [recno, rec] : table.records)
            entries.push_back({mdx->ExtractKey(tag, rec), recno});
        std::shuffle(entries.begin(), entries.end(), rng);
        mdx->BuildTag(tag, entries);
        EXPECT_EQ(table.Expected(*mdx, tag), MiniTable::Walk(*mdx, tag));
    }
    EXPECT_TRUE(table.Verify(*mdx));
    // Full leaves of 9 keys: 3 tags x ~445 leaves plus branches fit in well under 1500 blocks.
    EXPECT_LT(std::filesystem::file_size(dir.file("b.mdx")), 1500u * 1024);
    for (uint32_t r = 4001; r <= 4300; ++r)
        Append(*mdx, table, r, "k" + std::to_string(rng() % 700), "7", "20240102");
    for (uint32_t r = 1; r <= 4000; r += 3) {
        auto oldKeys = mdx->ExtractKeys(table.records[r]);
        mdx->Update(r, &oldKeys, nullptr);
        table.records.erase(r);
    }
    EXPECT_TRUE(table.Verify(*mdx));
    // Rebuilding replaces the old tree and gives its pages back.
    std::vector<IndexEntry> entries;
    for (const auto& [recno, rec] : table.records)
        entries.push_back({mdx->ExtractKey(0, rec), recno});
    uint64_t size = std::filesystem::file_size(dir.file("b.mdx"));
    mdx->BuildTag(0, entries);
    EXPECT_EQ(size, std::filesystem::file_size(dir.file("b.mdx")));
    EXPECT_TRUE(table.Verify(*mdx));
    entries.push_back(entries.front());
    EXPECT_THROW(mdx->BuildTag(0, entries), Error);
}

// A tag built from the records in record order (as after a batch copy): many entries of each
// key, keys alike in their first sixteen collation bytes and more, differing by an accent, a
// letter's case, an expansion, a blank or only in their bytes, and keys shorter than that.
TEST(MdxTree, BuildInRecordOrderSortsKeysAlikeForLongStartsByTheWholeCollation)
{
    TempDir dir;
    MiniTable table(48);
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("r.mdx"), "R", table.fields, kMiniTags);
    const std::string start = "Geschichte der deutschen Literatur ";
    const std::vector<std::string> ends = {
        "",   "Muller", Cp1252("Müller"), "MULLER", "Mullers", "ss",       Cp1252("ß"), "st", Cp1252("æ"),
        "ae", "a b",    "a  b",           "a",      "A",       Cp1252("á")};
    std::vector<std::string> names;
    for (const std::string& e : ends) {
        names.push_back(start + e);
        names.push_back(e); // short keys: the whole collation key fits the sixteen bytes
    }
    std::mt19937 rng(3);
    for (uint32_t r = 1; r <= 3000; ++r)
        table.records[r] = table.Record(names[rng() % names.size()], std::to_string(rng() % 4), "20240101");
    for (size_t tag = 0; tag < mdx->TagCount(); ++tag) {
        std::vector<IndexEntry> entries;
        for (const auto& [recno, rec] : table.records)
            entries.push_back({mdx->ExtractKey(tag, rec), recno});
        mdx->BuildTag(tag, entries);
        ASSERT_EQ(table.Expected(*mdx, tag), MiniTable::Walk(*mdx, tag)) << "tag " << tag;
    }
    EXPECT_TRUE(table.Verify(*mdx));
}

// Batches of appended records, each taken in key order per tag: keys from few values (long
// runs of equal keys across many leaves, equal keys decided by record number) and from many,
// into a tree three levels deep; every tag stays equal to the model and the file sound.
TEST(MdxTree, BatchInsertsInKeyOrderKeepEveryTagEqualToTheModel)
{
    TempDir dir;
    MiniTable table(100);
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("m.mdx"), "M", table.fields, kMiniTags);
    std::mt19937 rng(9);
    uint32_t recno = 0;
    for (uint32_t values : {3u, 40u, 5000u, 2u}) {
        for (int batch = 0; batch < 3; ++batch) {
            std::vector<std::pair<uint32_t, std::vector<std::string>>> records;
            for (int i = 0; i < 700; ++i) {
                table.records[++recno] = table.Record("k" + std::to_string(rng() % values),
                                                      std::to_string(rng() % values), "20240101");
                records.emplace_back(recno, mdx->ExtractKeys(table.records[recno]));
            }
            mdx->InsertMany(records);
            for (size_t tag = 0; tag < mdx->TagCount(); ++tag)
                ASSERT_EQ(table.Expected(*mdx, tag), MiniTable::Walk(*mdx, tag))
                    << values << " values, tag " << tag;
        }
    }
    EXPECT_TRUE(table.Verify(*mdx));
    // Erasing through a descent finds every entry where the batches put it.
    for (uint32_t r = 1; r <= recno; r += 5) {
        auto keys = mdx->ExtractKeys(table.records[r]);
        mdx->Update(r, &keys, nullptr);
        table.records.erase(r);
    }
    EXPECT_TRUE(table.Verify(*mdx));
}

TEST(MdxTree, UpdateRefusesChangesTheIndexDoesNotMatch)
{
    TempDir dir;
    MiniTable table;
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("u.mdx"), "U", table.fields, kMiniTags);
    Append(*mdx, table, 1, "Abel", "1", "20000101");
    auto keys = mdx->ExtractKeys(table.records[1]);
    auto other = mdx->ExtractKeys(table.Record("Kain", "2", "20000102"));
    EXPECT_THROW(mdx->Update(1, nullptr, &keys), Error); // already there
    EXPECT_THROW(mdx->Update(2, &keys, nullptr), Error); // not there
    EXPECT_THROW(mdx->Update(1, &other, &keys), Error);  // old keys wrong
    std::vector<std::string> tooFew(keys.begin(), keys.end() - 1);
    EXPECT_THROW(mdx->Update(1, &tooFew, nullptr), Error);
    EXPECT_THROW(mdx->Update(0, nullptr, &other), Error); // records count from 1
    EXPECT_TRUE(table.Verify(*mdx));
    // An edit that leaves a key alone touches only the other tags.
    auto renamed = mdx->ExtractKeys(table.Record("Abel", "5", "20000101"));
    mdx->Update(1, &keys, &renamed);
    EXPECT_EQ(1u, mdx->Find(1, "5")->recno);
    EXPECT_FALSE(mdx->Find(1, "1"));
}

TEST(MdxFile, TagsAreCreatedFoundCaseBlindAddedAndDeleted)
{
    TempDir dir;
    MiniTable table;
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("g.mdx"), "G", table.fields, kMiniTags);
    Append(*mdx, table, 1, "Abel", "3", "20000101");
    EXPECT_EQ(1u, mdx->TagIndex("JAHR"));
    EXPECT_EQ(1u, mdx->TagIndex("Jahr"));
    EXPECT_EQ("AM", mdx->Tag(2).name);
    EXPECT_THROW(mdx->TagIndex("Titel"), Error);
    struct Bad {
        engine::TagSpec given;
    } bad[] = {
        {{"name", "Jahr"}}, {{"", "Name"}}, {{"ELEVENCHARS", "Name"}}, {{"A-B", "Name"}}, {{"X", "Nix"}}};
    for (const Bad& b : bad)
        EXPECT_THROW(mdx->AddTag(b.given), Error) << b.given.name;
    size_t added = mdx->AddTag({"Name2", "NAME"});
    EXPECT_EQ(0u, mdx->Count(added));
    mdx->BuildTag(added, {{mdx->ExtractKey(added, table.records[1]), 1}});
    mdx->DeleteTag(0);
    EXPECT_FALSE(mdx->FindTag("NAME"));
    mdx = Mdx::Open(engine::Env::Default(), dir.file("g.mdx"), table.fields);
    ASSERT_EQ(3u, mdx->TagCount());
    EXPECT_EQ("NAME2", mdx->Tag(2).name);
    EXPECT_EQ(1u, mdx->Find(mdx->TagIndex("name2"), "Abel")->recno);
    EXPECT_TRUE(table.Verify(*mdx));
    // At most 47 tags.
    for (int i = 3; i < 47; ++i)
        mdx->AddTag({"T" + std::to_string(i), "Name"});
    EXPECT_THROW(mdx->AddTag({"T47", "Name"}), Error);
    mdx = Mdx::Open(engine::Env::Default(), dir.file("g.mdx"), table.fields);
    EXPECT_EQ(47u, mdx->TagCount());
    // An index of another table layout is refused on open.
    MiniTable narrower(20);
    EXPECT_THROW(Mdx::Open(engine::Env::Default(), dir.file("g.mdx"), narrower.fields), Error);
}

TEST(MdxFile, ASecondSessionSeesChangesAfterRefresh)
{
    TempDir dir;
    MiniTable table;
    auto writer = Mdx::Create(engine::Env::Default(), dir.file("s.mdx"), "S", table.fields, kMiniTags);
    Append(*writer, table, 1, "Abel", "1", "20000101");
    auto reader = Mdx::Open(engine::Env::Default(), dir.file("s.mdx"), table.fields, true);
    EXPECT_EQ(1u, reader->Count(0));
    EXPECT_FALSE(reader->Refresh());
    for (uint32_t r = 2; r <= 200; ++r)
        Append(*writer, table, r, "N" + std::to_string(r), "1", "20000101");
    writer->AddTag({"EXTRA", "Name"});
    EXPECT_TRUE(reader->Refresh());
    EXPECT_EQ(4u, reader->TagCount());
    EXPECT_EQ(200u, reader->Count(0));
    EXPECT_EQ(150u, reader->Find(0, "N150")->recno);
    EXPECT_THROW(reader->Insert(0, reader->SearchKey(0, "X"), 999), Error); // opened read-only
}

TEST(MdxFile, VerifyDetectsAnIndexThatDisagreesWithItsTable)
{
    struct Case {
        const char* what;
        std::function<void(MiniTable&)> change; // the table changes behind the index's back
    } cases[] = {
        {"record appended without index",
         [](MiniTable& t) { t.records[21] = t.Record("Neu", "1", "20000101"); }},
        {"record deleted", [](MiniTable& t) { t.records.erase(7); }},
        {"key changed", [](MiniTable& t) { t.records[5] = t.Record("Anders", "5", "20000101"); }},
        {"number changed", [](MiniTable& t) { t.records[5] = t.Record("N5", "6", "20000101"); }},
        {"records swapped", [](MiniTable& t) { std::swap(t.records[3], t.records[4]); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        MiniTable table;
        auto mdx = Mdx::Create(engine::Env::Default(), dir.file("v.mdx"), "V", table.fields, kMiniTags);
        for (uint32_t r = 1; r <= 20; ++r)
            Append(*mdx, table, r, "N" + std::to_string(r), std::to_string(r), "20000101");
        ASSERT_TRUE(table.Verify(*mdx));
        c.change(table);
        EXPECT_FALSE(table.Verify(*mdx)) << c.what;
    }
}

TEST(MdxFile, DamagedOrTruncatedFilesAreRefused)
{
    enum Expect { OpenFails, TreeFails };
    struct Case {
        const char* what;
        Expect expect;
        std::function<void(std::string&)> damage;
    };
    // Offsets: header fields, the first tag table entry at 544, its tag header, its root.
    auto tagHeader = [](const std::string& f) { return size_t(Get32(f, 544)) * 512; };
    auto root = [&](const std::string& f) { return size_t(Get32(f, tagHeader(f))) * 512; };
    auto firstLeaf = [&](const std::string& f) {
        size_t page = root(f);
        while (Get32(f, page + 8 + Get32(f, page) * 104) != 0) // a branch: descend its first child
            page = size_t(Get32(f, page + 8)) * 512;
        return page;
    };
    const Case cases[] = {
        {"empty file", OpenFails, [](std::string& f) { f.clear(); }},
        {"header cut short", OpenFails, [](std::string& f) { f.resize(1000); }},
        {"pages cut off", OpenFails, [](std::string& f) { f.resize(f.size() - 3000); }},
        {"block size zero", OpenFails, [](std::string& f) { Set16(f, 20, 0); }},
        {"block bytes mismatch", OpenFails, [](std::string& f) { Set16(f, 22, 999); }},
        {"tag entry length", OpenFails, [](std::string& f) { f[26] = 16; }},
        {"too many tags", OpenFails, [](std::string& f) { Set16(f, 28, 60); }},
        {"page count beyond file", OpenFails, [](std::string& f) { Set32(f, 32, 0xFFFFFFF0u); }},
        {"free list into header", OpenFails, [](std::string& f) { Set32(f, 36, 2); }},
        {"tag name unprintable", OpenFails, [](std::string& f) { f[548] = '\x01'; }},
        {"tag header page outside", OpenFails, [](std::string& f) { Set32(f, 544, 0x7FFFFFF0u); }},
        {"key type unknown", OpenFails, [](std::string& f) { f[564] = 'X'; }},
        {"key length zero", OpenFails, [&](std::string& f) { Set16(f, tagHeader(f) + 12, 0); }},
        {"keys per page too many", OpenFails, [&](std::string& f) { Set16(f, tagHeader(f) + 14, 60000); }},
        {"root page outside", OpenFails, [&](std::string& f) { Set32(f, tagHeader(f), 0x00FFFFFFu); }},
        {"root in header", OpenFails, [&](std::string& f) { Set32(f, tagHeader(f), 1); }},
        {"expression unknown", OpenFails,
         [&](std::string& f) { std::memcpy(&f[tagHeader(f) + 24], "NOFIELD", 8); }},
        {"root key count huge", TreeFails, [&](std::string& f) { Set32(f, root(f), 0xFFFF); }},
        {"child pointer outside", TreeFails, [&](std::string& f) { Set32(f, root(f) + 8, 0x00FFFFFFu); }},
        {"child pointer cycles", TreeFails,
         [&](std::string& f) { Set32(f, root(f) + 8, Get32(f, tagHeader(f))); }},
        {"record number zero", TreeFails, [&](std::string& f) { Set32(f, firstLeaf(f) + 8, 0); }},
        {"keys out of order", TreeFails, [&](std::string& f) { f[firstLeaf(f) + 12] = '\xFF'; }},
        {"record number too big", TreeFails, [&](std::string& f) { Set32(f, firstLeaf(f) + 8, 99999); }},
        {"leaf key count huge", TreeFails, [&](std::string& f) { Set32(f, firstLeaf(f), 0xFFFF); }},
    };
    TempDir dir;
    MiniTable table(100);
    {
        auto mdx = Mdx::Create(engine::Env::Default(), dir.file("good.mdx"), "D", table.fields, kMiniTags);
        for (uint32_t r = 1; r <= 300; ++r)
            Append(*mdx, table, r, "N" + std::to_string(1000 + r), std::to_string(r), "20000101");
    }
    const std::string good = ReadFile(dir.file("good.mdx"));
    PlainReadEnv plain;
    for (const Case& c : cases) {
        MiniTable t = table;
        std::string bytes = good;
        c.damage(bytes);
        WriteFile(dir.file("bad.mdx"), bytes);
        if (c.expect == OpenFails) {
            EXPECT_THROW(Mdx::Open(engine::Env::Default(), dir.file("bad.mdx"), t.fields), Error) << c.what;
            continue;
        }
        std::unique_ptr<Mdx> mdx;
        ASSERT_NO_THROW(mdx = Mdx::Open(engine::Env::Default(), dir.file("bad.mdx"), t.fields)) << c.what;
        // Counting first, before any leaf is cached, reads the leaves' key counts on their own
        // (through the map, and with pread where a file has none).
        for (engine::Env* env : {&engine::Env::Default(), static_cast<engine::Env*>(&plain)}) {
            mdx = Mdx::Open(*env, dir.file("bad.mdx"), t.fields);
            try {
                mdx->Count(0);
                mdx->AtRank(0, 150);
            } catch (const Error&) {
            }
        }
        mdx = Mdx::Open(engine::Env::Default(), dir.file("bad.mdx"), t.fields);
        EXPECT_FALSE(t.Verify(*mdx)) << c.what;
        // Walking and changing the damaged tree either works or reports the damage.
        try {
            MiniTable::Walk(*mdx, 0);
            mdx->Count(0);
            mdx->FindNearest(0, "N1150");
            Append(*mdx, t, 301, "N1150", "1", "20000101");
        } catch (const Error&) {
        }
    }
    std::string bytes = good;
    Set32(bytes, firstLeaf(bytes), 0xFFFF);
    WriteFile(dir.file("bad.mdx"), bytes);
    auto mdx = Mdx::Open(engine::Env::Default(), dir.file("bad.mdx"), table.fields);
    EXPECT_THROW(mdx->Count(0), engine::IndexDamaged);
}

namespace {

// Files whose writes start failing once a budget of writes is spent (a full disk).
class FullDiskEnv : public engine::EnvWrapper {
public:
    explicit FullDiskEnv(engine::Env& target) : EnvWrapper(target) {}
    int writesLeft = 1 << 30;

    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        class F : public engine::FileWrapper {
        public:
            F(std::unique_ptr<engine::File> f, int& left) : FileWrapper(std::move(f)), left_(left) {}
            void WriteAt(uint64_t o, const void* b, size_t n) override
            {
                if (left_-- <= 0)
                    throw Error("Schreibfehler " + target().Path() + ": No space left on device");
                target().WriteAt(o, b, n);
            }

        private:
            int& left_;
        };
        return std::make_unique<F>(target().Open(path, mode), writesLeft);
    }
};

} // namespace

TEST(MdxFile, AFailedWriteIsDetectedAndRepairedByRebuilding)
{
    // Each budget stops a change of one record at a different write (page, page, header).
    for (int budget = 0; budget < 6; ++budget) {
        TempDir dir;
        MiniTable table(100);
        {
            auto mdx = Mdx::Create(engine::Env::Default(), dir.file("f.mdx"), "F", table.fields, kMiniTags);
            for (uint32_t r = 1; r <= 90; ++r)
                Append(*mdx, table, r, "N" + std::to_string(r % 9), std::to_string(r), "20000101");
        }
        FullDiskEnv env(engine::Env::Default());
        auto mdx = Mdx::Open(env, dir.file("f.mdx"), table.fields);
        env.writesLeft = budget;
        MiniTable attempted = table;
        try {
            Append(*mdx, attempted, 91, "N4", "91", "20000102");
        } catch (const Error&) {
        }
        env.writesLeft = 1 << 30;
        // The same session goes on from what the file holds; the table decides what is true.
        MiniTable::Walk(*mdx, 0);
        const MiniTable& truth = mdx->Find(1, "91") ? attempted : table;
        if (!truth.Verify(*mdx)) {
            mdx = Mdx::Create(engine::Env::Default(), dir.file("f.mdx"), "F", truth.fields, kMiniTags);
            for (size_t tag = 0; tag < mdx->TagCount(); ++tag) {
                std::vector<IndexEntry> entries;
                for (const auto& [recno, rec] : truth.records)
                    entries.push_back({mdx->ExtractKey(tag, rec), recno});
                mdx->BuildTag(tag, entries);
            }
        }
        EXPECT_TRUE(truth.Verify(*mdx)) << budget;
        EXPECT_TRUE(truth.Verify(*Mdx::Open(engine::Env::Default(), dir.file("f.mdx"), truth.fields)))
            << budget;
    }
}

TEST(MdxFile, TwoWritersTakingTurnsKeepOneConsistentIndex)
{
    TempDir dir;
    MiniTable table;
    auto a = Mdx::Create(engine::Env::Default(), dir.file("w.mdx"), "W", table.fields, kMiniTags);
    auto b = Mdx::Open(engine::Env::Default(), dir.file("w.mdx"), table.fields);
    uint32_t recno = 0;
    for (int turn = 0; turn < 40; ++turn) {
        Mdx& writer = turn % 2 ? *a : *b;
        writer.Refresh(); // as after taking the table's header lock
        for (int i = 0; i < 25; ++i) {
            ++recno;
            Append(writer, table, recno, "N" + std::to_string(recno * 7919 % 1000), std::to_string(turn),
                   "20000101");
        }
        if (turn % 5 == 4) {
            auto keys = writer.ExtractKeys(table.records[recno - 3]);
            writer.Update(recno - 3, &keys, nullptr);
            table.records.erase(recno - 3);
        }
    }
    a->Refresh();
    b->Refresh();
    EXPECT_TRUE(table.Verify(*a));
    EXPECT_TRUE(table.Verify(*b));
    EXPECT_EQ(table.Expected(*a, 0), MiniTable::Walk(*b, 0));
}

TEST(MdxTree, KeysEndingInBlanksOrInBytesNearBlanksKeepTheirBytesThroughChangesToPagesReadBack)
{
    // Pages read back from the file and then changed must give every key back byte for byte,
    // whatever the cache makes of trailing blanks. The names end in blanks, in bytes that sort
    // next to a blank or weigh like one, or fill the whole field.
    TempDir dir;
    MiniTable table(30);
    const std::string names[] = {"Abc",
                                 "Abc ",
                                 "Abc  x",
                                 "  Abc",
                                 Cp1252("Abc\u00a0"), // no-break space: a variant of the blank
                                 std::string("Abc\x01", 4),
                                 std::string("Abc\0", 4),
                                 "Abc\t",
                                 "",
                                 std::string(30, 'Z'),
                                 std::string(29, ' ') + "z",
                                 Cp1252("Äbc")};
    auto mdx = Mdx::Create(engine::Env::Default(), dir.file("b.mdx"), "B", table.fields, kMiniTags);
    uint32_t recno = 0;
    for (int round = 0; round < 40; ++round) {
        for (const std::string& name : names)
            Append(*mdx, table, ++recno, round % 3 ? name : name + std::to_string(round), "1", "20200101");
    }
    auto expectModel = [&](Mdx& m, const char* phase) {
        ASSERT_EQ(table.Expected(m, 0), MiniTable::Walk(m, 0)) << phase; // keys compared byte for byte
        ASSERT_TRUE(table.Verify(m)) << phase;
        for (const std::string& name : names) {
            const std::string key = m.SearchKey(0, name);
            std::optional<IndexEntry> first;
            for (const IndexEntry& e : table.Expected(m, 0)) {
                if (e.key == key) {
                    first = e;
                    break;
                }
            }
            ASSERT_EQ(first, m.Find(0, name)) << phase << " '" << name << "'";
        }
    };
    auto changeReadPages = [&](Mdx& m, int seed) {
        std::mt19937 rng(seed);
        for (int op = 0; op < 300; ++op) {
            auto it = table.records.begin();
            std::advance(it, rng() % table.records.size());
            const uint32_t r = it->first;
            auto oldKeys = m.ExtractKeys(it->second);
            if (op % 3 == 0) {
                m.Update(r, &oldKeys, nullptr);
                table.records.erase(it);
                continue;
            }
            // A key longer than any on its page, or one of the others.
            std::string rec = table.Record(
                op % 3 == 1 ? std::string(30, 'Y') : names[rng() % std::size(names)], "2", "20210101");
            auto newKeys = m.ExtractKeys(rec);
            m.Update(r, &oldKeys, &newKeys);
            it->second = rec;
        }
    };
    expectModel(*mdx, "written");
    mdx.reset();
    for (size_t cache : {Mdx::kDefaultCacheBytes, size_t{16 * 1024}}) {
        // Read back from the file; a small cache also sends changed pages round the clock.
        auto m = Mdx::Open(engine::Env::Default(), dir.file("b.mdx"), table.fields);
        m->SetCacheBytes(cache);
        expectModel(*m, "read back");
        changeReadPages(*m, static_cast<int>(cache % 1000));
        expectModel(*m, "changed");
        m.reset();
        m = Mdx::Open(engine::Env::Default(), dir.file("b.mdx"), table.fields);
        expectModel(*m, "changed and read back");
    }
}
