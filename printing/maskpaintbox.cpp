/*
 * Provides a white paint surface that leaves its drawing to the OnPaint callback, inside a scroll
 * area that keeps the surface as wide as the viewport.
 */
#include "printing/maskpaintbox.h"

#include <QPainter>
#include <QScrollBar>

TMaskPaintBox::TMaskPaintBox(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TMaskPaintBox::paintEvent(QPaintEvent*)
{
    if (!OnPaint)
        return;
    QPainter painter(this);
    OnPaint(painter);
}

void TMaskPaintBox::mouseDoubleClickEvent(QMouseEvent*)
{
    emit doubleClicked();
}

TMaskScrollBox::TMaskScrollBox(QWidget* parent) : QScrollArea(parent), paintBox_(new TMaskPaintBox)
{
    setBackgroundRole(QPalette::Base);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the viewport width does not change when the paint box grows taller.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area takes ownership of the paint box, which was created without a parent.
    setWidget(paintBox_);
    setWidgetResizable(false);
    verticalScrollBar()->setSingleStep(16);
    paintBox_->resize(viewport()->width(), 100);
}

int TMaskScrollBox::VertRange() const
{
    return paintBox_->height();
}

void TMaskScrollBox::SetVertRange(int range)
{
    paintBox_->resize(viewport()->width(), range);
    paintBox_->update();
}

void TMaskScrollBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Only the width follows the viewport; the height is the range set by the owner and must
    // survive.
    paintBox_->resize(viewport()->width(), paintBox_->height());
}
