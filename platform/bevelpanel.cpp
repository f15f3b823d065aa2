/*
 * Paints a panel from the outside in and computes the area its frames leave free. paintEvent
 * passes one rectangle through the single border, outer bevel, band and inner bevel, each step
 * shrinking it for the next. InnerRect adds up the same widths without painting, so the two must
 * change together. The setters store a value and request a repaint.
 */
#include "platform/bevelpanel.h"

#include <QPaintEvent>
#include <QPainter>

namespace platform {

namespace {

// Draws `width` nested one-pixel frames, top/left in `topLeft` and bottom/right in `bottomRight`,
// and shrinks `r` by the width.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width)
{
    // Stops early when the rectangle is used up, so a wide bevel on a tiny panel draws nothing
    // outside it. The bottom and right lines come second and therefore own the two shared corners.
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

} // namespace

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void BevelPanel::SetBevelOuter(Bevel b)
{
    outer_ = b;
    update();
}

void BevelPanel::SetBevelInner(Bevel b)
{
    inner_ = b;
    update();
}

void BevelPanel::SetBevelWidth(int width)
{
    // A negative width would make InnerRect larger than the panel.
    bevelWidth_ = std::max(0, width);
    update();
}

void BevelPanel::SetBorderWidth(int width)
{
    borderWidth_ = std::max(0, width);
    update();
}

void BevelPanel::SetSingleBorder(bool on)
{
    single_ = on;
    update();
}

void BevelPanel::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void BevelPanel::SetAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QRect BevelPanel::InnerRect() const
{
    // With a single border, band 3, bevel width 2 and both bevels set, the inset is 1 + 3 + 2 + 2
    // = 8 on each side.
    int inset = ClientInset() + borderWidth_;
    if (outer_ != Bevel::None)
        inset += bevelWidth_;
    if (inner_ != Bevel::None)
        inset += bevelWidth_;
    return rect().adjusted(inset, inset, -inset, -inset);
}

void BevelPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Window);
    const QColor light = pal.color(QPalette::Light);
    const QColor shadow = pal.color(QPalette::Dark);
    QRect r = rect();
    p.fillRect(r, face);
    if (single_)
        Frame3D(p, r, pal.color(QPalette::Shadow), pal.color(QPalette::Shadow), 1);
    auto bevel = [&](Bevel b) {
        if (b == Bevel::Raised)
            Frame3D(p, r, light, shadow, bevelWidth_);
        else if (b == Bevel::Lowered)
            Frame3D(p, r, shadow, light, bevelWidth_);
    };
    bevel(outer_);
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    bevel(inner_);
    if (!caption_.isEmpty()) {
        p.setPen(pal.color(QPalette::WindowText));
        p.setFont(font());
        // Only the horizontal part of the alignment is used; the caption is centred vertically
        // whatever was set.
        p.drawText(r.adjusted(2, 0, -2, 0),
                   int((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine,
                   caption_);
    }
}

} // namespace platform
