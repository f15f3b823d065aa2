// Test entry point for everything above the engine: one offscreen QApplication for the run.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/messagebox.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A message box that no test script expects fails the running test instead of aborting.
    platform::SetScriptFailureReporter([](const auto& message) { ADD_FAILURE() << message; });
    return RUN_ALL_TESTS();
}
