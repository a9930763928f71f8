#pragma once
// A test fixture with the real Gameplay scene loaded for one level, run at 50 frames a second.

#include "app/game_classes.hpp"
#include "core/store_keys.hpp"
#include "platform/core/engine.hpp"

#include <gtest/gtest.h>

namespace vantor::test {

class GameplayTest : public ::testing::Test {
protected:
    // The level the scene is loaded for.
    virtual int level() const { return 5; }
    void SetUp() override {
        engine.program_start();
        engine.store().set_int(keys::Levels, level());
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.frame(1.0 / 50);
    }
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
};

} // namespace vantor::test
