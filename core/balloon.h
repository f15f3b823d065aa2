#pragma once
// Balloon hints: the program's hints shown as a speech balloon, a rounded (or square) box with a
// pointer whose tip sits at the mouse cursor, a dotted drop shadow and the hint text inside.
//
// The look is one set of unit-wide settings for the whole program; TBalloonHint components read and
// write them (the main window carries one, BalloonHint1). TBalloonHintWindow is the hint window
// class that the program's hint mechanism (platform/hints.h) uses while balloons are active.
// The geometry is plain functions (BalloonSize, PlaceBalloon, ComputeBalloonGeometry) so that it can
// be checked without a window.
#include "platform/hints.h"

#include <QFontMetrics>
#include <QObject>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

enum TBalloonPosition { bpAboveLeft, bpAboveRight, bpBelowLeft, bpBelowRight };
enum TBalloonShape { bsRoundRect, bsRectangle };
using TShadowDepth = int; // 0..16
constexpr TShadowDepth kMaxShadowDepth = 16;

// The unit-wide settings. Defaults at unit start: bpAboveRight, 8, bsRoundRect, -4; the effective
// maximum width is 0 until a MaxWidth is set through TBalloonHint.
extern TBalloonPosition BalloonPosition;
extern TShadowDepth BalloonShadowDepth;
extern TBalloonShape BalloonShape;
extern qint16 BalloonMaxWidth;   // positive: pixels; -n: the screen width divided by n
extern qint16 EffectiveMaxWidth; // pixels, derived from BalloonMaxWidth

// Unit start: sets the defaults above and makes balloons the program's hint window class.
// Called once by the program block before any form exists.
void InitBalloonUnit();

// Switches the program's hint window class to balloons (on) or plain hints (off); the hint window
// is made anew with the new class, the hint switch is kept as it was.
void SetBalloonHintClass(bool on);
bool BalloonHintClassActive();

// The stored values for MaxWidth = `value` on a screen `screenWidth` pixels wide.
struct MaxWidthSetting {
    qint16 stored;
    qint16 effective;
};
MaxWidthSetting ComputeMaxWidth(qint16 value, int screenWidth);

// The window size for `text` in `metrics` with the cursor at `cursorX` on a screen `screen`.
QSize BalloonSize(const QFontMetrics& metrics, const QString& text, int cursorX, const QRect& screen,
                  int effectiveMaxWidth, int shadowDepth);

// Where a balloon of `size` goes for the cursor at `cursor`: the side actually used (flipped at the
// screen edges) and the window's top-left corner.
struct BalloonPlacement {
    TBalloonPosition position;
    QPoint topLeft;
};
BalloonPlacement PlaceBalloon(const QPoint& cursor, const QSize& size, const QRect& screen,
                              TBalloonPosition preferred);

// The parts of a balloon in window coordinates for a window of `size`. Rectangles are half-open as
// the platform drew them: body.right() + 1 is the first column outside the body.
struct BalloonGeometry {
    QRect body;
    QPolygon pointer; // tip, then the two base points on the body's edge
    QRect text;       // body shrunk by 10 on every side
};
BalloonGeometry ComputeBalloonGeometry(const QSize& size, int shadowDepth, TBalloonPosition position);

// The component: five properties that read and write the unit-wide settings straight through.
class TBalloonHint : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(qint16 MaxWidth READ MaxWidth WRITE SetMaxWidth)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int ShadowDepth READ ShadowDepth WRITE SetShadowDepth)
    Q_PROPERTY(int Shape READ Shape WRITE SetShape)
public:
    explicit TBalloonHint(QObject* owner = nullptr);

    bool Active() const;
    void SetActive(bool active);
    qint16 MaxWidth() const { return BalloonMaxWidth; }
    void SetMaxWidth(qint16 value); // uses the primary screen's width
    TBalloonPosition Position() const { return BalloonPosition; }
    void SetPosition(int position);
    TShadowDepth ShadowDepth() const { return BalloonShadowDepth; }
    void SetShadowDepth(int depth); // kept within 0..16
    TBalloonShape Shape() const { return BalloonShape; }
    void SetShape(int shape);
};

// The balloon window. The hint mechanism owns it; ActivateHint places and shows it without taking
// the focus, and while it is shown a mouse button or the second mouse move cancels it.
class TBalloonHintWindow : public QWidget, public platform::HintWindow {
    Q_OBJECT
public:
    TBalloonHintWindow();
    ~TBalloonHintWindow() override;

    void ActivateHint(const QPoint& cursor, const QString& text) override;
    void CancelHint() override;
    bool IsHintShown() const override { return isVisible(); }

    TBalloonPosition EffectivePosition() const { return effectivePosition_; }
    QString HintText() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    void InstallHook();
    void RemoveHook();

    TBalloonPosition effectivePosition_ = bpAboveRight;
    QString text_;
    bool hooked_ = false;
    bool mouseMoveSeen_ = false;
    QPoint lastMove_;
};
