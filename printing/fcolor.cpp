/*
 * Keeps the choice in the swatches themselves: the one with the white frame is the chosen one.
 * FormShow and each click go through SwatchClick, which moves the white frame. Closing runs
 * done(), which looks for that frame and stores its number and colour for the caller. The caller
 * therefore sets ColourNumber before showing the dialog and reads it after closing.
 */
#include "printing/fcolor.h"

#include "common/settings.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "printing/printmask.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kSwatchSize = 28;
constexpr int kSwatchStep = 34;

QColor GreyFrame(const QWidget* w)
{
    return w->palette().color(QPalette::Dark); // the button-shadow colour
}

} // namespace

QColor MaskColourOf(int farbe)
{
    // A number without a mask colour gives a default QColor, which callers can recognise with
    // isValid().
    const std::optional<MaskColour> c = MaskFieldColour(farbe);
    return c ? QColor(c->red, c->green, c->blue) : QColor();
}

TColourSwatch::TColourSwatch(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TColourSwatch::SetFill(const QColor& colour)
{
    fill_ = colour;
    update();
}

void TColourSwatch::SetFrame(const QColor& colour)
{
    frame_ = colour;
    update();
}

void TColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), frame_);
    // The inset of 4 leaves the frame colour as a ring; a disabled swatch looks empty.
    painter.fillRect(rect().adjusted(4, 4, -4, -4), isEnabled() ? fill_ : palette().color(QPalette::Window));
    painter.setPen(Qt::black);
    // A one-pixel outline extends one pixel past the given width and height, hence the reduction.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColourSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        emit clicked();
}

Tfontcolor::Tfontcolor(QWidget* owner, const QFont& dialogFont) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Schriftfarbe wählen"));
    platform::SetClientSize(this, 8 * kSwatchStep + 12, 150);
    platform::ApplyDialogFont(this, dialogFont);

    Label1 = platform::Place<QLabel>(this, {8, 8, 200, 16}, QStringLiteral("Schriftfarbe"));
    for (int n = 1; n <= 16; ++n) {
        // Swatch 10 gives col 1 and row 1, so it sits at x 44, y 64.
        const int col = (n - 1) % 8, row = (n - 1) / 8;
        TColourSwatch* s = platform::Place<TColourSwatch>(
            this, {10 + col * kSwatchStep, 30 + row * kSwatchStep, kSwatchSize, kSwatchSize});
        s->SetFill(MaskColourOf(n));
        connect(s, &TColourSwatch::clicked, this, [this, n] { SwatchClick(n); });
        Swatches[static_cast<size_t>(n - 1)] = s;
    }
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Close,
                                      {8 * kSwatchStep + 12 - 100, 112, 92, 27}, QString());
    BitBtn1->setText(QStringLiteral("S&chließen"));

    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    platform::SetShowHint(this, Settings && Settings->ShowHints != 0);
    platform::CentreOnScreen(this);
}

void Tfontcolor::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void Tfontcolor::FormShow()
{
    SwatchClick(ColourNumber >= 1 && ColourNumber <= 16 ? ColourNumber : 1);
}

void Tfontcolor::SwatchClick(int n)
{
    // All frames are reset first, because Chosen() returns the first white one.
    for (TColourSwatch* s : Swatches)
        s->SetFrame(GreyFrame(this));
    Swatches[static_cast<size_t>(n - 1)]->SetFrame(Qt::white);
}

int Tfontcolor::Chosen() const
{
    for (int n = 1; n <= 16; ++n)
        if (Swatches[static_cast<size_t>(n - 1)]->Frame() == QColor(Qt::white))
            return n;
    // Reached only when no frame is white.
    return 1;
}

void Tfontcolor::done(int result)
{
    // Set before QDialog::done, so handlers of its signals already see the new values.
    ColourNumber = static_cast<uint8_t>(Chosen());
    ColourValue = MaskColourOf(ColourNumber);
    QDialog::done(result);
}
