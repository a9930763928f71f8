/*
 * Ends the run as won when the hero touches the trigger, then shows the completion after a delay.
 * on_trigger_enter passes the object to contact, which makes the scene switches and records the
 * level at once and leaves panel, reward and interstitial to Wait.
 */
#include "complete_finish.hpp"
#include "level_finish.hpp"
#include "mission_progress.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/game_object.hpp"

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
    // The tag is tested before win(), because win() takes the run's one end and another object's
    // touch must not use it up.
    if (other.tag() != tags::Player) return;
    if (!LevelRun::win(scene())) return; // the run has ended already: this finish does nothing
    switch_object(PlayerRescueGirls, false);
    switch_object(RescueeGirl, true);
    LevelFinish::cut_away(*this, MobileControl, PlayerCam);
    switch_object(CompleteCam, true);
    start_action(Wait());
    // Recorded in the contact itself, so the record does not depend on Wait living through its
    // five seconds; the reward does.
    LevelFinish::record_level(*this, a, LevelFinish::LevelLine::logged);
}

DelayedAction CompleteFinish::Wait() {
    co_await seconds(completion_delay);
    using S = LevelFinish::Step;
    LevelFinish::complete(*this, Complete_Penal, reward,
                          {S::show_panel, S::pay_reward, S::show_interstitial});
}

} // namespace vantor
