/*
 * Shows hints as speech balloons whose pointer aims at the cursor. Position, shadow depth, shape
 * and widths are globals: TBalloonHint's setters change them, and TBalloonHintWindow reads them
 * when it shows and paints. ActivateHint passes the text through BalloonSize, PlaceBalloon and
 * ComputeBalloonGeometry, then masks and shows the window; paintEvent computes the same geometry
 * again from the window size and the stored position. While visible, the window filters the
 * application's events and hides on a click or on real mouse movement.
 */
#include "core/balloon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

TBalloonPosition BalloonPosition = bpAboveRight;
TShadowDepth BalloonShadowDepth = 8;
TBalloonShape BalloonShape = bsRoundRect;
qint16 BalloonMaxWidth = -4;
qint16 EffectiveMaxWidth = 0;

namespace {

// Serves as the identity of this hint class: SetBalloonHintClass registers it and
// BalloonHintClassActive compares against it.
const char* const kBalloonClassName = "TBalloonHintWindow";

// A point outside every screen falls back to the primary screen, and with no screen at all to 640
// x 480.
QRect ScreenAt(const QPoint& p)
{
    QScreen* screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 640, 480);
}

int PrimaryScreenWidth()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 640;
}

// A rectangle given by its half-open edges (left, top, right, bottom).
QRect Edges(int left, int top, int right, int bottom)
{
    // QRect's corner constructor includes the second point, hence the subtraction: edges 0 and 10
    // give a width of 10.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Puts the window corner nearest the pointer's tip at the cursor. For cursor (500, 400) and size
// 200 x 100, above left gives (300, 300); below right gives (501, 401), one pixel away from the
// cursor.
QPoint CornerFor(TBalloonPosition position, const QPoint& c, const QSize& size)
{
    switch (position) {
    case bpAboveLeft:
        return {c.x() - size.width(), c.y() - size.height()};
    case bpAboveRight:
        return {c.x(), c.y() - size.height()};
    case bpBelowLeft:
        return {c.x() - size.width(), c.y()};
    case bpBelowRight:
        break;
    }
    return {c.x() + 1, c.y() + 1};
}

// The balloon's outline (body and pointer as one shape), shifted by `shift`, through pixel centres
// so that a one-pixel pen covers the same pixels as the platform's outline did.
QPainterPath BalloonPath(const BalloonGeometry& g, TBalloonShape shape, int shift)
{
    QRectF body = QRectF(g.body).adjusted(0.5, 0.5, -0.5, -0.5).translated(shift, shift);
    QPainterPath outline;
    if (shape == bsRoundRect)
        outline.addRoundedRect(body, 10, 10);
    else
        outline.addRect(body);
    QPolygonF pointer;
    for (const QPoint& p : g.pointer)
        pointer << QPointF(p) + QPointF(0.5 + shift, 0.5 + shift);
    QPainterPath tip;
    tip.addPolygon(pointer);
    tip.closeSubpath();
    // The pointer's base lies exactly on the body's edge line. Uniting the two removes that shared
    // line, so the pen draws one continuous outline.
    return outline.united(tip).simplified();
}

} // namespace

void InitBalloonUnit()
{
    BalloonPosition = bpAboveRight;
    BalloonShadowDepth = 8;
    BalloonShape = bsRoundRect;
    BalloonMaxWidth = -4;
    SetBalloonHintClass(true);
}

// Hints are off while the class is exchanged and then return to their former state, so hints that
// were disabled stay disabled.
void SetBalloonHintClass(bool on)
{
    platform::HintSystem& hints = platform::HintSystem::Instance();
    bool show = hints.ShowHint();
    hints.SetShowHint(false);
    if (on)
        hints.SetHintWindowClass(
            {QString::fromLatin1(kBalloonClassName), [] { return std::make_unique<TBalloonHintWindow>(); }});
    else
        hints.SetHintWindowClass(platform::PlainHintWindowClass());
    hints.SetShowHint(show);
}

bool BalloonHintClassActive()
{
    return platform::HintSystem::Instance().WindowClass().name == QLatin1String(kBalloonClassName);
}

// A negative value means a fraction of the screen: -4 on 1024 pixels is stored as -4 and takes
// effect as 256. A positive value is capped only in the stored copy: 2000 is stored as 1024 but
// stays 2000 in effect, where BalloonSize limits it further. Only negative values are used as
// divisors, so zero cannot divide.
MaxWidthSetting ComputeMaxWidth(qint16 value, int screenWidth)
{
    MaxWidthSetting s;
    s.stored = value < screenWidth ? value : qint16(screenWidth);
    s.effective = value < 0 ? qint16(screenWidth / std::abs(int(value))) : value;
    return s;
}

// The margin of 35 is 15 beside the body plus 10 on each side of the text; the height adds 19 for
// the pointer, 20 around the text and one spare pixel. With shadow 8, a text of 100 x 16 gives 143
// x 64. The minimum width of 61 leaves room for the pointer, whose base reaches 41 pixels inwards.
QSize BalloonSize(const QFontMetrics& metrics, const QString& text, int cursorX, const QRect& screen,
                  int effectiveMaxWidth, int shadowDepth)
{
    int margin = shadowDepth + 35;
    // The wider side of the cursor counts, because PlaceBalloon can flip the balloon to that side.
    int room = std::max(cursorX - screen.left(), screen.left() + screen.width() - cursorX);
    int limit = std::min(effectiveMaxWidth, room);
    QRect measured = metrics.boundingRect(QRect(0, 0, limit - margin, 0x7fff), Qt::TextWordWrap, text);
    return {std::max(measured.width() + margin, 61), measured.height() + 40 + shadowDepth};
}

// The position is taken apart as below * 2 + right. On a 1024 x 768 screen at the origin, cursor
// (1000, 20), size 143 x 64 and above right would start at (1000, -44); both parts flip, giving
// below left at (857, 20). If both opposite edges are crossed, the later test wins, so below and
// right are chosen. The new place is not tested again.
BalloonPlacement PlaceBalloon(const QPoint& cursor, const QSize& size, const QRect& screen,
                              TBalloonPosition preferred)
{
    QPoint r = CornerFor(preferred, cursor, size);
    int below = int(preferred) / 2;
    int right = int(preferred) % 2;
    if (r.y() + size.height() > screen.top() + screen.height())
        below = 0;
    if (r.y() < screen.top())
        below = 1;
    if (r.x() + size.width() > screen.left() + screen.width())
        right = 0;
    if (r.x() < screen.left())
        right = 1;
    auto effective = TBalloonPosition(below * 2 + right);
    if (effective != preferred)
        r = CornerFor(effective, cursor, size);
    return {effective, r};
}

// All coordinates are relative to the window. The shadow's strip stays free at the right and
// bottom, and the body moves away from the pointer's side. For 143 x 64, shadow 8 and above right,
// the body is 120 x 37 at (15, 0), the tip (0, 56) and the base runs from (21, 36) to (41, 36).
BalloonGeometry ComputeBalloonGeometry(const QSize& size, int sd, TBalloonPosition position)
{
    const int w = size.width();
    const int h = size.height();
    QRect body = Edges(0, 0, w - sd - 15, h - sd - 19);
    QPoint p0, p1, p2;
    switch (position) {
    case bpAboveLeft:
        p0 = {w - sd, h - sd};
        p1 = {p0.x() - 21, p0.y() - 20};
        p2 = {p0.x() - 41, p0.y() - 20};
        break;
    case bpAboveRight:
        body.translate(15, 0);
        p0 = {0, h - sd};
        p1 = {21, p0.y() - 20};
        p2 = {41, p0.y() - 20};
        break;
    case bpBelowLeft:
        body.translate(0, 19);
        p0 = {w - sd, 0};
        p1 = {p0.x() - 21, 19};
        p2 = {p0.x() - 41, 19};
        break;
    case bpBelowRight:
        body.translate(15, 19);
        p0 = {0, 0};
        p1 = {21, 19};
        p2 = {41, 19};
        break;
    }
    BalloonGeometry g;
    g.body = body;
    g.pointer << p0 << p1 << p2;
    g.text = body.adjusted(10, 10, -10, -10);
    return g;
}

// The shape is global, so creating another object also resets a shape that was set through an
// earlier one.
TBalloonHint::TBalloonHint(QObject* owner) : QObject(owner)
{
    BalloonShape = bsRoundRect;
}

bool TBalloonHint::Active() const
{
    return BalloonHintClassActive();
}

void TBalloonHint::SetActive(bool active)
{
    if (active != Active())
        SetBalloonHintClass(active);
}

// The fraction is worked out from the primary screen's width at this moment; a later change of
// resolution needs another call.
void TBalloonHint::SetMaxWidth(qint16 value)
{
    MaxWidthSetting s = ComputeMaxWidth(value, PrimaryScreenWidth());
    BalloonMaxWidth = s.stored;
    EffectiveMaxWidth = s.effective;
}

// Clamped because PlaceBalloon's arithmetic relies on the four valid values; anything lower
// becomes above left, anything higher below right.
void TBalloonHint::SetPosition(int position)
{
    BalloonPosition = TBalloonPosition(std::clamp(position, int(bpAboveLeft), int(bpBelowRight)));
}

void TBalloonHint::SetShadowDepth(int depth)
{
    BalloonShadowDepth = std::clamp(depth, 0, kMaxShadowDepth);
}

void TBalloonHint::SetShape(int shape)
{
    BalloonShape = shape == bsRectangle ? bsRectangle : bsRoundRect;
}

// The window takes neither focus nor mouse events, so typing and clicking go on in the window
// beneath it. The translucent background is what lets paintEvent leave the area around the balloon
// clear.
TBalloonHintWindow::TBalloonHintWindow()
    : QWidget(nullptr,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
}

// Covers a window destroyed while its event filter is still installed.
TBalloonHintWindow::~TBalloonHintWindow()
{
    RemoveHook();
}

void TBalloonHintWindow::ActivateHint(const QPoint& cursor, const QString& text)
{
    text_ = text;
    QRect screen = ScreenAt(cursor);
    QSize size =
        BalloonSize(QFontMetrics(font()), text, cursor.x(), screen, EffectiveMaxWidth, BalloonShadowDepth);
    BalloonPlacement placement = PlaceBalloon(cursor, size, screen, BalloonPosition);
    // Kept for paintEvent, which must draw the pointer on the side really used and not the
    // preferred one.
    effectivePosition_ = placement.position;
    resize(size);
    move(placement.topLeft);

    // Where no compositor blends the translucent parts, the window is cut to the balloon's shape.
    BalloonGeometry g = ComputeBalloonGeometry(size, BalloonShadowDepth, effectivePosition_);
    QPainterPath shape =
        BalloonPath(g, BalloonShape, 0).united(BalloonPath(g, BalloonShape, BalloonShadowDepth));
    // The stroke widens the mask by about one pixel all round, so the outline and its smoothed
    // edge are not cut off.
    QPainterPathStroker edge;
    edge.setWidth(2);
    setMask(QRegion(shape.united(edge.createStroke(shape)).toFillPolygon().toPolygon()));

    show();
    raise();
    update();
    // Forgets the last mouse position, so the first movement after showing only sets a new
    // reference point.
    mouseMoveSeen_ = false;
    InstallHook();
}

// Hiding triggers hideEvent, which removes the event filter; that way the filter goes however the
// window is hidden.
void TBalloonHintWindow::CancelHint()
{
    hide();
}

void TBalloonHintWindow::paintEvent(QPaintEvent*)
{
    BalloonGeometry g = ComputeBalloonGeometry(size(), BalloonShadowDepth, effectivePosition_);
    QPainter p(this);
    // Source mode overwrites the old pixels with transparency; blending a transparent colour over
    // them would change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Painted before the body, which then covers all but the shifted edge.
    if (BalloonShadowDepth > 0) {
        // The dotted shadow: every other pixel dark, as the checkerboard dither of the original.
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::black, Qt::Dense4Pattern));
        p.drawPath(BalloonPath(g, BalloonShape, BalloonShadowDepth));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(BalloonPath(g, BalloonShape, 0));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setFont(font());
    p.drawText(g.text, Qt::TextWordWrap, text_);
}

void TBalloonHintWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    RemoveHook();
}

// The flag makes repeated calls harmless, as when ActivateHint runs again while the balloon is
// still visible.
void TBalloonHintWindow::InstallHook()
{
    if (!hooked_) {
        qApp->installEventFilter(this);
        hooked_ = true;
    }
}

void TBalloonHintWindow::RemoveHook()
{
    if (hooked_) {
        qApp->removeEventFilter(this);
        hooked_ = false;
    }
}

// Returns false throughout, so the filter only watches and each event still reaches its receiver.
// After showing, a move to (300, 200) becomes the reference point, the same point reported again
// for another widget is ignored, and (301, 200) hides the balloon.
bool TBalloonHintWindow::eventFilter(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        if (receiver->isWidgetType())
            CancelHint();
        break;
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove: {
        // One movement reaches the filter once per widget it passes; count it once.
        QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!receiver->isWidgetType() || (mouseMoveSeen_ && at == lastMove_))
            break;
        if (mouseMoveSeen_)
            CancelHint();
        mouseMoveSeen_ = true;
        lastMove_ = at;
        break;
    }
    default:
        break;
    }
    return false;
}
