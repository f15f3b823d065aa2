/*
 * Checks that WaitCursor objects nest and that each takes back its own override cursor, whether
 * its scope ends normally or by an exception.
 */
#include "platform/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

Qt::CursorShape Shown()
{
    // Qt returns null when no override is set; reporting the arrow then makes a comparison fail
    // instead of crashing.
    QCursor* c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

TEST(WaitCursor, ShowsTheHourglassForItsScopeAlsoWhenAnExceptionLeavesIt)
{
    ASSERT_EQ(nullptr, QGuiApplication::overrideCursor());
    {
        platform::WaitCursor outer;
        EXPECT_EQ(Qt::WaitCursor, Shown());
        {
            platform::WaitCursor inner;
            EXPECT_EQ(Qt::WaitCursor, Shown());
        }
        EXPECT_EQ(Qt::WaitCursor, Shown()) << "the outer hourglass stays";
    }
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    try {
        platform::WaitCursor busy;
        throw std::runtime_error("Tabelle gesperrt");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
}

} // namespace
