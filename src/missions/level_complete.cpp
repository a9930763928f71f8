/*
 * Wins the level in one of two ways: update compares the stored knock-out count with the level's
 * number, and contact reacts to the InjuredFinish tag. Both ask LevelRun::win, so only the first
 * to arrive starts a completion. The count check runs only while Adss is set, which start_handler
 * does; the contact way does not look at it.
 */
#include "level_complete.hpp"
#include "level_finish.hpp"
#include "mission_progress.hpp"

#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

#include <fmt/format.h>

#include <string_view>

namespace vantor {

const ClassInfo& Level_Complete::info() {
    static const ClassInfo table = ClassBuilder<Level_Complete>("Level_Complete")
                                       .field("complete", &Level_Complete::complete)
                                       .field("InjuredGirl", &Level_Complete::InjuredGirl)
                                       .field("HospitalDropCube", &Level_Complete::HospitalDropCube)
                                       .field("HospitalDropGirl", &Level_Complete::HospitalDropGirl)
                                       .field("playerhandGirl", &Level_Complete::playerhandGirl)
                                       .state("a", &Level_Complete::a)
                                       .static_field("Adss", &Level_Complete::Adss, true)
                                       .handler("start", &Level_Complete::start_handler)
                                       .build();
    return table;
}

void Level_Complete::start_handler() {
    Adss = true;
    // The completions stop time, and their waits count game time: with the scale left at 0 no
    // later completion would come.
    engine().time().set_time_scale(1.0f);
}

void Level_Complete::update() {
    if (!Adss) return;
    ProgressStore& store = engine().store();
    a = store.get_int(keys::Levels);
    // Written every frame while armed: formatted on the stack, so a steady frame allocates nothing here.
    char line[24];
    // "Count" and a 32-bit number take at most 5 + 11 = 16 characters, which fits the 24.
    // written.size is the length before any cut, so a longer text needs a larger buffer, or the
    // view below would reach past its end.
    const auto written = fmt::format_to_n(line, sizeof line, "Count{}", store.get_int(keys::Enemy));
    engine().log().debug(std::string_view(line, written.size));
    // A level won by knock-outs is finished when the count equals its number exactly. The count
    // reached disarms the check; it wins the level only as the run's first end.
    const levels::Table& table = levels::table(engine());
    const levels::Level* level = table.level(a);
    // A number without a table row gives null. The test for more than 0 keeps a level without a
    // knock-out goal from being won at a count of 0.
    if (level && level->knockouts > 0 && store.get_int(keys::Enemy) == level->knockouts) {
        if (LevelRun::win(scene())) {
            start_action(Wait());
            record_level_won(store, table, level->number);
        }
        // Disarmed even when win() refuses, since the count would still match in the next frame.
        Adss = false;
    }
}

void Level_Complete::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void Level_Complete::contact(const GameObject& other) {
    const std::string& tag = other.tag();
    // The pickup can repeat, as it ends nothing; the drop below works once per run.
    if (tag == tags::Player1) {
        switch_object(InjuredGirl, false);
        switch_object(HospitalDropCube, true);
        switch_object(playerhandGirl, true);
    }
    if (tag == tags::InjuredFinish && LevelRun::win(scene())) {
        switch_object(HospitalDropGirl, true);
        switch_object(playerhandGirl, false);
        start_action(wait2());
        LevelFinish::record_level(*this, a, LevelFinish::LevelLine::none);
    }
}

// Completion of a win by count. It has the clear_knockouts step, which wait2 leaves out.
DelayedAction Level_Complete::Wait() {
    co_await seconds(completion_delay);
    using S = LevelFinish::Step;
    LevelFinish::complete(
        *this, complete, reward,
        {S::pay_reward, S::show_panel, S::clear_knockouts, S::stop_time_and_sound, S::show_interstitial});
}

DelayedAction Level_Complete::wait2() {
    co_await seconds(completion_delay);
    using S = LevelFinish::Step;
    LevelFinish::complete(*this, complete, reward,
                          {S::pay_reward, S::show_panel, S::stop_time_and_sound, S::show_interstitial});
}

} // namespace vantor
