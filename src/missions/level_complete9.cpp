#include "level_complete9.hpp"
#include "mission_progress.hpp"

#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "platform/collider.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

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
    if (!LevelRun::win(scene())) return; // the run has ended already: this finish does nothing
    start_action(wait());
    a = engine().store().get_int(keys::Levels);
    record_level_won(engine().store(), a);
}

DelayedAction Level_Complete9::wait() {
    co_await seconds(completion_delay);
    switch_object(PlayerDaiyingMan, false);
    switch_object(DropDaiyingMan, true);
    switch_object(Complete_Penal, true);
    Engine& e = engine();
    pay_reward(e.store(), reward);
    e.ads().show_interstitial();
}

} // namespace vantor
