// The document list of a word-processor job: what it offers, how it follows the documents of the
// word processor, and the end of the job when the word processor goes away.
#include "platform/messagebox.h"
#include "printing/wwinfo.h"
#include "word_fixture.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using karto::test::FakeWord;

namespace {

class WinWordinfoTest : public ::testing::Test {
protected:
    QStringList Names(const TWinWordinfo& list)
    {
        QStringList out;
        for (int r = 0; r < list.StringGrid1->rowCount(); ++r)
            out << list.StringGrid1->item(r, 0)->text() + QLatin1Char(' ') +
                       list.StringGrid1->item(r, 1)->text();
        return out;
    }
    // Waits for the list's refresh to show n documents.
    bool WaitForRows(const TWinWordinfo& list, int n)
    {
        return QTest::qWaitFor([&] { return list.StringGrid1->rowCount() == n; },
                               3 * TWinWordinfo::kRefreshMs);
    }

    karto::test::WordSocketScope scope;
    FakeWord word{scope.path()};
};

} // namespace

TEST_F(WinWordinfoTest, ListsTheDocumentsAndOffersTheSelectedOne)
{
    word.SetDocuments({"/home/a/Brief.odt", "Dokument2"});
    TWinWordinfo list;
    EXPECT_EQ(Names(list), QStringList({"1 /home/a/Brief.odt", "2 Dokument2"}));
    EXPECT_EQ(list.StringGrid1->currentRow(), 0);
    EXPECT_TRUE(list.BitBtn2->isEnabled());
    list.StringGrid1->selectRow(1);
    list.BitBtn2->click();
    EXPECT_EQ(list.DocumentChoice, 1);
    EXPECT_EQ(list.SelectedDocument(), 2);
}

TEST_F(WinWordinfoTest, ButtonsGiveTheirChoices)
{
    const struct {
        const char* name;
        std::vector<std::string> documents;
        int button; // 1 new, 3 cancel
        uint8_t choice;
    } cases[] = {
        {"new document", {"Dokument1"}, 1, 2},
        {"cancel", {"Dokument1"}, 3, 0},
        {"new document with none open", {}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        word.SetDocuments(c.documents);
        TWinWordinfo list;
        EXPECT_EQ(list.BitBtn2->isEnabled(), !c.documents.empty());
        (c.button == 1 ? list.BitBtn1 : list.BitBtn3)->click();
        EXPECT_EQ(list.DocumentChoice, c.choice);
    }
}

TEST_F(WinWordinfoTest, FollowsDocumentsOpenedAndClosedWithinItsRefresh)
{
    word.SetDocuments({"A", "B", "C"});
    TWinWordinfo list;
    list.show();
    list.StringGrid1->selectRow(2);

    // The selected document is closed: the last remaining one is selected.
    word.SetDocuments({"A", "B"});
    ASSERT_TRUE(WaitForRows(list, 2));
    EXPECT_EQ(list.StringGrid1->currentRow(), 1);

    // One is opened: the selection stays where it was.
    list.StringGrid1->selectRow(0);
    word.SetDocuments({"A", "B", "D"});
    ASSERT_TRUE(WaitForRows(list, 3));
    EXPECT_EQ(Names(list).last(), QStringLiteral("3 D"));
    EXPECT_EQ(list.StringGrid1->currentRow(), 0);

    // All closed: only a new document can be chosen.
    word.SetDocuments({});
    ASSERT_TRUE(WaitForRows(list, 0));
    EXPECT_FALSE(list.BitBtn2->isEnabled());
    word.SetDocuments({"E"});
    ASSERT_TRUE(WaitForRows(list, 1));
    EXPECT_TRUE(list.BitBtn2->isEnabled());
    EXPECT_EQ(list.StringGrid1->currentRow(), 0);
}

TEST_F(WinWordinfoTest, WordProcessorClosedWhileTheListIsOpenEndsTheJob)
{
    word.SetDocuments({"A"});
    TWinWordinfo list;
    list.show();
    platform::ScriptedMessageBoxes boxes;
    boxes.ExpectExact(
        QStringLiteral("WinWord wurde beendet; der WinWord - Ausdruck wird deshalb abgebrochen."),
        platform::MessageResult::Ok);
    word.Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list.isVisible(); }, 3 * TWinWordinfo::kRefreshMs));
    EXPECT_EQ(list.DocumentChoice, 0);
    EXPECT_FALSE(list.Timer1->isActive());
}

TEST_F(WinWordinfoTest, NothingListensMeansNoDocuments)
{
    word.Stop();
    TWinWordinfo list;
    EXPECT_EQ(list.StringGrid1->rowCount(), 0);
    EXPECT_FALSE(list.BitBtn2->isEnabled());
}
