#pragma once
// The colour picker Tfontcolor ("Schriftfarbe wählen") of the print-mask generator: the 16 colours
// of a mask element as square swatches in two rows of eight. The chosen swatch has a white frame,
// the others a grey one; closing the window in any way takes the chosen swatch's colour into
// ColourNumber and ColourValue. Also the swatch control itself, which the generator shows.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;

// A filled square with a frame; clicking it emits clicked().
class TColourSwatch : public QWidget {
    Q_OBJECT
public:
    explicit TColourSwatch(QWidget* parent = nullptr);

    QColor Fill() const { return fill_; }
    void SetFill(const QColor& colour);
    QColor Frame() const { return frame_; }
    void SetFrame(const QColor& colour);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor fill_ = Qt::black;
    QColor frame_ = Qt::white;
};

// The colour of an element's Farbe 1..16; invalid for any other value.
QColor MaskColourOf(int farbe);

class Tfontcolor : public QDialog {
    Q_OBJECT
public:
    Tfontcolor(QWidget* owner, const QFont& dialogFont);

    QLabel* Label1; // "Schriftfarbe"
    std::array<TColourSwatch*, 16> Swatches;
    QPushButton* BitBtn1; // "S&chließen"

    uint8_t ColourNumber = 1; // in: the swatch framed when shown; out: the chosen one
    QColor ColourValue;

    // Frames the swatch of ColourNumber (swatch 1 when outside 1..16).
    void FormShow();
    // Frames swatch n (1..16) as the chosen one.
    void SwatchClick(int n);
    // The chosen swatch (1..16).
    int Chosen() const;

    void done(int result) override; // every way of closing takes the chosen colour

protected:
    void showEvent(QShowEvent* event) override;
};
