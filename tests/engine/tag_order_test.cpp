// A cursor in the order of a production-index tag: walking, searching, places for a grid.
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/session.h"
#include "table_fixture.h"
#include "tests/engine/cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::Value;
using karto::test::Cp1252;

namespace {

// NAME text 20 (tag NAME), JAHR integer (tag JAHR), AM date, MEMO1 memo.
engine::TableDef IndexedDef()
{
    engine::TableDef def = karto::test::SampleDef();
    // The two spellings in each entry differ in case; the tests expect IndexTag() to report NAME
    // and JAHR.
    def.indexes = {{"Name", "NAME", 0}, {"JAHR", "Jahr", 0}};
    return def;
}

class TagOrderTest : public ::testing::Test {
protected:
    void SetUp() override { session.CreateTable(path, IndexedDef()); }

    // Appends one row per name to the table SetUp has just created, so the name at index i becomes
    // record i + 1. The tests rely on these record numbers.
    std::unique_ptr<engine::Cursor> Filled(const std::vector<std::string>& names)
    {
        auto c = session.Open(path, engine::ShareMode::Shared, "name");
        int jahr = 0;
        // The years run 2000, 1993, 1986, 1979, 1972, 1995 and so on: out of order, and distinct
        // for the first 30 rows because 7 and 30 share no factor. The thirteenth row gets 2000 -
        // 84 % 30 = 1976.
        for (const std::string& n : names)
            karto::test::AppendRow(*c, {Cp1252(n), 2000 - (jahr++ * 7) % 30});
        return c;
    }

    // Leaves the cursor past the end it walked to, with Eof or Bof set; a caller that needs a
    // record must position it again.
    static std::vector<std::string> Walk(engine::Cursor& c, bool forward = true)
    {
        std::vector<std::string> out;
        if (forward) {
            for (c.First(); !c.Eof(); c.Next())
                out.push_back(c.Field("NAME").IsNull() ? "" : c.Field("NAME").AsText());
        } else {
            for (c.Last(); !c.Bof(); c.Prior())
                out.push_back(c.Field("NAME").IsNull() ? "" : c.Field("NAME").AsText());
        }
        return out;
    }

    // The order of these members matters: path is built from dir, and the session, declared last,
    // is destroyed before the directory object.
    karto::test::TempDir dir;
    const std::string path = dir.file("lit.dbf");
    engine::Session session;
};

TEST_F(TagOrderTest, TagOrderFollowsTheCollationHidesDeletedRecordsAndFollowsAPostedRecord)
{
    auto c = Filled({"Müller", "Meier", "", "Muller", "Zander", "müller", "Ärger", "Abel", "Straße",
                     "Strasse", "abel", "Müller"});
    EXPECT_EQ("NAME", c->IndexTag());
    std::vector<std::string> expected;
    for (const char* n : {"", "Abel", "abel", "Ärger", "Meier", "Muller", "müller", "Müller", "Müller",
                          "Strasse", "Straße", "Zander"})
        expected.push_back(Cp1252(n));
    // Sorting with Collate makes the written order of the list irrelevant. The walk is thus
    // checked against Collate, not against a fixed idea of the alphabet.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return engine::Collate(a, b) < 0; });
    EXPECT_EQ(expected, Walk(*c));
    std::vector<std::string> backwards(expected.rbegin(), expected.rend());
    EXPECT_EQ(backwards, Walk(*c, false));
    EXPECT_TRUE(c->Bof());

    // Equal keys stay in record order: the two "Müller" are records 1 and 12.
    ASSERT_TRUE(c->FindKey(Cp1252("Müller")));
    EXPECT_EQ(1u, c->RecNo());
    c->Next();
    EXPECT_EQ(12u, c->RecNo());

    // After Post the cursor stays on the record, at its new place.
    c->Edit();
    c->SetField("NAME", Value::Text("Aaron"));
    c->Post();
    EXPECT_EQ(12u, c->RecNo());
    // Position counts from 0, so 1 means that one record sorts ahead of "Aaron".
    EXPECT_EQ(1u, c->Position());
    c->Prior();
    EXPECT_EQ("", c->Field("NAME").IsNull() ? "" : c->Field("NAME").AsText());

    // A deleted record is never visited; the cursor moves on in tag order.
    ASSERT_TRUE(c->FindKey("Zander"));
    // "Zander" holds the last key, so there is no next record to move to: the cursor falls back to
    // the last remaining one and sets Eof.
    c->Delete();
    EXPECT_TRUE(c->Eof());
    EXPECT_EQ(Cp1252("Straße"), c->Field("NAME").AsText());
    EXPECT_EQ(11u, c->RecordCount());
    EXPECT_FALSE(c->FindKey("Zander"));
    // Record 5 is "Zander", the fifth name given to Filled. Undelete goes to the table and not
    // through the cursor, hence the Refresh before the search.
    c->table().Undelete(5);
    c->Refresh();
    EXPECT_TRUE(c->FindKey("Zander"));

    c->SetIndexTag("jahr");
    EXPECT_EQ("JAHR", c->IndexTag());
    int64_t last = 0;
    for (c->First(); !c->Eof(); c->Next()) {
        EXPECT_LE(last, c->Field("JAHR").AsInteger());
        last = c->Field("JAHR").AsInteger();
    }
    EXPECT_THROW(c->SetIndexTag("FEHLT"), engine::Error);
    try {
        // The message quotes the tag as the caller spelled it, without changing its case.
        c->SetIndexTag("Titel");
    } catch (const engine::Error& e) {
        EXPECT_STREQ("Index nicht gefunden: Titel", e.what());
    }
    c->SetIndexTag("");
    EXPECT_THROW(c->FindKey("a"), engine::Error);
}

TEST_F(TagOrderTest, KeyAndNearestSearchFollowTheCollationAndCutTextToTheField)
{
    auto c = Filled({"Müller", "Meier", "", "Muller", "Zander", "müller", "Ärger", "Abel", "Straße",
                     "Strasse", "abel", "Zürich", "Abcdefghijklmnopqrst"});
    struct Case {
        // Searched for as cp1252 bytes, after conversion from the UTF-8 literal.
        const char* text;
        bool key_found;      // FindKey
        const char* reached; // the record FindNearest reaches (nullptr: none, on the last with Eof)
        bool exact;          // FindNearestExact
    } cases[] = {
        {"Müller", true, "Müller", true},
        {"müller", true, "müller", true},
        {"MÜLLER", false, "Strasse", false}, // upper case sorts after every "Müller"
        {"Mull", false, "Muller", false},
        {"", true, "", true},
        {"   ", true, "", true},                                            // trailing blanks do not count
        {"Abcdefghijklmnopqrstuvwxyz", true, "Abcdefghijklmnopqrst", true}, // cut to the field's 20
        {"!", false, "Abcdefghijklmnopqrst", false},                        // before the first key
        {"Strasse", true, "Strasse", true},
        {"Straße", true, "Straße", true},
        {"Zürich ", true, "Zürich", true},
        {"zürich", false, "Zürich", false},
        {"Zz", false, nullptr, false}, // after the last key
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const std::string text = Cp1252(k.text);
        // Each case starts from the first record, so that "unmoved" has a known meaning and an Eof
        // left by the case before is gone.
        c->First();
        uint32_t before = c->RecNo();
        EXPECT_EQ(k.key_found, c->FindKey(text));
        if (!k.key_found) {
            EXPECT_EQ(before, c->RecNo()); // unmoved
            // Only a miss needs FindNearest; after a hit FindKey already stands on the record
            // compared below.
            EXPECT_EQ(k.reached != nullptr, c->FindNearest(text));
        }
        std::string reached = c->Field("NAME").IsNull() ? "" : c->Field("NAME").AsText();
        // With nothing at or after the text the cursor rests on the last record in tag order, here
        // "Zürich", and Eof tells this apart from a real match.
        EXPECT_EQ(Cp1252(k.reached ? k.reached : "Zürich"), reached);
        EXPECT_EQ(k.reached == nullptr, c->Eof());
        // Moves to the same record as FindNearest, but returns true only when the key itself
        // matches.
        EXPECT_EQ(k.exact, c->FindNearestExact(text));
        EXPECT_EQ(Cp1252(k.reached ? k.reached : "Zürich"),
                  c->Field("NAME").IsNull() ? "" : c->Field("NAME").AsText());
    }
    // Numbers keyed by value.
    c->SetIndexTag("JAHR");
    // The search text is read as a number. 1993 is the second row's year, 2000 - 7.
    ASSERT_TRUE(c->FindKey("1993"));
    EXPECT_EQ(1993, c->Field("JAHR").AsInteger());
    EXPECT_TRUE(c->FindNearest(" 1975"));
    EXPECT_EQ(1976, c->Field("JAHR").AsInteger()); // 1972 < 1975 < 1976
    EXPECT_FALSE(c->FindNearestExact("1975"));
}

TEST_F(TagOrderTest, GridPlacesAndCountsAgreeWithTheWalk)
{
    std::vector<std::string> names;
    // 7919 and 400 share no factor, so the products modulo 400 give each of N0 to N399 exactly
    // once, in scattered order: N0, N319, N238 and so on.
    for (int i = 0; i < 400; ++i)
        names.push_back("N" + std::to_string((i * 7919) % 400));
    auto c = Filled(names);
    // Deletes records 3, 20, 37 up to 394, 24 in all, which leaves 376 and puts gaps all over the
    // tag. GotoRecord is needed each time because Delete moves the cursor on.
    for (uint32_t r = 3; r <= 400; r += 17) {
        ASSERT_TRUE(c->GotoRecord(r));
        c->Delete();
    }
    std::vector<uint32_t> walk;
    for (c->First(); !c->Eof(); c->Next())
        walk.push_back(c->RecNo());
    ASSERT_EQ(walk.size(), c->RecordCount());
    // Positions count live records only, so walk[p] is the record expected at place p, from 0 to
    // 375.
    for (uint64_t p : {uint64_t{0}, uint64_t{1}, uint64_t{57}, uint64_t{200}, uint64_t{walk.size() - 1}}) {
        ASSERT_TRUE(c->GotoPosition(p));
        EXPECT_EQ(walk[p], c->RecNo()) << p;
        EXPECT_EQ(p, c->Position()) << p;
    }
    // A place beyond the end is not refused: the cursor goes to the last record and the call still
    // succeeds.
    ASSERT_TRUE(c->GotoPosition(100000));
    EXPECT_EQ(walk.back(), c->RecNo());
}

} // namespace
