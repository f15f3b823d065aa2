#pragma once
// The preview of a print mask: a white scroll box (vertical step 16) holding the paint box on
// which the records of RecordSlots are rendered through PrintMask on every paint. The paint box
// is as wide as the scroll box and as high as the rendering's vertical range.
//
// A condition value that cannot be converted stops the rendering; its message is shown once, not
// on every repaint, until the caller shows other content (Refresh or ResetRange).
#include "printing/maskrender.h"

#include <QScrollArea>
#include <QString>

class MaskPreviewBox : public QScrollArea {
    Q_OBJECT
public:
    explicit MaskPreviewBox(QWidget* parent = nullptr);

    QWidget* PaintBox() const { return paintBox_; }
    // The vertical range := 100 (another mask is shown; painted at the next Refresh or paint).
    void ResetRange();
    // Paints anew; a rendering error may be reported again.
    void Refresh();

    // The last rendering's error ("" when it completed), and how often one was reported.
    const QString& LastError() const { return lastError_; }
    int ErrorsReported() const { return errorsReported_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    void Paint(QPainter& painter);
    void FitPaintBox();

    QWidget* paintBox_;
    PreviewScrollBox box_;
    QString lastError_;
    bool errorReported_ = false;
    int errorsReported_ = 0;
};
