#pragma once
// What every end of a level goes through: the run's outcome, the level won and the reward.
//
// A level run is one load of the Gameplay scene, from its set-up to the next scene load (Restart,
// Next and Home each load one). Its first end decides it: the first finish wins it, the first
// failure (the time limit, a defeat, a mission's failure volume) loses it, and it stays so. A finish
// of a run that has ended records nothing, pays nothing, shows no panel and asks for no
// interstitial, so a run pays its reward once. A failure of a won run does nothing either (its
// countdown stands still); one of a lost run still does its part (the time limit running out after
// a defeat stops time).

#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "platform/core/progress_store.hpp"
#include "platform/core/scene.hpp"

#include <cstdint>

namespace vantor {

class LevelRun {
public:
    enum class Outcome { open, won, lost };

    // The outcome of `scene`'s run so far.
    static Outcome outcome(const Scene& scene) {
        return scene.serial() == decided_scene_ ? outcome_ : Outcome::open;
    }
    static bool won(const Scene& scene) { return outcome(scene) == Outcome::won; }
    // A finish: true when it wins the run, which was open; false when the run has ended already.
    static bool win(const Scene& scene) {
        if (outcome(scene) != Outcome::open) return false;
        decide(scene, Outcome::won);
        return true;
    }
    // A failure: false when the run is won; otherwise the run is lost (from now or from before) and
    // the failure goes ahead.
    static bool fail(const Scene& scene) {
        if (won(scene)) return false;
        decide(scene, Outcome::lost);
        return true;
    }

private:
    static void decide(const Scene& scene, Outcome outcome) {
        decided_scene_ = scene.serial();
        outcome_ = outcome;
    }

    // The scene whose run has ended (serials start at 1) and how: one game a process, so one scene
    // at a time. A new scene has a new serial, so its run starts open without a reset; program
    // start needs none either.
    static inline std::uint64_t decided_scene_ = 0;
    static inline Outcome outcome_ = Outcome::open;
};

// "Unlock" := `level`, for the levels of the level table only (a damaged "Levels" records nothing).
inline void record_level_won(ProgressStore& store, const levels::Table& table, std::int32_t level) {
    if (table.is_level(level)) store.set_int(keys::Unlock, level);
}

// "Secore" += `reward`, held at the int limits: a score near the largest number stops there.
inline void pay_reward(ProgressStore& store, std::int32_t reward) {
    store.set_int(keys::Secore, keys::saturated_add(store.get_int(keys::Secore), reward));
}

} // namespace vantor
