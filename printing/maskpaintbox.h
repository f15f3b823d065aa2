#pragma once
// The white drawing area of the mask previews (the preview window, the print-mask manager): a
// paint box in a scroll box. The owner says what is drawn on each paint; the paint box grows
// downwards as the drawing needs room (its height is the scroll box's vertical range).
#include <QScrollArea>
#include <QWidget>

#include <functional>

class QPainter;

class TMaskPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TMaskPaintBox(QWidget* parent = nullptr);

    // Called on every paint with a painter on the box; nothing is drawn while it is empty.
    std::function<void(QPainter&)> OnPaint;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A white scroll box holding a paint box as wide as itself, scrolled vertically in steps of 16.
class TMaskScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TMaskScrollBox(QWidget* parent = nullptr);

    TMaskPaintBox* PaintBox() const { return paintBox_; }
    // The vertical range (the paint box's height); setting it repaints.
    int VertRange() const;
    void SetVertRange(int range);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TMaskPaintBox* paintBox_;
};
