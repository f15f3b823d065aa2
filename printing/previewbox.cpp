/*
 * Renders the record slots onto a white paint box inside a scroll area and keeps the paint box as
 * high as the rendering needs. Each paint runs the layout anew and may enlarge box_.Range; if the
 * paint box has become too low, it is resized after the paint and painted again. Errors are also
 * shown only after the paint.
 */
#include "printing/previewbox.h"

#include "platform/errorbox.h"
#include "printing/innerrec.h"
#include "printing/printmask.h"

#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

class MaskPreviewBox::Canvas final : public QWidget {
public:
    explicit Canvas(MaskPreviewBox& owner) : owner_(owner)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        owner_.Paint(painter);
    }

private:
    MaskPreviewBox& owner_;
};

MaskPreviewBox::MaskPreviewBox(QWidget* parent) : QScrollArea(parent), paintBox_(new Canvas(*this))
{
    setBackgroundRole(QPalette::Base);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    setWidget(paintBox_);
    // FitPaintBox sets the size by hand; an automatic fit would override the height taken from the
    // range.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(16);
    FitPaintBox();
}

void MaskPreviewBox::ResetRange()
{
    box_.Range = 100;
    errorReported_ = false;
    FitPaintBox();
}

void MaskPreviewBox::Refresh()
{
    errorReported_ = false;
    FitPaintBox();
    paintBox_->update();
}

void MaskPreviewBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    FitPaintBox();
}

// The viewport height is the minimum, so white fills the whole box: with a viewport of 290, a
// range of 100 gives a height of 290 and a range of 500 gives 500.
void MaskPreviewBox::FitPaintBox()
{
    box_.Width = viewport()->width();
    paintBox_->resize(box_.Width, std::max(box_.Range, viewport()->height()));
}

void MaskPreviewBox::Paint(QPainter& painter)
{
    if (!PrintMask || !RecordSlots)
        return;
    box_.Width = viewport()->width();
    PrintMask->LineOverflow = 0;
    lastError_ = PrintMask->RenderRecords(painter, box_, *RecordSlots);
    // The resize waits for the event loop because this code runs inside the paint box's own paint
    // event. Once the height covers the range, no further resize is queued, which ends the cycle.
    if (paintBox_->height() < box_.Range)
        QTimer::singleShot(0, this, [this] { FitPaintBox(); });
    if (!lastError_.isEmpty() && !errorReported_) {
        // Reported after the paint, once for this content.
        errorReported_ = true;
        ++errorsReported_;
        // The message is copied, since another paint may overwrite lastError_ before the box
        // appears.
        QTimer::singleShot(0, this, [guard = QPointer<MaskPreviewBox>(this), message = lastError_] {
            if (guard)
                platform::ErrorBox(guard, message);
        });
    }
}
