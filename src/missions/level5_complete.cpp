/*
 * Runs a rescue as a chain of stages, each chosen by the tag of the object touched. contact starts
 * the stage's delayed action, which after its wait switches the used volume off and the next one
 * on, so the scene itself holds the order. Tags Player1 to Player8 drive one course and Player21
 * to Player24 the other. Player8 and Player24 ask LevelRun::win and Player9 asks LevelRun::fail,
 * so whichever comes first decides the run.
 */
#include "level5_complete.hpp"
#include "level_finish.hpp"
#include "mission_progress.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

namespace vantor {

const ClassInfo& Level5Complete::info() {
    using L = Level5Complete;
    static const ClassInfo table = ClassBuilder<L>("Level5Complete")
                                       .field("FPickGril", &L::FPickGril)
                                       .field("FPickCube", &L::FPickCube)
                                       .field("FDropGrilCube", &L::FDropGrilCube)
                                       .field("FDropGril", &L::FDropGril)
                                       .field("SPickGril", &L::SPickGril)
                                       .field("SPickCube", &L::SPickCube)
                                       .field("SDropCube", &L::SDropCube)
                                       .field("SDropGirl", &L::SDropGirl)
                                       .field("TPickGril", &L::TPickGril)
                                       .field("TPickCube", &L::TPickCube)
                                       .field("TDropCube", &L::TDropCube)
                                       .field("TDropGirl", &L::TDropGirl)
                                       .field("LPickGril", &L::LPickGril)
                                       .field("LPickCube", &L::LPickCube)
                                       .field("LDropCube", &L::LDropCube)
                                       .field("LDropGirl", &L::LDropGirl)
                                       .field("Player1Rescue", &L::Player1Rescue)
                                       .field("Player2Rescue", &L::Player2Rescue)
                                       .field("Player3Rescue", &L::Player3Rescue)
                                       .field("Player4Rescue", &L::Player4Rescue)
                                       .field("Complete_Penal", &L::Complete_Penal)
                                       .field("failPenal", &L::failPenal)
                                       .field("SecondLevels_FPick", &L::SecondLevels_FPick)
                                       .field("SecondLevels_SPick", &L::SecondLevels_SPick)
                                       .field("SecondLevels_FCube", &L::SecondLevels_FCube)
                                       .field("SecondLevels_SCube", &L::SecondLevels_SCube)
                                       .field("SecondLevels_PlayerGirls", &L::SecondLevels_PlayerGirls)
                                       .field("SecondLevels_PlayerMan", &L::SecondLevels_PlayerMan)
                                       .field("SecondLevels_FDropCube", &L::SecondLevels_FDropCube)
                                       .field("SecondLevels_SDropCube", &L::SecondLevels_SDropCube)
                                       .field("SecondLevels_FDropGirl", &L::SecondLevels_FDropGirl)
                                       .field("SecondLevels_SDropMan", &L::SecondLevels_SDropMan)
                                       .state("a", &L::a)
                                       .build();
    return table;
}

void Level5Complete::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void Level5Complete::contact(const GameObject& other) {
    // Independent tests in a fixed order; an object has one tag, so at most one stage runs.
    const std::string& tag = other.tag();
    // Only this pickup changes the scene in the contact as well as after the wait: the girl moves
    // into the hero's arms at once, and the volumes change two seconds later.
    if (tag == tags::Player1) {
        switch_object(Player1Rescue, true);
        switch_object(FPickGril, false);
        start_action(wait1());
    }
    // A volume stays on during its stage's wait, so touching it again starts a second action.
    // Equal delays keep that one ahead of the next delayed stage: touched at 0 s and 1.5 s, wait2
    // switches at 2.0 and 3.5, while wait3, whose volume comes on at 2.0, switches at 4.0 or
    // later.
    if (tag == tags::Player2) start_action(wait2());
    if (tag == tags::Player3) start_action(wait3());
    if (tag == tags::Player4) start_action(wait4());
    if (tag == tags::Player5) start_action(wait5());
    if (tag == tags::Player6) start_action(wait6());
    if (tag == tags::Player7) start_action(wait7());
    // The tag stands first in the condition, so fail() is asked for this volume only. Asked on
    // other contacts, it would end the run at an ordinary stage. The same order protects win()
    // below.
    if (tag == tags::Player9 && LevelRun::fail(scene())) start_action(wait9());
    if (tag == tags::Player21) start_action(wait21());
    if (tag == tags::Player22) start_action(wait22());
    if (tag == tags::Player23) start_action(wait23());
    // The last drops finish the level, as the run's first end only.
    if (tag == tags::Player24 && LevelRun::win(scene())) {
        // The level is recorded at the touch, while the man is set down and the reward paid later
        // in wait24.
        start_action(wait24());
        LevelFinish::record_level(*this, a, LevelFinish::LevelLine::logged);
    }
    if (tag == tags::Player8 && LevelRun::win(scene())) {
        // Unlike the earlier drops, this one changes the figures and removes its volume at once;
        // wait8 is left with the completion alone.
        switch_object(Player4Rescue, false);
        switch_object(LDropGirl, true);
        switch_object(LDropCube, false);
        start_action(wait8());
        LevelFinish::record_level(*this, a, LevelFinish::LevelLine::logged);
    }
}

// End of the first pickup: the drop volume comes on as the pickup volume goes, so the hero has one
// volume to go to next.
DelayedAction Level5Complete::wait1() {
    co_await seconds(stage_delay);
    switch_object(FPickCube, false);
    switch_object(FDropGrilCube, true);
}

// First drop. SPickCube comes on here and nowhere else in this class, which keeps the second
// pickup closed until the first person is down.
DelayedAction Level5Complete::wait2() {
    co_await seconds(stage_delay);
    switch_object(FDropGrilCube, false);
    switch_object(FDropGril, true);
    switch_object(SPickCube, true);
    switch_object(Player1Rescue, false);
}

// Second pickup. The waiting figure goes and the carried one appears after the same wait, so the
// person is not shown in both places.
DelayedAction Level5Complete::wait3() {
    co_await seconds(stage_delay);
    switch_object(SPickCube, false);
    switch_object(SPickGril, false);
    switch_object(SDropCube, true);
    switch_object(Player2Rescue, true);
}

// Second drop: the carried figure gives way to the delivered one, and TPickCube opens the third
// pickup.
DelayedAction Level5Complete::wait4() {
    co_await seconds(stage_delay);
    switch_object(SDropCube, false);
    switch_object(SDropGirl, true);
    switch_object(TPickCube, true);
    switch_object(Player2Rescue, false);
}

// Third pickup, with the same four kinds of switch as wait3.
DelayedAction Level5Complete::wait5() {
    co_await seconds(stage_delay);
    switch_object(TPickCube, false);
    switch_object(TPickGril, false);
    switch_object(TDropCube, true);
    switch_object(Player3Rescue, true);
}

// Third drop: LPickCube opens the last pickup.
DelayedAction Level5Complete::wait6() {
    co_await seconds(stage_delay);
    switch_object(Player3Rescue, false);
    switch_object(LPickCube, true);
    switch_object(TDropGirl, true);
    switch_object(TDropCube, false);
}

// Last pickup. LDropCube comes on here, and contact() switches it off again at the last drop.
DelayedAction Level5Complete::wait7() {
    co_await seconds(stage_delay);
    switch_object(Player4Rescue, true);
    switch_object(LDropCube, true);
    switch_object(LPickGril, false);
    switch_object(LPickCube, false);
}

DelayedAction Level5Complete::wait8() {
    co_await seconds(last_drop_delay);
    using S = LevelFinish::Step;
    // Time stops in the same call that shows the panel, so no further wait is needed here, unlike
    // in wait24.
    LevelFinish::complete(*this, Complete_Penal, reward,
                          {S::show_panel, S::stop_time_and_sound, S::pay_reward, S::show_interstitial});
}

// The failure end pays no reward and records no level.
DelayedAction Level5Complete::wait9() {
    co_await seconds(stage_delay);
    switch_object(failPenal, true);
    Engine& e = engine();
    // Stage waits still running count game time, so they stand still from here on.
    e.time().set_time_scale(0.0f);
    e.audio().set_master_volume(0.0f);
    e.ads().show_interstitial();
}

// First pickup of the two-person course. Nothing changed at the touch: figures and volumes all
// switch here, after the wait.
DelayedAction Level5Complete::wait21() {
    co_await seconds(stage_delay);
    switch_object(SecondLevels_FPick, false);
    switch_object(SecondLevels_PlayerGirls, true);
    switch_object(SecondLevels_FCube, false);
    switch_object(SecondLevels_FDropCube, true);
}

// The girl's drop: SecondLevels_SCube opens the man's pickup.
DelayedAction Level5Complete::wait22() {
    co_await seconds(stage_delay);
    switch_object(SecondLevels_FDropCube, false);
    switch_object(SecondLevels_FDropGirl, true);
    switch_object(SecondLevels_PlayerGirls, false);
    switch_object(SecondLevels_SCube, true);
}

// The man's pickup: SecondLevels_SDropCube opens the drop that ends this course.
DelayedAction Level5Complete::wait23() {
    co_await seconds(stage_delay);
    switch_object(SecondLevels_SCube, false);
    switch_object(SecondLevels_SPick, false);
    switch_object(SecondLevels_PlayerMan, true);
    switch_object(SecondLevels_SDropCube, true);
}

// Completes in two calls: two seconds of game time after the touch the man is set down and time
// stops, and two real seconds later the panel and reward follow.
DelayedAction Level5Complete::wait24() {
    co_await seconds(stage_delay);
    switch_object(SecondLevels_PlayerMan, false);
    switch_object(SecondLevels_SDropMan, true);
    using S = LevelFinish::Step;
    // The reward is passed but not paid here, as pay_reward is missing from the steps; the second
    // call pays the 300 once.
    LevelFinish::complete(*this, Complete_Penal, reward, {S::stop_time_and_sound});
    // Game time is stopped now: the panel follows after a wait of real time.
    co_await real_seconds(panel_delay);
    LevelFinish::complete(*this, Complete_Penal, reward,
                          {S::show_panel, S::pay_reward, S::show_interstitial});
}

} // namespace vantor
