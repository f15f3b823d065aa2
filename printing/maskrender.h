#pragma once
// The on-screen rendering of records through the print mask: one running text without pages,
// wrapped at the width of the preview's scroll box, in the mask font's face at 11 points with the
// elements' styles and colours, raw text (between "|" marks) on silver. The print dialog, the
// print-mask manager and the preview window paint their previews with it.
//
// The layout works on a PreviewCanvas, so that it is the same on a widget, an image or a test's
// measuring canvas; PainterPreviewCanvas is the one over a QPainter.
#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class TInnerrec;
class tprintmask;

// The drawing surface of one rendering pass, in pixels.
class PreviewCanvas {
public:
    virtual ~PreviewCanvas() = default;
    // The canvas font: the mask font's family at 11 points, then the element styles.
    virtual void SetFont(const QFont& font) = 0;
    virtual void SetStyle(bool bold, bool italic, bool underline) = 0;
    virtual void SetUnderline(bool underline) = 0;
    virtual void SetColour(const QColor& colour) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;
    // Draws text with its top-left corner at (x, y) on silver (raw) or white.
    virtual void DrawText(int x, int y, const QString& text, bool raw) = 0;
    // A dash-dot line from (x1, y) to (x2, y) in the text colour.
    virtual void DrawDashDotLine(int x1, int x2, int y) = 0;
};

// The scroll box the preview sits in: its width gives the right limit (Width - 40) and its
// vertical range grows as lines are added. Callers keep Range between passes and reset it when
// they load another mask.
struct PreviewScrollBox {
    int Width = 0;
    int Range = 100;
};

// Renders the slots through the mask (the layout of tprintmask::RenderRecords). Returns the
// message of a condition value that cannot be converted, which stops the pass at that element,
// or an empty text when the pass completed.
QString RenderMaskRecords(tprintmask& mask, TInnerrec& records, PreviewCanvas& canvas,
                          PreviewScrollBox& scrollBox);

// PreviewCanvas over a painter (a widget's paint event, an image).
class PainterPreviewCanvas final : public PreviewCanvas {
public:
    explicit PainterPreviewCanvas(QPainter& painter);
    void SetFont(const QFont& font) override;
    void SetStyle(bool bold, bool italic, bool underline) override;
    void SetUnderline(bool underline) override;
    void SetColour(const QColor& colour) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;
    void DrawText(int x, int y, const QString& text, bool raw) override;
    void DrawDashDotLine(int x1, int x2, int y) override;

private:
    void Apply();
    QPainter& painter_;
    QFont font_;
    QColor colour_ = Qt::black;
};
