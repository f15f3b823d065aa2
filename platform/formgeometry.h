#pragma once
// How Karto's forms are built.
//
// Every form has a fixed client size and places its controls at fixed pixel positions, written in
// the form's constructor as a geometry table: one line per control, parent first, in tab order.
//
//     platform::SetClientSize(this, 384, 289);
//     Panel1 = platform::Place<platform::BevelPanel>(this, {0, 0, 384, 289});
//     Label1 = platform::Place<QLabel>(Panel1, {8, 12, 120, 16}, QStringLiteral("&Name:"));
//     Edit1 = platform::Place<QLineEdit>(Panel1, {132, 8, 200, 24});
//     OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {210, 250, 80, 27}, hint);
//
// - Positions are (left, top, width, height) in pixels, relative to the parent's client area (for a
//   BevelPanel with a single border that is inside the border). No layouts, no .ui files.
// - Fonts are pixel-sized as on a 96-dpi screen (ScreenFont), so the fixed layouts hold at any
//   screen resolution. A dialog copies the name and size of the dialog font (the main window's
//   `schrift`) with ApplyDialogFont in its constructor; children follow unless they set a font
//   attribute themselves (bold labels set only the weight and keep the dialog font's family).
// - A form is centred with CentreOnScreen or CentreOnOwner after its size is set.
// - Hints (tool tips and status-line texts) go through platform::SetHint (platform/hints.h), help
//   contexts through platform::SetHelpContext (platform/helpviewer.h).
// - Widgets are owned by their Qt parent; the pointers these helpers return do not own.
#include <QFont>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <utility>

namespace platform {

// One row of a geometry table.
struct Geometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where the client area of `parent` starts inside the widget (non-zero only for bordered panels).
QPoint ClientOrigin(const QWidget* parent);

// Moves and sizes `widget` to `g`, relative to its parent's client area.
void SetGeometry(QWidget* widget, Geometry g);

// Creates a W as a child of `parent` (constructor arguments first, parent last, as Qt's widget
// constructors take them) and places it at `g`. The parent owns the new widget.
template <class W, class... Args> W* Place(QWidget* parent, Geometry g, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    SetGeometry(w, g);
    return w;
}

// Gives a form the fixed client size width x height (the form cannot be resized).
void SetClientSize(QWidget* form, int width, int height);

// A font as it looks on a 96-dpi screen: the pixel size is MulDiv(pointSize, 96, 72).
// Holder fonts (the main window's `schrift` and `bsschrift`) carry point sizes; forms use this.
QFont ScreenFont(const QString& family, int pointSize);
QFont ScreenFont(const QFont& pointSizedFont);
// A font whose size is given in pixels from the start ("bold Arial 12 pixels").
QFont PixelFont(const QString& family, int pixelSize, bool bold = false);

// The point size a screen font stands for (inverse of ScreenFont; exact for every point size).
int PointSizeOf(const QFont& font);

// Sets the form's font to the name and size of `dialogFont` (the main window's `schrift`);
// style and colour are not taken. Children follow unless they set those attributes themselves.
void ApplyDialogFont(QWidget* form, const QFont& dialogFont);

// Centres a top-level form on the screen it is on (the primary screen before it is shown).
void CentreOnScreen(QWidget* form);
// Centres a top-level form over its owner window; over the screen when it has none.
void CentreOnOwner(QWidget* form, const QWidget* owner);

// The kinds of standard buttons, with their German captions and glyphs.
enum class StdButton {
    Ok,     // "OK": default button; closes a dialog with Accepted
    Cancel, // "Abbrechen": closes a dialog with Rejected (Esc does the same through QDialog)
    Help,   // "&Hilfe": opens the help at the nearest help context of the button or its parents
    Close,  // "&Schließen": closes the window
};

QString StdButtonCaption(StdButton kind);
// The glyph a standard button of that kind shows (a button that changes its kind takes it).
QIcon StdButtonGlyph(StdButton kind);

// Creates a standard button on `parent` at `g` with the hint text the caller gives (may be empty).
// With closesDialog false, Ok and Cancel leave the closing to the caller's own click handler.
QPushButton* MakeStdButton(QWidget* parent, StdButton kind, Geometry g, const QString& hint,
                           bool closesDialog = true);

} // namespace platform
