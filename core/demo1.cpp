/*
 * Plays the show in two layers: a star field is computed afresh for each frame, and a text page is
 * painted once into a separate overlay that is ORed over the stars. The frame timer composes and
 * shows images, while the page timer just advances a counter that the next frame reads. When that
 * frame finds a changed page it draws it and returns the page's display time, which restarts the
 * page timer. AboutAnimation::Start has to run before the first frame, because it allocates both
 * images and places the stars.
 */
#include "core/demo1.h"

#include "core/startup.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace {

// Colours as the platform wrote them: $00BBGGRR.
constexpr QRgb kRed = 0x0000FF;
constexpr QRgb kGreen = 0x008000;
constexpr QRgb kLightGreen = 0x00FF00;

// Red is in the lowest byte here, the reverse of Qt's own QRgb, so the bytes are unpacked by hand:
// 0x0000FF becomes (255, 0, 0), red, where QColor(QRgb) would read blue.
QColor FromColorRef(QRgb ref)
{
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// The credit pages: a heading and one or two lines.
struct CreditPage {
    int page;
    const char* heading;
    const char* lines[2];
};
// Page 10 has no entry, so the overlay stays black between the last credit and the home page and
// just the stars show. A null second line is skipped when the page is drawn.
const CreditPage kCredits[] = {
    {4, "Datenbank", {"dBase IV mit Indexdateien", nullptr}},
    {5, "Oberfläche", {"Qt 6 Widgets", nullptr}},
    {6, "Schriften", {"Liberation Fonts", nullptr}},
    {7, "Import & Export", {"Wandler:", "Import- und Exportassistenten"}},
    {8, "Ausgabe", {"Drucker, Word, Text,", "LaTeX, RTF und HTML"}},
    {9, "Dank an", {"alle Anwenderinnen", "und Anwender"}},
};

// Paints the current frame; the show's frame is 320 x 200 and is cut at the box's edge.
class FrameView : public QWidget {
public:
    FrameView(const AboutAnimation& animation, QWidget* parent) : QWidget(parent), animation_(animation)
    {
        // Qt no longer clears the background before a paint, which avoids flicker; paintEvent
        // therefore has to supply the pixels itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The frame is a null image until Start has run, which is the case for the first moments
        // after the box appears.
        if (animation_.FrameBitmap().isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(0, 0, animation_.FrameBitmap());
    }

private:
    const AboutAnimation& animation_;
};

QImage LogoPicture()
{
    InitKartoResources();
    return QImage(QStringLiteral(":/images/logo.png")).convertToFormat(QImage::Format_RGB32);
}

} // namespace

AboutAnimation::AboutAnimation(QImage logo) : logo_(std::move(logo)) {}

int AboutAnimation::Random(int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(random_);
}

// Draws 0..149 and repeats on 75, giving -75..74 without 0. An offset of 0 would stay 0 at any
// depth after the projection in MoveStars, pinning the star to the centre column or row.
qint16 AboutAnimation::RandomOffset()
{
    int v;
    do
        v = Random(150);
    while (v == 75);
    return qint16(v - 75);
}

void AboutAnimation::RenewStar(Star& star, int z)
{
    star.X = RandomOffset();
    star.Y = RandomOffset();
    star.Z = z;
    star.Colour = quint16(Random(65000));
    star.Speed = quint16(Random(8) + 1);
}

void AboutAnimation::Start(unsigned seed)
{
    centreX_ = 160;
    centreY_ = 100;
    speedFactor_ = 75;
    random_.seed(seed);
    // Depths start at 16..4111. The lower bound matters: MoveStars divides by Z / 16, which is 0
    // for any smaller Z.
    for (Star& star : stars_)
        RenewStar(star, Random(4096) + 16);
    frame_ = QImage(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    overlay_ = QImage(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    frame_.fill(Qt::black);
    overlay_.fill(Qt::black);
    lastPage_ = 0;
    pageCounter_ = 0;
}

std::optional<int> AboutAnimation::PageTimerTick()
{
    // The counter still rises at 240, so it reaches 241 and the tick after that returns it to 0.
    if (pageCounter_ > 240) {
        pageCounter_ = 0;
        return 4000;
    }
    ++pageCounter_;
    return std::nullopt;
}

// With Colour 100 and Z 1280 the value is 3200 - 10 = 3190 (0x0C76), so red is 118 and green 12.
// The cast wraps at 65536: Colour 2048 gives 0, and such a star stays invisible at depths from 128
// on.
std::optional<QRgb> AboutAnimation::StarColour(const Star& star)
{
    int value = int(quint16(star.Colour * 32)) - star.Z / 128;
    if (value < 0)
        return std::nullopt;
    return qRgb(value & 0xFF, (value >> 8) & 0xFF, 0);
}

void AboutAnimation::MoveStars()
{
    for (Star& star : stars_) {
        speedFactor_ = std::clamp(speedFactor_, -500, 500);
        int step = (speedFactor_ * star.Speed + speedFactor_) / 8;
        // The second term makes near stars move faster. At factor 75 and Speed 3 the step is 300 /
        // 8 = 37; from Z 1600 the star moves to 1600 - 37 - 592 / 100 = 1558. The renewals below
        // bring Z back to at least 16, which keeps both this divisor and depth above 0.
        star.Z = star.Z - step - (step * 16) / (star.Z / 16);
        if (step >= 0 && star.Z < 16)
            RenewStar(star, 4096);
        else if (step < 0 && star.Z > 4096)
            RenewStar(star, 16);
        // Perspective projection: dividing by depth pushes a star outwards as it comes nearer. For
        // Z 1558 depth is 97, so X 50 lands at 160 - 12800 / 97 = 29.
        int depth = star.Z / 16;
        int x = centreX_ - (star.X * 256) / depth;
        int y = centreY_ - (star.Y * 256) / depth;
        // A star outside the frame is not drawn but keeps its place in the array and goes on
        // moving until its depth renews it.
        if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight)
            continue;
        if (std::optional<QRgb> colour = StarColour(star))
            frame_.setPixel(x, y, *colour);
    }
}

// y is the top of the line on entry and is moved below it, plus 5 pixels, on return, so successive
// calls stack their lines. drawText expects the baseline, hence the added ascent.
void AboutAnimation::DrawCentredText(const QString& text, const char* family, int pointSize, QRgb colour,
                                     bool bold, bool italic, int& y)
{
    QFont font = platform::ScreenFont(QString::fromLatin1(family), pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    QFontMetrics metrics(font);
    QPainter p(&overlay_);
    p.setFont(font);
    p.setPen(FromColorRef(colour));
    int x = qRound((overlay_.width() - metrics.horizontalAdvance(text)) / 2.0);
    p.drawText(x, y + metrics.ascent(), text);
    y += metrics.height() + 5;
}

void AboutAnimation::DrawLogo()
{
    QPainter p(&overlay_);
    p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    p.drawImage(4, 19, logo_);
}

std::optional<int> AboutAnimation::PaintPage(int page)
{
    // Frame calls this for each image, so the early return keeps a page from being repainted and
    // its timer from being restarted on every frame. Page 0 right after Start counts as drawn
    // already.
    if (page == lastPage_)
        return std::nullopt;
    lastPage_ = page;
    overlay_.fill(Qt::black);
    int y = 0;
    if (page == 2 || page == 3) {
        DrawLogo();
        y = 110;
        if (page == 2) {
            DrawCentredText(QStringLiteral("Literaturdatenbank"), "Arial", 16, kRed, true, false, y);
            DrawCentredText(QStringLiteral("Version 1.01"), "Arial", 12, kGreen, true, false, y);
        } else {
            DrawCentredText(QStringLiteral("Entwickelt im"), "Arial", 16, kRed, true, false, y);
            DrawCentredText(QStringLiteral("Karto-Projekt"), "Arial", 16, kRed, true, false, y);
        }
        return 4000;
    }
    for (const CreditPage& credit : kCredits) {
        if (credit.page != page)
            continue;
        y = page <= 6 ? 48 : 28;
        DrawCentredText(QString::fromUtf8(credit.heading), "Times New Roman", 28, kLightGreen, true, true, y);
        y += 20;
        for (const char* line : credit.lines) {
            if (line)
                DrawCentredText(QString::fromUtf8(line), "Arial", 16, kRed, true, false, y);
        }
        return 4000;
    }
    if (page == 11) {
        y = 38;
        DrawCentredText(QStringLiteral("Karto/Win Homepage"), "Times New Roman", 24, kLightGreen, true, true,
                        y);
        y += 20;
        DrawCentredText(QStringLiteral("https://www.example.org"), "Arial", 12, kRed, true, false, y);
        DrawCentredText(QStringLiteral("/karto/"), "Arial", 12, kRed, true, false, y);
        // Picks the direction for pages 61 to 199. From 75 those 139 steps of -1 lead to -64,
        // which reverses the flight; the next round sees a negative factor and climbs back to 75.
        speedStep_ = speedFactor_ > 0 ? -1 : 1;
        return 4000;
    }
    if (page >= 61 && page <= 199) {
        speedFactor_ += speedStep_;
        return 60;
    }
    return 40;
}

std::optional<int> AboutAnimation::Frame()
{
    frame_.fill(Qt::black);
    MoveStars();
    std::optional<int> interval = PaintPage(pageCounter_);
    QPainter p(&frame_);
    // Black overlay pixels are 0 and leave the stars untouched, so no mask is needed; where text
    // and a star meet, their colour bits mix.
    p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    p.drawImage(0, 0, overlay_);
    return interval;
}

TKartoinfo::TKartoinfo(QWidget* owner, const QFont& dialogFont)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), animation_(LogoPicture())
{
    setWindowTitle(QStringLiteral("Kartoinfo"));
    platform::SetClientSize(this, 384, 289);
    platform::ApplyDialogFont(this, dialogFont);

    Panel1 = platform::Place<platform::BevelPanel>(this, {0, 0, 384, 289});
    Panel1->SetBevelInner(platform::BevelPanel::Bevel::Lowered);
    Panel1->SetBevelWidth(2);
    Panel1->SetBorderWidth(2);
    Panel1->SetSingleBorder(true);
    Panel2 = platform::Place<platform::BevelPanel>(Panel1, {26, 22, 330, 210});
    Panel2->SetBevelInner(platform::BevelPanel::Bevel::Lowered);
    Panel2->SetBevelWidth(2);
    Panel2->SetBorderWidth(2);
    PaintBox1 = new FrameView(animation_, Panel2);
    PaintBox1->setGeometry(Panel2->InnerRect());
    Button3 = platform::Place<QPushButton>(Panel1, {146, 246, 90, 27}, QStringLiteral("S&chließen"));
    Button3->setDefault(true);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(AboutAnimation::kFirstPageInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(50);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    FrameTimer = new QTimer(this);
    FrameTimer->setInterval(kFrameIntervalMs);
    connect(FrameTimer, &QTimer::timeout, this, [this] { NextFrame(); });

    platform::CentreOnScreen(this);
}

TKartoinfo::~TKartoinfo()
{
    StopShow();
}

void TKartoinfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Timer2->start();
}

// Stops its own timer first, so it runs once per showing. Start must precede NextFrame, which
// needs the allocated images, and the clock as seed gives each show a different star field.
void TKartoinfo::Timer2Timer()
{
    Timer2->stop();
    stopRequested_ = false;
    animation_.Start(unsigned(QDateTime::currentMSecsSinceEpoch()));
    Timer1->setInterval(AboutAnimation::kFirstPageInterval);
    Timer1->start();
    running_ = true;
    FrameTimer->start();
    NextFrame();
}

void TKartoinfo::Timer1Timer()
{
    Timer1->stop();
    if (std::optional<int> interval = animation_.PageTimerTick())
        Timer1->setInterval(*interval);
    Timer1->start();
}

void TKartoinfo::NextFrame()
{
    if (stopRequested_) {
        StopShow();
        return;
    }
    if (std::optional<int> interval = animation_.Frame())
        Timer1->start(*interval); // a new interval restarts the page timer, as the platform did
    PaintBox1->update();
}

// close() on a visible dialog leads through reject() to done(), so StopShow runs there as well;
// running it repeatedly does no harm.
void TKartoinfo::Button3Click()
{
    stopRequested_ = true;
    close();
}

void TKartoinfo::done(int result)
{
    stopRequested_ = true;
    StopShow();
    QDialog::done(result);
}

void TKartoinfo::StopShow()
{
    Timer1->stop();
    Timer2->stop();
    FrameTimer->stop();
    running_ = false;
}
