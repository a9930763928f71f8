#pragma once
// How the autoplay bot plays each level, as data. A plan is how its win is named and a list of steps;
// a step is a move aimed at a target of the running scene, with an optional condition that ends it
// early. Targets name the scene through the game's own names: a tag of core/tags.hpp, or a behaviour
// class by its class table, so that a renamed class fails to compile here and a renamed tag is
// renamed in one header.
//
// The step lists are constants that a level's row points at (`level_plans`, plans.cpp); a list serves
// every level played the same way (the four fights).

#include "core/levels.hpp"
#include "core/tags.hpp"
#include "missions/complete_finish.hpp"
#include "missions/level2_complete.hpp"
#include "missions/level9_ist.hpp"
#include "missions/level_complete9.hpp"
#include "platform/core/reflection.hpp"

#include <span>
#include <string>
#include <vector>

namespace vantor::autoplay {

enum class Move {
    fight,        // the nearest standing enemy, until none stands
    go,           // on foot to the target (the centre of its collider), until there or `until`
    fly,          // take off if on the ground, then fly to the target, until there or `until`
    follow_arrow, // wherever the guidance arrow's checkpoint is, on foot or flying when it is high
    wait,         // no input until `until`
};

// What a step aims at: the objects tagged so (the first that is on counts, in scene order, as a tag
// lookup finds it), or the object carrying the one behaviour of a class. Neither: no target.
struct Target {
    const char* tag = nullptr;
    const ClassInfo& (*cls)() = nullptr;

    bool empty() const { return !tag && !cls; }
    // As a play script's selector names it: "tag:Player1", "Level9Ist"; empty for no target.
    std::string selector() const;
};

constexpr Target by_tag(const char* tag) {
    return {tag, nullptr};
}
template <class T> constexpr Target by_class() {
    return {nullptr, &T::info};
}

// Ends a step early: once its target is on (`on`), or once nothing it means is on (`off`).
struct Until {
    enum class When { never, on, off };
    When when = When::never;
    Target what;

    bool empty() const { return when == When::never; }
    // "on:tag:Player12", "off:Level9Ist"; empty for never.
    std::string text() const;
};

constexpr Until until_on(Target t) {
    return {Until::When::on, t};
}
constexpr Until until_off(Target t) {
    return {Until::When::off, t};
}

struct Step {
    Move move;
    Target target{};
    Until until{};
};

// "go to tag:Player11", "fight the nearest standing enemy" (the autoplay's lines and trace say it so).
std::string describe(const Step& step);

struct Plan {
    const char* won_by; // how the level's line names the win; empty: "knock-outs N", counted at the finish
    std::span<const Step> steps;
};

// -- the step lists ---------------------------------------------------------------------------------

inline constexpr Step fight_them_all[] = {{Move::fight}};

// For a level whose course changes before its row does: wherever the arrow points.
inline constexpr Step follow_the_arrow[] = {{Move::follow_arrow, by_tag(tags::Arrow)}};

// Each pickup and drop volume of a rescue switches on the next; the bot stays at one until it does.
inline constexpr Step rescue_the_passengers[] = {
    {Move::go, by_tag(tags::Player11), until_on(by_tag(tags::Player12))},
    {Move::go, by_tag(tags::Player12), until_on(by_tag(tags::Player13))},
    {Move::go, by_tag(tags::Player13), until_on(by_tag(tags::Player14))},
    {Move::go, by_tag(tags::Player14), until_on(by_tag(tags::Player15))},
    {Move::go, by_tag(tags::Player15), until_on(by_tag(tags::Player16))},
    {Move::go, by_tag(tags::Player16)},
};

inline constexpr Step rescue_the_pedestrians[] = {
    {Move::go, by_tag(tags::Player21), until_on(by_tag(tags::Player22))},
    {Move::go, by_tag(tags::Player22), until_on(by_tag(tags::Player23))},
    {Move::go, by_tag(tags::Player23), until_on(by_tag(tags::Player24))},
    {Move::go, by_tag(tags::Player24)},
};

// From the roof at 71 m down to the ambulance point and up again, four times.
inline constexpr Step rescue_from_the_roof[] = {
    {Move::fly, by_tag(tags::Player1), until_on(by_tag(tags::Player2))},
    {Move::fly, by_tag(tags::Player2), until_on(by_tag(tags::Player3))},
    {Move::fly, by_tag(tags::Player3), until_on(by_tag(tags::Player4))},
    {Move::fly, by_tag(tags::Player4), until_on(by_tag(tags::Player5))},
    {Move::fly, by_tag(tags::Player5), until_on(by_tag(tags::Player6))},
    {Move::fly, by_tag(tags::Player6), until_on(by_tag(tags::Player7))},
    {Move::fly, by_tag(tags::Player7), until_on(by_tag(tags::Player8))},
    {Move::fly, by_tag(tags::Player8)},
};

// The beaten man, past the thugs, out of the alley to the ambulance (the volumes have no tags: they
// are found by the behaviours that react to the hero).
inline constexpr Step carry_the_man[] = {
    {Move::go, by_class<Level9Ist>(), until_on(by_class<Level_Complete9>())},
    {Move::go, by_class<Level_Complete9>()},
};

// The drowning girl from the bay to the finish block on the sand.
inline constexpr Step save_the_girl[] = {
    {Move::go, by_class<level2Complete>(), until_on(by_class<CompleteFinish>())},
    {Move::go, by_class<CompleteFinish>()},
};

// The injured woman: her pickup volume, then the drop volume it opens at the hospital.
inline constexpr Step deliver_the_woman[] = {
    {Move::go, by_tag(tags::Player1), until_on(by_tag(tags::InjuredFinish))},
    {Move::go, by_tag(tags::InjuredFinish)},
};

// -- the levels -------------------------------------------------------------------------------------

struct LevelPlan {
    int level;
    Plan plan;
};

// The steps and the win's name of a plan of the level table.
const Plan& plan_of(levels::Plan plan);
// Every level's row of `table` with its plan, level 1 first.
std::vector<LevelPlan> level_plans(const levels::Table& table);
// The plan of a level of `table`, or nullptr when it is not a level.
const Plan* plan_for(const levels::Table& table, int level);

} // namespace vantor::autoplay
