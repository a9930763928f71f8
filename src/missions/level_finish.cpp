/*
 * Carries out the parts that mission finishes share, on behalf of the behaviour passed in. Each
 * function reaches the store, clock, audio or ads through that behaviour's engine, or switches
 * objects through the behaviour itself, so an unset reference is logged under the finish's own
 * class name. Nothing is remembered between calls.
 */
#include "level_finish.hpp"
#include "mission_progress.hpp"

#include "core/store_keys.hpp"
#include "platform/core/engine.hpp"

#include <fmt/format.h>

namespace vantor {

void LevelFinish::record_level(Behaviour& finish, std::int32_t& a, LevelLine line) {
    Engine& e = finish.engine();
    a = e.store().get_int(keys::Levels);
    if (line == LevelLine::logged) e.log().debug(fmt::format("a = {}", a));
    record_level_won(e.store(), levels::table(e), a);
}

void LevelFinish::cut_away(Behaviour& finish, const ObjRef& controls, const ObjRef& hero_camera) {
    finish.switch_object(controls, false);
    finish.switch_object(hero_camera, false);
}

void LevelFinish::complete(Behaviour& finish, const ObjRef& panel, std::int32_t reward,
                           std::initializer_list<Step> steps) {
    Engine& e = finish.engine();
    // A step runs each time it is listed, so a finish that calls this twice, as Plane_Levels does,
    // must list pay_reward in one call only or the reward is added twice.
    for (const Step step : steps) {
        switch (step) {
        case Step::show_panel:
            finish.switch_object(panel, true);
            break;
        case Step::pay_reward:
            pay_reward(e.store(), reward);
            break;
        case Step::clear_knockouts:
            e.store().set_int(keys::Enemy, 0);
            break;
        case Step::stop_time_and_sound:
            e.time().set_time_scale(0.0f);
            e.audio().set_master_volume(0.0f);
            break;
        case Step::show_interstitial:
            e.ads().show_interstitial();
            break;
        }
    }
}

} // namespace vantor
