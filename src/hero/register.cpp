/*
 * Adds the hero controls' behaviour classes to the registry it is given, so a new class of this
 * kind needs its own line here.
 */
#include "register.hpp"

#include "arrow_controller.hpp"
#include "car_park.hpp"
#include "fly_control.hpp"
#include "flying_control.hpp"
#include "game_play.hpp"
#include "hero_props.hpp"
#include "scene_behaviours.hpp"

namespace vantor {

void register_hero(ClassRegistry& registry) {
    registry.add<Game_Play>();
    registry.add<ArrowController>();
    registry.add<CarPark>();
    registry.add<FlyControl>();
    registry.add<FlyModeToggle>();
    registry.add<FlyingControl>();
    // The class from scene_behaviours.hpp, not the handler Game_Play::fly.
    registry.add<fly>();
    registry.add<Gate>();
    registry.add<tyrerotate>();
    registry.add<hitfx>();
    registry.add<Strike>();
    registry.add<FollowHero>();
    registry.add<HeroSkin>();
    registry.add<ScreenTint>();
}

} // namespace vantor
