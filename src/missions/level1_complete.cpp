/*
 * Ends the run as won when the hero enters the trigger and halts the vehicle in the same contact.
 * on_trigger_enter hands the object to contact, which needs a true answer from LevelRun::win
 * before it changes anything. The switches and the level record come at once, while panel, reward
 * and interstitial wait for completion_delay.
 */
#include "level1_complete.hpp"
#include "level_finish.hpp"
#include "mission_progress.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/kit/path_follower.hpp"

#include <fmt/format.h>

namespace vantor {

const ClassInfo& Level1Complete::info() {
    static const ClassInfo table = ClassBuilder<Level1Complete>("Level1Complete")
                                       .field("ZigCar", &Level1Complete::ZigCar)
                                       .field("ZigCarCharacter", &Level1Complete::ZigCarCharacter)
                                       .field("CarCamera", &Level1Complete::CarCamera)
                                       .field("Complete_Penal", &Level1Complete::Complete_Penal)
                                       .field("PlayerCam", &Level1Complete::PlayerCam)
                                       .field("MobileControl", &Level1Complete::MobileControl)
                                       .state("a", &Level1Complete::a)
                                       .build();
    return table;
}

void Level1Complete::stop_vehicle() {
    // Without a vehicle only the pause is skipped: contact() still shows the driver, changes the
    // camera and completes the level.
    GameObject* car = need(ZigCar);
    if (!car) return;
    if (auto* follower = car->get_component<PathFollower>()) {
        follower->pause(0.0f); // paused until resumed, and nothing resumes it
    } else if (!reported_no_path_) {
        // The flag keeps the error to one log line for this component, however often the stop is
        // asked for.
        reported_no_path_ = true;
        engine().log().error(fmt::format("Level1Complete: {} has no PathFollower", car->name()));
    }
}

void Level1Complete::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void Level1Complete::contact(const GameObject& other) {
    // Other objects must be turned away before win() is asked, or their touch would use up the
    // run's one end.
    if (other.tag() != tags::Player) return;
    if (!LevelRun::win(scene())) return; // the run has ended already: this finish does nothing
    LevelFinish::cut_away(*this, MobileControl, PlayerCam);
    stop_vehicle();
    switch_object(ZigCarCharacter, true);
    switch_object(CarCamera, true);
    start_action(wait());
    LevelFinish::record_level(*this, a, LevelFinish::LevelLine::logged);
}

DelayedAction Level1Complete::wait() {
    co_await seconds(completion_delay);
    using S = LevelFinish::Step;
    LevelFinish::complete(*this, Complete_Penal, reward,
                          {S::show_panel, S::pay_reward, S::show_interstitial});
}

} // namespace vantor
