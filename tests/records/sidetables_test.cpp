// The side tables shipped for the first start, as the build writes them from their text sources:
// their layout, their rows, and the first start's import of them.
#include "records/reference/extrasimport.h"
#include "records/reference/imp_erwg.h"
#include "records/reference/refneu.h"

#include "records_fixture.h"

#include <fstream>

using records_test::RecordsTest;
using records_test::Row;
using Strings = std::vector<std::string>;

namespace {

// The keys of a text source: the lines in column 1 that are not comments.
size_t EntriesIn(const std::string& source)
{
    std::ifstream in(std::string(KARTO_SOURCE_DIR) + "/resources/sidetables/" + source);
    // A source that cannot be opened yields 0 here and raises no error; the minimum row count in
    // the layout test catches that.
    size_t entries = 0;
    // Indented lines belong to the key above them, so an entry counts once however many lines
    // follow it.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line[0] != ' ' && line[0] != '\t')
            ++entries;
    return entries;
}

std::string Shipped(const std::string& name)
{
    return std::string(KARTO_BINARY_DIR) + "/share/" + name;
}

class SideTablesTest : public RecordsTest {};

TEST_F(SideTablesTest, ShippedTablesHaveTheSideTableLayoutAndEveryEntryOfTheirSource)
{
    const struct {
        const char* table;
        const char* source;
        Strings fields;
        // Literals are split after \xF6 and \xFC where the next letter is a hex digit, because a
        // hex escape swallows every hex digit after it: in "w\xF6chentlich" the c would become
        // part of the number.
        Row sample; // one entry, as the table must hold it (cp1252)
    } cases[] = {
        {"_zeitsch.dbf",
         "zeitschriften.txt",
         {"ZEITSCHR", "TITELEI1", "TITELEI2", "TITELEI3", "TITELEI4"},
         {{"ZEITSCHR", "Nature"},
          {"TITELEI1", "Springer Nature, London"},
          {"TITELEI2", "ISSN 0028-0836"},
          {"TITELEI3", "Erscheint w\xF6"
                       "chentlich seit 1869"},
          {"TITELEI4", "Naturwissenschaften, fach\xFC"
                       "bergreifend"}}},
        {"_verlag.dbf",
         "verlage.txt",
         {"VERLAG", "VERLAG1", "VERLAG2", "VERLAG3", "VERLAG4"},
         {{"VERLAG", "C.H.Beck"},
          {"VERLAG1", "Verlag C.H.Beck oHG"},
          {"VERLAG2", "M\xFCnchen"},
          {"VERLAG3", "Gegr\xFCndet 1763 in N\xF6rdlingen"},
          {"VERLAG4", "Recht, Geschichte, Literatur"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto table = session.Open(Shipped(c.table));
        EXPECT_FALSE(table->table().production_index());
        EXPECT_EQ(0x57, table->table().language_driver());
        // Stops the test on a mismatch, since the loop below indexes the layout by the expected
        // fields.
        ASSERT_EQ(c.fields.size(), table->FieldCount());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(c.fields[i], table->layout().field(i).name);
            EXPECT_EQ(72, table->layout().field(i).width);
        }
        // Rows opens the same file again by its path, so this handle is given up first.
        table.reset();
        auto rows = Rows(Shipped(c.table), c.fields);
        // Without a minimum, an unreadable source and an empty table would agree at 0 entries and
        // pass the next check.
        EXPECT_GE(rows.size(), 30u);
        EXPECT_EQ(EntriesIn(c.source), rows.size());
        // Compares all five fields byte for byte: a wrongly encoded umlaut gives 0, a doubled
        // entry 2.
        EXPECT_EQ(1, std::count(rows.begin(), rows.end(), c.sample));
        for (const Row& row : rows)
            EXPECT_FALSE(row.at(c.fields[0]).empty());
    }
}

TEST_F(SideTablesTest, TheFirstStartHandOversFillTheTablesAndTakeEveryShippedEntryOnce)
{
    // One record that uses a journal and a publisher which the shipped tables also hold, so the
    // import meets values that are already there.
    AddDatabase("LIT.DBF", {{{"Autor", "Goethe"}, {"Zeitschr", "Nature"}, {"Verlag", "Springer"}}});
    const QFont font(QStringLiteral("Arial"), 9);
    // The rebuild comes first: it collects the values used in the database, and the two imports
    // then add the shipped entries to those tables.
    RunFirstStartRebuild(nullptr, session, font);
    RunFirstStartExtrasImport(nullptr, session, font, 0, QString::fromStdString(Shipped("_zeitsch.dbf")));
    RunFirstStartExtrasImport(nullptr, session, font, 1, QString::fromStdString(Shipped("_verlag.dbf")));
    // The author table holds just its empty row and the name from the record; the imports leave it
    // alone.
    EXPECT_EQ((Strings{"", "Goethe"}), Keys(Slot(kAuthorSlot), "AUTOR"));

    const struct {
        ExtrasKind kind;
        const char* table;
        ReferenceSlot slot;
        Strings fields;
        Row used; // the value a record uses, with its shipped lines
    } cases[] = {
        {ExtrasKind::Journals,
         "_zeitsch.dbf",
         kJournalSlot,
         {"ZEITSCHR", "TITELEI2"},
         {{"ZEITSCHR", "Nature"}, {"TITELEI2", "ISSN 0028-0836"}}},
        {ExtrasKind::Publishers,
         "_verlag.dbf",
         kPublisherSlot,
         {"VERLAG", "VERLAG1"},
         {{"VERLAG", "Springer"}, {"VERLAG1", "Springer-Verlag GmbH"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Every entry once (each publisher fits the first start's 30 characters), beside the
        // empty row; the value the database uses got its lines.
        const auto rows = Rows(Slot(c.slot), c.fields);
        // The one extra row is the empty one. Were "Nature" or "Springer" stored a second time
        // beside the shipped entry, the count would be higher by one.
        EXPECT_EQ(Rows(Shipped(c.table), {c.fields[0]}).size() + 1, rows.size());
        EXPECT_EQ(1, std::count(rows.begin(), rows.end(), c.used));

        ExtrasImportOptions options;
        options.kind = c.kind;
        options.source = Shipped(c.table);
        options.target = Slot(c.slot);
        // Even when asked for every entry, a second run has to recognise all of them as present:
        // it adds none, and the compared fields keep their contents and order.
        options.importAll = true;
        ExtrasImport again(session, options);
        EXPECT_EQ(0u, again.Run().added);
        EXPECT_EQ(rows, Rows(Slot(c.slot), c.fields));
    }
}

} // namespace
