/*
 * Switches the waiting man off, and the drop point and the carried man on, when the hero touches
 * the trigger. It only prepares the drop: it neither ends the run nor records the level.
 */
#include "level9_ist.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/game_object.hpp"

namespace vantor {

const ClassInfo& Level9Ist::info() {
    static const ClassInfo table = ClassBuilder<Level9Ist>("Level9Ist")
                                       .field("DaiyingMan", &Level9Ist::DaiyingMan)
                                       .field("DropPoint", &Level9Ist::DropPoint)
                                       .field("PlayerPickMan", &Level9Ist::PlayerPickMan)
                                       .build();
    return table;
}

void Level9Ist::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void Level9Ist::contact(const GameObject& other) {
    if (other.tag() != tags::Player) return;
    // Fixed states, not toggles: a repeated touch does not bring the lying man back.
    switch_object(DaiyingMan, false);
    switch_object(DropPoint, true);
    switch_object(PlayerPickMan, true);
}

} // namespace vantor
