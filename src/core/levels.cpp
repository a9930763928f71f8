#include "levels.hpp"

namespace vantor::levels {

std::string_view finish_name(Finish finish) {
    switch (finish) {
    case Finish::none:
        return "none";
    case Finish::plane_passengers:
        return "plane_passengers";
    case Finish::two_pedestrians:
        return "two_pedestrians";
    case Finish::roof_people:
        return "roof_people";
    case Finish::injured_delivery:
        return "injured_delivery";
    case Finish::getaway_car:
        return "getaway_car";
    case Finish::carried_man:
        return "carried_man";
    case Finish::drowning_girl:
        return "drowning_girl";
    }
    return "?";
}

std::string_view plan_name(Plan plan) {
    switch (plan) {
    case Plan::fight_them_all:
        return "fight_them_all";
    case Plan::rescue_the_passengers:
        return "rescue_the_passengers";
    case Plan::rescue_the_pedestrians:
        return "rescue_the_pedestrians";
    case Plan::rescue_from_the_roof:
        return "rescue_from_the_roof";
    case Plan::deliver_the_woman:
        return "deliver_the_woman";
    case Plan::carry_the_man:
        return "carry_the_man";
    case Plan::save_the_girl:
        return "save_the_girl";
    }
    return "?";
}

} // namespace vantor::levels
