/*
 * Tests how a hint text is split, where its parts land on widgets and actions, and how HintSystem
 * answers mouse events. HintSystem is a single shared instance, so a handler, pause or show flag
 * set in one test is still there in the next. Mouse events are built and sent directly to the
 * widgets, which keeps the tests independent of the real pointer.
 */
#include "platform/hints.h"

#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

TEST(Hints, AHintSplitsIntoToolTipAndStatusTextAtTheBar)
{
    struct Case {
        const char* hint;
        const char* shortPart;
        const char* longPart;
    } cases[] = {
        {"Karto beenden", "Karto beenden", "Karto beenden"},
        {"Hilfe|Hilfe zu diesem Dialog", "Hilfe", "Hilfe zu diesem Dialog"},
        {"|nur Statuszeile", "", "nur Statuszeile"},
        {"a|b|c", "a", "b|c"},
        {"", "", ""},
    };
    // Without a bar both parts are the whole text. Only the first bar splits: "a|b|c" gives "a"
    // and "b|c", and "|nur Statuszeile" has an empty tool tip.
    for (const Case& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.shortPart), platform::ShortHint(QString::fromUtf8(c.hint))) << c.hint;
        EXPECT_EQ(QString::fromUtf8(c.longPart), platform::LongHint(QString::fromUtf8(c.hint))) << c.hint;
    }
    QLabel label;
    platform::SetHint(&label, QStringLiteral("Hilfe|Hilfe zu diesem Dialog"));
    EXPECT_EQ(QStringLiteral("Hilfe"), label.toolTip());
    EXPECT_EQ(QStringLiteral("Hilfe zu diesem Dialog"), label.statusTip());
    QAction action(QStringLiteral("&Beenden"));
    platform::SetHint(&action, QStringLiteral("Karto beenden"));
    EXPECT_EQ(QStringLiteral("Karto beenden"), action.statusTip());
}

TEST(Hints, TheLongHintOfTheWidgetUnderTheMouseGoesToTheStatusHandler)
{
    QStringList seen;
    platform::HintSystem& hints = platform::HintSystem::Instance();
    hints.SetOnHint([&seen](const QString& text) { seen << text; });
    QWidget form;
    auto* label = new QLabel(QStringLiteral("Uhr"), &form);
    platform::SetHint(label, QStringLiteral("Uhr|Die aktuelle Uhrzeit"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(label->mapToGlobal(QPoint(2, 2))));
    QCoreApplication::sendEvent(label, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
    // The handler holds a reference to the local list seen, so it is removed before the list goes
    // out of scope.
    hints.SetOnHint(nullptr);
    // Entering reports the part behind the bar; leaving reports an empty text, which lets a status
    // line clear itself.
    EXPECT_EQ((QStringList{QStringLiteral("Die aktuelle Uhrzeit"), QString()}), seen);
}

TEST(Hints, PlainHintsShowAsToolTipsAfterThePauseUnlessSwitchedOff)
{
    platform::HintSystem& hints = platform::HintSystem::Instance();
    hints.SetHintWindowClass(platform::PlainHintWindowClass());
    // A pause of 20 ms against the wait of 100 ms below leaves room for the tool tip to appear.
    hints.SetHintPause(20);
    QWidget form;
    form.resize(200, 100);
    auto* label = new QLabel(QStringLiteral("Feld"), &form);
    label->setGeometry(10, 10, 100, 25);
    platform::SetHint(label, QStringLiteral("Erscheinungsjahr"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Switched off comes first, so no tool tip of the other round can still be on screen when its
    // absence is checked.
    for (bool on : {false, true}) {
        hints.SetShowHint(on);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(label->mapToGlobal(QPoint(5, 5))),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &move);
        QTest::qWait(100);
        EXPECT_EQ(on, QToolTip::isVisible()) << on;
        EXPECT_EQ(on ? QStringLiteral("Erscheinungsjahr") : QString(), QToolTip::text());
        // Cancels the hint and moves the mouse off the label, so the next round begins with a
        // fresh entry.
        hints.CancelHint();
        QMouseEvent away(QEvent::MouseMove, QPointF(150, 80), QPointF(form.mapToGlobal(QPoint(150, 80))),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &away);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 2000); // the tool tip fades out
    // The instance outlives this test and must not keep the short pause.
    hints.SetHintPause(800);
}

} // namespace
