#include "plans.hpp"

#include "core/levels.hpp"

#include <fmt/format.h>

#include <iterator>

namespace vantor::autoplay {

namespace {

// The steps and the win's name of each plan the level table names (a new plan is one case here;
// -Wswitch makes a missing one a build error).
constexpr Plan plan_value(levels::Plan plan) {
    switch (plan) {
    case levels::Plan::fight_them_all:
        return {"", fight_them_all}; // counted at the finish: "knock-outs N"
    case levels::Plan::rescue_the_passengers:
        return {"rescue 3 people", rescue_the_passengers}; // the falling plane's passengers
    case levels::Plan::rescue_the_pedestrians:
        return {"rescue 2 people", rescue_the_pedestrians}; // the pedestrians at the oil tanker
    case levels::Plan::rescue_from_the_roof:
        return {"rescue 4 people", rescue_from_the_roof}; // the burning office, by air
    case levels::Plan::deliver_the_woman:
        return {"delivery", deliver_the_woman}; // the injured woman to the hospital
    case levels::Plan::carry_the_man:
        return {"carry to safety", carry_the_man}; // the man beaten in the narrow street
    case levels::Plan::save_the_girl:
        return {"rescue from the water", save_the_girl}; // the drowning girl
    }
    return {"", {}};
}

// Every plan, by the enumerator's value.
constexpr Plan all_plans[] = {
    plan_value(levels::Plan::fight_them_all),    plan_value(levels::Plan::rescue_the_passengers),
    plan_value(levels::Plan::rescue_the_pedestrians), plan_value(levels::Plan::rescue_from_the_roof),
    plan_value(levels::Plan::deliver_the_woman), plan_value(levels::Plan::carry_the_man),
    plan_value(levels::Plan::save_the_girl),
};
static_assert(std::size(all_plans) == static_cast<std::size_t>(levels::Plan::save_the_girl) + 1,
              "one plan for each enumerator, in order");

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

const Plan& plan_of(levels::Plan plan) {
    return all_plans[static_cast<std::size_t>(plan)];
}

std::vector<LevelPlan> level_plans(const levels::Table& table) {
    std::vector<LevelPlan> rows;
    for (const levels::Level& l : table.rows())
        rows.push_back({l.number, plan_of(l.plan)});
    return rows;
}

const Plan* plan_for(const levels::Table& table, int level) {
    const levels::Level* l = table.level(level);
    return l ? &plan_of(l->plan) : nullptr;
}

} // namespace vantor::autoplay
