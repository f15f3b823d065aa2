/*
 * Places controls at fixed pixel positions, converts font sizes and builds the standard buttons.
 * Place, in the header, creates a widget and calls SetGeometry, which shifts the rectangle by the
 * parent's ClientOrigin; MakeStdButton goes the same way and then adds glyph, hint and click
 * handler. Point sizes become pixels through MulDiv at a fixed 96 dpi, whatever the screen.
 * Centring uses the form's current size, so that has to be set first.
 */
#include "platform/formgeometry.h"

#include "platform/bevelpanel.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"

#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitPlatformResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(platform);
        done = true;
    }
}

namespace platform {

namespace {

// Doubles before dividing and adds 1 so that halves round up: 11 points give 11 * 96 * 2 / 72 =
// 29, then (29 + 1) / 2 = 15 pixels.
int MulDiv(int value, int numerator, int denominator)
{
    // Rounded like the platform's MulDiv for the positive values used here.
    return int((long long)value * numerator * 2 / denominator + 1) / 2;
}

QRect ScreenRectFor(const QWidget* form)
{
    QScreen* screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

void CentreIn(QWidget* form, const QRect& area)
{
    QSize size = form->frameGeometry().size();
    // Before the form is shown its window frame is not reliably known, so it is centred by its
    // size without the frame.
    if (!form->isVisible())
        size = form->size();
    form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace

QPoint ClientOrigin(const QWidget* parent)
{
    if (auto* panel = qobject_cast<const BevelPanel*>(parent)) {
        int inset = panel->ClientInset();
        return {inset, inset};
    }
    return {0, 0};
}

void SetGeometry(QWidget* widget, Geometry g)
{
    // The widget needs its parent by now: in a panel with inset 1, left 8 and top 12 become 9 and
    // 13.
    QPoint origin = ClientOrigin(widget->parentWidget());
    widget->setGeometry(origin.x() + g.left, origin.y() + g.top, g.width, g.height);
}

void SetClientSize(QWidget* form, int width, int height)
{
    form->setFixedSize(width, height);
}

QFont ScreenFont(const QString& family, int pointSize)
{
    QFont font(family);
    font.setPixelSize(std::max(1, MulDiv(pointSize, 96, 72)));
    return font;
}

QFont ScreenFont(const QFont& pointSizedFont)
{
    QFont font = pointSizedFont;
    // A font sized in pixels reports a point size of -1 and passes through unchanged.
    if (font.pointSize() > 0)
        font.setPixelSize(std::max(1, MulDiv(font.pointSize(), 96, 72)));
    return font;
}

QFont PixelFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

int PointSizeOf(const QFont& font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    // Reverses the conversion: 15 pixels give 15 * 72 * 2 / 96 = 22, then (22 + 1) / 2 = 11
    // points.
    return MulDiv(font.pixelSize(), 72, 96);
}

void ApplyDialogFont(QWidget* form, const QFont& dialogFont)
{
    QFont font = form->font();
    font.setFamily(dialogFont.family());
    font.setPixelSize(std::max(1, MulDiv(PointSizeOf(dialogFont), 96, 72)));
    form->setFont(font);
}

void CentreOnScreen(QWidget* form)
{
    CentreIn(form, ScreenRectFor(form));
}

void CentreOnOwner(QWidget* form, const QWidget* owner)
{
    if (owner)
        owner = owner->window();
    if (!owner || !owner->isVisible()) {
        CentreOnScreen(form);
        return;
    }
    CentreIn(form, owner->frameGeometry());
}

QString StdButtonCaption(StdButton kind)
{
    switch (kind) {
    case StdButton::Ok:
        return QStringLiteral("OK");
    case StdButton::Cancel:
        return QStringLiteral("Abbrechen");
    case StdButton::Help:
        return QStringLiteral("&Hilfe");
    case StdButton::Close:
        return QStringLiteral("&Schließen");
    }
    return {};
}

QIcon StdButtonGlyph(StdButton kind)
{
    InitPlatformResources();
    // Indexed by the enum value, so the order must match StdButton.
    static const char* const kGlyphs[] = {":/platform/btn_ok.png", ":/platform/btn_cancel.png",
                                          ":/platform/btn_help.png", ":/platform/btn_close.png"};
    return QIcon(QString::fromLatin1(kGlyphs[int(kind)]));
}

QPushButton* MakeStdButton(QWidget* parent, StdButton kind, Geometry g, const QString& hint,
                           bool closesDialog)
{
    InitPlatformResources();
    auto* button = Place<QPushButton>(parent, g, StdButtonCaption(kind));
    button->setIcon(StdButtonGlyph(kind));
    if (!hint.isEmpty())
        SetHint(button, hint);
    switch (kind) {
    case StdButton::Ok:
        button->setDefault(true);
        if (closesDialog)
            QObject::connect(button, &QPushButton::clicked, button, [button] {
                // The window is looked up at the click, so the button may sit in nested panels; in
                // a window that is no QDialog the click closes nothing.
                if (auto* dialog = qobject_cast<QDialog*>(button->window()))
                    dialog->accept();
            });
        break;
    case StdButton::Cancel:
        if (closesDialog)
            QObject::connect(button, &QPushButton::clicked, button, [button] {
                if (auto* dialog = qobject_cast<QDialog*>(button->window()))
                    dialog->reject();
            });
        break;
    case StdButton::Help:
        QObject::connect(button, &QPushButton::clicked, button, [button] {
            // A context of 0 means there is no help to open, and the click does nothing.
            if (int context = HelpContextOf(button))
                ShowHelp(context);
        });
        break;
    case StdButton::Close:
        QObject::connect(button, &QPushButton::clicked, button, [button] { button->window()->close(); });
        break;
    }
    return button;
}

} // namespace platform
