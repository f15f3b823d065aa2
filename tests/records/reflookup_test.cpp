// The reference look-up rule: an exact match is accepted, anything else (or F4) opens the list
// at the nearest key, and cancelling the list keeps the typed text.
#include "records/editor/reflookup.h"

#include "editor_fixture.h"

namespace {

using namespace karto::test;

// Every test gets its own temporary folder holding one author table and one keyword table. The
// tests only hand the stored paths on, so each lookup has to open its table itself.
class ReferenceLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        TLDTable maker;
        const QString d = QString::fromStdString(dir_.path().string());
        authors_ = CreateReferenceTable(maker, kAuthorSlot, d, ReferenceCreation::FirstStart);
        keywords_ = CreateReferenceTable(maker, kKeywordSlot, d, ReferenceCreation::FirstStart);
        Fill(authors_, "AUTOR", {"Goethe", "Kafka, Franz", "Mann, Thomas"});
        Fill(keywords_, "SCHLAGW", {"Lyrik", "Roman"});
    }

    // Each value is posted as a record of its own. A value must fit the key field, and the caller
    // names that field because authors and keywords use different ones.
    static void Fill(const QString& path, const QString& key, const QStringList& values)
    {
        auto t = OpenTable(path.toStdString());
        for (const QString& v : values) {
            t->Append();
            t->FieldByName(key)->SetAsString(v);
            t->Post();
        }
    }

    TempDir dir_;
    SettingsScope settings_;
    QString authors_, keywords_;
};

TEST_F(ReferenceLookupTest, ExactTextIsAcceptedAndAnythingElseOpensTheListAtTheNearestKey)
{
    // None marks the rows in which the list must stay closed. The callback would still answer
    // "Mann, Thomas" for them, so a list opened by mistake shows up in the checks.
    enum class Pick { None, Cancel, Choose };
    struct Case {
        const char* name;
        bool keyword;
        const char* typed;
        bool f4;
        bool suppress;
        Pick pick;
        bool listShown;
        // "Kafka, F." leads to "Kafka, Franz" because the full stop sorts before "r", while
        // "Zweig" lies behind every key and falls back to the last one. "kafka, franz" leads there
        // too, although in plain byte order a small "k" would sort behind "Mann, Thomas".
        const char* nearest; // key the list is positioned at
        const char* result;
    } cases[] = {
        {"exact", false, "Kafka, Franz", false, false, Pick::None, false, "", "Kafka, Franz"},
        {"trailing blanks", false, "Goethe  ", false, false, Pick::None, false, "", "Goethe  "},
        {"other letter case", false, "kafka, franz", false, false, Pick::Choose, true, "Kafka, Franz",
         "Mann, Thomas"},
        {"prefix", false, "Kaf", false, false, Pick::Choose, true, "Kafka, Franz", "Mann, Thomas"},
        {"cancel keeps the typed text", false, "Kafka, F.", false, false, Pick::Cancel, true, "Kafka, Franz",
         "Kafka, F."},
        {"past the last key", false, "Zweig", false, false, Pick::Cancel, true, "Mann, Thomas", "Zweig"},
        {"empty", false, "", false, false, Pick::None, false, "", ""},
        {"F4 on an exact text", false, "Goethe", true, false, Pick::Choose, true, "Goethe", "Mann, Thomas"},
        {"F4 on an empty text", false, "", true, false, Pick::Cancel, true, "", ""},
        {"special character just inserted", false, "Goethé", false, true, Pick::None, false, "", "Goethé"},
        {"keyword exact", true, "Roman", false, false, Pick::None, false, "", "Roman"},
        {"keyword ignores the special character", true, "Romané", false, true, Pick::Cancel, true, "",
         "Romané"},
    };
    // One object serves all rows, so anything it kept from an earlier lookup would disturb the
    // rows after it.
    ReferenceLookup lookup;
    for (const Case& c : cases) {
        // The binding is dereferenced unchecked, so both inputs named here must have a reference
        // table.
        ReferenceBinding binding =
            *ReferenceBindingOf(c.keyword ? EditorInput::Editschlagwort3 : EditorInput::editautor);
        // Empty again for each row; it gets a value only when the lookup really calls the
        // callback.
        std::optional<ListRequest> asked;
        auto choose = [&](const ListRequest& r) -> std::optional<QString> {
            asked = r;
            if (c.pick == Pick::Cancel)
                return std::nullopt;
            return QStringLiteral("Mann, Thomas");
        };
        // The limit of 72 is far above the 12 characters of "Mann, Thomas", so no row here runs
        // into the length check.
        LookupOutcome out = lookup.Run(binding, c.keyword ? keywords_ : authors_, QString::fromUtf8(c.typed),
                                       c.f4, c.suppress, 72, choose);
        EXPECT_EQ(out.listShown, c.listShown) << c.name;
        // The reported flag and the actual call are checked separately, as either could be wrong
        // alone.
        EXPECT_EQ(asked.has_value(), c.listShown) << c.name;
        EXPECT_EQ(out.text, QString::fromUtf8(c.result)) << c.name;
        if (asked) {
            EXPECT_EQ(asked->typedText, QString::fromUtf8(c.typed)) << c.name;
            EXPECT_EQ(asked->binding.key, binding.key) << c.name;
            // The keyword row that opens the list has no expected position; its empty "nearest" is
            // never compared.
            if (!c.keyword) {
                EXPECT_EQ(asked->nearestKey, QString::fromUtf8(c.nearest)) << c.name;
            }
        }
    }
}

TEST_F(ReferenceLookupTest, AChosenValueLongerThanTheFieldIsNotTaken)
{
    ReferenceLookup lookup;
    // "Kafka" is no complete key, so the list opens without F4. The choice has 12 characters
    // against a limit of 8, and the typed text comes back uncut.
    LookupOutcome out =
        lookup.Run(*ReferenceBindingOf(EditorInput::editautor), authors_, "Kafka", false, false, 8,
                   [](const ListRequest&) { return std::optional<QString>("Kafka, Franz"); });
    EXPECT_TRUE(out.tooLong);
    EXPECT_EQ(out.text, QStringLiteral("Kafka"));
}

TEST_F(ReferenceLookupTest, AMissingTableIsAnErrorAndOpensNothing)
{
    ReferenceLookup lookup;
    bool asked = false;
    // F4 is set so that the lookup would have to open the list; the error must come before the
    // callback is reached.
    EXPECT_THROW(lookup.Run(*ReferenceBindingOf(EditorInput::editstandort),
                            QString::fromStdString(dir_.file("none.dbf")), "X", true, false, 22,
                            [&](const ListRequest&) {
                                asked = true;
                                return std::optional<QString>();
                            }),
                 engine::Error);
    EXPECT_FALSE(asked);
}

TEST_F(ReferenceLookupTest, InputsLookUpTheirOwnTablesAndTitlesOnlyWithoutAdditions)
{
    struct Case {
        EditorInput input;
        std::optional<ReferenceSlot> slot;
        bool onExitPlain;
        bool onExitWithAdditions;
    } cases[] = {
        {EditorInput::editautor, kAuthorSlot, true, true},
        {EditorInput::edittitel, kTitleSlot, true, false},
        {EditorInput::editzeitschrift, kJournalSlot, true, true},
        {EditorInput::Editkatalog, kCatalogSlot, true, false},
        {EditorInput::editstandort, kLocationSlot, true, true},
        {EditorInput::Editverlag, kPublisherSlot, true, true},
        {EditorInput::Editschlagwort, kKeywordSlot, true, true},
        {EditorInput::Editschlagwort8, kKeywordSlot, true, true},
        {EditorInput::editautor1, std::nullopt, false, false},
        {EditorInput::Edittitel1, std::nullopt, false, false},
        {EditorInput::editerscheinungsort, std::nullopt, false, false},
    };
    // Both flags are set together, so the table shows that titles and catalogue numbers lose their
    // look-up on exit, but not which flag causes it.
    ReferenceAdditions none, both{true, true, {}, {}};
    for (const Case& c : cases) {
        auto b = ReferenceBindingOf(c.input);
        EXPECT_EQ(b.has_value(), c.slot.has_value()) << InputInfo(c.input).name;
        // Inputs without a table yield no binding, and reading its slot would be undefined.
        if (b) {
            EXPECT_EQ(b->slot, *c.slot) << InputInfo(c.input).name;
        }
        EXPECT_EQ(LooksUpOnExit(c.input, none), c.onExitPlain) << InputInfo(c.input).name;
        EXPECT_EQ(LooksUpOnExit(c.input, both), c.onExitWithAdditions) << InputInfo(c.input).name;
    }
}

TEST(ListPlacementTest, ListGoesBelowTheFieldInsideTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    // The list starts at the field's lower edge, 50 + 25 = 75, and is 18 wider than the column:
    // 400 gives 418. Column 100 would give 118, so the field's 300 wins. At x = 700 the width
    // shrinks to 1024 - 4 - 700 = 320, and a keyword list at y = 625 keeps 768 - 625 = 143 of its
    // 210 rows of pixels.
    struct Case {
        QRect field;
        int column;
        bool keyword;
        QRect expected;
    } cases[] = {
        {{100, 50, 300, 25}, 400, false, {100, 75, 418, 210}},
        {{100, 50, 300, 25}, 100, false, {100, 75, 300, 210}},  // at least as wide as the field
        {{700, 50, 300, 25}, 400, false, {700, 75, 320, 210}},  // ends 4 pixels before the edge
        {{700, 50, 300, 25}, 400, true, {700, 75, 418, 210}},   // keyword lists are not narrowed
        {{100, 600, 200, 25}, 100, true, {100, 625, 200, 143}}, // but shortened at the bottom
        {{100, 600, 200, 25}, 100, false, {100, 625, 200, 210}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListPlacement(c.field, c.column, screen, c.keyword), c.expected);
}

} // namespace
