/*
 * Drives the block caret on real Qt widgets in a shown window and checks when it appears, where it
 * stands and how it changes the pixels. Each test builds a Form, attaches carets and then moves
 * the focus or types. The block is made by a timer, so checks placed directly after an event see
 * the pending state, and the QTRY macros run the event loop until the timer has fired. Losing the
 * focus needs no such wait.
 */
#include "platform/caret.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Form {
    // Must stay the first member: the widgets below take it as parent while they are initialised,
    // and it deletes them when the Form goes.
    QWidget window;
    QLineEdit* first = new QLineEdit(&window);
    QLineEdit* second = new QLineEdit(&window);
    QComboBox* combo = new QComboBox(&window);
    bool active = false;

    Form()
    {
        // Only an editable combo box has a line edit; otherwise lineEdit() returns null.
        combo->setEditable(true);
        first->setGeometry(10, 10, 200, 24);
        second->setGeometry(10, 40, 200, 24);
        combo->setGeometry(10, 70, 200, 24);
        QFont f(QStringLiteral("Arial"));
        // A size in pixels keeps the text size independent of the screen's resolution.
        f.setPixelSize(12);
        window.setFont(f);
        window.resize(240, 110);
        window.show();
        // Keyboard focus takes effect only in an active window, so the caret tests depend on this
        // wait.
        active = QTest::qWaitForWindowActive(&window);
    }
};

// Darkness of the edit's pixels in `r` (0 white .. 255 black), from a grab of the edit.
int Darkness(QLineEdit* edit, const QRect& r)
{
    // QRect's bottom and right are inclusive, hence the <= in the loops. The rectangle must not be
    // empty, since its area divides the sum; a half black, half white one gives 127.
    QImage img = edit->grab().toImage();
    long sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += 255 - qGray(img.pixel(x, y));
    return int(sum / (r.width() * r.height()));
}

TEST(BlockCaret, IsMadeByAOneMillisecondTimerAfterTheFocusAndGoesWithIt)
{
    Form f;
    ASSERT_TRUE(f.active);
    platform::BlockCaret* caret = platform::BlockCaret::Attach(f.first);
    EXPECT_EQ(caret, platform::BlockCaret::Attach(f.first));
    EXPECT_EQ(caret, platform::BlockCaret::Of(f.first));
    EXPECT_FALSE(caret->IsCreated());

    f.first->setFocus();
    // No events have run since setFocus, so the timer cannot have fired yet.
    EXPECT_TRUE(caret->IsPending()) << "the focus starts the timer";
    EXPECT_FALSE(caret->IsCreated()) << "not before the timer";
    QTRY_VERIFY_WITH_TIMEOUT(caret->IsCreated(), 1000);
    EXPECT_EQ(QSize(platform::BlockCaret::kWidth, platform::BlockCaret::kHeight), caret->CaretRect().size());

    f.second->setFocus();
    EXPECT_FALSE(caret->IsCreated()) << "leaving the input removes the block";
    EXPECT_TRUE(caret->CaretRect().isEmpty());
}

TEST(BlockCaret, FollowsTheInsertionPointAndInvertsWhatLiesUnderIt)
{
    Form f;
    platform::BlockCaret* caret = platform::BlockCaret::Attach(f.first);
    f.first->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(caret->IsCreated(), 1000);
    // The place in the empty field is the reference for the checks after typing and after Home.
    QRect empty = caret->CaretRect();
    QRect line = f.first->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(f.first->rect().contains(empty)) << "at the start of the text, inside the field";
    EXPECT_LE(empty.left(), 6);
    EXPECT_EQ(line.center().y(), caret->CaretRect().center().y()) << "centred on the text line";

    QTest::keyClicks(f.first, QStringLiteral("Karto"));
    EXPECT_TRUE(caret->IsPending()) << "a key makes the block anew";
    QTRY_VERIFY_WITH_TIMEOUT(!caret->IsPending(), 1000);
    int advance = QFontMetrics(f.first->font()).horizontalAdvance(QStringLiteral("Karto"));
    // One pixel of tolerance absorbs rounding in the text width.
    EXPECT_NEAR(empty.left() + advance, caret->CaretRect().left(), 1);
    QTest::keyClick(f.first, Qt::Key_Home);
    QTRY_COMPARE_WITH_TIMEOUT(caret->CaretRect().left(), empty.left(), 1000);

    // On the white field the block shows dark; without the focus the same pixels are light again.
    QRect at = caret->CaretRect();
    QTest::keyClick(f.first, Qt::Key_End);
    QTest::keyClick(f.first, Qt::Key_Home); // shows the block at once
    QTRY_VERIFY_WITH_TIMEOUT(caret->IsCreated() && !caret->IsPending(), 1000);
    // The top and bottom pixel rows are left out. The same rectangle is measured with and without
    // the focus, so the text in it cannot pass for the block.
    int shown = Darkness(f.first, at.adjusted(0, 1, 0, -1));
    f.second->setFocus();
    int hidden = Darkness(f.first, at.adjusted(0, 1, 0, -1));
    EXPECT_GT(shown - hidden, 100) << shown << " vs " << hidden;
}

TEST(BlockCaret, WorksInTheLineEditOfAnEditableComboBox)
{
    Form f;
    // Has to reach the line edit nested in the combo box as well as the window's direct children.
    platform::BlockCaret::AttachAll(&f.window);
    platform::BlockCaret* caret = platform::BlockCaret::Of(f.combo->lineEdit());
    ASSERT_NE(nullptr, caret);
    ASSERT_NE(nullptr, platform::BlockCaret::Of(f.second));
    f.combo->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(caret->IsCreated(), 1000);
    QTest::keyClicks(f.combo, QStringLiteral("Bonn"));
    QTRY_VERIFY_WITH_TIMEOUT(!caret->IsPending(), 1000);
    EXPECT_GT(caret->CaretRect().left(), 10);
    f.first->setFocus();
    EXPECT_FALSE(caret->IsCreated());
}

} // namespace
