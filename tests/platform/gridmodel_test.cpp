// The grid model: lazy rows in a bounded cache, stale rows dropped by generation, counts that
// follow the table (also other users' appends and deletes), the current row and the record behind
// each row.
#include "platform/gridmodel.h"
#include "support/child_process.h"
#include "support/dataset_fixture.h"
#include "support/temp_dir.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using karto::test::AppendNumbered;
using karto::test::CreateSampleTable;
using karto::test::OpenTable;
using karto::test::TempDir;
using platform::DataGridModel;

namespace {

QString Cell(const DataGridModel& m, int row, int column)
{
    return m.data(m.index(row, column)).toString();
}

// A model over a data set, checked by the model tester unless a test counts the rows it reads
// (the tester reads rows of its own).
struct Grid {
    explicit Grid(TDataSet& ds, bool tested = true)
    {
        source.SetDataSet(&ds);
        model.SetDataSource(&source);
        if (tested)
            tester = std::make_unique<QAbstractItemModelTester>(
                &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    TDataSource source;
    DataGridModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST(DataGridModel, ReadsOnlyTheRowsAroundWhatIsAskedAndKeepsTheCacheSmall)
{
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    AppendNumbered(*t, 1, 2000);
    Grid g(*t);
    ASSERT_EQ(2000, g.model.rowCount());
    ASSERT_EQ(4, g.model.columnCount());
    uint64_t start = g.model.RowsRead();

    struct Step {
        int row;
        int maxNewReads; // rows the model may read for this request
    } steps[] = {
        {0, DataGridModel::kChunk},
        {40, DataGridModel::kChunk},
        {41, 0},
        {1500, DataGridModel::kChunk},
        {1499, 0},
        {1440, 2 * DataGridModel::kChunk},
        {1999, DataGridModel::kChunk},
    };
    for (const Step& s : steps) {
        uint64_t before = g.model.RowsRead();
        EXPECT_EQ(QStringLiteral("Name %1").arg(s.row + 1, 6, 10, QLatin1Char('0')), Cell(g.model, s.row, 0));
        EXPECT_EQ(static_cast<uint32_t>(s.row + 1), g.model.RecNoAt(s.row));
        EXPECT_LE(g.model.RowsRead() - before, static_cast<uint64_t>(s.maxNewReads)) << "row " << s.row;
    }
    for (int row = 0; row < 2000; row += 7)
        ASSERT_EQ(QString::number(1001 + row), Cell(g.model, row, 1));
    EXPECT_LE(g.model.CachedRows(), DataGridModel::kMaxCached);
    EXPECT_LT(g.model.RowsRead() - start, 2000u + 6u * DataGridModel::kChunk);
}

TEST(DataGridModel, StaleRowsAreDroppedAfterAPostAndTheCurrentRowFollowsTheDataSet)
{
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    AppendNumbered(*t, 1, 100);
    Grid g(*t);
    QSignalSpy current(&g.model, &DataGridModel::currentRowChanged);
    EXPECT_EQ(QStringLiteral("1050"), Cell(g.model, 49, 1));
    t->GotoRecord(50);
    EXPECT_EQ(49, g.model.CurrentRow());
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(49, current.last().at(0).toInt());
    EXPECT_TRUE(g.model.headerData(49, Qt::Vertical, Qt::DecorationRole).isValid());
    EXPECT_FALSE(g.model.headerData(48, Qt::Vertical, Qt::DecorationRole).isValid());

    QSignalSpy changed(&g.model, &QAbstractItemModel::dataChanged);
    t->Edit();
    t->FieldByName("JAHR")->SetAsInteger(7);
    t->Post();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(QStringLiteral("7"), Cell(g.model, 49, 1));

    // Hidden fields are no columns; captions are the display labels.
    t->FieldByName("AM")->SetVisible(false);
    t->FieldByName("NAME")->SetDisplayLabel(QStringLiteral("Titel"));
    EXPECT_EQ(3, g.model.columnCount());
    EXPECT_EQ(QStringLiteral("Titel"), g.model.headerData(0, Qt::Horizontal).toString());
    EXPECT_EQ(QStringLiteral("MEMO1"), g.model.headerData(2, Qt::Horizontal).toString());
    EXPECT_EQ(QStringLiteral("(Memo)"), Cell(g.model, 0, 2));
    EXPECT_EQ(-1, g.model.ColumnOf(t->FieldByName("AM")));
}

TEST(DataGridModel, CountFollowsOtherUsersAfterRefresh)
{
    TempDir dir;
    std::string path = CreateSampleTable(dir);
    auto mine = OpenTable(path);
    AppendNumbered(*mine, 1, 10);
    Grid g(*mine);
    EXPECT_EQ(QStringLiteral("1010"), Cell(g.model, 9, 1));

    auto other = OpenTable(path);
    AppendNumbered(*other, 11, 13);
    EXPECT_EQ(10, g.model.rowCount()); // nobody looked yet
    QSignalSpy inserted(&g.model, &QAbstractItemModel::rowsInserted);
    mine->Refresh();
    EXPECT_EQ(13, g.model.rowCount());
    ASSERT_EQ(1, inserted.count());
    EXPECT_EQ(10, inserted.at(0).at(1).toInt());
    EXPECT_EQ(QStringLiteral("1013"), Cell(g.model, 12, 1));

    // Another user deletes the last two: the rows at the end go when the model meets the end.
    other->Last();
    other->Delete();
    other->Last();
    other->Delete();
    mine->Refresh();
    EXPECT_EQ(11, g.model.rowCount());
    EXPECT_EQ(QStringLiteral("1011"), Cell(g.model, 10, 1));

    // A new model starts from the records in the file and counts exactly from the event loop.
    Grid fresh(*mine);
    EXPECT_EQ(13, fresh.model.rowCount());
    QCoreApplication::processEvents();
    EXPECT_EQ(11, fresh.model.rowCount());
}

// Another user's program, in a process of its own, deletes these records (or, with `jahr`, sets
// their JAHR).
void ChangeElsewhere(const std::string& path, std::initializer_list<uint32_t> records, int64_t jahr = 0)
{
    std::vector<uint32_t> recnos(records);
    karto::test::Child other([&](karto::test::Child&) {
        engine::Session s;
        auto c = s.Open(path);
        for (uint32_t r : recnos) {
            if (!c->GotoRecord(r))
                throw std::runtime_error("record missing");
            if (jahr) {
                c->Edit();
                c->SetField("JAHR", engine::Value::Integer(jahr));
                c->Post();
            } else {
                c->Delete();
            }
        }
    });
    ASSERT_EQ(0, other.Wait());
}

TEST(DataGridModel, RowsOfRecordsAnotherProcessDeletedGoAndNeverBecomeCurrent)
{
    for (const QString& tag : {QString(), QStringLiteral("JAHR")}) {
        SCOPED_TRACE(tag.toStdString());
        TempDir dir;
        std::string path = CreateSampleTable(dir);
        auto t = OpenTable(path, tag);
        AppendNumbered(*t, 1, 10);
        Grid g(*t);
        t->GotoRecord(3);
        ASSERT_EQ(2, g.model.CurrentRow());
        EXPECT_EQ(QStringLiteral("1005"), Cell(g.model, 4, 1));

        // A shown row and the current record go elsewhere; the next showing drops them.
        ChangeElsewhere(path, {5, 3});
        Cell(g.model, 4, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(8, g.model.rowCount());
        EXPECT_EQ(QStringLiteral("1007"), Cell(g.model, 4, 1)); // 1, 2, 4, 6, 7, ...
        EXPECT_EQ(-1, g.model.CurrentRow());
        EXPECT_EQ(3u, t->RecNo()); // nobody moved the data set onto a neighbour
        EXPECT_TRUE(t->RecordGone());

        // The user moves onto a row whose record went after it was shown: refused, row dropped.
        EXPECT_EQ(QStringLiteral("1006"), Cell(g.model, 3, 1));
        ChangeElsewhere(path, {6});
        EXPECT_FALSE(g.model.MoveTo(3));
        EXPECT_EQ(3u, t->RecNo());
        EXPECT_EQ(7, g.model.rowCount());
        EXPECT_EQ(QStringLiteral("1007"), Cell(g.model, 3, 1));
        // A row whose record is there is moved onto.
        EXPECT_TRUE(g.model.MoveTo(3));
        EXPECT_EQ(7u, t->RecNo());
        EXPECT_EQ(3, g.model.CurrentRow());
        EXPECT_FALSE(g.model.MoveTo(7)); // past the end
        EXPECT_EQ(7u, t->RecNo());

        // A record changed elsewhere is shown as it is now at the next showing.
        EXPECT_EQ(QStringLiteral("1008"), Cell(g.model, 4, 1));
        ChangeElsewhere(path, {8}, 2008);
        Cell(g.model, 4, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(QStringLiteral("2008"), Cell(g.model, g.model.RowOfRecNo(8), 1));
    }
}

TEST(DataGridModel, ADetachedOrClosedDataSetShowsNothing)
{
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    AppendNumbered(*t, 1, 3);
    Grid g(*t);
    EXPECT_EQ(3, g.model.rowCount());
    g.source.SetDataSet(nullptr);
    EXPECT_EQ(0, g.model.rowCount());
    EXPECT_EQ(0, g.model.columnCount());
    g.source.SetDataSet(t.get());
    EXPECT_EQ(3, g.model.rowCount());
    t->Close();
    EXPECT_EQ(0, g.model.rowCount());
    EXPECT_EQ(-1, g.model.CurrentRow());
    t->Open();
    EXPECT_EQ(3, g.model.rowCount());
    EXPECT_EQ(0, g.model.CurrentRow());
}

} // namespace

namespace {

TEST(DataGridModel, RowsFollowTheTagOrderAndAKeySearchJumpsToItsPlace)
{
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    for (int i = 3000; i >= 1; --i) { // appended in reverse: record order is not key order
        t->Append();
        t->FieldByName("NAME")->SetAsString(QStringLiteral("Name %1").arg(i, 6, 10, QLatin1Char('0')));
        t->FieldByName("JAHR")->SetAsInteger(i % 7);
        t->Post();
    }
    t->SetIndexName(QStringLiteral("name"));
    Grid g(*t, /*tested=*/false);
    ASSERT_EQ(3000, g.model.rowCount());
    EXPECT_EQ(QStringLiteral("Name 000001"), Cell(g.model, 0, 0));
    EXPECT_EQ(3000u, g.model.RecNoAt(0));
    EXPECT_EQ(QStringLiteral("Name 002500"), Cell(g.model, 2499, 0));

    uint64_t before = g.model.RowsRead();
    QSignalSpy current(&g.model, &DataGridModel::currentRowChanged);
    ASSERT_TRUE(t->FindKey(QStringLiteral("Name 001234")));
    EXPECT_EQ(1233, g.model.CurrentRow());
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(1233, current.last().at(0).toInt());
    EXPECT_EQ(QStringLiteral("Name 001234"), Cell(g.model, 1233, 0));
    EXPECT_LE(g.model.RowsRead() - before, static_cast<uint64_t>(DataGridModel::kChunk));
    // The rows around the hit, read by walking back from it, stand in their places.
    EXPECT_EQ(QStringLiteral("Name 001226"), Cell(g.model, 1225, 0));
    EXPECT_EQ(QStringLiteral("Name 001280"), Cell(g.model, 1279, 0));
    EXPECT_EQ(QStringLiteral("Name 001200"), Cell(g.model, 1199, 0));
    EXPECT_FALSE(t->FindKey(QStringLiteral("Name 9")));
    EXPECT_EQ(1233, g.model.CurrentRow());

    // Another order: the model starts afresh; equal keys stand in record order.
    QSignalSpy reset(&g.model, &QAbstractItemModel::modelReset);
    t->SetIndexName(QStringLiteral("JAHR"));
    EXPECT_EQ(1, reset.count());
    EXPECT_EQ(QStringLiteral("0"), Cell(g.model, 0, 1));
    EXPECT_LT(g.model.RecNoAt(0), g.model.RecNoAt(1));
    EXPECT_EQ(QStringLiteral("6"), Cell(g.model, 2999, 1));
    t->FindNearest(QStringLiteral("3"));
    EXPECT_EQ(QStringLiteral("3"), t->FieldByName("JAHR")->AsString());
    EXPECT_EQ(QStringLiteral("3"), Cell(g.model, g.model.CurrentRow(), 1));
    EXPECT_EQ(QStringLiteral("2"), Cell(g.model, g.model.CurrentRow() - 1, 1));
}

TEST(DataGridModel, TagCountsFillFromTheEventLoopAndJumpsDuringTheFillLandOnTheirRows)
{
    TempDir dir;
    std::string path = CreateSampleTable(dir);
    {
        auto t = OpenTable(path);
        for (int i = 0; i < 3000; ++i) { // keys in a scattered order: leaves half full
            t->Append();
            t->FieldByName("NAME")->SetAsString(
                QStringLiteral("Name %1").arg((i * 7919) % 3000 * 2 + 2, 6, 10, QLatin1Char('0')));
            t->Post();
        }
    }
    auto t = OpenTable(path, QStringLiteral("NAME")); // a fresh open: nothing of the tag counted
    Grid g(*t, /*tested=*/false);
    g.model.SetFillSlicePages(2);
    EXPECT_EQ(QStringLiteral("Name 000002"), Cell(g.model, 0, 0));
    EXPECT_EQ(0, g.model.CurrentRow());
    ASSERT_TRUE(g.model.PreparingRows());

    // Other work of the event loop runs between the slices.
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(0);
    int passes = 0;
    auto pass = [&] {
        QCoreApplication::processEvents();
        ++passes;
    };
    while (passes < 10)
        pass();
    EXPECT_TRUE(g.model.PreparingRows());
    EXPECT_GE(ticks, 5);

    // A jump before the counts are complete lands on its row: Name 2k is row k - 1.
    struct Jump {
        QString key;
        int row;
    } jumps[] = {{QStringLiteral("Name 004000"), 1999}, {QStringLiteral("Name 000100"), 49}};
    for (const Jump& j : jumps) {
        ASSERT_TRUE(t->FindKey(j.key));
        EXPECT_EQ(j.row, g.model.CurrentRow()) << j.key.toStdString();
        EXPECT_EQ(j.key, Cell(g.model, j.row, 0));
        EXPECT_EQ(j.key, Cell(g.model, g.model.CurrentRow(), 0));
    }
    // The rest is counted from the event loop.
    while (g.model.PreparingRows() && passes < 100000)
        pass();
    EXPECT_FALSE(g.model.PreparingRows());
    ASSERT_TRUE(t->FindKey(QStringLiteral("Name 005998")));
    EXPECT_EQ(2998, g.model.CurrentRow());

    // Another user adds records in front; the refresh drops the counts, which fill again while
    // the rows and the jumps stay exact.
    {
        auto other = OpenTable(path);
        for (int i = 1; i <= 30; ++i) {
            other->Append();
            other->FieldByName("NAME")->SetAsString(
                QStringLiteral("Name %1").arg(2 * i - 1, 6, 10, QLatin1Char('0')));
            other->Post();
        }
    }
    t->Refresh();
    EXPECT_EQ(3030, g.model.rowCount());
    ASSERT_TRUE(g.model.PreparingRows());
    ticks = 0;
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_GE(ticks, 3);
    ASSERT_TRUE(t->FindKey(QStringLiteral("Name 004000")));
    EXPECT_EQ(2029, g.model.CurrentRow());
    EXPECT_EQ(QStringLiteral("Name 004000"), Cell(g.model, 2029, 0));
    EXPECT_EQ(QStringLiteral("Name 000059"), Cell(g.model, 58, 0));
    while (g.model.PreparingRows() && passes < 100000)
        pass();
    ASSERT_TRUE(t->FindKey(QStringLiteral("Name 000003")));
    EXPECT_EQ(2, g.model.CurrentRow());
    EXPECT_EQ(QStringLiteral("Name 000003"), Cell(g.model, 2, 0));
}

} // namespace
