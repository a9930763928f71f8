// The knock-out check through the real Gameplay scene: a level is finished exactly when its stored
// count equals its row of the table, and only the levels with a row are finished by knock-outs.
// Each knock-out level of the level table brings exactly as many enemies as its row needs, standing
// on the navigation mesh.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "missions/level_complete.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vantor {
namespace {

class KnockoutCheck : public ::testing::Test {
protected:
    // Starts `level`'s mission, sets the count and runs a frame; gives what "Unlock" holds then.
    std::int32_t unlock_after(std::int32_t level, std::int32_t count) {
        engine.program_start();
        engine.store().set_int(keys::Levels, level);
        engine.store().set_int(keys::Unlock, 0);
        EXPECT_FALSE(engine.load_scene_now("Gameplay"));
        engine.frame(1.0 / 50);
        Level_Manager::instance.get()->LevelsCheck();
        engine.frame(1.0 / 50);
        engine.store().set_int(keys::Enemy, count);
        engine.frame(1.0 / 50);
        return engine.store().get_int(keys::Unlock);
    }
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
};

TEST_F(KnockoutCheck, FinishesExactlyTheRowsOfTheTable) {
    const std::map<std::int32_t, std::int32_t> rows = {{3, 2}, {5, 4}, {7, 2}, {9, 3}, {10, 4}};
    for (std::int32_t level = 0; level <= 11; ++level) {
        for (std::int32_t count = 0; count <= 5; ++count) {
            const auto row = rows.find(level);
            const bool finishes = row != rows.end() && row->second == count;
            EXPECT_EQ(unlock_after(level, count), finishes ? level : 0)
                << "level " << level << ", count " << count;
            EXPECT_EQ(Level_Complete::Adss, !finishes) << "level " << level << ", count " << count;
        }
    }
}

TEST_F(KnockoutCheck, EachKnockoutLevelBringsItsRowOfEnemiesOntoTheNavigationMesh) {
    std::vector<std::string> errors;
    engine.log().add_sink([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::error) errors.emplace_back(line);
    });
    for (const levels::Level& row : levels::table(engine).rows()) {
        if (row.knockouts == 0) continue;
        unlock_after(row.number, 0);
        for (int i = 0; i < 10; ++i)
            engine.frame(1.0 / 50); // the agents join the crowd at a physics step
        std::vector<Fighter*> fighters;
        Fighter::active_in(*engine.scene(), fighters);
        int enemies = 0;
        for (const Fighter* f : fighters)
            if (f->team() == Fighter::Team::enemy && !f->knocked_out()) ++enemies;
        EXPECT_EQ(enemies, row.knockouts) << "level " << row.number;
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

} // namespace
} // namespace vantor
