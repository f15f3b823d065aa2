/*
 * Creates the splash window once and checks the state its constructor leaves, with no show() call:
 * visibility, size, window flags, place on the primary screen and picture.
 */
#include "core/startup.h"
#include "platform/bevelpanel.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(Startupwindow, IsABorderlessCentredWindowOnTopShowingThePicture)
{
    TStartupwindow splash;
    EXPECT_TRUE(splash.isVisible()) << "visible from its creation on";
    EXPECT_EQ(QSize(296, 297), splash.size());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(area.center().x(), splash.geometry().center().x());
    // QRect::center() works in whole pixels, so with the odd height of 297 the two middles may lie
    // one pixel apart.
    EXPECT_NEAR(area.center().y(), splash.geometry().center().y(), 1);
    EXPECT_EQ(platform::BevelPanel::Bevel::Lowered, splash.Panel1->BevelOuter());
    ASSERT_FALSE(splash.Image1->pixmap().isNull());
    EXPECT_EQ(QSize(250, 250), splash.Image1->pixmap().size());
    EXPECT_EQ(QSize(250, 250), splash.Image1->size());
}

} // namespace
