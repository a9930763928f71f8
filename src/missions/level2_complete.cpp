/*
 * Switches one scene object off and three on when the hero touches the trigger. It does not end
 * the run or record the level: it asks nothing of LevelRun, and all its switches happen within the
 * contact, without a delayed action.
 */
#include "level2_complete.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/game_object.hpp"

namespace vantor {

const ClassInfo& level2Complete::info() {
    static const ClassInfo table = ClassBuilder<level2Complete>("level2Complete")
                                       .field("PlayerRescueGirls", &level2Complete::PlayerRescueGirls)
                                       .field("RescueeGirl", &level2Complete::RescueeGirl)
                                       .field("MagicRing", &level2Complete::MagicRing)
                                       .field("CompleteBlock", &level2Complete::CompleteBlock)
                                       .build();
    return table;
}

void level2Complete::on_trigger_enter(Collider& other) {
    contact(other.game_object());
}

void level2Complete::contact(const GameObject& other) {
    if (other.tag() != tags::Player) return;
    // These set fixed states and do not toggle, so a second touch cannot bring the waiting girl
    // back.
    switch_object(RescueeGirl, false);
    switch_object(MagicRing, true);
    switch_object(PlayerRescueGirls, true);
    switch_object(CompleteBlock, true);
}

} // namespace vantor
