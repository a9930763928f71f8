#include "plane_levels.hpp"
#include "mission_progress.hpp"

#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "platform/collider.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

#include <fmt/format.h>

namespace vantor {

const ClassInfo& Plane_Levels::info() {
    using P = Plane_Levels;
    static const ClassInfo table = ClassBuilder<P>("Plane_Levels")
                                       .field("FPickGril", &P::FPickGril)
                                       .field("FPickCube", &P::FPickCube)
                                       .field("FDropGrilCube", &P::FDropGrilCube)
                                       .field("FDropGril", &P::FDropGril)
                                       .field("SPickGril", &P::SPickGril)
                                       .field("SPickCube", &P::SPickCube)
                                       .field("SDropCube", &P::SDropCube)
                                       .field("SDropGirl", &P::SDropGirl)
                                       .field("TPickGril", &P::TPickGril)
                                       .field("TPickCube", &P::TPickCube)
                                       .field("TDropCube", &P::TDropCube)
                                       .field("TDropGirl", &P::TDropGirl)
                                       .field("Player1Rescue", &P::Player1Rescue)
                                       .field("Player2Rescue", &P::Player2Rescue)
                                       .field("Player3Rescue", &P::Player3Rescue)
                                       .field("Complete_Penal", &P::Complete_Penal)
                                       .state("a", &P::a)
                                       .build();
    return table;
}

void Plane_Levels::switch_to(ObjRef& ref, bool on) {
    if (GameObject* o = need(ref)) o->set_active(on);
}

void Plane_Levels::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void Plane_Levels::contact(const GameObject& other) {
    // Independent tests in a fixed order; an object has one tag, so at most one stage runs.
    const std::string& tag = other.tag();
    if (tag == tags::Player11) {
        switch_to(Player1Rescue, true);
        switch_to(FPickGril, false);
        start_action(wait1());
    }
    if (tag == tags::Player12) start_action(wait2());
    if (tag == tags::Player13) start_action(wait3());
    if (tag == tags::Player14) start_action(wait4());
    if (tag == tags::Player15) start_action(wait5());
    if (tag == tags::Player16 && LevelRun::win(scene())) {
        start_action(wait6());
        // The level is recorded at the drop itself, before either wait.
        a = engine().store().get_int(keys::Levels);
        engine().log().debug(fmt::format("a = {}", a));
        record_level_won(engine().store(), a);
    }
}

DelayedAction Plane_Levels::wait1() {
    co_await seconds(stage_delay);
    switch_to(FPickCube, false);
    switch_to(FDropGrilCube, true);
}

DelayedAction Plane_Levels::wait2() {
    co_await seconds(stage_delay);
    switch_to(FDropGrilCube, false);
    switch_to(FDropGril, true);
    switch_to(SPickCube, true);
    switch_to(Player1Rescue, false);
}

DelayedAction Plane_Levels::wait3() {
    co_await seconds(stage_delay);
    switch_to(SPickCube, false);
    switch_to(SPickGril, false);
    switch_to(SDropCube, true);
    switch_to(Player2Rescue, true);
}

DelayedAction Plane_Levels::wait4() {
    co_await seconds(stage_delay);
    switch_to(SDropCube, false);
    switch_to(SDropGirl, true);
    switch_to(TPickCube, true);
    switch_to(Player2Rescue, false);
}

DelayedAction Plane_Levels::wait5() {
    co_await seconds(stage_delay);
    switch_to(TPickCube, false);
    switch_to(TPickGril, false);
    switch_to(TDropCube, true);
    switch_to(Player3Rescue, true);
}

DelayedAction Plane_Levels::wait6() {
    co_await seconds(stage_delay);
    switch_to(Player3Rescue, false);
    switch_to(TDropGirl, true);
    switch_to(TDropCube, false);
    engine().time().set_time_scale(0.0f);
    engine().audio().set_master_volume(0.0f);
    // Game time is stopped now: the panel follows after a wait of real time.
    co_await real_seconds(panel_delay);
    switch_to(Complete_Penal, true);
    pay_reward(engine().store(), reward);
}

} // namespace vantor
