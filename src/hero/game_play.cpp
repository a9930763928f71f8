/*
 * Turns the HUD's press and release handlers into animator booleans on the hero, effect objects
 * switched on or off, sounds, and static flags that other behaviours read. Powers come in pairs,
 * where the release handler undoes what the press handler set; fly and flyNot are also forced to
 * alternate by airborne_. The run is the one power carried out here frame by frame, in update,
 * while Force is set. OnClickFunction deals with the panels: volume, time scale, the stored level
 * number and scene loads.
 */
#include "game_play.hpp"

#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "missions/level_complete.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/ui.hpp"

#include <fmt/format.h>

namespace vantor {

// The last argument of each static_field equals that static's initialiser in the header, so a
// change to one belongs in the other too.
const ClassInfo& Game_Play::info() {
    static const ClassInfo table = ClassBuilder<Game_Play>("Game_Play")
                                       .field("ElectricPartical", &Game_Play::ElectricPartical)
                                       .field("ElectricPartical1", &Game_Play::ElectricPartical1)
                                       .field("Pause_Penal", &Game_Play::Pause_Penal)
                                       .field("Effect_image", &Game_Play::Effect_image)
                                       .field("FlyCamera", &Game_Play::FlyCamera)
                                       .field("PlayerCam", &Game_Play::PlayerCam)
                                       .field("current", &Game_Play::current)
                                       .field("Elctric", &Game_Play::Elctric)
                                       .field("WindEffectImage", &Game_Play::WindEffectImage)
                                       .field("JoyStick_FlyControl", &Game_Play::JoyStick_FlyControl)
                                       .field("lazerEffect", &Game_Play::lazerEffect)
                                       .field("speed", &Game_Play::speed)
                                       .field("Button", &Game_Play::Button)
                                       .state("rb", &Game_Play::rb)
                                       .state("airborne", &Game_Play::airborne_)
                                       .static_field("Fly", &Game_Play::Fly, false)
                                       .static_field("Force", &Game_Play::Force, false)
                                       .static_field("CurrentForce", &Game_Play::CurrentForce, false)
                                       .static_field("N", &Game_Play::N, std::int32_t{0})
                                       .handler("Run", &Game_Play::Run)
                                       .handler("Runfreez", &Game_Play::Runfreez)
                                       .handler("kick", &Game_Play::kick)
                                       .handler("kickfreez", &Game_Play::kickfreez)
                                       .handler("Elactric", &Game_Play::Elactric)
                                       .handler("Elactricfreez", &Game_Play::Elactricfreez)
                                       .handler("LazerOn", &Game_Play::LazerOn)
                                       .handler("LazerOff", &Game_Play::LazerOff)
                                       .handler("fly", &Game_Play::fly)
                                       .handler("flyNot", &Game_Play::flyNot)
                                       .handler("flyfreez", &Game_Play::flyfreez)
                                       .handler("Fire", &Game_Play::Fire)
                                       .handler("OnClickFunction", &Game_Play::OnClickFunction)
                                       .handler("buttonClicked", &Game_Play::buttonClicked)
                                       .build();
    return table;
}

// Searches by tag at each call, unlike moved_hero, which keeps the object it found.
GameObject* Game_Play::hero() const {
    return scene().find_with_tag(tags::Player);
}

// Null stands for both no hero and a hero without an animator, so callers need a single test.
Animator* Game_Play::hero_animator() const {
    GameObject* h = hero();
    return h ? h->get_component<Animator>() : nullptr;
}

RigidBody* Game_Play::hero_body() const {
    GameObject* h = hero();
    return h ? h->get_component<RigidBody>() : nullptr;
}

// Has no effect while there is no hero or he has no animator, so the handlers can call it without
// checking.
void Game_Play::set_hero_bool(const char* name, bool value) const {
    if (Animator* a = hero_animator()) a->set_bool(name, value);
}

void Game_Play::play(Ref<AudioSource>& source) {
    if (AudioSource* s = need(source)) s->play();
}

namespace {

// A button that goes away while a finger holds it would never hear its release: let go of every
// pressed button in `o` first (its release bindings run, no click).
void let_go(GameObject& o) {
    if (auto* b = o.get_component<Button>(); b && b->pressed()) b->release(false);
    for (const auto& child : o.children())
        let_go(*child);
}

} // namespace

void Game_Play::show_ground_buttons(bool shown) {
    for (ObjRef& button : Button)
        if (GameObject* o = need(button)) {
            // Needed only when hiding, and before the object goes off. If a held button's release
            // is bound to Runfreez, for example, Force is cleared here instead of staying set
            // through the flight.
            if (!shown) let_go(*o);
            o->set_active(shown);
        }
}

// While rb is empty each call searches again, so a hero who appears late is still found. Returns
// null until then, and callers must test for it.
GameObject* Game_Play::moved_hero() {
    if (!rb)
        if (GameObject* h = hero()) rb = Ref<GameObject>(h->shared_from_this());
    return rb.get();
}

void Game_Play::start() {
    Engine& e = engine();
    // Pause leaves the time scale at 0 and Restart loads the scene without restoring it; without
    // this line the restarted level would stand still.
    e.time().set_time_scale(1.0f);
    moved_hero();
    // Clears the stored count left by an earlier level, since stored values carry over from scene
    // to scene.
    e.store().set_int(keys::Enemy, 0);
    e.log().debug(fmt::format("Enmey Value{}", e.store().get_int(keys::Enemy)));
}

// The step is scaled by game time, so a paused game does not move him even with Force set. At
// speed 1000 a frame of 0.02 seconds moves him 20 units.
void Game_Play::update() {
    if (!Force) return;
    if (GameObject* h = moved_hero())
        h->transform().translate({0.0f, 0.0f, speed * engine().time().delta_time()}, Space::self);
}

// The parameter name must match the one in the animator, spelling included, and Runfreez has to
// clear the same one.
void Game_Play::Run() {
    set_hero_bool("waik", true);
    switch_object(WindEffectImage, true);
    play(current);
    Force = true;
}

void Game_Play::Runfreez() {
    set_hero_bool("waik", false);
    Force = false;
    switch_object(WindEffectImage, false);
}

void Game_Play::kick() {
    set_hero_bool("kick", true);
}

void Game_Play::kickfreez() {
    set_hero_bool("kick", false);
}

// CurrentForce is what fly::update reads each frame to push the bolt; it stays set until
// Elactricfreez clears it.
void Game_Play::Elactric() {
    play(Elctric);
    set_hero_bool("Elc", true);
    switch_object(ElectricPartical, true);
    switch_object(ElectricPartical1, true);
    CurrentForce = true;
    switch_object(Effect_image, true);
}

void Game_Play::Elactricfreez() {
    set_hero_bool("Elc", false);
    CurrentForce = false;
    switch_object(ElectricPartical, false);
    switch_object(ElectricPartical1, false);
    switch_object(Effect_image, false);
}

// Shares its sound and the overlay with the electric power, but sets no static flag and no
// animator boolean.
void Game_Play::LazerOn() {
    play(Elctric);
    switch_object(lazerEffect, true);
    switch_object(Effect_image, true);
}

// The sound plays on release as well as on press.
void Game_Play::LazerOff() {
    play(Elctric);
    switch_object(lazerEffect, false);
    switch_object(Effect_image, false);
}

// The guard matters because the steps below are not repeatable: a second run would raise the hero
// another 7 units, say from 7 to 14, and leave a second toggle request that could end the flight
// just begun.
void Game_Play::fly() {
    if (airborne_) return;
    airborne_ = true;
    switch_object(JoyStick_FlyControl, true);
    set_hero_bool("IdleFly", true);
    // With gravity left on, the body would be pulled down again from the height given below.
    if (RigidBody* body = hero_body()) body->set_use_gravity(false);
    if (GameObject* h = moved_hero())
        h->transform().set_position(h->transform().position() + glm::vec3(0, 7, 0));
    switch_object(FlyCamera, true);
    switch_object(PlayerCam, false);
    Fly = true;
    show_ground_buttons(false);
}

// Undoes fly step by step, except for the height: the hero is not set down here, and gravity is
// switched back on instead.
void Game_Play::flyNot() {
    if (!airborne_) return;
    airborne_ = false;
    // Has to come before the controls are switched off. The release ends the lift through
    // FlyingControl::FlyBtn(false); without it lift_held_ would stay true and the next flight
    // would start by climbing.
    if (GameObject* controls = need(JoyStick_FlyControl)) let_go(*controls); // a held lift
    switch_object(JoyStick_FlyControl, false);
    // fly sets only "IdleFly", but both booleans are cleared so that neither flight animation
    // outlasts the landing.
    set_hero_bool("fly", false);
    set_hero_bool("IdleFly", false);
    if (RigidBody* body = hero_body()) body->set_use_gravity(true);
    switch_object(FlyCamera, false);
    switch_object(PlayerCam, true);
    switch_object(Effect_image, false);
    // True on landing as on take-off: the flag asks for a flip of the fly mode and does not say
    // whether the hero is flying.
    Fly = true;
    engine().store().set_int(keys::JoyStick, 1);
    show_ground_buttons(true);
}

void Game_Play::flyfreez() {
    switch_object(Effect_image, false);
}

void Game_Play::Fire() {}

// Names are compared exactly, case included, and an unknown one does nothing. Resume is the
// counterpart of Pause and restores both the volume and the time scale.
void Game_Play::OnClickFunction(const std::string& Name) {
    Engine& e = engine();
    if (Name == "Pause") {
        buttonClicked();
        switch_object(Pause_Penal, true);
        e.audio().set_master_volume(0.0f);
        e.time().set_time_scale(0.0f);
        e.ads().show_interstitial();
    } else if (Name == "Resume") {
        buttonClicked();
        switch_object(Pause_Penal, false);
        e.audio().set_master_volume(1.0f);
        e.time().set_time_scale(1.0f);
    } else if (Name == "Restart") {
        buttonClicked();
        // The panel may have been opened by Pause, which muted the sound, and start restores only
        // the time scale.
        e.audio().set_master_volume(1.0f);
        e.load_scene("Gameplay");
    } else if (Name == "Home") {
        buttonClicked();
        N = 1; // the menu reopens level selection, where the player came from
        e.load_scene("Main_Menu");
        e.audio().set_master_volume(1.0f);
        e.ads().hide_banner();
    } else if (Name == "Next") {
        buttonClicked();
        e.audio().set_master_volume(1.0f);
        const std::int32_t next = keys::wrapped_add(e.store().get_int(keys::Levels), 1);
        // The new number is stored before the choice of scene, so it is kept when the menu is
        // loaded too. With 10 levels, a stored 8 becomes 9 and loads Gameplay, while a stored 9
        // becomes 10 and loads Main_Menu.
        e.store().set_int(keys::Levels, next);
        // Next into the last level (or past it) goes back to the menu: the last level is picked on
        // level selection.
        e.load_scene(next >= levels::table(e).level_count() ? "Main_Menu" : "Gameplay");
        e.time().set_time_scale(1.0f);
        Level_Complete::Adss = true;
    }
}

// Silent when this object has no audio source.
void Game_Play::buttonClicked() {
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

} // namespace vantor
