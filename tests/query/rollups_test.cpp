/*
 * Checks the step, hit-test and button arithmetic of RollupLayout on plain numbers, without a
 * window, then drives one real TRollupForm up and down. The form has to be sized before
 * InitRollup, because the caption, the buttons and the height restored later are checked against
 * that size.
 */
#include "query/rollups.h"

#include <QToolButton>
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RollupLayout, StepsEndExactlyAtTheRolledOrFullHeight)
{
    struct Case {
        int height, target;
        bool up;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {83, 23, true, {68, 53, 38, 23}},     // a multiple of the step lands on the caption bar
        {90, 23, true, {75, 60, 45, 30, 23}}, // the last step stops at the bar, never below
        {23, 23, true, {23}},                 // already rolled up
        {23, 83, false, {38, 53, 68, 83}},
        {23, 90, false, {38, 53, 68, 83, 90}}, // the last step is cut to the saved height
        {90, 90, false, {90}},
    };
    for (const Case& c : cases) {
        // Rolling up takes the target without 8 of its pixels: 15 is passed for a final height of
        // 23. From 90 the steps of 15 give 75, 60, 45 and 30; the next would be 15, so it stops at
        // 23.
        const std::vector<int> steps = c.up ? RollupLayout::RollUpSteps(c.height, c.target - 8)
                                            : RollupLayout::RollDownSteps(c.height, c.target);
        EXPECT_EQ(c.steps, steps) << c.height << (c.up ? " up" : " down");
    }
}

TEST(RollupLayout, OnlyTheCaptionBarStartsAMoveAndButtonsSitAtTheRightEdge)
{
    struct Hit {
        int x, y;
        bool inBar;
    };
    // For width 102 the bar covers x 3 to 98 and y 3 to 19; each miss lies just outside one edge.
    const Hit hits[] = {{3, 3, true},   {98, 19, true},  {99, 10, false},
                        {2, 10, false}, {50, 20, false}, {50, 2, false}};
    for (const Hit& h : hits)
        EXPECT_EQ(h.inBar, RollupLayout::CaptionHit(102, h.x, h.y)) << h.x << "," << h.y;

    EXPECT_EQ(83, RollupLayout::CloseButtonLeft(102, 15));
    EXPECT_EQ(79, RollupLayout::RollButtonLeft(83, false, 15));
    // With the flag set the button moves left by one button width, 79 - 15 = 64.
    EXPECT_EQ(64, RollupLayout::RollButtonLeft(83, true, 15));
}

TEST(TRollupForm, RollingUpAndDownRestoresTheSavedHeightAndSwapsTheButtons)
{
    TRollupForm form(nullptr);
    form.setWindowTitle(QStringLiteral("Feldauswahl"));
    form.setFixedSize(341, 213);
    form.InitRollup();
    form.show();
    EXPECT_EQ(QStringLiteral("  Feldauswahl"), form.CaptionText());
    EXPECT_EQ(QRect(3, 3, 335, 17), form.CaptionRect());
    EXPECT_EQ(QPoint(318, 4), form.btnRollUp->pos());

    form.RollUp();
    EXPECT_EQ(23, form.height());
    EXPECT_TRUE(form.IsRolledUp());
    EXPECT_TRUE(form.btnRollDown->isVisible());
    EXPECT_FALSE(form.btnRollUp->isVisible());

    form.RollDown();
    EXPECT_EQ(213, form.height());
    EXPECT_EQ(213, form.FullClientHeight());
    EXPECT_FALSE(form.IsRolledUp());
    EXPECT_TRUE(form.btnRollUp->isVisible());

    EXPECT_NE(TRollupForm::CaptionColour(true), TRollupForm::CaptionColour(false));
}

} // namespace
