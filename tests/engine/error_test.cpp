/*
 * Throws an engine::Error and catches it as std::exception, whose what() must return the message
 * unchanged.
 */
#include "engine/error.h"

#include <gtest/gtest.h>

TEST(EngineError, CarriesItsMessage)
{
    try {
        throw engine::Error("Datensatz gesperrt");
    } catch (const std::exception& e) {
        EXPECT_STREQ("Datensatz gesperrt", e.what());
    }
}
