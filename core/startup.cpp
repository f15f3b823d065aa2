/*
 * Builds and shows the splash window entirely from its constructor, after making sure that the
 * program's pictures are registered.
 */
#include "core/startup.h"

#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"

#include <QLabel>
#include <QPixmap>

// Q_INIT_RESOURCE declares a function of its own and must therefore not be expanded inside a
// namespace; this plain file-level function gives it a place where the declaration names the right
// symbol.
static void InitKartoQrc()
{
    Q_INIT_RESOURCE(karto);
}

void InitKartoResources()
{
    static bool done = false;
    if (!done) {
        InitKartoQrc();
        done = true;
    }
}

TStartupwindow::TStartupwindow(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    InitKartoResources();
    setWindowTitle(QStringLiteral("Karto"));
    platform::SetClientSize(this, 296, 297);
    auto* frame = platform::Place<platform::BevelPanel>(this, {0, 0, 296, 297});
    frame->SetBevelWidth(2);
    Panel1 = platform::Place<platform::BevelPanel>(frame, {21, 21, 254, 254});
    Panel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    Panel1->SetBevelWidth(2);
    Image1 = platform::Place<QLabel>(Panel1, {2, 2, 250, 250});
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    platform::CentreOnScreen(this);
    show();
}
