// The record slots: the four samples, a record loaded from a literature table (memo through the
// transfer file, which never stays behind) and a defective record.
#include "printing/innerrec.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "platform/codepage.h"
#include "platform/dataset.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/ttable.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using karto::test::TempDir;

// An empty text counts as one author. Only semicolons matter, so the irregular "Edda;Farn" without
// a space counts like the rest.
int CountAuthors(const QString& authors)
{
    return static_cast<int>(authors.count(QLatin1Char(';'))) + 1;
}

int CountKeywords(const RecordSlot& s)
{
    int n = 0;
    for (int i = 1; i <= 11; ++i)
        n += s.Keywords[i].isEmpty() ? 0 : 1;
    return n;
}

TEST(SampleRecords, FillTheFourSlotsInTheirShapes)
{
    // The rows belong to slots 1 to 4 in order. LastRecord is set only on slot 4, the end of the
    // sequence, and a Jahr of 0 stands for a sample without a year.
    const struct {
        uint8_t last;
        int authors;
        int keywords;
        int16_t jahr;
        bool memo;
        bool journal;
    } expected[] = {
        {0, 2, 9, 0, true, true},
        {0, 1, 8, 1931, false, false},
        {0, 2, 8, 0, false, true},
        {1, 10, 3, 0, false, true},
    };
    TInnerrec rs;
    rs.FillSampleRecords();
    ASSERT_EQ(rs.SlotCount, 4);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const RecordSlot& s = rs.Slots[k];
        const auto& e = expected[k - 1];
        EXPECT_EQ(s.LastRecord, e.last);
        EXPECT_EQ(s.RecordNumber, k);
        EXPECT_EQ(CountAuthors(s.Authors), e.authors);
        EXPECT_EQ(s.LoadedAuthors, s.Authors);
        EXPECT_EQ(CountKeywords(s), e.keywords);
        EXPECT_TRUE(s.Keywords[11].isEmpty());
        EXPECT_EQ(s.Jahr, e.jahr);
        EXPECT_EQ(!s.MemoPreview.isEmpty(), e.memo);
        EXPECT_EQ(!s.Zeitschr.isEmpty(), e.journal);
        EXPECT_EQ(s.Status, QStringLiteral("NEU"));
        EXPECT_EQ(s.Am.date(), QDate::currentDate());
        // Samples end without a space, unlike a record loaded with an empty AUTOR1.
        EXPECT_FALSE(s.Authors.endsWith(QLatin1Char(' ')));
    }
    EXPECT_TRUE(rs.Slots[1].MemoPreview.contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(rs.Slots[4].Authors.contains(QStringLiteral("Edda;Farn"))); // the irregular separator
    EXPECT_EQ(rs.Slots[2].Verlag, QStringLiteral("Beispiel-Reihe"));
    EXPECT_GT(rs.Slots[3].Title.size(), 150);
}

TEST(SampleRecords, CreateFillsTheGlobalAndFreeClearsIt)
{
    TInnerrec::CreateRecordSlots();
    ASSERT_NE(RecordSlots, nullptr);
    EXPECT_EQ(RecordSlots->SlotCount, 4);
    EXPECT_EQ(RecordSlots->Slots[4], SampleRecord(4));
    TInnerrec::FreeRecordSlots();
    EXPECT_EQ(RecordSlots, nullptr);
    // A second call finds the pointer already null and must leave it so.
    TInnerrec::FreeRecordSlots();
    EXPECT_EQ(RecordSlots, nullptr);
}

TEST(MemoPreview, TakesNinetyNineCharactersUpToAnEndOfFileMark)
{
    // The mark [...] is added as soon as one character is kept, whatever the memo's length, so it
    // does not mean that text was cut. Character 26 ends the memo: text before it is kept, text
    // behind it is dropped, and a memo that begins with it counts as empty.
    const struct {
        QString memo;
        QString preview;
    } cases[] = {
        {QString(120, QLatin1Char('m')), QString(99, QLatin1Char('m')) + QStringLiteral("[...]")},
        {QStringLiteral("zehn Zeich"), QStringLiteral("zehn Zeich[...]")},
        {QString(), QString()},
        {QStringLiteral("Zeile\r\nzwei"), QStringLiteral("Zeile\r\nzwei[...]")},
        {QStringLiteral("vor") + QChar(26) + QStringLiteral("nach"), QStringLiteral("vor[...]")},
        {QString(QChar(26)) + QStringLiteral("x"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoPreviewOf(c.memo), c.preview) << c.memo.toStdString();
    // 99 characters and the 5 of the mark make 104.
    EXPECT_EQ(MemoPreviewOf(QString(120, QLatin1Char('m'))).size(), 104);
}

// Each test gets a directory, settings and slots of its own. Table builds the input on disk, the
// test passes it to LoadRecordSlot, and TempDirIsEmpty then tells whether the transfer file is
// gone.
class LoadRecordSlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings must exist before its TempDir can be set.
        InitSettingsUnit();
        // The transfer files get a subdirectory to themselves: lit.dbf and memo.txt lie one level
        // higher and would otherwise keep TempDirIsEmpty from being true.
        std::filesystem::create_directory(temp.path() / "tmp");
        Settings->TempDir = QString::fromStdString((temp.path() / "tmp").string());
    }
    void TearDown() override { DoneSettingsUnit(); }

    // A one-record literature table with these fields, lacking the column `without` when given;
    // the memo is stored as cp1252 bytes.
    std::unique_ptr<TTable> Table(const std::map<std::string, QString>& fields, const std::string& memo,
                                  const char* without = nullptr)
    {
        const std::string path = temp.file("lit.dbf");
        TLDTable t;
        t.SetTableName(path);
        SetLiteratureLayout(t);
        // The column is taken out before CreateTable, so the file really lacks it. Names are
        // compared without regard to case, which lets a test pass "Am" for AM. Such a column must
        // not appear in fields as well.
        if (without)
            std::erase_if(t.FieldDefs(), [without](const engine::FieldDef& f) {
                return platform::EqualsCaseBlind(f.name, without);
            });
        t.CreateTable();
        t.Open();
        t.Append();
        for (const auto& [name, value] : fields)
            t.FieldByName(QString::fromStdString(name))->SetAsString(value);
        // An empty memo is not loaded at all, so the field stays as Append left it.
        if (!memo.empty()) {
            const std::string memoFile = temp.file("memo.txt");
            karto::test::WriteFileBytes(memoFile, platform::Utf8ToCp1252(memo));
            t.FieldByName(QStringLiteral("MEMO1"))->LoadFromFile(QString::fromStdString(memoFile));
        }
        t.Post();
        // The table is closed and opened again as a TTable, the type these tests hand to
        // LoadRecordSlot, so they read what was written to disk.
        t.Close();
        auto table = std::make_unique<TTable>();
        table->SetTableName(path);
        table->Open();
        return table;
    }
    bool TempDirIsEmpty() const { return std::filesystem::is_empty(temp.path() / "tmp"); }

    TempDir temp;
    TInnerrec rs;
};

TEST_F(LoadRecordSlotTest, TakesTheRecordIntoSlotOneAndDeletesTheTransferFile)
{
    // The samples fill all four slots first, so the checks can tell what loading replaces and what
    // it leaves.
    rs.FillSampleRecords();
    auto t = Table({{"AUTOR", QStringLiteral("Muster, Anna")},
                    {"TITEL", QStringLiteral("Über")},
                    {"TITEL1", QStringLiteral("Gefäße")},
                    {"ZEITSCHR", QStringLiteral("Blätter")},
                    {"JAHR", QStringLiteral("1931")},
                    {"SCHLAGW", QStringLiteral("eins")},
                    {"SCHLAGW8", QStringLiteral("zehn")},
                    {"AM", QStringLiteral("02.03.1996")},
                    {"VON", QStringLiteral("C. Probe")},
                    {"AUFLAGE", QStringLiteral("3")},
                    {"ISSN", QStringLiteral("1234-5678")},
                    {"STATUS", QStringLiteral("NEU")}},
                   "Für die eigene\r\nSammlung" + std::string(120, 'x'));
    platform::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(rs.LoadRecordSlot(*t));
    EXPECT_EQ(rs.SlotCount, 1);
    const RecordSlot& s = rs.Slots[1];
    EXPECT_EQ(s.LastRecord, 1);
    EXPECT_EQ(s.RecordNumber, 1);
    EXPECT_EQ(s.Authors, QStringLiteral("Muster, Anna ")); // no Autor1: ends in a space
    EXPECT_EQ(s.LoadedAuthors, s.Authors);
    EXPECT_EQ(s.Title, QStringLiteral("Über Gefäße"));
    EXPECT_EQ(s.Zeitschr, QStringLiteral("Blätter"));
    EXPECT_EQ(s.Jahr, 1931);
    EXPECT_EQ(s.Keywords[1], QStringLiteral("eins"));
    // Keyword columns and slots are numbered apart: SCHLAGW goes to slot 1 and SCHLAGW8 to slot
    // 10.
    EXPECT_EQ(s.Keywords[10], QStringLiteral("zehn"));
    EXPECT_TRUE(s.Keywords[11].isEmpty());
    // 02.03.1996 is read with the day first, as 2 March.
    EXPECT_EQ(s.Am, QDateTime(QDate(1996, 3, 2), QTime(0, 0)));
    EXPECT_EQ(s.Von, QStringLiteral("C. Probe"));
    EXPECT_EQ(s.Auflage, 3);
    EXPECT_EQ(s.ISSN, QStringLiteral("1234-5678"));
    EXPECT_EQ(s.Status, QStringLiteral("NEU"));
    const QString memo = QStringLiteral("Für die eigene\r\nSammlung") + QString(120, QLatin1Char('x'));
    // The CR LF counts as two characters, so the 99 kept are 24 of the German text and 75 of the
    // x.
    EXPECT_EQ(s.MemoPreview, memo.left(99) + QStringLiteral("[...]"));
    EXPECT_TRUE(TempDirIsEmpty());
    EXPECT_EQ(rs.Slots[2], SampleRecord(2)); // still there, but not drawn
}

TEST_F(LoadRecordSlotTest, AnEmptyMemoGivesAnEmptyPreviewAndNoDate)
{
    auto t = Table({{"AUTOR", QStringLiteral("A")}, {"AUTOR1", QStringLiteral("B")}}, "");
    platform::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(rs.LoadRecordSlot(*t));
    // With both author columns filled, one space joins them and none follows.
    EXPECT_EQ(rs.Slots[1].Authors, QStringLiteral("A B"));
    EXPECT_TRUE(rs.Slots[1].MemoPreview.isEmpty());
    EXPECT_FALSE(rs.Slots[1].Am.isValid());
    EXPECT_TRUE(TempDirIsEmpty());
}

TEST_F(LoadRecordSlotTest, ADefectiveRecordIsReportedWithTheTitleReadSoFar)
{
    // The sample values mark the fields that loading does not reach.
    rs.FillSampleRecords();
    // Without ISSN, reading stops right after Zeitschr.
    auto t = Table({{"AUTOR", QStringLiteral("Neu, N.")},
                    {"TITEL", QStringLiteral("Kaputt")},
                    {"ZEITSCHR", QStringLiteral("Heft")}},
                   "", "ISSN");
    platform::ScriptedMessageBoxes boxes;
    // The title ends in a space because TITEL1 is empty; it is known here because it is read
    // before ISSN.
    boxes.ExpectExact(
        QStringLiteral("Karto hat einen defekten Datensatz gefunden! Titel des defekten Ds: \"Kaputt \""),
        platform::MessageResult::Ok);
    EXPECT_FALSE(rs.LoadRecordSlot(*t));
    const RecordSlot& s = rs.Slots[1];
    EXPECT_EQ(rs.SlotCount, 1);
    EXPECT_EQ(s.Authors, QStringLiteral("Neu, N. "));
    EXPECT_EQ(s.Zeitschr, QStringLiteral("Heft"));
    const RecordSlot old = SampleRecord(1);
    EXPECT_EQ(s.Band, old.Band); // not reached: the previous fill's value
    EXPECT_EQ(s.Keywords[1], old.Keywords[1]);
    // Sample 1 has a preview, so an empty one shows that loading cleared it and did not just leave
    // it.
    EXPECT_TRUE(s.MemoPreview.isEmpty());
    EXPECT_TRUE(TempDirIsEmpty());
}

TEST_F(LoadRecordSlotTest, ADefectAfterTheMemoStillBuildsThePreviewAndDeletesTheFile)
{
    rs.FillSampleRecords();
    // AM is read after AUFLAGE and the memo, so both are already taken when its absence stops the
    // reading.
    auto t =
        Table({{"TITEL", QStringLiteral("Ohne Datum")}, {"AUFLAGE", QStringLiteral("4")}}, "Notiz", "Am");
    platform::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("\"Ohne Datum \""), platform::MessageResult::Ok);
    EXPECT_FALSE(rs.LoadRecordSlot(*t));
    EXPECT_EQ(rs.Slots[1].Auflage, 4);
    EXPECT_EQ(rs.Slots[1].Am, SampleRecord(1).Am); // not reached
    EXPECT_EQ(rs.Slots[1].MemoPreview, QStringLiteral("Notiz[...]"));
    EXPECT_TRUE(TempDirIsEmpty());
}

TEST_F(LoadRecordSlotTest, WithoutATransferFileTheMemoPreviewStaysEmpty)
{
    auto t = Table({{"AUTOR", QStringLiteral("A")}}, "Notiz");
    // This directory does not exist, so the memo cannot be written to a transfer file. The table
    // is unaffected, since it lies elsewhere.
    Settings->TempDir = QString::fromStdString(temp.file("fehlt"));
    platform::ScriptedMessageBoxes boxes;
    // A memo that cannot be fetched does not make the record defective: loading succeeds, without
    // a message.
    EXPECT_TRUE(rs.LoadRecordSlot(*t));
    EXPECT_TRUE(rs.Slots[1].MemoPreview.isEmpty());
    EXPECT_TRUE(boxes.Shown().empty());
}

} // namespace
