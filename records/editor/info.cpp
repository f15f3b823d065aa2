/*
 * Builds the wait window and shows it around a block of work. Holder owns the single instance and
 * keeps the global pointer in step with it, and InfoWindowScope reaches the window through that
 * pointer. Without an instance a scope does nothing, so callers need not check.
 */
#include "records/editor/info.h"

#include "common/settings.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "records/editor/globalform.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QStyle>

#include <memory>

TInfofenster* Infofenster = nullptr;

namespace {
// Made on first use and bound to the global pointer, which Create sets and Free clears.
GlobalForm<TInfofenster>& Holder()
{
    static GlobalForm<TInfofenster> holder(Infofenster);
    return holder;
}
} // namespace

TInfofenster::TInfofenster(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Infofenster"));
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    platform::SetClientSize(this, 298, 102);
    Panel1 = platform::Place<platform::BevelPanel>(this, {0, 0, 298, 102});
    Panel1->SetBevelInner(platform::BevelPanel::Bevel::Lowered);
    Panel1->SetBevelWidth(2);
    Image1 = platform::Place<QLabel>(Panel1, {10, 13, 32, 32});
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Label1 = platform::Place<QLabel>(Panel1, {53, 13, 232, 30});
    Label1->setWordWrap(true);
    Bevel1 = platform::Place<QFrame>(Panel1, {10, 67, 279, 2});
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Label2 = platform::Place<QLabel>(Panel1, {6, 72, 286, 24}, QStringLiteral("Bitte warten ..."));
    Label2->setFont(platform::ScreenFont(QStringLiteral("Arial"), 16));
    // The bold font is derived from the one just set, so it keeps that face and size.
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label2->setAlignment(Qt::AlignCenter);
    platform::CentreOnScreen(this);
}

void CreateInfofenster()
{
    Holder().Create();
}

void FreeInfofenster()
{
    Holder().Free();
}

InfoWindowScope::InfoWindowScope(const QString& text)
{
    if (!Infofenster)
        return;
    Infofenster->show();
    Infofenster->Label1->setText(text);
    // Paints at once: the work that follows may not return to the event loop, and the text would
    // otherwise not appear.
    Infofenster->repaint();
}

InfoWindowScope::~InfoWindowScope()
{
    // Tested again because the window may have been freed during the work.
    if (Infofenster)
        Infofenster->close();
}
