#pragma once
// The about box TKartoinfo: a star field (200 stars flying towards and, at times, away from the
// viewer) with text pages laid over it: the logo with name and version, credit pages and the home
// page. AboutAnimation is the show without a window: stars, pages, page timing and the composed
// 320 x 200 frame; the form only runs the timers and shows the frame.
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <array>
#include <optional>
#include <random>

class QPushButton;

namespace platform {
class BevelPanel;
}

struct Star {
    qint16 X = 0;       // horizontal offset from the centre axis, -75..74, never 0
    qint16 Y = 0;       // vertical offset, -75..74, never 0
    int Z = 0;          // depth, smaller is nearer; a star past the viewer or beyond 4096 is renewed
    quint16 Speed = 0;  // 1..8
    quint16 Colour = 0; // 0..64999, the colour seed
};

class AboutAnimation {
public:
    static constexpr int kStarCount = 200;
    static constexpr int kFrameWidth = 320;
    static constexpr int kFrameHeight = 200;
    static constexpr int kFirstPageInterval = 500;

    // `logo` is drawn on the logo pages (310 x 74 on black).
    explicit AboutAnimation(QImage logo);

    // Starts a show: centre, speed 75, stars from `seed`, black frame and overlay, page 0.
    void Start(unsigned seed);

    // The page timer's tick: next page, after page 240 back to 0. Returns the interval the timer
    // restarts with when the tick changes it (4000 ms after the wrap), else nothing.
    std::optional<int> PageTimerTick();

    // One frame: black, stars moved and set, the current page over them (by OR). Returns the page
    // timer's new interval when a new page was drawn, else nothing.
    std::optional<int> Frame();

    // Draws page `page` into the overlay when it is not the page drawn last; returns the page timer
    // interval for it then (4000 ms for text pages, 60 ms while the stars change speed, else 40 ms).
    std::optional<int> PaintPage(int page);
    void MoveStars();

    const QImage& FrameBitmap() const { return frame_; }
    const QImage& OverlayBitmap() const { return overlay_; }
    const std::array<Star, kStarCount>& Stars() const { return stars_; }
    int SpeedFactor() const { return speedFactor_; }
    void SetSpeedFactor(int factor) { speedFactor_ = factor; } // kept within -500..500 by MoveStars
    int SpeedStep() const { return speedStep_; }
    int PageCounter() const { return pageCounter_; }
    int LastPage() const { return lastPage_; }

    // Colour of a star pixel: (Colour x 32, kept to 16 bits) - Z div 128, low byte red, high byte
    // green; nothing for a negative value.
    static std::optional<QRgb> StarColour(const Star& star);

private:
    int Random(int n);
    qint16 RandomOffset();
    void RenewStar(Star& star, int z);
    void DrawCentredText(const QString& text, const char* family, int pointSize, QRgb colour, bool bold,
                         bool italic, int& y);
    void DrawLogo();

    QImage logo_;
    QImage frame_;
    QImage overlay_;
    std::array<Star, kStarCount> stars_{};
    std::mt19937 random_;
    int centreX_ = 160;
    int centreY_ = 100;
    int speedFactor_ = 75;
    int speedStep_ = 0;
    int pageCounter_ = 0;
    int lastPage_ = 0;
};

class TKartoinfo : public QDialog {
    Q_OBJECT
public:
    // Frame rate of the show (the original drew frames as fast as the machine allowed).
    static constexpr int kFrameIntervalMs = 20;

    // `dialogFont` is the main window's dialog font (`schrift`); the box takes its name and size.
    TKartoinfo(QWidget* owner, const QFont& dialogFont);
    ~TKartoinfo() override;

    platform::BevelPanel* Panel1;
    platform::BevelPanel* Panel2;
    QWidget* PaintBox1;
    QPushButton* Button3;
    QTimer* Timer1; // page timer
    QTimer* Timer2; // starts the show once the box is visible
    QTimer* FrameTimer;

    const AboutAnimation& Animation() const { return animation_; }
    bool StopRequested() const { return stopRequested_; }
    bool Running() const { return running_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Timer2Timer();
    void Timer1Timer();
    void NextFrame();
    void Button3Click();
    void StopShow();

    AboutAnimation animation_;
    bool stopRequested_ = false;
    bool running_ = false;
};
