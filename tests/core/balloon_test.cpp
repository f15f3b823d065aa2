/*
 * Checks the balloon hints from the bottom up: first the calculations of width, size, placement
 * and shape, then the window itself, and last the way the hint system brings it up for a widget.
 * Placement and geometry get their screen and sizes as arguments, so their numbers are fixed; the
 * window tests use the real primary screen. The balloon settings are global variables and the hint
 * system is a single shared object, so the fixture sets them up before each test and clears them
 * afterwards.
 */
#include "core/balloon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Restores the unit-wide settings a test changes.
class BalloonTest : public ::testing::Test {
protected:
    void SetUp() override { InitBalloonUnit(); }
    void TearDown() override
    {
        // Tests assign the globals directly, so the unit is initialised once more. CancelHint
        // comes last and keeps a hint that is still waiting or showing out of the next test.
        InitBalloonUnit();
        EffectiveMaxWidth = 0;
        platform::HintSystem::Instance().CancelHint();
    }
};

// A size in pixels does not depend on the screen's resolution. Arial may still be replaced by
// another font, so the tests calculate with these metrics and not with fixed text widths.
QFontMetrics Metrics()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return QFontMetrics(f);
}

// A negative value means a fraction of the screen: -3 on 800 gives 800 / 3 = 266. Zero is not
// covered here. A positive value counts as pixels; 2000 on a 1024 screen is stored as 1024, while
// the effective width remains 2000.
TEST_F(BalloonTest, MaxWidthStoresAtMostTheScreenWidthAndDerivesTheEffectiveWidth)
{
    struct Case {
        qint16 value;
        int screen;
        qint16 stored;
        qint16 effective;
    } cases[] = {
        {-4, 640, -4, 160}, // a quarter of the screen
        {-4, 1024, -4, 256},
        {-3, 800, -3, 266},    // integer division
        {300, 1024, 300, 300}, // pixels
        {1024, 1024, 1024, 1024},
        {2000, 1024, 1024, 2000}, // at least the screen width stores the screen width
    };
    for (const Case& c : cases) {
        MaxWidthSetting s = ComputeMaxWidth(c.value, c.screen);
        EXPECT_EQ(c.stored, s.stored) << c.value << " on " << c.screen;
        EXPECT_EQ(c.effective, s.effective) << c.value << " on " << c.screen;
    }
    TBalloonHint hint;
    // Goes through the property and so through the global variables, with the real screen in place
    // of a given width.
    hint.SetMaxWidth(-4);
    EXPECT_EQ(-4, BalloonMaxWidth);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().width() / 4, EffectiveMaxWidth);
}

// The third argument, 320, is the middle of the 640-pixel screen, so there is equal room on both
// sides of the cursor.
TEST_F(BalloonTest, SizeWrapsLongHintsToTheMaximumWidthAndKeepsAMinimumOf61)
{
    const QRect screen(0, 0, 640, 480);
    const QString longHint =
        QStringLiteral("Literaturdaten in anderen Formaten importieren und die Referenztabellen "
                       "auf den neuen Stand bringen");
    QFontMetrics m = Metrics();
    EXPECT_EQ(61, BalloonSize(m, QStringLiteral("Ja"), 320, screen, 160, 8).width()) << "one short word";
    for (int shadow : {0, 8, 16}) {
        QSize wrapped = BalloonSize(m, longHint, 320, screen, 160, shadow);
        EXPECT_LE(wrapped.width(), 160) << shadow;
        // Three lines are a lower bound only, since the number of lines depends on the font.
        EXPECT_GE(wrapped.height(), 3 * m.height() + 40 + shadow) << "several lines";
        QSize word = BalloonSize(m, QStringLiteral("Ja"), 320, screen, 160, shadow);
        // The margin of 35 is made up of the 15 pixels beside the body and 10 pixels on either
        // side of the text. A word 20 pixels wide with a shadow of 8 gives 20 + 8 + 35 = 63; with
        // no shadow it would be 55 and is raised to 61.
        EXPECT_EQ(std::max(61, m.horizontalAdvance(QStringLiteral("Ja")) + shadow + 35), word.width())
            << shadow;
        EXPECT_EQ(m.height() + 40 + shadow, word.height()) << shadow;
    }
    // The room beside the cursor limits the width when it is less than the maximum.
    QSize roomy = BalloonSize(m, longHint, 320, screen, 2000, 8);
    // A maximum of 2000 has no effect here, so the 320 pixels of room decide. The lower bound
    // shows that the room is really used.
    EXPECT_LE(roomy.width(), 320);
    EXPECT_GT(roomy.width(), 200);
    // A one-line hint is as wide as its text plus the margin.
    QSize line = BalloonSize(m, QStringLiteral("Karto beenden"), 320, screen, 160, 8);
    EXPECT_EQ(m.horizontalAdvance(QStringLiteral("Karto beenden")) + 8 + 35, line.width());
}

// The balloon changes sides on each axis separately. With 120 x 60 at (600, 200), above right
// would end at 600 + 120 = 720, past 640, so it goes left: 600 - 120 = 480 and 200 - 60 = 140.
// Touching the edge still fits: 520 + 120 = 640 stays, 521 flips. Below right is moved by one
// pixel from the cursor both ways.
TEST_F(BalloonTest, PlacementFlipsAtTheScreenEdges)
{
    const QRect screen(0, 0, 640, 480);
    const QSize size(120, 60);
    struct Case {
        const char* where;
        QPoint cursor;
        TBalloonPosition preferred;
        TBalloonPosition used;
        QPoint topLeft;
    } cases[] = {
        {"middle", {300, 200}, bpAboveRight, bpAboveRight, {300, 140}},
        {"middle", {300, 200}, bpAboveLeft, bpAboveLeft, {180, 140}},
        {"middle", {300, 200}, bpBelowLeft, bpBelowLeft, {180, 200}},
        {"middle", {300, 200}, bpBelowRight, bpBelowRight, {301, 201}},
        {"right edge", {600, 200}, bpAboveRight, bpAboveLeft, {480, 140}},
        {"top edge", {300, 30}, bpAboveRight, bpBelowRight, {301, 31}},
        {"top right corner", {600, 30}, bpAboveRight, bpBelowLeft, {480, 30}},
        {"left edge", {50, 200}, bpAboveLeft, bpAboveRight, {50, 140}},
        {"bottom edge", {300, 450}, bpBelowLeft, bpAboveLeft, {180, 390}},
        {"bottom left corner", {50, 450}, bpBelowLeft, bpAboveRight, {50, 390}},
        {"exactly fits right", {520, 200}, bpAboveRight, bpAboveRight, {520, 140}},
        {"one pixel over", {521, 200}, bpAboveRight, bpAboveLeft, {401, 140}},
        {"exactly fits top", {300, 60}, bpAboveRight, bpAboveRight, {300, 0}},
    };
    for (const Case& c : cases) {
        BalloonPlacement p = PlaceBalloon(c.cursor, size, screen, c.preferred);
        EXPECT_EQ(c.used, p.position) << c.where;
        EXPECT_EQ(c.topLeft, p.topLeft) << c.where;
    }
    // Too tall for either side: the "below" test comes second and wins.
    BalloonPlacement tall = PlaceBalloon({300, 40}, QSize(120, 500), screen, bpAboveRight);
    EXPECT_EQ(bpBelowRight, tall.position);
    EXPECT_EQ(QPoint(301, 41), tall.topLeft);
    // A second screen to the right: its edges count, not those of the first.
    BalloonPlacement p = PlaceBalloon({1250, 200}, size, QRect(640, 0, 640, 480), bpAboveRight);
    // This screen ends at 1280, and 1250 + 120 = 1370 lies beyond it.
    EXPECT_EQ(bpAboveLeft, p.position);
}

// A strip 15 pixels wide and one 19 pixels high are kept for the pointer on the side towards the
// cursor, and the shadow takes its depth at the right and bottom. For 200 x 100 with depth 8 the
// body is 200 - 8 - 15 = 177 by 100 - 8 - 19 = 73.
TEST_F(BalloonTest, GeometryPutsThePointerTipAtTheCursorCornerAndKeepsRoomForTheShadow)
{
    const QSize size(200, 100);
    struct Case {
        TBalloonPosition position;
        int shadow;
        QPoint bodyTopLeft;
        QPoint tip;
    } cases[] = {
        {bpAboveLeft, 8, {0, 0}, {192, 92}},  {bpAboveRight, 8, {15, 0}, {0, 92}},
        {bpBelowLeft, 8, {0, 19}, {192, 0}},  {bpBelowRight, 8, {15, 19}, {0, 0}},
        {bpAboveRight, 0, {15, 0}, {0, 100}}, {bpBelowLeft, 16, {0, 19}, {184, 0}},
    };
    for (const Case& c : cases) {
        BalloonGeometry g = ComputeBalloonGeometry(size, c.shadow, c.position);
        EXPECT_EQ(c.bodyTopLeft, g.body.topLeft()) << c.position;
        EXPECT_EQ(QSize(200 - c.shadow - 15, 100 - c.shadow - 19), g.body.size()) << c.position;
        ASSERT_EQ(3, g.pointer.size());
        // Point 0 is the tip, points 1 and 2 form the base. The tip keeps clear of the shadow: 200
        // - 8 = 192 and 100 - 8 = 92 for above left.
        EXPECT_EQ(c.tip, g.pointer[0]) << c.position;
        // The base points lie on the body's edge next to the pointer, 20 pixels apart.
        bool above = c.position == bpAboveLeft || c.position == bpAboveRight;
        // QRect::bottom() is the last row inside the rectangle, so the base points still count as
        // contained. For the same reason the shadow checks below add 1.
        int edge = above ? g.body.bottom() : g.body.top();
        EXPECT_EQ(edge, g.pointer[1].y()) << c.position;
        EXPECT_EQ(edge, g.pointer[2].y()) << c.position;
        EXPECT_EQ(20, std::abs(g.pointer[2].x() - g.pointer[1].x()));
        EXPECT_TRUE(g.body.contains(g.pointer[1]) && g.body.contains(g.pointer[2])) << c.position;
        EXPECT_EQ(g.body.adjusted(10, 10, -10, -10), g.text);
        // Nothing of the body reaches into the shadow band at the right and bottom.
        EXPECT_LE(g.body.right() + 1, 200 - c.shadow);
        EXPECT_LE(g.body.bottom() + 1, 100 - c.shadow);
    }
}

// Whether balloons are active shows in the window class registered with the hint system, so the
// test checks that class name together with the property.
TEST_F(BalloonTest, ActiveSwitchesBetweenBalloonsAndPlainHints)
{
    TBalloonHint hint;
    EXPECT_TRUE(hint.Active()) << "the unit start makes balloons the hint class";
    EXPECT_EQ(bsRoundRect, hint.Shape());
    platform::HintSystem& hints = platform::HintSystem::Instance();
    // Switched on beforehand, so the check after SetActive(false) can notice if changing the class
    // loses it.
    hints.SetShowHint(true);
    hint.SetActive(false);
    EXPECT_FALSE(hint.Active());
    EXPECT_EQ(QStringLiteral("THintWindow"), hints.WindowClass().name);
    EXPECT_TRUE(hints.ShowHint()) << "the hint switch is kept";
    hint.SetActive(true);
    EXPECT_TRUE(hint.Active());
    EXPECT_EQ(QStringLiteral("TBalloonHintWindow"), hints.WindowClass().name);
    hint.SetShadowDepth(40);
    EXPECT_EQ(16, BalloonShadowDepth) << "a shadow depth stays within 0..16";
    hint.SetPosition(bpBelowLeft);
    EXPECT_EQ(bpBelowLeft, BalloonPosition);
}

// Pixels of the shadow band right of the body, from a rendering of the window.
int DarkShadowPixels(TBalloonHintWindow& window)
{
    QImage img = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Takes the position really used and not the preferred one, since the window may have flipped
    // at a screen edge.
    BalloonGeometry g = ComputeBalloonGeometry(window.size(), BalloonShadowDepth, window.EffectivePosition());
    int dark = 0;
    // Leaves out 12 rows at the top and bottom to stay away from the corners, and the first column
    // beside the body. A pixel counts only when it is nearly opaque and nearly black, so
    // transparent gaps are not counted.
    for (int y = g.body.top() + 12; y < g.body.bottom() - 12; ++y)
        for (int x = g.body.right() + 2; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 200 && qGray(img.pixel(x, y)) < 40)
                ++dark;
    return dark;
}

TEST_F(BalloonTest, WindowShowsBesideTheCursorWithADottedShadowOfTheGivenDepth)
{
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EffectiveMaxWidth = 200;
    for (int depth : {0, 8, 16}) {
        BalloonShadowDepth = depth;
        TBalloonHintWindow window;
        // Even the narrowest balloon, 61 pixels, does not fit into the 20 pixels at the right, so
        // the flip is certain. The 300 pixels above leave enough height.
        QPoint cursor(screen.right() - 20, screen.top() + 300);
        window.ActivateHint(cursor, QStringLiteral("Karto-Datenbankverwaltung starten"));
        EXPECT_TRUE(window.IsHintShown());
        EXPECT_EQ(bpAboveLeft, window.EffectivePosition()) << "flipped at the right edge";
        // bottomRight() is the last pixel inside the window, hence the extra (1, 1) to reach the
        // cursor.
        EXPECT_EQ(cursor, window.geometry().bottomRight() + QPoint(1, 1)) << "the window ends at the cursor";
        int dark = DarkShadowPixels(window);
        if (depth == 0) {
            EXPECT_EQ(0, dark);
        } else {
            // Every other pixel of the band is dark.
            int band = (depth - 1) * (window.height() - depth - 19 - 24);
            EXPECT_NEAR(band / 2, dark, band / 4) << depth;
        }
        window.CancelHint();
        EXPECT_FALSE(window.IsHintShown());
    }
}

// Hands the event straight to the widget, so the real mouse pointer is not needed. sendEvent
// returns only after the event has been handled, so callers can check the result at once.
void MoveMouse(QWidget* w, QPoint local)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

TEST_F(BalloonTest, TheFirstMouseMoveKeepsTheBalloonTheNextOrAButtonCancelsIt)
{
    QWidget form;
    form.resize(200, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EffectiveMaxWidth = 200;
    struct Case {
        const char* what;
        bool secondMove;
        bool press;
        bool shown;
    } cases[] = {
        {"one move", false, false, true},
        {"two moves", true, false, false},
        {"button", false, true, false},
    };
    for (const Case& c : cases) {
        TBalloonHintWindow window;
        window.ActivateHint(form.mapToGlobal(QPoint(50, 50)), QStringLiteral("Karto beenden"));
        // Each case makes this first move, which the balloon has to survive; the case's own action
        // follows afterwards.
        MoveMouse(&form, {51, 50});
        MoveMouse(&form, {51, 50}); // the same movement seen again is not a second one
        if (c.secondMove)
            MoveMouse(&form, {53, 51});
        if (c.press)
            QTest::mousePress(&form, Qt::LeftButton, Qt::NoModifier, {51, 50});
        EXPECT_EQ(c.shown, window.IsHintShown()) << c.what;
    }
}

TEST_F(BalloonTest, HintsOfWidgetsShowAsBalloonsAfterTheHintPause)
{
    EffectiveMaxWidth = 200;
    platform::HintSystem& hints = platform::HintSystem::Instance();
    hints.SetShowHint(true);
    // Short enough for the test; the waits of 80 ms below are chosen to outlast it, so a hint that
    // should not come would have had time to appear.
    hints.SetHintPause(30);
    QWidget form;
    form.resize(300, 200);
    auto* status = new QLabel(QStringLiteral("Status"), &form);
    status->setGeometry(10, 150, 200, 25);
    // Only this label gets a hint text. The other one has none and serves to leave the first.
    platform::SetHint(status, QStringLiteral("Karto / Win 1.01 vom 19.02.1997."));
    auto* plain = new QLabel(QStringLiteral("ohne"), &form);
    plain->setGeometry(10, 10, 100, 25);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    MoveMouse(status, {20, 10});
    EXPECT_EQ(status, hints.HintControl());
    EXPECT_TRUE(hints.HintPending());
    // Runs the event loop while it waits, which the hint pause needs in order to expire, and gives
    // up after two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(hints.Window() && hints.Window()->IsHintShown(), 2000);
    // The cast fails for a plain hint window, so this also proves that the hint system created a
    // balloon.
    auto* balloon = dynamic_cast<TBalloonHintWindow*>(hints.Window());
    ASSERT_NE(nullptr, balloon);
    EXPECT_EQ(QStringLiteral("Karto / Win 1.01 vom 19.02.1997."), balloon->HintText());

    QTest::keyClick(&form, Qt::Key_A);
    EXPECT_FALSE(balloon->IsHintShown()) << "a key cancels the hint";
    MoveMouse(status, {30, 12});
    QTest::qWait(80);
    EXPECT_FALSE(balloon->IsHintShown()) << "not again for the same control";

    // Moving to a control without a hint clears the remembered one. The next move over the status
    // label therefore counts as entering it anew, and only the form's switch can hold the hint
    // back.
    MoveMouse(plain, {5, 5});
    EXPECT_EQ(nullptr, hints.HintControl());
    EXPECT_FALSE(hints.HintPending());

    platform::SetShowHint(&form, false);
    MoveMouse(status, {20, 10});
    QTest::qWait(80);
    EXPECT_FALSE(balloon->IsHintShown()) << "the form shows no hints";
    // The pause belongs to the shared hint system, so the short value must not stay for other
    // tests.
    hints.SetHintPause(800);
}

} // namespace
