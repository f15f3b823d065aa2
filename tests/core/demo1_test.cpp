/*
 * Tests the about box first as a bare animation without a window and then as a dialog with real
 * timers. The animation is driven by two calls: the page timer's tick moves the page counter, and
 * a frame draws the page that is due. Both may return a new timer interval, which the caller has
 * to apply, and that is how a page decides how long it stands. A virtual clock replaces the real
 * timers for the long runs, so several complete cycles take no real waiting and the durations can
 * be compared exactly.
 */
#include "core/demo1.h"
#include "platform/bevelpanel.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// The size matters to the pixel checks: placed at (4, 19), 310 by 74 pixels end at (313, 92).
QImage TestLogo()
{
    QImage logo(310, 74, QImage::Format_RGB32);
    logo.fill(qRgb(0, 0, 200)); // blue, so it is told apart from the red and green texts
    return logo;
}

// Runs a show on a virtual clock: the page timer and a frame every 20 ms, the timer first when both
// are due. Records for each page drawn how long it stood.
struct ShowRun {
    struct Shown {
        int page;
        int from;
        int speedFactor;
    };
    std::vector<Shown> pages;
    // One entry shorter than the pages, because the last page recorded has no successor to end it.
    std::vector<int> durations;

    ShowRun(AboutAnimation& show, int cycles)
    {
        show.Start(7);
        int interval = AboutAnimation::kFirstPageInterval, nextTick = interval, nextFrame = 0;
        // Page 0 counts as drawn from the start, so the loop below, which records changes of the
        // last page, would miss it.
        pages.push_back({0, 0, show.SpeedFactor()});
        int wraps = 0;
        // Stops when the counter has returned to page 0 once more than the cycles asked for, so
        // the requested cycles are complete.
        for (int t = 0; wraps <= cycles;) {
            // The order on a tie decides the measured times. The first tick falls on 500, which is
            // also a frame time; taken first, it lets that very frame draw page 1, and page 0
            // stands for exactly 500 ms.
            if (nextTick <= nextFrame) {
                t = nextTick;
                if (std::optional<int> iv = show.PageTimerTick())
                    interval = *iv;
                if (show.PageCounter() == 0)
                    ++wraps;
                nextTick = t + interval;
            } else {
                t = nextFrame;
                int before = show.LastPage();
                if (std::optional<int> iv = show.Frame()) {
                    interval = *iv;
                    nextTick = t + interval; // a new interval restarts the timer
                }
                if (show.LastPage() != before)
                    pages.push_back({show.LastPage(), t, show.SpeedFactor()});
                // Frames keep to their grid of 20 ms whatever the page timer does.
                nextFrame += 20;
            }
        }
        for (size_t i = 0; i + 1 < pages.size(); ++i)
            durations.push_back(pages[i + 1].from - pages[i].from);
    }
};

// Page 10 is not among the long ones and passes in 40 ms between two pages of 4 seconds. Page 0
// also gets 40 ms here, which holds from the second cycle on.
int ExpectedDuration(int page)
{
    if ((page >= 2 && page <= 9) || page == 11)
        return 4000;
    if (page >= 61 && page <= 199)
        return 60;
    return 40;
}

TEST(AboutAnimation, PagesStandForTheirTimesAndTheStarsTurnBackEachCycle)
{
    AboutAnimation show(TestLogo());
    ShowRun run(show, 2);
    ASSERT_GT(run.pages.size(), 2u * 242u);
    EXPECT_EQ(0, run.pages[0].page);
    EXPECT_EQ(500, run.durations[0]) << "page 0 stands for the timer's first interval";
    EXPECT_EQ(1, run.pages[1].page);
    // Starts at 1 because the first page 0 has its own duration. A cycle has 242 pages, numbered 0
    // to 241.
    for (size_t i = 1; i < run.durations.size(); ++i) {
        EXPECT_EQ(int(i % 242), run.pages[i].page) << "every page in turn";
        EXPECT_EQ(ExpectedDuration(run.pages[i].page), run.durations[i]) << "page " << run.pages[i].page;
    }
    // First cycle: after page 11 the stars slow down, stop and fly away: 75 -> -64.
    EXPECT_EQ(75, run.pages[60].speedFactor);
    EXPECT_EQ(74, run.pages[61].speedFactor) << "one step per page from page 61 on";
    // Pages 61 to 199 make 139 steps of one: 75 - 139 = -64. The value then holds through the rest
    // of the cycle, and the next one climbs the same 139 steps back.
    EXPECT_EQ(-64, run.pages[200].speedFactor);
    EXPECT_EQ(-64, run.pages[242].speedFactor);
    // Second cycle: back towards the viewer.
    EXPECT_EQ(75, run.pages[242 + 200].speedFactor);
}

TEST(AboutAnimation, StarsStayInTheirRangesAndAreRenewedWhereTheyLeave)
{
    AboutAnimation show(TestLogo());
    show.Start(3);
    for (const Star& s : show.Stars()) {
        EXPECT_TRUE(s.X >= -75 && s.X <= 74 && s.X != 0);
        EXPECT_TRUE(s.Y >= -75 && s.Y <= 74 && s.Y != 0);
        EXPECT_TRUE(s.Z >= 16 && s.Z <= 4111);
        EXPECT_TRUE(s.Speed >= 1 && s.Speed <= 8);
        EXPECT_LT(s.Colour, 65000);
    }
    // Beyond 500 in either direction the factor is clamped. Its sign decides at which end stars
    // are renewed: 4096 when they approach, 16 when they fly away.
    struct Case {
        int factor;
        int clamped;
        int renewedAt;
    } cases[] = {{75, 75, 4096}, {-64, -64, 16}, {900, 500, 4096}, {-900, -500, 16}};
    for (const Case& c : cases) {
        show.Start(11);
        show.SetSpeedFactor(c.factor);
        int renewed = 0;
        for (int frame = 0; frame < 400; ++frame) {
            std::array<int, AboutAnimation::kStarCount> before;
            for (int i = 0; i < AboutAnimation::kStarCount; ++i)
                before[i] = show.Stars()[i].Z;
            show.MoveStars();
            for (int i = 0; i < AboutAnimation::kStarCount; ++i) {
                int z = show.Stars()[i].Z;
                ASSERT_TRUE(z >= 16 && z <= 4111) << c.factor << ": " << z;
                // With a positive factor Z shrinks, so a larger Z than before can only come from a
                // renewal; with a negative factor it is the other way round.
                bool jumped = c.factor > 0 ? z > before[i] : z < before[i];
                if (jumped) {
                    EXPECT_EQ(c.renewedAt, z) << c.factor;
                    ++renewed;
                }
            }
        }
        EXPECT_EQ(c.clamped, show.SpeedFactor());
        // Makes sure the check on renewed stars ran often enough to mean something.
        EXPECT_GT(renewed, 50) << c.factor;
    }
}

TEST(AboutAnimation, StarColoursAndTextPagesAreComposedAsDescribed)
{
    // The colour is multiplied by 32 and reduced by an amount that grows with Z. The low byte
    // becomes red and the high byte green: 288 is 256 + 32, hence green 1 and red 32. At 2048 the
    // product wraps to 0, so any reduction makes it negative.
    struct Case {
        quint16 colour;
        int z;
        std::optional<QRgb> rgb;
    } cases[] = {
        {0, 16, qRgb(0, 0, 0)},          {10, 4096, qRgb(32, 1, 0)}, // 320 - 32 = 288: red 32, green 1
        {2047, 16, qRgb(0xE0, 0xFF, 0)},                             // 65504
        {2048, 16, qRgb(0, 0, 0)},                                   // 65536 kept to 16 bits
        {2048, 200, std::nullopt},                                   // below zero: no pixel
    };
    for (const Case& c : cases) {
        Star s;
        s.Colour = c.colour;
        s.Z = c.z;
        EXPECT_EQ(c.rgb, AboutAnimation::StarColour(s)) << c.colour << "/" << c.z;
    }

    AboutAnimation show(TestLogo());
    show.Start(5);
    EXPECT_FALSE(show.PaintPage(0).has_value()) << "page 0 is the page drawn last";
    show.Frame();
    int lit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            lit += show.FrameBitmap().pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(lit, 0);
    // Fewer lit pixels than stars are fine, since stars may coincide, lie outside the picture or
    // be black.
    EXPECT_LE(lit, AboutAnimation::kStarCount) << "stars alone, one pixel each";

    EXPECT_EQ(4000, show.PaintPage(2));
    const QImage& page = show.OverlayBitmap();
    EXPECT_EQ(qRgb(0, 0, 200), page.pixel(4, 19)) << "the logo at (4, 19)";
    EXPECT_EQ(qRgb(0, 0, 200), page.pixel(313, 92));
    EXPECT_EQ(qRgb(0, 0, 0), page.pixel(3, 19));
    int red = 0, green = 0;
    // Starts below the logo, which ends at row 92. The thresholds leave room for smoothed letter
    // edges, which are darker than the full colour.
    for (int y = 110; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            QRgb p = page.pixel(x, y);
            red += qRed(p) > 128 && qGreen(p) < 40;
            green += qGreen(p) > 64 && qRed(p) < 40;
        }
    EXPECT_GT(red, 100) << "\"Literaturdatenbank\" in red";
    EXPECT_GT(green, 50) << "\"Version 1.01\" in green";
    EXPECT_FALSE(show.PaintPage(2).has_value()) << "the same page is not drawn twice";
}

TEST(Kartoinfo, IsABorderlessBoxThatRunsItsShowByTimersUntilClosed)
{
    QFont schrift(QStringLiteral("Times New Roman"), 9);
    TKartoinfo box(nullptr, schrift);
    EXPECT_EQ(QStringLiteral("Kartoinfo"), box.windowTitle());
    EXPECT_EQ(QSize(384, 289), box.size());
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(QStringLiteral("Times New Roman"), box.font().family());
    // 9 points at 96 dots per inch are 12 pixels.
    EXPECT_EQ(12, box.font().pixelSize());
    EXPECT_EQ(QSize(318, 198), box.PaintBox1->size());
    EXPECT_EQ(QStringLiteral("S&chließen"), box.Button3->text());
    EXPECT_FALSE(box.Timer2->isActive());

    box.show();
    EXPECT_TRUE(box.Timer2->isActive()) << "showing the box arms the start";
    EXPECT_EQ(50, box.Timer2->interval());
    QTRY_VERIFY_WITH_TIMEOUT(box.Running(), 2000);
    EXPECT_FALSE(box.Timer2->isActive());
    EXPECT_TRUE(box.FrameTimer->isActive());
    EXPECT_TRUE(box.Timer1->isActive());
    EXPECT_EQ(0, box.Animation().LastPage());
    // Page 2 stands for 4 seconds, long enough for the polling not to miss it.
    QTRY_COMPARE_WITH_TIMEOUT(box.Animation().LastPage(), 2, 5000);
    EXPECT_EQ(4000, box.Timer1->interval()) << "the logo page stands for 4 seconds";

    // Closing has to stop both running timers as well as hide the box, or frames would go on being
    // drawn for a closed window.
    QTest::mouseClick(box.Button3, Qt::LeftButton);
    EXPECT_TRUE(box.StopRequested());
    EXPECT_FALSE(box.Running());
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(QDialog::Rejected, box.result());
    EXPECT_FALSE(box.FrameTimer->isActive());
    EXPECT_FALSE(box.Timer1->isActive());
}

} // namespace
