/*
 * Drives the query windows as a user does: field tiles and operators are dropped on numbered
 * boxes, text is typed, and a query is started or cancelled. The fixture builds a one-record table
 * and a main form, and replaces the browse window by a factory that notes what it is handed.
 * Results are read from the widgets, from the box data behind them and from Settings, where the
 * saved tree lives. The windows are reached through global pointers, which turn null once the
 * close timer has run. The rules for boxes and columns are tested on TQueryBoxes without a window.
 */
#include "query/q_abfrage.h"

#include "common/settings.h"
#include "core/mainform.h"
#include "platform/bevelpanel.h"
#include "query/q_baum.h"
#include "query/q_feld.h"
#include "query/qedit.h"
#include "query/utqbe.h"
#include "support/program_dir_fixture.h"

#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <set>

namespace {

using platform::MessageResult;

class TestChild final : public TMDIChildBase {
public:
    void RefreshCount() override {}
};

// Box entries and the saved tree hold Windows-1252 bytes while the literals here are UTF-8: Größe
// is seven bytes in the source and five in the box.
std::string Cp(const char* utf8)
{
    return platform::Utf8ToCp1252(utf8);
}

// What the browse window stand-in saw while it was made.
struct Handover {
    int calls = 0;
    // -1 until the factory is called, then 1 if the request carried an answer table and 0 if it
    // did not.
    int nextIsQueryWindow = -1;
    int currentDb = -1;
    bool answerExists = false;
    std::string answer;
    std::string database;
    size_t answerRows = 0;
};

class QueryWindowsTest : public karto::test::ProgramDirTest {
protected:
    void SetUp() override
    {
        ProgramDirTest::SetUp();
        std::filesystem::create_directory(temp);
        CreateLiteratureTable(db);
        {
            // The block lets go of the cursor before the main form and the query use the same
            // table.
            auto c = session.Open(db);
            c->Append();
            c->SetField(size_t{2}, engine::Value::Text("Meyer, Hans"));
            c->SetField(size_t{4}, engine::Value::Text("Faust"));
            c->Post();
        }
        // List index 0 is the table just filled; index 1 names a table that does not exist and
        // serves the failed start. The part after the last slash is the title, which shows up in
        // the browse window's caption.
        WriteIniWithDatabases({db + "/Literatur", progDir + "/fehlt.dbf/Fehlt"},
                              "Ersterstart=0\r\nTempverzeichnis=" + temp + "\r\n");
        // Both hooks are set before the form is made and cleared after it is gone, so they are in
        // place for its whole life.
        SetQueryWindowCloser(CloseQueryWindows);
        SetChildWindowFactory(
            [this](TMainForm&, const BrowseRequest& request) -> std::unique_ptr<TMDIChildBase> {
                ++seen.calls;
                seen.nextIsQueryWindow = request.answer ? 1 : 0;
                seen.currentDb = Settings->CurrentDb;
                seen.database = request.databasePath.toStdString();
                seen.answer = request.answer ? request.answer->tablePath.toStdString() : std::string();
                seen.answerRows = request.answer ? request.answer->databaseRecNos.size() : 0;
                seen.answerExists = std::filesystem::exists(seen.answer + ".dbf");
                if (childFails)
                    return nullptr; // an empty answer: the browse window closes itself
                return std::make_unique<TestChild>();
            });
        form = std::make_unique<TMainForm>(session);
        form->setGeometry(0, 0, 640, 480);
        form->show();
    }
    void TearDown() override
    {
        // Query windows first, then the form, then the hooks: the factory captures this fixture
        // and must not outlive it.
        CloseQueryWindows();
        form.reset();
        SetChildWindowFactory({});
        SetQueryWindowCloser({});
        SetQueryReferenceLookup({});
        ProgramDirTest::TearDown();
    }

    // The reference is good only until the close timer frees the windows; after WaitForClose a
    // test has to call Open again.
    TQ_Astwerk& Open()
    {
        OpenQueryWindows(*form);
        EXPECT_EQ(1, form->QueryWindowsOpen);
        EXPECT_NE(nullptr, Q_Abfrage);
        EXPECT_NE(nullptr, Q_felder);
        return *Q_Astwerk;
    }
    void Drop(const char* source, int box)
    {
        // Field tiles are looked up first, then the children of Q_Abfrage by object name. A failed
        // ASSERT leaves just this helper, so the calling test runs on.
        QWidget* w = Q_felder->TileNamed(QString::fromLatin1(source));
        if (!w)
            w = Q_Abfrage->findChild<QWidget*>(QString::fromLatin1(source));
        ASSERT_NE(nullptr, w) << source;
        Q_Astwerk->DropOn(w, box);
    }
    void Type(int box, const QString& text)
    {
        Q_Astwerk->Edit(box)->clear();
        for (const QChar ch : text) { // typed key by key, umlauts too
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(Q_Astwerk->Edit(box), &press);
        }
    }
    // Runs the event loop, without which the close timer cannot fire, until both pointers are null
    // or two seconds have passed.
    void WaitForClose() { QTRY_VERIFY_WITH_TIMEOUT(Q_Astwerk == nullptr && Q_Abfrage == nullptr, 2000); }

    const std::string temp = tmp.file("tmp");
    const std::string db = progDir + "/lit.dbf";
    std::unique_ptr<TMainForm> form;
    Handover seen;
    bool childFails = false;
};

TEST_F(QueryWindowsTest, AFieldTileFillsTheBoxWithItsFieldAndColoursAndKeepsTheTypedText)
{
    struct Case {
        const char* tile;
        const char* header;
        const char* field;
        uint32_t colour, fontColour;
    };
    const Case cases[] = {
        {"m1", "Autor gleich", "2", 0x00FF0000, 0x00FFFFFF},
        {"m10", "Jahr gleich", "11", 0x00800000, 0x0000FFFF},
        {"m4", "ISSN gleich", "26", 0x00400080, 0x0000FFFF},
        {"m20", "Aufgen. am gleich", "28", 0x00000080, 0x0000FFFF},
        {"m22", "Memofeld gleich", "30", 0x00FFFFFF, 0},
    };
    TQ_Astwerk& tree = Open();
    EXPECT_FALSE(tree.Edit(1)->isVisibleTo(&tree));
    // The box is filled through another tile first, so that each case below replaces a used box
    // and has to leave the typed text alone.
    Drop("m2", 1);
    Type(1, QStringLiteral("Größe"));
    for (const Case& c : cases) {
        Drop(c.tile, 1);
        EXPECT_EQ(QString::fromUtf8(c.header), tree.HeaderPanel(1)->Caption()) << c.tile;
        EXPECT_TRUE(tree.Edit(1)->isVisibleTo(&tree));
        EXPECT_EQ(QString::fromLatin1(c.field), tree.Edit(1)->Dbfieldname);
        EXPECT_EQ(TQuerymode::Qmequal, tree.Edit(1)->Querymode);
        EXPECT_EQ(c.colour, tree.Edit(1)->Colour()) << c.tile;
        EXPECT_EQ(c.fontColour, tree.Edit(1)->FontColour()) << c.tile;
        EXPECT_EQ(QStringLiteral("Größe"), tree.Edit(1)->text());
        EXPECT_EQ(Cp("Größe"), tree.Boxes()[1].entry.text);
    }
}

TEST_F(QueryWindowsTest, AnOperatorSetsTheModeAndHeaderOfAUsedBoxOnly)
{
    struct Case {
        const char* button;
        TQuerymode mode;
        const char* header;
    };
    // The order matters: BitBtn1 comes last and leaves box 1 at equal, which the copy at the end
    // of the test relies on. The double blanks belong to the headers.
    const Case cases[] = {
        {"BitBtn3", TQuerymode::Qmsmaller, "Titel kleiner als"},
        {"BitBtn2", TQuerymode::qmbigger, "Titel  größer als"},
        {"BitBtn5", TQuerymode::qmbegins, "Titel  beg. mit"},
        {"BitBtn4", TQuerymode::qmcontains, "Titel enthält"},
        {"BitBtn1", TQuerymode::Qmequal, "Titel gleich"},
    };
    TQ_Astwerk& tree = Open();
    Drop("m2", 1);
    for (const Case& c : cases) {
        Drop(c.button, 1);
        EXPECT_EQ(c.mode, tree.Boxes()[1].entry.Querymode) << c.button;
        EXPECT_EQ(c.mode, tree.Edit(1)->Querymode);
        EXPECT_EQ(QString::fromUtf8(c.header), tree.HeaderPanel(1)->Caption());
    }
    // The caption of the box's field, not the tile's short text.
    Drop("m20", 6);
    Drop("BitBtn3", 6);
    EXPECT_EQ(QStringLiteral("Aufgenommen am kleiner als"), tree.HeaderPanel(6)->Caption());

    // Free places refuse operators; a box is never dropped on itself.
    QWidget* equal = Q_Abfrage->BitBtn1;
    EXPECT_FALSE(tree.AcceptsDrop(equal, 2));
    EXPECT_FALSE(tree.AcceptsDrop(Q_Abfrage->BitBtn6, 2));
    // DropOn is called in spite of the refusal: it has to leave a free place untouched by itself
    // as well.
    tree.DropOn(equal, 2);
    EXPECT_EQ(QString(), tree.HeaderPanel(2)->Caption());
    EXPECT_TRUE(tree.AcceptsDrop(Q_felder->Tile(0), 2));
    EXPECT_FALSE(tree.AcceptsDrop(tree.Edit(1), 1));
    EXPECT_TRUE(tree.AcceptsDrop(tree.Edit(1), 2));
    EXPECT_FALSE(tree.AcceptsDrop(Q_Abfrage->Panel1, 1));

    // A box dragged onto another is copied there and stays itself.
    Type(1, QStringLiteral("Faust"));
    tree.DropOn(tree.Edit(1), 2);
    EXPECT_EQ(QStringLiteral("Titel gleich"), tree.HeaderPanel(2)->Caption());
    EXPECT_EQ(QStringLiteral("Faust"), tree.Edit(2)->text());
    EXPECT_EQ(QStringLiteral("Titel gleich"), tree.HeaderPanel(1)->Caption());
}

TEST(TQueryBoxes, DeletingABoxClosesTheGapOrMovesTheColumnsLeft)
{
    // A column that keeps a box moves its lower boxes up by one: deleting 7 from 6 to 9 puts 8
    // into 7 and 9 into 8. A column left empty is replaced by those to its right, five numbers
    // down: 6 goes to 1, 7 to 2 and 11 to 6. The set sorts used, so the order in the braces has no
    // effect.
    struct Case {
        std::set<int> used;
        int deleted;
        std::map<int, int> after; // box -> the box whose contents it holds now
    };
    const Case cases[] = {
        {{1, 6, 7, 11}, 1, {{1, 6}, {2, 7}, {6, 11}}}, // the only box of column 1
        {{6, 7, 8, 9, 1}, 7, {{1, 1}, {6, 6}, {7, 8}, {8, 9}}},
        {{6, 7, 8, 9, 1}, 9, {{1, 1}, {6, 6}, {7, 7}, {8, 8}}},
        {{1, 2, 6}, 1, {{1, 2}, {6, 6}}},                // column 1 keeps a box: the gap closes
        {{1, 6, 11, 12}, 6, {{1, 1}, {6, 11}, {7, 12}}}, // column 3 moves into column 2
        {{1, 6, 7, 11}, 6, {{1, 1}, {6, 7}, {11, 11}}},
        {{1, 2, 3, 4}, 4, {{1, 1}, {2, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        TQueryBoxes boxes;
        // Caption and text carry the box's own number, so after the deletion a box tells where its
        // contents came from.
        for (int n : c.used)
            boxes.DropTile(n, "F" + std::to_string(n), "2", TQuerymode::qmbegins, 0, 0);
        for (int n : c.used)
            boxes[n].entry.text = "b" + std::to_string(n);
        boxes.DeleteBox(c.deleted);
        for (int n = 1; n <= 14; ++n) {
            if (!TQueryBoxes::IsBox(n))
                continue;
            const auto it = c.after.find(n);
            SCOPED_TRACE("delete " + std::to_string(c.deleted) + ", box " + std::to_string(n));
            if (it == c.after.end()) {
                EXPECT_FALSE(boxes.Used(n));
                EXPECT_FALSE(boxes[n].visible);
            } else {
                EXPECT_EQ("F" + std::to_string(it->second) + " gleich", boxes[n].entry.caption);
                EXPECT_EQ("b" + std::to_string(it->second), boxes[n].entry.text);
                EXPECT_TRUE(boxes[n].visible);
            }
        }
    }
}

TEST(TQueryBoxes, FreePlacesAppearOneAtATimeAndAColumnEndsAtItsFirstEmptyBox)
{
    struct Case {
        std::set<int> used;
        std::set<int> places, labels;
    };
    // A free place appears below a column's filled boxes, and the next column opens once the one
    // before it has a top box: boxes 1, 2 and 6 bring up 3, 7 and 11. A fourth box opens nothing
    // below it and has no label under it.
    const Case cases[] = {
        {{}, {1}, {}},
        {{1}, {1, 2, 6}, {1}},
        {{1, 2, 6}, {1, 2, 3, 6, 7, 11}, {1, 2, 6}},
        {{1, 2, 3, 4}, {1, 2, 3, 4, 6}, {1, 2, 3}},
        {{1, 3}, {1, 2, 4, 6}, {1, 3}}, // box 3 after an empty box 2 is not part of the column
    };
    for (const Case& c : cases) {
        TQueryBoxes boxes;
        for (int n : c.used)
            boxes.DropTile(n, "Autor", "2", TQuerymode::Qmequal, 0, 0);
        const TQueryBoxes::Shown shown = boxes.ShownPlaces();
        for (int n = 1; n <= 14; ++n) {
            if (!TQueryBoxes::IsBox(n))
                continue;
            EXPECT_EQ(c.places.count(n) == 1, shown.place[n]) << "place " << n;
            EXPECT_EQ(c.labels.count(n) == 1, shown.labelUnder[n]) << "label " << n;
        }
        const QueryTree tree = boxes.ToTree();
        QbeTextBuilder builder;
        const QbeTextResult text = builder.Build(tree, "/x/lit.dbf");
        // Only the boxes up to a column's first free place give example rows.
        const size_t rows = c.used.count(1) + c.used.count(6) + c.used.count(11);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(1 + 32 * (2 + rows) + 1, text.lines.size());
    }
}

TEST_F(QueryWindowsTest, CancelSavesTheTreeAndTimer2ClosesTheWindowsWhichShowItAgainOnReopen)
{
    TQ_Astwerk& tree = Open();
    Drop("m1", 1);
    Drop("BitBtn4", 1);
    Type(1, QStringLiteral("Mey"));
    Drop("m10", 2);
    Drop("BitBtn2", 2);
    Type(2, QStringLiteral("1990"));
    tree.ComboBox1->setCurrentIndex(1);

    QTest::mouseClick(Q_Abfrage->BitBtn10, Qt::LeftButton);
    EXPECT_EQ(0, form->QueryWindowsOpen);
    EXPECT_NE(nullptr, Q_Astwerk); // freed by the timer, after the click has returned
    WaitForClose();
    EXPECT_EQ(nullptr, Q_felder);
    EXPECT_EQ(1, Settings->QueryDbChoice);
    EXPECT_EQ(Cp("Autor enthält"), Settings->QueryTree[1].caption);

    TQ_Astwerk& again = Open();
    EXPECT_EQ(1, again.ComboBox1->currentIndex());
    EXPECT_EQ(QStringLiteral("Autor enthält"), again.HeaderPanel(1)->Caption());
    EXPECT_EQ(QStringLiteral("Mey"), again.Edit(1)->text());
    EXPECT_EQ(TQuerymode::qmcontains, again.Edit(1)->Querymode);
    EXPECT_EQ(0x00FF0000u, again.Edit(1)->Colour());
    EXPECT_EQ(QStringLiteral("Jahr  größer als"), again.HeaderPanel(2)->Caption());
    EXPECT_EQ(QStringLiteral("1990"), again.Edit(2)->text());
    EXPECT_TRUE(again.Edit(2)->isVisibleTo(&again));
    // Two used boxes in column 1 open place 3 below them and place 6 beside them; 4 waits until 3
    // is filled. Place 3 shows its panel but no edit, as it holds no field yet.
    EXPECT_TRUE(again.OuterPanel(3)->isVisibleTo(&again));
    EXPECT_TRUE(again.OuterPanel(6)->isVisibleTo(&again));
    EXPECT_FALSE(again.OuterPanel(4)->isVisibleTo(&again));
    EXPECT_FALSE(again.Edit(3)->isVisibleTo(&again));

    // "Baum löschen" empties the window, not the saved tree.
    QTest::mouseClick(Q_Abfrage->BitBtn, Qt::LeftButton);
    EXPECT_EQ(QString(), again.HeaderPanel(1)->Caption());
    EXPECT_FALSE(again.Edit(1)->isVisibleTo(&again));
    EXPECT_EQ(Cp("Autor enthält"), Settings->QueryTree[1].caption);
}

TEST_F(QueryWindowsTest, TheMainWindowGoingFirstTakesTheQueryWindowsWithIt)
{
    Open();
    // The other way round from TearDown: the form goes while the windows are open and must leave
    // no global pointer behind. TearDown then resets an empty form pointer, which does nothing.
    form.reset();
    EXPECT_EQ(nullptr, Q_Astwerk);
    EXPECT_EQ(nullptr, Q_felder);
    EXPECT_EQ(nullptr, Q_Abfrage);
    CloseQueryWindows(); // nothing left to free
}

TEST_F(QueryWindowsTest, StartHandsTheAnswerToABrowseWindowAndTimer2ClosesTheWindows)
{
    TQ_Astwerk& tree = Open();
    Drop("m1", 1);
    Drop("BitBtn4", 1);
    Type(1, QStringLiteral("Mey"));
    // F12 in a box starts the query, as BitBtn9 does. Contains Mey finds Meyer, Hans, the one
    // record in the table.
    QTest::keyClick(tree.Edit(1), Qt::Key_F12);

    EXPECT_EQ(1, seen.calls);
    EXPECT_EQ(1, seen.nextIsQueryWindow);
    EXPECT_EQ(1, seen.currentDb);
    EXPECT_EQ(db, seen.database);
    EXPECT_EQ(1u, seen.answerRows) << "the answer row knows its database row";
    EXPECT_TRUE(seen.answerExists);
    EXPECT_EQ(temp, std::filesystem::path(seen.answer).parent_path().string());
    ASSERT_EQ(1, form->MDIChildCount());
    EXPECT_EQ(QStringLiteral("Abfrage: Literatur"),
              form->ClientArea->subWindowList().front()->widget()->windowTitle());
    EXPECT_EQ(0, Settings->QueryFailed);
    EXPECT_EQ(0, form->QueryWindowsOpen);
    EXPECT_EQ(QStringLiteral("Erstelle Abfrage in ") + QString::fromStdString(seen.answer) +
                  QStringLiteral(".dbf, bitte warten"),
              form->Statusline->Caption());
    // Has to be checked before WaitForClose, while Q_Abfrage still exists: the query is closed at
    // once, not by the timer.
    EXPECT_FALSE(Q_Abfrage->QBE1->Active());
    EXPECT_EQ(Cp("Autor enthält"), Settings->QueryTree[1].caption);
    WaitForClose();
}

TEST_F(QueryWindowsTest, AFailedStartKeepsTheWindowsAndTheTreeForAnotherTry)
{
    struct Case {
        int database; // list index
        bool childFails;
        bool errorBox;
    };
    const Case cases[] = {
        {1, false, true}, // the registered table does not exist: the engine's message
        {0, true, false}, // no records: the browse window says so itself
    };
    for (const Case& c : cases) {
        TQ_Astwerk& tree = Open();
        Drop("m1", 1);
        Type(1, QStringLiteral("Meyer, Hans"));
        tree.ComboBox1->setCurrentIndex(c.database);
        childFails = c.childFails;
        const QPoint place = tree.pos();
        // In the second round the first round's retry has already saved a tree, so without this
        // reset the check for an unsaved tree would fail.
        Settings->QueryTree[1] = QueryTreeEntry{}; // what a successful try would overwrite
        // Message boxes add up over both rounds, so the number from before is needed to count this
        // round's alone.
        const size_t shownBefore = boxes.Shown().size();
        if (c.errorBox)
            boxes.Expect(QStringLiteral("Abfrage-Fehler: "), MessageResult::Ok);
        QTest::mouseClick(Q_Abfrage->BitBtn9, Qt::LeftButton);

        EXPECT_EQ(1, Settings->QueryFailed);
        EXPECT_EQ(1, form->QueryWindowsOpen);
        EXPECT_EQ(QStringLiteral("Fehler beim Erstellen der Datenbank"), form->Statusline->Caption());
        EXPECT_EQ(place, tree.pos());
        EXPECT_EQ(std::string(), Settings->QueryTree[1].caption); // not saved
        // Lets the event loop run so that a close timer, had one been started, could free the
        // windows. The ASSERT that follows guards the further use of tree.
        QTest::qWait(300);
        ASSERT_EQ(&tree, Q_Astwerk) << "the windows stay";
        EXPECT_EQ(QStringLiteral("Autor gleich"), tree.HeaderPanel(1)->Caption());
        ASSERT_EQ(shownBefore + (c.errorBox ? 1u : 0u), boxes.Shown().size());
        if (c.errorBox) {
            EXPECT_GT(boxes.Shown().back().text.size(), QStringLiteral("Abfrage-Fehler: ").size());
        }

        // Another try on the database that answers.
        const std::string failedAnswer = Settings->AnswerTablePath.toStdString();
        childFails = false;
        tree.ComboBox1->setCurrentIndex(0);
        QTest::keyClick(tree.Edit(1), Qt::Key_F12);
        EXPECT_EQ(0, Settings->QueryFailed);
        EXPECT_NE(failedAnswer, seen.answer);
        EXPECT_TRUE(seen.answerExists);
        WaitForClose();
        form->ClientArea->closeAllSubWindows();
    }
}

TEST_F(QueryWindowsTest, F4LooksUpReferenceValuesOrWritesTodaysDate)
{
    std::vector<ReferenceLookupRequest> asked;
    std::optional<QString> answer;
    // The hook holds references to asked and answer, so a case sets the reply by assigning answer
    // before F4 is pressed. An empty optional stands for a cancelled look-up.
    SetQueryReferenceLookup([&](const ReferenceLookupRequest& r) {
        asked.push_back(r);
        return answer;
    });
    struct Case {
        const char* tile;
        std::optional<QString> answer;
        int slot; // -1: no look-up
        const char* index;
        QString expected; // the box text afterwards
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // m15, m11 and m3 ask the look-up, and cancelling leaves Ge as typed. m20 is the date field
    // and takes today's date without asking. m8 has neither, so the x on offer must not reach the
    // box.
    const Case cases[] = {
        {"m15", QStringLiteral("Geschichte"), 5, "SCHLAGW", QStringLiteral("Geschichte")},
        {"m15", std::nullopt, 5, "SCHLAGW", QStringLiteral("Ge")}, // cancelled
        {"m11", QStringLiteral("Hanser"), 7, "VERLAG", QStringLiteral("Hanser")},
        {"m3", QStringLiteral("Merkur"), 2, "ZEITSCHR", QStringLiteral("Merkur")},
        {"m20", std::nullopt, -1, "", today},
        {"m8", QStringLiteral("x"), -1, "", QStringLiteral("Ge")},
    };
    TQ_Astwerk& tree = Open();
    for (const Case& c : cases) {
        asked.clear();
        answer = c.answer;
        Drop(c.tile, 1);
        Type(1, QStringLiteral("Ge"));
        QTest::keyClick(tree.Edit(1), Qt::Key_F4);
        EXPECT_EQ(c.expected, tree.Edit(1)->text()) << c.tile;
        // Text set by F4 has to reach the box entry just as typed text does, or the query would
        // run on the old value.
        EXPECT_EQ(platform::Utf8ToCp1252(c.expected.toStdString()), tree.Boxes()[1].entry.text);
        ASSERT_EQ(c.slot < 0 ? 0u : 1u, asked.size()) << c.tile;
        if (c.slot >= 0) {
            EXPECT_EQ(c.slot, asked[0].refSlot);
            EXPECT_EQ(QString::fromLatin1(c.index), asked[0].indexName);
            EXPECT_EQ(QStringLiteral("Ge"), asked[0].typedText);
            EXPECT_EQ(c.slot == 2 || c.slot == 7, asked[0].hideExtraFields);
        }
    }
}

} // namespace
namespace {

TEST_F(QueryWindowsTest, EveryCaptionEndsBeforeItsRollButtonAndReadsOnBothBars)
{
    Open();
    for (TRollupForm* w : std::initializer_list<TRollupForm*>{Q_Abfrage, Q_felder, Q_Astwerk}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        // The caption's right end is its left edge plus the text width in the caption font; a
        // longer title or a wider font could run under the roll button.
        const int end = RollupLayout::CaptionRect(w->width()).left() +
                        QFontMetrics(w->CaptionFont()).horizontalAdvance(w->CaptionText());
        EXPECT_LE(end, w->btnRollUp->x());
        for (bool active : {true, false}) {
            const QColor bar = TRollupForm::CaptionColour(active),
                         text = TRollupForm::CaptionTextColour(active);
            // qGray runs from 0 to 255. Comparing grey values also catches a pair whose hues
            // differ but whose brightness is nearly the same.
            EXPECT_GE(std::abs(qGray(bar.rgb()) - qGray(text.rgb())), 100)
                << (active ? "active" : "inactive");
        }
    }
}

} // namespace
