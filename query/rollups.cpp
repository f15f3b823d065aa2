/*
 * Computes the geometry of a roll-up window, then paints and moves the window by it. The layout
 * functions use plain numbers only; the form feeds them its size and places its buttons and
 * caption with the results. Derived forms set their size and the close button's visibility first
 * and then call InitRollup, because painting, hit testing and rolling rely on what it stores or
 * places. Which of the two roll buttons is hidden is the only record of the rolled state.
 */
#include "query/rollups.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

// The cursors and glyphs of the query windows live in this library's resource file.
static void InitQueryResources()
{
    static bool done = false;
    if (!done) {
        // The macro declares a function at global scope, so it can't be expanded inside a
        // namespace; keep this function out of the unnamed one below.
        Q_INIT_RESOURCE(query);
        done = true;
    }
}

namespace {

QToolButton* MakeCaptionButton(QWidget* form, const char* glyph)
{
    auto* b = new QToolButton(form);
    b->setFixedSize(RollupLayout::kButtonSize, RollupLayout::kButtonSize);
    b->setIcon(QIcon(QString::fromLatin1(glyph)));
    b->setIconSize(QSize(11, 11));
    // A click on a caption button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

QRect RollupLayout::CaptionRect(int clientWidth)
{
    // A width of 200 gives a size of 194 x 17: x from 3 to 196, y from 3 to 19.
    return QRect(QPoint(3, 3), QSize(clientWidth - 6, kCaptionBottom - 3));
}

bool RollupLayout::CaptionHit(int clientWidth, int x, int y)
{
    return CaptionRect(clientWidth).contains(x, y);
}

std::vector<int> RollupLayout::RollUpSteps(int height, int buttonHeight)
{
    std::vector<int> steps;
    const int rolled = buttonHeight + 8;
    // Height 60 with a 15-pixel button (rolled height 23) gives 45, 30, 23. The body runs at least
    // once, so a window already rolled up still gets one entry.
    do {
        height = std::max(height - kStep, rolled);
        steps.push_back(height);
    } while (height > rolled);
    return steps;
}

std::vector<int> RollupLayout::RollDownSteps(int height, int fullHeight)
{
    std::vector<int> steps;
    // From 23 to 60 the steps are 38, 53, 60. At full height already, the single entry is
    // fullHeight.
    do {
        height = std::min(height + kStep, fullHeight);
        steps.push_back(height);
    } while (height < fullHeight);
    return steps;
}

int RollupLayout::CloseButtonLeft(int clientWidth, int closeWidth)
{
    return clientWidth - closeWidth - 4;
}

int RollupLayout::RollButtonLeft(int closeLeft, bool closeVisible, int rollWidth)
{
    // With width 200 and 15-pixel buttons closeLeft is 181: the roll button goes to 162 beside a
    // visible close button, or to 177 when that one is hidden.
    return closeVisible ? closeLeft - rollWidth - 4 : closeLeft - 4;
}

TRollupForm::TRollupForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Must come before the buttons are made, as their icons are loaded from these resources.
    InitQueryResources();
    btnRollUp = MakeCaptionButton(this, ":/query/ROLLUP.png");
    btnRollDown = MakeCaptionButton(this, ":/query/ROLLDOWN.png");
    btnClose = MakeCaptionButton(this, ":/query/KILL.png");
    btnMenu = MakeCaptionButton(this, ":/query/ROLLDOWN.png");
    btnRollDown->hide();
    btnClose->hide();
    btnMenu->hide();
    connect(btnRollUp, &QToolButton::clicked, this, [this] { RollUp(); });
    connect(btnRollDown, &QToolButton::clicked, this, [this] { RollDown(); });
}

void TRollupForm::InitRollup()
{
    // Call this only while unrolled: in the rolled state the small height would be stored as the
    // full one, and RollDown could no longer open the window.
    fullClientHeight_ = height();
    btnRollUp->move(btnRollDown->x(), btnRollUp->y());
    captionRect_ = RollupLayout::CaptionRect(width());
    const int closeLeft = RollupLayout::CloseButtonLeft(width(), btnClose->width());
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
    // the form isn't shown yet, and the roll button would be placed as if there were no close
    // button.
    const int rollLeft = RollupLayout::RollButtonLeft(closeLeft, !btnClose->isHidden(), btnRollUp->width());
    btnClose->move(closeLeft, 4);
    btnRollUp->move(rollLeft, 4);
    btnRollDown->move(rollLeft, 4);
    btnMenu->move(closeLeft, 25);
    // Keeps the roll buttons above sibling widgets that a derived form has added since.
    btnRollUp->raise();
    btnRollDown->raise();
    update();
}

bool TRollupForm::IsRolledUp() const
{
    return !btnRollDown->isHidden();
}

QString TRollupForm::CaptionText() const
{
    return QStringLiteral("  ") + windowTitle().left(76);
}

void TRollupForm::SetClientHeightShown(int height)
{
    // Fixing the height moves the minimum and maximum together, so the next step can go either way
    // and the user can't resize the height in between.
    setFixedHeight(height);
    // Paints at once. update() would wait for the event loop, and the steps of one roll would
    // merge into a single paint.
    repaint();
}

void TRollupForm::RollUp()
{
    for (int h : RollupLayout::RollUpSteps(height(), btnRollDown->height()))
        SetClientHeightShown(h);
    // This swap is what IsRolledUp reads, so it comes after the last step: during the animation
    // the form still reports its old state.
    btnRollDown->show();
    btnRollUp->hide();
}

void TRollupForm::RollDown()
{
    for (int h : RollupLayout::RollDownSteps(height(), fullClientHeight_))
        SetClientHeightShown(h);
    btnRollUp->show();
    btnRollDown->hide();
}

QColor TRollupForm::CaptionColour(bool active)
{
    return active ? QColor(0x00, 0x00, 0x80) : QColor(0x80, 0x80, 0x80);
}

QColor TRollupForm::CaptionTextColour(bool)
{
    // White on both bars: light grey on the grey inactive bar could hardly be read.
    return QColor(Qt::white);
}

QFont TRollupForm::CaptionFont() const
{
    // The caption font's 15-pixel cell (13-pixel Arial), smaller where the caption would run
    // under the roll button of a narrow window.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // Both buttons share one position after InitRollup; the shown one is measured.
    const QWidget* roll = btnRollUp->isHidden() ? btnRollDown : btnRollUp;
    const int room = std::max(0, roll->x() - captionRect_.left());
    // Takes the largest size from 13 down to 9 that fits. If even 9 is too wide, the font stays at
    // 9 and the text runs on under the button.
    for (int pixels = 13; pixels >= 9; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(CaptionText()) <= room)
            break;
    }
    return font;
}

void TRollupForm::PaintRollupCaption(QPainter& painter)
{
    const bool active = isActiveWindow();
    painter.fillRect(captionRect_, CaptionColour(active));
    painter.setFont(CaptionFont());
    painter.setPen(CaptionTextColour(active));
    painter.drawText(captionRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, CaptionText());
}

void TRollupForm::PaintRollupFrame(QPainter& painter)
{
    const int w = width(), h = height();
    const QPalette& pal = palette();
    auto line = [&painter](const QColor& c, int x1, int y1, int x2, int y2) {
        painter.setPen(c);
        painter.drawLine(x1, y1, x2, y2);
    };
    const QColor frame(Qt::black), face = pal.color(QPalette::Button), light(Qt::white),
                                   shadow = pal.color(QPalette::Dark);
    // drawLine paints both end points, hence w - 1 and h - 1. Where lines share a corner the later
    // one wins: the face lines take (0, h - 1) and (w - 1, 0) from the black frame, so their order
    // matters.
    line(frame, w - 1, 0, w - 1, h - 1);
    line(frame, 0, h - 1, w - 1, h - 1);
    line(face, 0, 0, 0, h - 1);
    line(face, 0, 0, w - 1, 0);
    line(face, 2, 1, 2, h - 3);
    line(face, 2, 2, w - 3, 2);
    line(light, 1, 1, 1, h - 3);
    line(light, 1, 1, w - 2, 1);
    line(shadow, w - 2, 2, w - 2, h - 2);
    line(shadow, 2, h - 2, w - 3, h - 2);
}

void TRollupForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintRollupCaption(painter);
    PaintRollupFrame(painter);
}

void TRollupForm::changeEvent(QEvent* event)
{
    // The caption is painted here and not by the window manager, so a change of activation (bar
    // colour) or title (text) needs a repaint of its own.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowTitleChange)
        update();
    QWidget::changeEvent(event);
}

void TRollupForm::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && RollupLayout::CaptionHit(width(), p.x(), p.y())) {
        captionDragging_ = true;
        // The grip point inside the window: mouse at (500, 300) and window at (450, 290) give (50,
        // 10). The fallback move subtracts it, so the window doesn't jump to the pointer.
        dragOrigin_ = event->globalPosition().toPoint() - pos();
    }
    QWidget::mousePressEvent(event);
}

void TRollupForm::mouseMoveEvent(QMouseEvent* event)
{
    // The flag is cleared once a system move has begun, since the release may then go to the
    // window manager and never arrive here.
    if (captionDragging_) {
        // The window manager moves the window with the mouse; where it cannot, the form follows
        // the mouse itself.
        if (windowHandle() && windowHandle()->startSystemMove())
            captionDragging_ = false;
        else
            move(event->globalPosition().toPoint() - dragOrigin_);
    }
    QWidget::mouseMoveEvent(event);
}

void TRollupForm::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button ends the drag, not only that of the left one.
    captionDragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
