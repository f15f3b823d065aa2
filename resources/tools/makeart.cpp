// Draws the program's pictures (splash, logo, icons, button glyphs) into resources/images.
// The PNGs are kept in the repository; run this after changing a drawing:
//     cmake --build build/dev --target karto_makeart && build/dev/bin/karto_makeart resources/images
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// The size is set in pixels, not points, so the lettering keeps its size in the picture whatever
// the screen resolution.
QFont Font(const char* family, int pixels, bool bold, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QImage Canvas(int w, int h, QColor fill = Qt::transparent)
{
    // A new QImage holds undefined pixels, so the fill is needed even for a transparent picture.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// One index card, tilted by `angle` degrees around its centre, with a coloured tab.
void Card(QPainter& p, QPointF centre, QSizeF size, qreal angle, QColor tab, bool lines)
{
    p.save();
    // Moving the origin to the centre before rotating makes the card turn around its own middle.
    // All later coordinates are relative to that centre, and the restore at the end undoes both
    // for the next card.
    p.translate(centre);
    p.rotate(angle);
    QRectF r(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    // One hundredth of the card's width, so details scale with the card. Pen widths are held at 1
    // or more: for a card 92 wide, 0.8 * 0.92 would give 0.74 and is raised to 1.
    qreal unit = size.width() / 100.0;
    // The tab starts 9 units above the card and is 12 high, so its lowest 3 units lie behind the
    // card. It has to be drawn first for the card to cover that edge.
    QRectF tabRect(r.left() + r.width() * 0.55, r.top() - 9 * unit, r.width() * 0.3, 12 * unit);
    p.setPen(QPen(QColor(90, 70, 40), std::max(1.0, 0.8 * unit)));
    p.setBrush(tab);
    p.drawRoundedRect(tabRect, 3 * unit, 3 * unit);
    QLinearGradient paper(r.topLeft(), r.bottomRight());
    paper.setColorAt(0, QColor(255, 252, 238));
    paper.setColorAt(1, QColor(236, 226, 198));
    p.setBrush(paper);
    p.drawRoundedRect(r, 3 * unit, 3 * unit);
    if (lines) {
        p.setPen(QPen(QColor(200, 60, 50), std::max(1.0, 0.8 * unit)));
        p.drawLine(QPointF(r.left() + 6 * unit, r.top() + 14 * unit),
                   QPointF(r.right() - 6 * unit, r.top() + 14 * unit));
        p.setPen(QPen(QColor(120, 150, 200), std::max(1.0, 0.5 * unit)));
        // Rules the card below the red head line and stops short of the lower edge. A card of 92 x
        // 64 has a unit of 0.92, so the lines start at -9.92, step by 8.28 and end at 23.2: five
        // lines.
        for (qreal y = r.top() + 24 * unit; y < r.bottom() - 6 * unit; y += 9 * unit)
            p.drawLine(QPointF(r.left() + 6 * unit, y), QPointF(r.right() - 6 * unit, y));
    }
    p.restore();
}

// Painted from back to front: sky, glow, cards, box, lettering. Changing the order changes what
// hides what.
QImage Splash()
{
    const int n = 250;
    QImage img = Canvas(n, n);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, n);
    sky.setColorAt(0, QColor(22, 44, 96));
    sky.setColorAt(1, QColor(10, 18, 44));
    p.fillRect(img.rect(), sky);
    QRadialGradient glow(QPointF(125, 118), 120);
    // Both stops have the same colour and differ in alpha alone, so the glow fades into the sky
    // without a visible rim.
    glow.setColorAt(0, QColor(80, 120, 200, 120));
    glow.setColorAt(1, QColor(80, 120, 200, 0));
    p.fillRect(img.rect(), glow);

    // A card-index box with cards standing in it.
    Card(p, {104, 104}, {92, 64}, -8, QColor(214, 64, 52), false);
    Card(p, {128, 98}, {92, 64}, 3, QColor(236, 176, 48), false);
    Card(p, {146, 108}, {92, 64}, 10, QColor(72, 150, 92), true);
    // The box comes after the cards so that they seem to stand in it. The first card, centred at y
    // = 104 and 64 high, reaches down to about 136, while the box starts at 118 and covers the
    // rest.
    QPainterPath box;
    box.moveTo(58, 118);
    box.lineTo(192, 118);
    box.lineTo(184, 162);
    box.lineTo(66, 162);
    box.closeSubpath();
    QLinearGradient wood(0, 118, 0, 162);
    wood.setColorAt(0, QColor(168, 104, 56));
    wood.setColorAt(1, QColor(112, 64, 30));
    p.setPen(QPen(QColor(70, 40, 18), 1.5));
    p.setBrush(wood);
    p.drawPath(box);
    p.setBrush(QColor(230, 214, 170));
    p.drawRoundedRect(QRectF(110, 130, 30, 14), 2, 2);

    p.setPen(QColor(255, 236, 190));
    p.setFont(Font("Times New Roman", 44, true, true));
    p.drawText(QRect(0, 166, n, 48), Qt::AlignCenter, QStringLiteral("Karto"));
    p.setPen(QColor(210, 222, 245));
    p.setFont(Font("Arial", 14, true));
    p.drawText(QRect(0, 208, n, 18), Qt::AlignCenter, QStringLiteral("Literaturdatenbank"));
    p.setFont(Font("Arial", 11, false));
    p.drawText(QRect(0, 226, n, 16), Qt::AlignCenter, QStringLiteral("Version 1.01"));
    return img;
}

QImage Logo()
{
    QImage img = Canvas(310, 74, Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Card(p, {42, 40}, {50, 34}, -8, QColor(214, 64, 52), false);
    Card(p, {52, 42}, {50, 34}, 6, QColor(72, 150, 92), true);
    QFont f = Font("Times New Roman", 62, true, true);
    QPainterPath text;
    // The letters are added as outlines so that the gradient brush can fill them. The 60 is the
    // baseline, not the top of the text.
    text.addText(96, 60, f, QStringLiteral("Karto"));
    QLinearGradient gold(0, 10, 0, 64);
    gold.setColorAt(0, QColor(255, 240, 150));
    gold.setColorAt(0.5, QColor(255, 180, 40));
    gold.setColorAt(1, QColor(200, 90, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawPath(text);
    return img;
}

// The drawing is laid out on a grid of 32 units and scaled by s, which is 0.5 for 16 pixels and 2
// for 64.
QImage Icon(int n)
{
    QImage img = Canvas(n, n);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    qreal s = n / 32.0;
    // Below 32 pixels there is no room for detail, so the small icon has a single upright card
    // without lines.
    if (n >= 32)
        Card(p, {14 * s, 15 * s}, {22 * s, 16 * s}, -10, QColor(214, 64, 52), false);
    Card(p, {18 * s, 18 * s}, {22 * s, 16 * s}, n >= 32 ? 6 : 0, QColor(72, 150, 92), n >= 32);
    QPainterPath box;
    box.moveTo(3 * s, 20 * s);
    box.lineTo(29 * s, 20 * s);
    box.lineTo(27 * s, 30 * s);
    box.lineTo(5 * s, 30 * s);
    box.closeSubpath();
    p.setPen(QPen(QColor(70, 40, 18), std::max(1.0, s)));
    p.setBrush(QColor(150, 90, 44));
    p.drawPath(box);
    return img;
}

// 16 x 16 glyphs of the standard buttons.
QImage Glyph(const char* kind)
{
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QString k = QString::fromLatin1(kind);
    if (k == "ok") {
        QPainterPath tick;
        tick.moveTo(2.5, 8.5);
        tick.lineTo(6.5, 12.5);
        tick.lineTo(13.5, 3.5);
        p.setPen(QPen(QColor(20, 120, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else if (k == "cancel") {
        p.setPen(QPen(QColor(190, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    } else if (k == "help") {
        p.setPen(QPen(QColor(20, 60, 150), 1.2));
        p.setBrush(QColor(70, 130, 220));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(Qt::white);
        p.setFont(Font("Arial", 12, true));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    } else if (k == "close") {
        // With a pen 1 wide, edges on half coordinates such as 4.5 fall on whole pixels and stay
        // sharp despite antialiasing.
        p.setPen(QPen(QColor(90, 60, 30), 1));
        p.setBrush(QColor(190, 140, 80));
        p.drawRect(QRectF(4.5, 1.5, 8, 13));
        p.setBrush(QColor(250, 220, 90));
        p.drawEllipse(QRectF(9.5, 7.5, 2, 2));
        p.setPen(QPen(QColor(60, 60, 60), 1.4));
        p.drawLine(QPointF(1, 14.5), QPointF(15, 14.5));
    }
    return img;
}

// Prints the path on success and an error on failure, and returns the outcome so that main can
// chain the calls.
bool Save(const QImage& img, const QDir& dir, const char* name)
{
    QString path = dir.filePath(QString::fromLatin1(name));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QGuiApplication is constructed, so this must come
    // first. The offscreen plugin lets the tool run without a display, and the application object
    // is still needed for drawing text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: karto_makeart <images directory>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the directory with its missing parents. The result is not tested here; a directory
    // that could not be made shows up as a failed first Save.
    dir.mkpath(QStringLiteral("."));
    // The chain stops at the first file that cannot be written, and later pictures are then
    // neither drawn nor saved. The exit code is 1 in that case, against 2 for a wrong call.
    bool ok = Save(Splash(), dir, "splash.png") && Save(Logo(), dir, "logo.png") &&
              Save(Icon(16), dir, "karto16.png") && Save(Icon(32), dir, "karto32.png") &&
              Save(Icon(64), dir, "karto64.png") && Save(Glyph("ok"), dir, "btn_ok.png") &&
              Save(Glyph("cancel"), dir, "btn_cancel.png") && Save(Glyph("help"), dir, "btn_help.png") &&
              Save(Glyph("close"), dir, "btn_close.png");
    return ok ? 0 : 1;
}
