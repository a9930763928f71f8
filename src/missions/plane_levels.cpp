/*
 * Runs a chain of six stages, each picked by the tag of the touched object and finished by its own
 * delayed action. Stages 1, 3 and 5 are pickups, which trade a pickup volume for a drop volume; 2
 * and 4 are drops, which show the person delivered and open the next pickup. Stage 6 is the last
 * drop: it wins the run, records the level and then completes in two parts, on either side of the
 * moment game time stops.
 */
#include "plane_levels.hpp"
#include "level_finish.hpp"
#include "mission_progress.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/game_object.hpp"

namespace vantor {

const ClassInfo& Plane_Levels::info() {
    using P = Plane_Levels;
    // Built once, on the first call. The quoted names are what need() prints when a reference is
    // not set, so they must match the fields beside them.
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

void Plane_Levels::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void Plane_Levels::contact(const GameObject& other) {
    // Independent tests in a fixed order; an object has one tag, so at most one stage runs.
    const std::string& tag = other.tag();
    if (tag == tags::Player11) {
        // The first person moves from the pickup place to the hero's arms at once; the second and
        // third do so only after the delay, in wait3() and wait5().
        switch_object(Player1Rescue, true);
        switch_object(FPickGril, false);
        start_action(wait1());
    }
    if (tag == tags::Player12) start_action(wait2());
    if (tag == tags::Player13) start_action(wait3());
    if (tag == tags::Player14) start_action(wait4());
    if (tag == tags::Player15) start_action(wait5());
    // The tag is tested first because win() decides the run as a side effect; with the operands
    // swapped, a touch of any volume would win it.
    if (tag == tags::Player16 && LevelRun::win(scene())) {
        start_action(wait6());
        // The level is recorded at the drop itself, before either wait.
        LevelFinish::record_level(*this, a, LevelFinish::LevelLine::logged);
    }
}

DelayedAction Plane_Levels::wait1() {
    co_await seconds(stage_delay);
    switch_object(FPickCube, false);
    switch_object(FDropGrilCube, true);
}

DelayedAction Plane_Levels::wait2() {
    co_await seconds(stage_delay);
    switch_object(FDropGrilCube, false);
    switch_object(FDropGril, true);
    switch_object(SPickCube, true);
    switch_object(Player1Rescue, false);
}

DelayedAction Plane_Levels::wait3() {
    co_await seconds(stage_delay);
    switch_object(SPickCube, false);
    switch_object(SPickGril, false);
    switch_object(SDropCube, true);
    switch_object(Player2Rescue, true);
}

DelayedAction Plane_Levels::wait4() {
    co_await seconds(stage_delay);
    switch_object(SDropCube, false);
    switch_object(SDropGirl, true);
    switch_object(TPickCube, true);
    switch_object(Player2Rescue, false);
}

DelayedAction Plane_Levels::wait5() {
    co_await seconds(stage_delay);
    switch_object(TPickCube, false);
    switch_object(TPickGril, false);
    switch_object(TDropCube, true);
    switch_object(Player3Rescue, true);
}

DelayedAction Plane_Levels::wait6() {
    co_await seconds(stage_delay);
    switch_object(Player3Rescue, false);
    switch_object(TDropGirl, true);
    switch_object(TDropCube, false);
    using S = LevelFinish::Step;
    // Has to follow the scaled wait above: once the time scale is 0, a wait by seconds() would not
    // run out.
    LevelFinish::complete(*this, Complete_Penal, reward, {S::stop_time_and_sound});
    // Game time is stopped now: the panel follows after a wait of real time. No interstitial.
    co_await real_seconds(panel_delay);
    // The reward is paid only here, so it is not yet in the store while the real-time wait lasts,
    // although the level already is.
    LevelFinish::complete(*this, Complete_Penal, reward, {S::show_panel, S::pay_reward});
}

} // namespace vantor
