#include "plans.hpp"

#include <fmt/format.h>

namespace vantor::autoplay {

namespace {

constexpr LevelPlan plans[] = {
    {1, {"rescue 3 people", rescue_the_passengers}},  // the falling plane's passengers to the ambulance
    {2, {"rescue 2 people", rescue_the_pedestrians}}, // the pedestrians at the oil tanker
    {3, {"", fight_them_all}},                        // the bus hijackers
    {4, {"rescue 4 people", rescue_from_the_roof}},   // the burning office, by air
    {5, {"", fight_them_all}},                        // the bank robbers
    {6, {"delivery", deliver_the_woman}},             // the injured woman to the hospital
    {7, {"carry to safety", carry_the_man}},          // the man beaten in the narrow street
    {8, {"rescue from the water", save_the_girl}},    // the drowning girl
    {9, {"", fight_them_all}},                        // the goons chasing a girl
    {10, {"", fight_them_all}},                       // the thugs and their boss
};

} // namespace

std::string Target::selector() const {
    if (tag) return fmt::format("tag:{}", tag);
    if (cls) return cls().name;
    return {};
}

std::string Until::text() const {
    switch (when) {
    case When::never:
        return {};
    case When::on:
        return "on:" + what.selector();
    case When::off:
        return "off:" + what.selector();
    }
    return {};
}

std::string describe(const Step& s) {
    switch (s.move) {
    case Move::fight:
        return "fight the nearest standing enemy";
    case Move::go:
        return fmt::format("go to {}", s.target.selector());
    case Move::fly:
        return fmt::format("fly to {}", s.target.selector());
    case Move::follow_arrow:
        return "follow the arrow";
    case Move::wait:
        return fmt::format("wait until {}", s.until.text());
    }
    return "?";
}

std::span<const LevelPlan> level_plans() {
    return plans;
}

const Plan* plan_for(int level) {
    for (const LevelPlan& p : plans)
        if (p.level == level) return &p.plan;
    return nullptr;
}

} // namespace vantor::autoplay
