// The thesaurus editor over a keyword table and a thesaurus built in the test.
#include "common/referencetables.h"
#include "records/reference/thes.h"
#include "records/reference/theslinks.h"
#include "tests/records/browse_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace karto::test {
namespace {

using platform::MessageResult;
using Link = ThesaurusLinks::Link;

class ThesTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        Fill(kKeywordSlot, {{"Musik"}, {"Kunst"}, {"Oper"}, {"Malerei"}});
        Fill(kThesaurusSlot, {{"Musik", "Kunst", "Oper"}, {"Malerei", "Kunst", ""}, {"Musik", "", "Lied"}});
        SetThesaurusPickList([this](QWidget*, const ThesaurusTermLookup& l) -> std::optional<QString> {
            lookups.push_back(l);
            return pickAnswer;
        });
        dialog = std::make_unique<TThesaurusdialog>(nullptr, session, QFont());
        dialog->show();
    }

    void TearDown() override
    {
        dialog.reset();
        SetThesaurusPickList({});
        BrowseTest::TearDown();
    }

    // A new reference table of the slot with these rows after its empty row.
    void Fill(ReferenceSlot slot, const std::vector<std::vector<std::string>>& rows)
    {
        TLDTable t(session);
        QString path = CreateReferenceTable(t, slot, QString::fromStdString(dir.path().string()),
                                            ReferenceCreation::FirstStart);
        t.SetTableName(path.toStdString());
        t.Open();
        for (const auto& row : rows) {
            t.Append();
            for (size_t i = 0; i < row.size(); ++i)
                t.FieldOfNo(i)->SetAsString(QString::fromStdString(row[i]));
            t.Post();
        }
        t.Close();
    }

    std::vector<Link> LinksOf(const char* keyword)
    {
        return ThesaurusLinks::LinksOf(*dialog->Table1, QString::fromUtf8(keyword));
    }

    // The keyword column of the left grid, top to bottom.
    std::vector<QString> LeftGrid()
    {
        std::vector<QString> out;
        QAbstractItemModel* m = dialog->DBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(m->data(m->index(r, 0)).toString());
        return out;
    }

    std::unique_ptr<TThesaurusdialog> dialog;
    std::vector<ThesaurusTermLookup> lookups;
    std::optional<QString> pickAnswer;
};

TEST_F(ThesTest, TheLeftGridShowsKeywordsInOrderAndTheEditsTheCurrentRowsTerms)
{
    EXPECT_EQ(LeftGrid(), (std::vector<QString>{"", "Malerei", "Musik", "Musik"}));
    EXPECT_EQ(dialog->DBGrid1->model()->columnCount(), 1);
    struct Case {
        const char* search;
        const char* broader;
        const char* keyword;
        const char* narrower;
    };
    const Case cases[] = {{"Mal", "Kunst", "Malerei", ""}, {"Mu", "Kunst", "Musik", "Oper"}};
    for (const Case& c : cases) {
        dialog->Schnellsuche1->setText(QString::fromUtf8(c.search));
        EXPECT_EQ(dialog->DBEdit1->text(), c.broader);
        EXPECT_EQ(dialog->DBEdit2->text(), c.keyword);
        EXPECT_EQ(dialog->DBEdit3->text(), c.narrower);
    }
    dialog->Table1->Next();
    EXPECT_EQ(dialog->DBEdit3->text(), "Lied");
    EXPECT_EQ(LinksOf("Musik"), (std::vector<Link>{{"Kunst", "Oper"}, {"", "Lied"}}));
}

TEST_F(ThesTest, AddedLinksAreFilledInAndRemovedAndNeverEmptyOrDoubled)
{
    // A link for "Oper": add, type the broader term, OK stores it.
    dialog->Schnellsuche2->setText(QStringLiteral("Oper"));
    dialog->AddClick();
    EXPECT_EQ(dialog->DBEdit2->text(), "Oper");
    dialog->DBEdit1->setFocus();
    QTest::keyClicks(dialog->DBEdit1, QStringLiteral("Musik"));
    QTest::keyClick(dialog->DBEdit1, Qt::Key_Return); // exists: no pop-up
    EXPECT_TRUE(lookups.empty());

    // A second link of "Oper" that stays empty, and none for the empty keyword row.
    dialog->AddClick();
    dialog->Schnellsuche2->setText(QString());
    ASSERT_EQ(dialog->Table2->FieldByName("SCHLAGW")->AsString(), "");
    dialog->AddClick();
    EXPECT_EQ(boxes.Beeps().size(), 1u);

    // Removing a link; and a link whose terms are both cleared goes as well.
    ASSERT_TRUE(dialog->Table1->FindKey(QStringLiteral("Malerei")));
    dialog->RemoveClick();
    ASSERT_TRUE(dialog->Table1->FindKey(QStringLiteral("Musik")));
    dialog->Table1->Next(); // ("", "Lied")
    dialog->DBEdit3->setText(QString());
    dialog->DBEdit3->textEdited(QString());
    dialog->Table1->Post();

    // A link equal to another one is refused when it would be stored.
    ASSERT_TRUE(dialog->Table1->FindKey(QStringLiteral("Musik")));
    dialog->Table1->Next(); // ("", "Lied")
    dialog->DBEdit1->setText(QStringLiteral("Kunst"));
    dialog->DBEdit1->textEdited(dialog->DBEdit1->text());
    dialog->DBEdit3->setText(QStringLiteral("Oper"));
    dialog->DBEdit3->textEdited(dialog->DBEdit3->text());
    boxes.Expect("Diese Verknüpfung ist bereits vorhanden.", MessageResult::Ok);
    dialog->BitBtn3->click(); // OK: the post is refused, the dialog stays
    EXPECT_TRUE(dialog->isVisible());
    dialog->Table1->Cancel();
    dialog->BitBtn3->click();
    EXPECT_FALSE(dialog->isVisible());

    EXPECT_EQ(LinksOf("Oper"), (std::vector<Link>{{"Musik", ""}}));
    EXPECT_EQ(LinksOf("Malerei"), std::vector<Link>{});
    EXPECT_EQ(LinksOf("Musik"), (std::vector<Link>{{"Kunst", "Oper"}}));
    EXPECT_EQ(LinksOf(""), std::vector<Link>{Link{}}); // only the row every new reference table has
}

TEST_F(ThesTest, TheTermCheckOffersThePickListWhenTheTermIsNotAKeyword)
{
    struct Case {
        const char* typed;
        bool f4;
        std::optional<QString> answer;
        bool popup;
        const char* nearest;
        QString result;
    };
    const QString longTerm = QString(45, QLatin1Char('x'));
    const Case cases[] = {
        {"Kunst", false, std::nullopt, false, "", "Kunst"},
        {"Kun", false, std::nullopt, true, "Kunst", "Kun"},                   // cancel keeps the typed text
        {"Mus", false, QStringLiteral("Musik"), true, "Musik", "Musik"},      // the chosen value
        {"Kunst", true, QStringLiteral("Malerei"), true, "Kunst", "Malerei"}, // F4 always asks
        {"", false, std::nullopt, false, "", ""},
    };
    ASSERT_TRUE(dialog->Table1->FindKey(QStringLiteral("Malerei")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        lookups.clear();
        pickAnswer = c.answer;
        dialog->DBEdit3->setFocus();
        dialog->DBEdit3->clear();
        QTest::keyClicks(dialog->DBEdit3, QString::fromUtf8(c.typed));
        QTest::keyClick(dialog->DBEdit3, c.f4 ? Qt::Key_F4 : Qt::Key_Return);
        ASSERT_EQ(lookups.size(), c.popup ? 1u : 0u);
        if (c.popup) {
            EXPECT_EQ(lookups[0].nearest, c.nearest);
            EXPECT_EQ(lookups[0].keyField, "UNTER");
        }
        EXPECT_EQ(dialog->DBEdit3->text(), c.result);
        EXPECT_EQ(dialog->ForceLookup, 0);
    }
    // A typed term longer than 40 characters comes back cut when the pop-up is cancelled.
    lookups.clear();
    pickAnswer.reset();
    dialog->DBEdit1->setText(longTerm);
    dialog->CheckTerm(dialog->DBEdit1);
    EXPECT_EQ(lookups.size(), 1u);
    EXPECT_EQ(dialog->DBEdit1->text(), longTerm.left(40));
}

} // namespace
} // namespace karto::test
