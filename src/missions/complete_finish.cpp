#include "complete_finish.hpp"
#include "mission_progress.hpp"

#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "platform/collider.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

#include <fmt/format.h>

namespace vantor {

const ClassInfo& CompleteFinish::info() {
    static const ClassInfo table = ClassBuilder<CompleteFinish>("CompleteFinish")
                                       .field("CompleteCam", &CompleteFinish::CompleteCam)
                                       .field("Complete_Penal", &CompleteFinish::Complete_Penal)
                                       .field("PlayerRescueGirls", &CompleteFinish::PlayerRescueGirls)
                                       .field("MobileControl", &CompleteFinish::MobileControl)
                                       .field("RescueeGirl", &CompleteFinish::RescueeGirl)
                                       .field("PlayerCam", &CompleteFinish::PlayerCam)
                                       .state("a", &CompleteFinish::a)
                                       .build();
    return table;
}

void CompleteFinish::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void CompleteFinish::contact(const GameObject& other) {
    if (other.tag() != tags::Player) return;
    if (!LevelRun::win(scene())) return; // the run has ended already: this finish does nothing
    switch_object(PlayerRescueGirls, false);
    switch_object(RescueeGirl, true);
    switch_object(MobileControl, false);
    switch_object(PlayerCam, false);
    switch_object(CompleteCam, true);
    start_action(Wait());
    Engine& e = engine();
    a = e.store().get_int(keys::Levels);
    e.log().debug(fmt::format("a = {}", a));
    record_level_won(e.store(), a);
}

DelayedAction CompleteFinish::Wait() {
    co_await seconds(completion_delay);
    switch_object(Complete_Penal, true);
    Engine& e = engine();
    pay_reward(e.store(), reward);
    e.ads().show_interstitial();
}

} // namespace vantor
