#pragma once
// The autoplay bot in a level: past the cut scene (its skip) and the briefing (OK), then the level's
// plan (plans.hpp) step by step with the hero's controls, until the completion panel's Next. It tells
// the run how the level ended: won (the completion panel), the countdown's or the mission's failure
// panel, the hero down. A level that is not the wanted one is left through its pause panel's Home.

#include "controls.hpp"
#include "movement.hpp"
#include "plans.hpp"
#include "run.hpp"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vantor::autoplay {

class LevelDriver {
public:
    // `trace`: where the trace lines go (nullptr: nowhere).
    LevelDriver(Engine& engine, Controls& controls, Movement& movement, const std::int64_t& frames, int fps,
                std::ostream* trace);

    // The scene changed: no level is being played.
    void left();
    // The level's scene was entered: the stored level is the one here; `wanted` is the run's.
    void enter(Scene& scene, int wanted);
    // The run has recorded this level's end: it is not reported again.
    void ended() { recorded_ = true; }
    // Out through the panels from now on (the level is no more the wanted one).
    void leave() { leaving_ = true; }
    // This frame's input in the level.
    void frame(Run& run);

    int level_here() const { return level_here_; }
    // Where the plan is: "step 2 of 6: go to tag:Player12", "no plan", "all steps done, no finish".
    std::string step_text() const;

private:
    // What the step's target and `until` can mean, found once per step (see gather).
    struct Candidates {
        bool gathered = false;
        std::int64_t found_at = 0;
        std::vector<std::weak_ptr<GameObject>> objects;
    };

    std::int64_t frame() const { return frames_; }
    Fighter* hero();
    void trace(const char* what);
    void play(Fighter& hero);
    void advance();
    void leave_level(Run& run);
    double time_left();
    std::string won_by();

    void gather(const Target& target, Candidates& c);
    GameObject* first_on(const Target& target, Candidates& c);
    static GameObject* on_among(const Candidates& c);
    bool until_reached(const Until& until);
    GameObject* find_target(const Target& target) { return first_on(target, target_objects_); }

    Engine& engine_;
    Controls& controls_;
    Movement& movement_;
    const std::int64_t& frames_;
    int fps_;
    std::ostream* trace_;

    int level_here_ = 0;
    bool recorded_ = false;
    bool leaving_ = false;
    std::weak_ptr<GameObject> fail_panel_, hud_;
    std::size_t step_index_ = 0;
    Candidates target_objects_, until_objects_;
    std::vector<Fighter*> roster_;
};

} // namespace vantor::autoplay
