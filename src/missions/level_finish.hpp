#pragma once
// The steps every mission finish is made of, each done in one place. The finishes (Level_Complete,
// Level_Complete9, CompleteFinish, Level1Complete, Level5Complete, Plane_Levels) take them in the
// order their own steps give; which steps, and after which delay, is each finish's own (its header
// says). A finish takes them only as the run's first end (LevelRun::win, mission_progress.hpp).
//
// At the finish:
//   record_level()  "Levels" read into the finish's `a` and recorded in "Unlock" (record_level_won,
//                   the one writer of "Unlock"), with the debug line "a = N" first where the finish
//                   writes one;
//   cut_away()      the on-screen controls and the hero's camera switched off, for a finish that cuts
//                   to a camera of its own.
// After the delay, complete() takes the finish's completion steps in the order it lists them:
//   show_panel          the completion panel on
//   pay_reward          the reward added to "Secore" (pay_reward, held at the int limits)
//   clear_knockouts     "Enemy" := 0
//   stop_time_and_sound the time scale and the master volume 0
//   show_interstitial   an interstitial asked of the ad service

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"

#include <cstdint>
#include <initializer_list>

namespace vantor {

class LevelFinish {
public:
    enum class Step { show_panel, pay_reward, clear_knockouts, stop_time_and_sound, show_interstitial };
    // Whether record_level writes the debug line "a = N".
    enum class LevelLine { none, logged };

    static void record_level(Behaviour& finish, std::int32_t& a, LevelLine line);
    static void cut_away(Behaviour& finish, const ObjRef& controls, const ObjRef& hero_camera);
    // `panel` and `reward` are the finish's own fields; the steps are taken in the order given.
    static void complete(Behaviour& finish, const ObjRef& panel, std::int32_t reward,
                         std::initializer_list<Step> steps);
};

} // namespace vantor
