/*
 * Turns the hero's touch of this volume into a finished level. contact() filters by tag and claims
 * the run's one win before it does anything else, then starts the delayed action and records the
 * level; wait() does the rest when its delay is over. The stored level is thus written even if the
 * delayed part never gets to run.
 */
#include "level_complete9.hpp"
#include "level_finish.hpp"
#include "mission_progress.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/game_object.hpp"

namespace vantor {

const ClassInfo& Level_Complete9::info() {
    static const ClassInfo table = ClassBuilder<Level_Complete9>("Level_Complete9")
                                       .field("PlayerDaiyingMan", &Level_Complete9::PlayerDaiyingMan)
                                       .field("DropDaiyingMan", &Level_Complete9::DropDaiyingMan)
                                       .field("Complete_Penal", &Level_Complete9::Complete_Penal)
                                       .state("a", &Level_Complete9::a)
                                       .build();
    return table;
}

void Level_Complete9::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void Level_Complete9::contact(const GameObject& other) {
    if (other.tag() != tags::Player) return;
    // win() decides the run as it answers, so it stands after the tag test: asked first, a touch
    // by some other object would use up the win.
    if (!LevelRun::win(scene())) return; // the run has ended already: this finish does nothing
    start_action(wait());
    LevelFinish::record_level(*this, a, LevelFinish::LevelLine::none);
}

DelayedAction Level_Complete9::wait() {
    co_await seconds(completion_delay);
    switch_object(PlayerDaiyingMan, false);
    switch_object(DropDaiyingMan, true);
    using S = LevelFinish::Step;
    LevelFinish::complete(*this, Complete_Penal, reward,
                          {S::show_panel, S::pay_reward, S::show_interstitial});
}

} // namespace vantor
