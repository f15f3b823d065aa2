// The reference list's two selects: substring search and related terms, typed, with the
// parameter taken literally.
#include "engine/refselect.h"

#include "engine/error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// Builds small tables in a temporary directory, runs SelectContaining and SelectRelatedTerms on
// them and compares the whole list returned, so order and duplicates count as well as the values.
// A test first calls Authors or Thesaurus, which creates and fills a table through the fixture's
// session and hands back its path. The select then gets that path and the same session. Both
// helpers store an empty string as null, which is how blank values get into the tables.
class RefSelectTest : public testing::Test {
protected:
    // A one-field reference table AUTOR text 20 with the given values in record order.
    std::string Authors(const Values& values)
    {
        std::string path = dir_.file("Autor.dbf");
        engine::TableDef def;
        def.fields = {engine::FieldDef::Text("Autor", 20)};
        session_.CreateTable(path, def);
        auto c = session_.Open(path);
        for (const std::string& v : values) {
            c->Append();
            // The field is defined as Autor, written here as AUTOR and searched as autor, so
            // finding a field must not depend on letter case.
            c->SetField("AUTOR", v.empty() ? engine::Value::Null() : engine::Value::Text(v));
            c->Post();
        }
        return path;
    }

    // One thesaurus row; a relation may be stated from either end, and an empty member becomes a
    // null field.
    struct Link {
        std::string keyword, broader, narrower;
    };
    std::string Thesaurus(const std::vector<Link>& rows)
    {
        std::string path = dir_.file("Thes.dbf");
        engine::TableDef def;
        def.fields = {engine::FieldDef::Text("Schlagw", 32), engine::FieldDef::Text("Ober", 32),
                      engine::FieldDef::Text("Unter", 32)};
        session_.CreateTable(path, def);
        auto c = session_.Open(path);
        auto text = [](const std::string& s) {
            return s.empty() ? engine::Value::Null() : engine::Value::Text(s);
        };
        for (const Link& r : rows) {
            c->Append();
            c->SetField("SCHLAGW", text(r.keyword));
            c->SetField("OBER", text(r.broader));
            c->SetField("UNTER", text(r.narrower));
            c->Post();
        }
        return path;
    }

    // Declared before session_, so the session is destroyed first and the directory object
    // outlives it.
    karto::test::TempDir dir_;
    engine::Session session_;
};

TEST_F(RefSelectTest, SubstringSearchTakesTheTypedTextLiterally)
{
    // The percent sign and the underscore have neighbours that only a wildcard reading would
    // return: 1000 Müller and AxB. Meier, Hans is there twice to show that a value is listed once.
    std::string path = Authors({"", "Meier, Hans", "O'Brien", "Ob\"rien", "100% M\xFCller", "1000 M\xFCller",
                                "A_B", "AxB", "meier, hans", "Meier, Hans", "Obermeier", "Zeta Meier"});
    struct Case {
        const char* text;
        Values expected;
    } cases[] = {
        {"Meier", {"Meier, Hans", "Zeta Meier"}}, // letter case counts; each value once
        {"meier", {"meier, hans", "Obermeier"}},
        {"'", {"O'Brien"}},
        {"\"", {"Ob\"rien"}},
        {"%", {"100% M\xFCller"}},
        {"_", {"A_B"}},
        {"\\", {}},
        {"",
         {"100% M\xFCller", "1000 M\xFCller", "A_B", "AxB", "meier, hans", "Meier, Hans", "O'Brien",
          "Ob\"rien", "Obermeier", "Zeta Meier"}}, // no empty value
        {"Meier, Hans and far too long", {}},
    };
    // The lists come sorted, not in record order: meier, hans precedes Meier, Hans although it was
    // appended later. The last text has 28 characters for a field of 20 and must give an empty
    // list, not an error.
    for (const Case& c : cases)
        EXPECT_EQ(engine::SelectContaining(session_, path, "autor", c.text), c.expected) << c.text;
}

TEST_F(RefSelectTest, RelatedTermsAreListedOnceWithoutEmptyValues)
{
    // Narrower terms of Tier come from two sides: its own rows name Hund and Katze, and the rows
    // of Hund, Säugetier and Katze name Tier as broader. Together that makes three values, each
    // listed once.
    std::string path = Thesaurus({
        {"Tier", "Lebewesen", "Hund"},
        {"Tier", "", "Katze"},
        {"Tier", "Lebewesen", ""},
        {"Hund", "Tier", ""}, // Hund is narrower twice: once per side
        {"S\xE4ugetier", "Tier", ""},
        {"Katze", "Tier", "Kater"},
        {"Pflanze", "Lebewesen", ""},
        {"tier", "Lebewesen", "Floh"}, // another letter case is another keyword
    });
    // Lebewesen and Kater have no row as keyword and are reached only through the other columns.
    // The empty term would find Tier through the second row, whose broader term is null, if blanks
    // matched.
    struct Case {
        const char* term;
        engine::RelatedTerms direction;
        Values expected;
    } cases[] = {
        {"Tier", engine::RelatedTerms::Narrower, {"Hund", "Katze", "S\xE4ugetier"}},
        {"Tier", engine::RelatedTerms::Broader, {"Lebewesen"}},
        {"Lebewesen", engine::RelatedTerms::Narrower, {"Pflanze", "tier", "Tier"}},
        {"Hund", engine::RelatedTerms::Broader, {"Tier"}},
        {"Hund", engine::RelatedTerms::Narrower, {}},
        {"Kater", engine::RelatedTerms::Broader, {"Katze"}},
        {"", engine::RelatedTerms::Narrower, {}},
        {"%", engine::RelatedTerms::Narrower, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::SelectRelatedTerms(session_, path, c.term, c.direction), c.expected) << c.term;
}

TEST_F(RefSelectTest, MissingTableOrFieldIsAnError)
{
    std::string path = Authors({"A"});
    EXPECT_THROW(engine::SelectContaining(session_, path, "TITEL", "A"), engine::Error);
    EXPECT_THROW(engine::SelectContaining(session_, dir_.file("none.dbf"), "AUTOR", "A"), engine::Error);
    // The table exists but has only the field Autor, so the thesaurus columns are what is missing
    // here.
    EXPECT_THROW(engine::SelectRelatedTerms(session_, path, "A", engine::RelatedTerms::Broader),
                 engine::Error);
}

} // namespace
