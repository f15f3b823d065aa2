// Field formatting and print conditions: author options, keyword combination, the condition test,
// the print decision and the preview's element preparation.
#include "printing/maskformat.h"

#include "printing/innerrec.h"
#include "printing/printmask.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The literals hold umlauts as UTF-8 bytes; read as Latin-1, an umlaut would become two
// characters.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// One value for each formatting function; a case lists them in the order in which they are
// applied.
enum Op { Sort, Surnames, First, Capitals };

// The functions change one string in place, so each works on what the one before has left.
// "Muster, Anna; Beispiel, Bernd" is sorted to "Beispiel, Bernd; Muster, Anna", reduced to
// "Beispiel; Muster" and then to "Beispiel"; without the sort the result would be "Muster".
TEST(AuthorFormatting, AppliesTheOptionsInTurn)
{
    // One separator in this sample, "Edda;Farn", lacks its space. The names are in order already,
    // so the space is the one thing the sort changes.
    const QString tenAuthors = SampleRecord(4).Authors;
    const QString long40 = QString(40, QLatin1Char('L'));
    // Counts down, A31 to A01. The sort takes the first 30 names it reads, so A01 at the end is
    // the one that is lost, and the sorted result begins with A02. Built in rising order, the list
    // would lose A31 instead.
    QString thirtyOne;
    for (int i = 31; i >= 1; --i)
        thirtyOne += QStringLiteral("A%1; ").arg(i, 2, 10, QLatin1Char('0'));
    // Sorting compares character codes, not dictionary order: B (66) comes before a (97), and Ä
    // (196) after z (122). Names are rejoined with "; ", whatever spacing the input had, and a
    // separator at the end yields no empty name.
    const struct {
        const char* name;
        QString input;
        std::vector<Op> ops;
        QString expected;
    } cases[] = {
        {"single author sorted", U("Muster, Anna"), {Sort}, U("Muster, Anna")},
        {"single author surname", U("Muster, Anna"), {Surnames}, U("Muster")},
        {"ten authors sorted gain the missing space",
         tenAuthors,
         {Sort},
         QString(tenAuthors).replace(U("Edda;Farn"), U("Edda; Farn"))},
        {"a long author stays whole",
         U("Zorn, Z; ") + long40 + U("; Amsel, A"),
         {Sort},
         U("Amsel, A; ") + long40 + U("; Zorn, Z")},
        {"sort, surnames, first", U("Muster, Anna; Beispiel, Bernd"), {Sort, Surnames, First}, U("Beispiel")},
        {"ordinal: capitals first, accents after z", U("b; Ärger; a; B; z"), {Sort}, U("B; a; b; z; Ärger")},
        {"a trailing separator", U("B; A;"), {Sort}, U("A; B")},
        {"surnames of a mixed list", U("Muster, Anna; Ilex;J.K., x"), {Surnames}, U("Muster; Ilex; J.K.")},
        {"first author drops one trailing space", U("Muster, Anna "), {First}, U("Muster, Anna")},
        {"first of a list", U("Muster, Anna; Beispiel, Bernd"), {First}, U("Muster, Anna")},
        {"capitals by the Windows rules", U("Müller, é; straße"), {Capitals}, U("MÜLLER, É; STRAßE")},
        {"more than 30 authors lose the rest",
         thirtyOne,
         {Sort},
         [] {
             // A02 to A31 joined by "; ", without a separator after the last name.
             QString s;
             for (int i = 2; i <= 31; ++i)
                 s += QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')) + (i < 31 ? U("; ") : U(""));
             return s;
         }()},
        {"names beyond 120 characters are cut",
         QString(130, QLatin1Char('n')) + U("; a"),
         {Sort},
         U("a; ") + QString(120, QLatin1Char('n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString a = c.input;
        for (Op op : c.ops) {
            switch (op) {
            case Sort:
                SortAuthorList(a);
                break;
            case Surnames:
                SurnamesOnly(a);
                break;
            case First:
                FirstAuthorOfList(a);
                break;
            case Capitals:
                CapitalizeAuthors(a);
                break;
            }
        }
        EXPECT_EQ(a, c.expected);
    }
}

KeywordList Keywords(const std::vector<const char*>& words)
{
    KeywordList k;
    // KeywordList counts from 1, so words[0] becomes keyword 1. Places beyond the given words keep
    // their initial value.
    for (size_t i = 0; i < words.size(); ++i)
        k[static_cast<int>(i) + 1] = U(words[i]);
    return k;
}

// The first five keywords go into Part1, the rest into Part2. If there is a sixth, Part1 ends with
// the separator and a blank, so the two parts can be printed one after the other: "k1/ k2/ k3/ k4/
// k5/ " and "k6/ k7". With five or fewer, Part1 ends with the last keyword.
TEST(KeywordCombination, ClosesGapsAndSplitsAfterTheFifthKeyword)
{
    const struct {
        const char* name;
        std::vector<const char*> words;
        const char* separator;
        bool sort;
        const char* part1;
        const char* part2;
        std::vector<const char*> after;
    } cases[] = {
        {"sorted with a gap", {"B", "", "A"}, ";", true, "A; B", "", {"A", "B"}},
        {"seven keywords",
         {"k1", "k2", "k3", "k4", "k5", "k6", "k7"},
         "/",
         false,
         "k1/ k2/ k3/ k4/ k5/ ",
         "k6/ k7",
         {"k1", "k2", "k3", "k4", "k5", "k6", "k7"}},
        {"none", {}, ";", true, "", "", {}},
        {"unsorted double gap keeps one gap without a separator",
         {"", "", "a", "", "", "b"},
         ";",
         false,
         "a; b",
         "",
         {"a", "", "b"}},
        {"ten keywords sorted",
         {"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"},
         ",",
         true,
         "a, b, c, d, e, ",
         "f, g, h, i, j",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeywordList k = Keywords(c.words);
        const KeywordCombination combo = CombineKeywords(k, U(c.separator), c.sort);
        EXPECT_EQ(combo.Part1, U(c.part1));
        EXPECT_EQ(combo.Part2, U(c.part2));
        EXPECT_EQ(k, Keywords(c.after)); // the record keeps the moved keywords
    }
}

TEST(TextHelpers, MemoWithoutBreaksAndLastCharPos)
{
    // The pair CR LF becomes one blank, while the tab, character 0 and character 12 vanish without
    // one. Character 14 is kept.
    EXPECT_EQ(MemoWithoutBreaks(U("a\r\nb\tc") + QChar(0) + QChar(12) + U("d") + QChar(14)),
              U("a bcd") + QChar(14));
    EXPECT_EQ(MemoWithoutBreaks(QString()), QString());
    // Positions count from 1, and -1 means not found: the last blank of "a b c" is the fourth
    // character.
    const struct {
        const char* text;
        const char* ch;
        int pos;
    } cases[] = {{"ab ab", " ", 3}, {"a b c", " ", 4}, {"abc", " ", -1}, {"", " ", -1}, {"x", "x", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(LastCharPos(U(c.text), U(c.ch)), c.pos) << c.text;
}

// Sample record 2 with known values in the fields the condition tests compare. Changing one of
// them here changes the expected results of those tests.
RecordSlot Record()
{
    RecordSlot r = SampleRecord(2);
    r.Authors = U("Vorlage, E.");
    // Midnight, so that a condition value without a time equals it: 02.03.1996 matches, and
    // 02.03.1996 12:00 is later.
    r.Am = QDateTime(QDate(1996, 3, 2), QTime(0, 0));
    r.MemoPreview = U("Notiz[...]");
    r.Keywords[1] = U("Gefäß");
    return r;
}

// A condition reads "field mode value", with mode 0 equal, 1 greater, 2 less and 3 not equal; an
// unknown mode gives false. Texts are compared by character code, with case and blanks counting. A
// year that is no number counts as 0, so 1931 is greater than "abc".
TEST(PrintCondition, ComparesEachFieldByItsKind)
{
    // Sample 4 serves as the last record and sample 3 as one before it. For the counter, the value
    // -1 means the last record: mode 0 matches there alone, mode 3 everywhere else. Other values
    // are plain numbers: with "greater than 2", record 3 passes and record 2 does not.
    RecordSlot last = SampleRecord(4);
    RecordSlot third = SampleRecord(3);
    RecordSlot book = Record(); // record 2: Jahr 1931, Auflage 2, Am 02.03.1996
    const struct {
        const char* name;
        const RecordSlot* record;
        uint8_t type, mode;
        const char* value;
        bool expected;
    } cases[] = {
        {"title equal", &book, mfTitle, 0, "", false},
        {"title exact", &book, mfTitle, 0, nullptr, true},
        {"letter case counts", &book, mfPublisher, 0, "beispiel-reihe", false},
        {"ordinal greater", &book, mfPublisher, 1, "Beispiel", true},
        {"accent after z", &book, mfKeyword1, 1, "Gefz", true},
        {"no trimming", &book, mfPublisher, 0, "Beispiel-Reihe ", false},
        {"year equal", &book, mfYear, 0, "1931", true},
        {"year leading spaces", &book, mfYear, 0, "  1931", true},
        {"year not a number is 0", &book, mfYear, 1, "abc", true},
        {"year 0 not a number", &third, mfYear, 0, "19x", true},
        {"counter last only: last", &last, mfRecordCounter, 0, "-1", true},
        {"counter last only: other", &third, mfRecordCounter, 0, "-1", false},
        {"counter all but last: last", &last, mfRecordCounter, 3, "-1", false},
        {"counter all but last: other", &third, mfRecordCounter, 3, "-1", true},
        {"counter from the third on", &third, mfRecordCounter, 1, "2", true},
        {"counter not yet", &book, mfRecordCounter, 1, "2", false},
        {"counter empty is 0", &book, mfRecordCounter, 1, "", true},
        {"edition", &book, mfEdition, 0, "2", true},
        {"edition empty", &third, mfEdition, 1, "", false},
        {"date set", &book, mfEnteredOn, 1, "", true},
        {"date equal", &book, mfEnteredOn, 0, "02.03.1996", true},
        {"date less than a time", &book, mfEnteredOn, 2, "02.03.1996 12:00", true},
        {"no date", &third, mfEnteredOn, 1, "", true},
        {"combination is keyword 1", &book, mfKeywordCombo, 0, "Gefäß", true},
        {"keyword 8", &book, mfKeyword1 + 7, 0, "Mittelalter", true},
        {"keyword 10 empty", &book, mfKeyword10, 1, "", false},
        {"memo preview", &book, mfMemo, 0, "Notiz[...]", true},
        {"fixed text has no field", &book, mfFixedText, 0, "", true},
        {"unknown type has no field", &book, 40, 1, "", false},
        {"unknown mode", &book, mfTitle, 7, "", false},
        {"status not equal", &book, mfStatus, 3, "NEU", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value in the table stands for the record's own title, which gives an exact match
        // without repeating the text.
        const QString value = c.value ? U(c.value) : QString(c.record->Title);
        EXPECT_EQ(TestCondition(*c.record, c.type, c.mode, value), c.expected);
    }
}

// Unlike the year, these fields do not fall back to 0. A day or hour that does not exist, a
// trailing blank or a fraction throws; an empty value is no error, as the test above shows.
TEST(PrintCondition, AValueThatCannotBeConvertedIsAnError)
{
    const RecordSlot r = Record();
    const struct {
        uint8_t type;
        const char* value;
    } cases[] = {{mfEnteredOn, "31.02.1996"}, {mfEnteredOn, "gestern"}, {mfEnteredOn, "02.03.1996 25:00"},
                 {mfRecordCounter, "x"},      {mfRecordCounter, "1 "},  {mfEdition, "1.5"}};
    for (const auto& c : cases)
        EXPECT_THROW(TestCondition(r, c.type, 0, U(c.value)), ConvertError) << c.value;
}

// Sets the three switches that choose the way of deciding. The condition's other fields keep their
// defaults, which the preview test relies on: own field, equal.
MaskField Conditioned(uint8_t typ, uint8_t immer, uint8_t prefix, uint8_t wenn)
{
    MaskField f;
    f.Typ = typ;
    f.DruckImmer = immer;
    f.DruckPrefix = prefix;
    f.DruckWennInhalt = wenn;
    return f;
}

// DecidePrint gets the condition test as a callback, so counting the calls shows which tests it
// needed. The content test goes through the same callback and counts as one.
TEST(PrintDecision, CombinesTheConditionsAndTestsTheSecondOnlyWhenItMatters)
{
    const RecordSlot book = Record();         // Jahr 1931, Ort "Musterstadt"
    const RecordSlot third = SampleRecord(3); // Jahr 0, Ort empty
    // The year condition holds for this record but its place is empty, so the content test is what
    // turns the result to 0.
    RecordSlot noPlace = book;
    noPlace.Ort = QString();
    // Takes the element by value, so each row starts from an unchanged copy of place.
    const auto with = [](MaskField f, uint8_t feld, uint8_t bed, const char* wert, uint8_t p2, uint8_t feld2,
                         uint8_t bed2, const char* wert2) {
        f.DruckFeld = feld;
        f.DruckBed = bed;
        f.DruckWert = U(wert);
        f.DruckPrefix2 = p2;
        f.DruckFeld2 = feld2;
        f.DruckBed2 = bed2;
        f.DruckWert2 = U(wert2);
        return f;
    };
    const MaskField place = Conditioned(mfPlace, 0, 1, 0);
    // Both demands together: a year above 1900 and a place that is not empty. With year 0 the
    // first fails and the second is not tested, hence one call instead of two.
    MaskField yearThenContent = with(place, 8, 1, "1900", 0, 0, 0, "");
    yearThenContent.DruckWennInhalt = 1;
    const struct {
        const char* name;
        MaskField field;
        const RecordSlot* record;
        uint8_t expected;
        // How many tests are needed. In "or: first suffices" 1931 is above 1900, which settles it
        // after one; in "or: second decides" 1931 is not below 1900, so the place is tested too.
        // With "and" it is the failing first condition that saves the second. A join number of 3
        // leaves the first result as it is.
        int tests;
    } cases[] = {
        {"always ignores the rest", Conditioned(mfPlace, 1, 1, 1), &third, 1, 0},
        {"no condition, no content test", Conditioned(mfPlace, 0, 0, 0), &third, 1, 0},
        {"content test on an empty field", Conditioned(mfPlace, 0, 0, 1), &third, 0, 1},
        {"content test on year 0", Conditioned(mfYear, 0, 0, 1), &third, 0, 1},
        {"content test on a year", Conditioned(mfYear, 0, 0, 1), &book, 1, 1},
        {"own field", with(place, 0, 0, "Musterstadt", 0, 0, 0, ""), &book, 1, 1},
        {"field k is type k + 2", with(place, 8, 1, "1900", 0, 0, 0, ""), &book, 1, 1},
        {"or: second decides", with(place, 8, 2, "1900", 1, 0, 0, "Musterstadt"), &book, 1, 2},
        {"or: first suffices", with(place, 8, 1, "1900", 1, 0, 0, "x"), &book, 1, 1},
        {"and: second decides", with(place, 8, 1, "1900", 2, 0, 0, "x"), &book, 0, 2},
        {"and: first fails", with(place, 8, 2, "1900", 2, 0, 0, "Musterstadt"), &book, 0, 1},
        {"other joins leave r", with(place, 8, 2, "1900", 3, 0, 0, "Musterstadt"), &book, 0, 1},
        {"condition then content", yearThenContent, &noPlace, 0, 2},
        {"a failed condition skips the content test", yearThenContent, &third, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int tests = 0;
        // The type arrives already worked out from the entry number: entry 8 becomes type 10, the
        // year, and entry 0 the type of the element itself.
        const uint8_t print = DecidePrint(c.field, [&](uint8_t type, uint8_t mode, const QString& value) {
            ++tests;
            return TestCondition(*c.record, type, mode, value);
        });
        EXPECT_EQ(print, c.expected);
        EXPECT_EQ(tests, c.tests);
    }
}

TEST(PreviewPreparation, RestoresTheAuthorsBeforeEachElementAndKeepsTheKeywordMoves)
{
    tprintmask mask;
    RecordSlot slot = SampleRecord(1);
    MaskField authors = Conditioned(mfAuthors, 0, 1, 0);
    // Together these options reduce the sample's authors to one surname in capitals. The result is
    // written into the slot before the condition is tested.
    authors.Opt1 = authors.Opt2 = authors.Opt3 = authors.Opt5 = 1;
    authors.DruckWert = U("BEISPIEL"); // the condition sees the formatted authors
    mask.PrepareMaskField(slot, authors);
    EXPECT_EQ(slot.Authors, U("BEISPIEL"));
    EXPECT_EQ(mask.PrintThisField, 1);

    MaskField combo = Conditioned(mfKeywordCombo, 1, 0, 0);
    combo.Inhalt = U(";");
    // The one option set here; it brings the sort. Without it the keywords would keep the order of
    // the record.
    combo.Opt3 = 1;
    mask.PrepareMaskField(slot, combo);
    // The author element has overwritten slot.Authors, so preparing the next element starts again
    // from LoadedAuthors. Without that, a second author element would format "BEISPIEL" and not
    // the full list.
    EXPECT_EQ(slot.Authors, slot.LoadedAuthors);
    EXPECT_EQ(mask.KeywordComboState, 1);
    // Nine keywords: five here, with a separator at the end because more follow, and four in the
    // second part.
    EXPECT_EQ(mask.KeywordPart1, U("Botanik; Flußufer; Gewässerkunde; Kartierung; Nirgendwo-Gebirge; "));
    EXPECT_EQ(mask.KeywordPart2, U("Pflanzenart; Seeufer; Uferpflanze; Verbreitung"));
    EXPECT_EQ(slot.Keywords[1], U("Botanik")); // sorted for the elements that follow

    // Unlike the authors, the keywords are not put back: this element's own field, keyword 1, now
    // holds "Botanik", and its condition is met.
    MaskField first = Conditioned(mfKeyword1, 0, 1, 0);
    first.DruckWert = U("Botanik");
    mask.PrepareMaskField(slot, first);
    EXPECT_EQ(mask.PrintThisField, 1);
}

} // namespace
