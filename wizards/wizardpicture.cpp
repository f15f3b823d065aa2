/*
 * Paints the wizards' side picture and places it in a framed label. PlaceWizardPicture derives the
 * picture's size from the frame and has WizardPicture draw it, which registers the resources
 * before it loads the icon.
 */
#include "wizards/wizardpicture.h"

#include "platform/formgeometry.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QtGlobal>

// The library's resources, registered here so that a static build of the library has them too.
static void InitWizardResources()
{
    // A local static is initialised once, so repeated calls register the resources a single time.
    static const bool done = [] {
        Q_INIT_RESOURCE(wandler);
        return true;
    }();
    (void)done;
}

QPixmap WizardPicture(const QSize& size, const QString& word)
{
    InitWizardResources();
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0, 0, 128));
    g.setColorAt(1, QColor(0, 128, 192));
    p.fillRect(pixmap.rect(), g);
    const QPixmap icon(QStringLiteral(":/wandler/karto64.png"));
    // Centred across the width: a picture 160 wide and an icon 64 wide give x = 48.
    p.drawPixmap((size.width() - icon.width()) / 2, 40, icon);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 120, size.width(), 30), Qt::AlignCenter, QStringLiteral("Karto"));
    // The painter holds its own copy of the font, so the new size counts only after setFont is
    // called again.
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRect(0, 150, size.width(), 30), Qt::AlignCenter, word);
    return pixmap;
}

QLabel* PlaceWizardPicture(QWidget* parent, const QRect& frame, const QString& word)
{
    auto* label = platform::Place<QLabel>(parent, {frame.x(), frame.y(), frame.width(), frame.height()});
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(WizardPicture(frame.size() - QSize(4, 4), word));
    return label;
}
