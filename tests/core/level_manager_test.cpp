// The timer's text: nearest whole second, halves away from zero, never "-0".

#include "core/level_manager.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(TimerText, RoundsHalvesAwayFromZeroAndNeverShowsMinusZero) {
    const std::pair<float, const char*> cases[] = {
        {250.0f, "250"}, {249.5f, "250"}, {249.49f, "249"}, {0.5f, "1"},   {0.49f, "0"}, {0.0f, "0"},
        {-0.0f, "0"},    {-0.01f, "0"},   {-0.49f, "0"},    {-0.5f, "-1"}, {1.5f, "2"},  {2.5f, "3"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Level_Manager::format_seconds(seconds), text) << seconds;
}

} // namespace
} // namespace vantor
