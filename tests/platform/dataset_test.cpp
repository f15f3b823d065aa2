// The data set over an engine cursor: states and events, the text boundary, field positions,
// held-back notifications and reading rows without moving.
#include "engine/error.h"
#include "platform/datasource.h"
#include "support/dataset_fixture.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using karto::test::AppendNumbered;
using karto::test::CreateSampleTable;
using karto::test::OpenTable;
using karto::test::TempDir;

namespace {

// Runs tables from the fixture, made in a fresh temporary directory, through the data set's public
// calls and compares states, field texts, record numbers and event order with literal
// expectations. Each test opens its own table, so nothing carries over from one to the next.
// Inside a test the order counts, because later checks build on the record and state that earlier
// calls left. Where two users are needed, two data sets open the same path; where notifications
// are counted, a TDataSource sits between the data set and the signal spies.
TEST(TDataSet, StatesAndEventsFollowTheClassLibrary)
{
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    std::vector<std::string> events;
    // Reads the state when a handler runs, not when it is installed, so each event records what
    // the data set looked like at that moment. That is how the list can show BeforePost still in
    // insert and AfterPost already in browse.
    auto state = [&] {
        switch (t->State()) {
        case TDataSetState::dsInactive:
            return "inactive";
        case TDataSetState::dsBrowse:
            return "browse";
        case TDataSetState::dsEdit:
            return "edit";
        case TDataSetState::dsInsert:
            return "insert";
        }
        return "?";
    };
    t->BeforePost = [&](TDataSet&) { events.push_back(std::string("before:") + state()); };
    t->AfterPost = [&](TDataSet&) { events.push_back(std::string("after:") + state()); };
    t->OnStateChange = [&](TDataSet&) { events.push_back(std::string("state:") + state()); };
    t->AfterScroll = [&](TDataSet&) { events.push_back("scroll"); };

    EXPECT_TRUE(t->IsEmpty());
    t->Append();
    t->FieldByName("name")->SetAsString(QStringLiteral("Erster"));
    t->Post();
    t->Append();
    t->FieldByName("NAME")->SetAsString(QStringLiteral("Zweiter"));
    t->First(); // posts the pending insert
    EXPECT_EQ(1u, t->RecNo());
    t->Edit();
    t->Edit(); // already editing: nothing happens
    t->Cancel();
    // Append and Post give the first four events, the second Append and the post made by First the
    // next four. First then adds the one scroll, Edit and Cancel a state change each. The repeated
    // Edit leaves no entry, and neither Append nor Post fires AfterScroll.
    std::vector<std::string> expected = {"state:insert", "before:insert", "state:browse", "after:browse",
                                         "state:insert", "before:insert", "state:browse", "after:browse",
                                         "scroll",       "state:edit",    "state:browse"};
    EXPECT_EQ(expected, events);
    EXPECT_EQ(2u, t->RecordCount());

    // A BeforePost that throws refuses the post: the data set keeps its state and values.
    t->BeforePost = [](TDataSet&) { throw engine::Error("nein"); };
    t->Edit();
    t->FieldByName("NAME")->SetAsString(QStringLiteral("Geändert"));
    EXPECT_THROW(t->Post(), engine::Error);
    EXPECT_EQ(TDataSetState::dsEdit, t->State());
    EXPECT_EQ(QStringLiteral("Geändert"), t->FieldByName("NAME")->AsString());
    t->Cancel();
    EXPECT_EQ(QStringLiteral("Erster"), t->FieldByName("NAME")->AsString());
}

TEST(TDataSet, ARecordInEditStateIsRefusedToEveryOtherTable)
{
    TempDir dir;
    std::string path = CreateSampleTable(dir);
    auto a = OpenTable(path);
    AppendNumbered(*a, 1, 2);
    // Opened after the appends; both data sets now stand on the same two records.
    auto b = OpenTable(path);
    a->First();
    b->First();
    a->Edit();
    try {
        // Caught by hand because the message is checked as well as the type.
        b->Edit();
        FAIL() << "edit of a locked record succeeded";
    } catch (const engine::Error& e) {
        EXPECT_STREQ("Datensatz gesperrt", e.what());
    }
    EXPECT_EQ(TDataSetState::dsBrowse, b->State());
    b->Next();
    b->Edit(); // another record is free
    b->Cancel();
    b->First();
    // b already stands on the first record again, so its next Edit succeeds with no move or
    // refresh in between: the post alone frees the record.
    a->Post();
    b->Edit();
    EXPECT_EQ(TDataSetState::dsEdit, b->State());
}

TEST(TField, TextCrossesTheTableBoundaryAsCp1252)
{
    struct Case {
        const char* field;
        QString input;
        bool accepted;
        // A refused text leaves the field as it was: "vorher" in NAME, empty in the others, which
        // a fresh Append has not filled.
        QString readBack;   // AsString afterwards
        // NAME keeps 20 characters, so the alphabet ends at t. Two-digit years fall in either
        // century: 97 reads back as 1997, 29 as 2029. The bytes of Straße are split after \xDF
        // because a hex escape swallows every hex digit behind it, and the e is one.
        std::string stored; // bytes in the record ("" for non-text fields)
    } cases[] = {
        {"NAME", QStringLiteral("Göthe"), true, QStringLiteral("Göthe"), "G\xF6the"},
        {"NAME", QStringLiteral("€ „Zitat“ – Straße"), true, QStringLiteral("€ „Zitat“ – Straße"),
         "\x80 \x84Zitat\x93 \x96 Stra\xDF"
         "e"},
        {"NAME", QStringLiteral("Ωmega"), false, QStringLiteral("vorher"), "vorher"},
        {"NAME", QStringLiteral("日本"), false, QStringLiteral("vorher"), "vorher"},
        {"NAME", QStringLiteral("abcdefghijklmnopqrstuvwxyz"), true, QStringLiteral("abcdefghijklmnopqrst"),
         "abcdefghijklmnopqrst"},
        {"NAME", QString(), true, QString(), ""},
        {"JAHR", QStringLiteral("1997"), true, QStringLiteral("1997"), ""},
        {"JAHR", QStringLiteral("19x7"), false, QString(), ""},
        {"AM", QStringLiteral("1.2.97"), true, QStringLiteral("01.02.1997"), ""},
        {"AM", QStringLiteral("03.04.29"), true, QStringLiteral("03.04.2029"), ""},
        {"AM", QStringLiteral("31.02.2000"), false, QString(), ""},
        {"AM", QStringLiteral("2000/01/01"), false, QString(), ""},
        {"MEMO1", QStringLiteral("Zeile 1\r\nÄrger"), true, QStringLiteral("Zeile 1\r\nÄrger"), ""},
    };
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.input.toStdString());
        t->Append();
        t->FieldByName("NAME")->SetAsString(QStringLiteral("vorher"));
        TField* f = t->FieldByName(k.field);
        if (k.accepted)
            EXPECT_NO_THROW(f->SetAsString(k.input));
        else
            EXPECT_THROW(f->SetAsString(k.input), engine::Error);
        // The post also follows a refusal, which shows that a refused text leaves the record fit
        // to post.
        t->Post();
        EXPECT_EQ(k.readBack, f->AsString());
        if (std::string(k.field) == "NAME") {
            // Goes below the field to the engine's value to see the stored bytes; null and empty
            // text both compare as "".
            engine::Value v = t->Cursor().Field("NAME");
            EXPECT_EQ(k.stored, v.IsNull() ? "" : v.AsText());
        }
    }
    // The MEMO1 case has to stay last in the table: the last record is the one with a memo text
    // and shows "(MEMO)", the first has none and shows "(Memo)".
    t->Last();
    EXPECT_EQ(QStringLiteral("(MEMO)"), t->FieldByName("MEMO1")->DisplayText());
    t->First();
    EXPECT_EQ(QStringLiteral("(Memo)"), t->FieldByName("MEMO1")->DisplayText());
}

TEST(TField, SettingTheIndexMovesTheFieldAndTheOthersCloseUp)
{
    struct Case {
        const char* field;
        int index;
        const char* order; // field names in Index order afterwards
    } cases[] = {
        {"MEMO1", 0, "MEMO1 NAME JAHR AM"}, {"NAME", 2, "JAHR AM NAME MEMO1"},
        {"NAME", 99, "JAHR AM MEMO1 NAME"}, {"AM", -5, "AM NAME JAHR MEMO1"},
        {"JAHR", 1, "NAME JAHR AM MEMO1"},
    };
    TempDir dir;
    std::string path = CreateSampleTable(dir);
    for (const Case& k : cases) {
        // A fresh open per case starts again from NAME JAHR AM MEMO1, as a move does not reach the
        // table file. Moving NAME to 2 closes the rest up to JAHR AM MEMO1 and puts NAME in front
        // of MEMO1.
        auto t = OpenTable(path);
        t->FieldByName(k.field)->SetIndex(k.index);
        QStringList names;
        for (int i = 0; i < t->FieldCount(); ++i)
            names << t->Fields(i)->FieldName();
        EXPECT_EQ(QString::fromLatin1(k.order), names.join(QLatin1Char(' '))) << k.field << " -> " << k.index;
        // An index outside the four fields is clamped: 99 becomes 3, -5 becomes 0.
        EXPECT_EQ(std::min(std::max(k.index, 0), 3), t->FieldByName(k.field)->Index());
    }
}

TEST(TDataSet, DisabledControlsHearOfTheChangesOnceWhenEnabledAgain)
{
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    AppendNumbered(*t, 1, 5);
    TDataSource source;
    source.SetDataSet(t.get());
    QSignalSpy data(&source, &TDataSource::dataChanged);
    QSignalSpy rows(&source, &TDataSource::rowsChanged);
    t->DisableControls();
    t->DisableControls();
    t->First();
    while (!t->Eof())
        t->Next();
    t->Append();
    t->FieldByName("NAME")->SetAsString(QStringLiteral("neu"));
    t->Post();
    // Disabling nests. Two calls were made, so the first enable still holds everything back and
    // the second lets out one signal for the whole walk, append and post.
    t->EnableControls();
    EXPECT_EQ(0, data.count());
    t->EnableControls();
    EXPECT_EQ(1, data.count());
    EXPECT_EQ(1, rows.count());
    // A disabled source passes nothing on and reports no active data set, though the data set is
    // still attached.
    source.SetEnabled(false);
    t->First();
    EXPECT_EQ(1, data.count());
    EXPECT_EQ(nullptr, source.ActiveDataSet());
}

TEST(TDataSet, RowsAreReadWithoutMovingTheCurrentRecord)
{
    TempDir dir;
    auto t = OpenTable(CreateSampleTable(dir));
    AppendNumbered(*t, 1, 10);
    t->GotoRecord(4);
    uint64_t generation = t->Generation();
    EXPECT_EQ(10u, t->RowCount());
    // RowAt takes a position from 0 and gives a record number, while RowAfter and RowBefore go
    // from record number to record number. Record numbers start at 1, which leaves 0 free to mean
    // no such row.
    EXPECT_EQ(7u, t->RowAt(6));
    EXPECT_EQ(8u, t->RowAfter(7));
    EXPECT_EQ(0u, t->RowAfter(10));
    EXPECT_EQ(0u, t->RowBefore(1));
    EXPECT_EQ(QStringLiteral("Name 000007"), t->RowTexts(7)[0]);
    EXPECT_EQ(QStringLiteral("1007"), t->RowTexts(7)[1]);
    EXPECT_EQ(4u, t->RecNo());
    // Reading leaves the generation alone and the delete below changes it, so a holder of copied
    // rows can tell when they are stale.
    EXPECT_EQ(generation, t->Generation());
    t->Delete();
    EXPECT_NE(generation, t->Generation());
    // Deleting record 4 moves on to 5 without renumbering, so the row after 3 is now 5.
    EXPECT_EQ(5u, t->RecNo());
    EXPECT_EQ(5u, t->RowAfter(3));
}

} // namespace
