#pragma once
// TRollupForm: the base of the three query windows. A small stay-on-top tool window without the
// window manager's border: it paints its own caption bar and a three-dimensional frame, moves when
// the user drags the caption bar, and rolls up to its caption bar and down again in 15-pixel steps.
//
// The window is placed by screen coordinates (X11 / XWayland). The client area is the window.
#include <QFont>
#include <QRect>
#include <QWidget>

#include <vector>

class QToolButton;

// The geometry of the roll-up frame, without widgets.
struct RollupLayout {
    static constexpr int kStep = 15;          // pixels per roll-up or roll-down step
    static constexpr int kButtonSize = 15;    // caption buttons are 15 x 15
    static constexpr int kCaptionBottom = 20; // the caption bar ends at y = 20

    // The caption bar: from (3, 3) to (clientWidth - 3, 20), right and bottom exclusive.
    static QRect CaptionRect(int clientWidth);
    static bool CaptionHit(int clientWidth, int x, int y);
    // The heights shown while rolling up from `height` to the rolled-up height (buttonHeight + 8),
    // 15 pixels a step; no step goes past it and the last entry is always that height.
    static std::vector<int> RollUpSteps(int height, int buttonHeight);
    // The heights shown while rolling down from `height` to `fullHeight`; ends with fullHeight.
    static std::vector<int> RollDownSteps(int height, int fullHeight);
    // Left of the close button, and of the roll-up/roll-down buttons beside it.
    static int CloseButtonLeft(int clientWidth, int closeWidth);
    static int RollButtonLeft(int closeLeft, bool closeVisible, int rollWidth);
};

class TRollupForm : public QWidget {
    Q_OBJECT
public:
    // A stay-on-top frameless tool window; `owner` (the main window) only parents it for the
    // window manager. The caption buttons are created here: btnRollUp shown, btnRollDown,
    // btnClose and btnMenu hidden.
    explicit TRollupForm(QWidget* owner);

    QToolButton* btnRollUp;
    QToolButton* btnRollDown;
    QToolButton* btnClose;
    QToolButton* btnMenu;

    // Takes the present client height as the unrolled height, places the caption buttons and the
    // caption bar and repaints. Run again after the form changes its height.
    void InitRollup();
    void RollUp();
    void RollDown();
    bool IsRolledUp() const;

    int FullClientHeight() const { return fullClientHeight_; }
    QRect CaptionRect() const { return captionRect_; }
    bool CaptionDragging() const { return captionDragging_; }
    // The caption text as painted: two spaces and the window title (at most 76 characters).
    QString CaptionText() const;

    // Tests and the derived forms: the colours of the bar in either state.
    static QColor CaptionColour(bool active);
    static QColor CaptionTextColour(bool active);
    // The caption bar's font: 13 pixels, smaller when the caption would not end before the roll
    // button.
    QFont CaptionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void PaintRollupCaption(class QPainter& painter);
    void PaintRollupFrame(class QPainter& painter);

private:
    void SetClientHeightShown(int height);

    QRect captionRect_;
    int fullClientHeight_ = 0;
    bool captionDragging_ = false;
    QPoint dragOrigin_; // global mouse position minus window position, for the fallback move
};
