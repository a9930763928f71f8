/*
 * Halts and restarts road vehicles as the player enters and leaves trigger zones, and keeps their
 * wheels in step. One class pauses the vehicle's path follower, sounds a horn and keeps a walk
 * flag; the wheel class reads that flag and the follower's state before each turn. A separate stop
 * zone switches followers off without touching the flag, which is why the wheels have to check
 * both.
 */
#include "road_traffic.hpp"

#include "core/tags.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/kit/path_follower.hpp"
#include "platform/core/scene.hpp"

#include <string_view>

namespace vantor {

namespace {

constexpr std::string_view horn_name = "horn";

} // namespace

const ClassInfo& avoidtrafic::info() {
    static const ClassInfo table = ClassBuilder<avoidtrafic>("avoidtrafic")
                                       .field("horn", &avoidtrafic::horn)
                                       .field("car", &avoidtrafic::car)
                                       .field("walk", &avoidtrafic::walk)
                                       .static_field("instance", &avoidtrafic::instance, Ref<avoidtrafic>{})
                                       .handler("stop1", &avoidtrafic::stop1)
                                       .handler("play1", &avoidtrafic::play1)
                                       .build();
    return table;
}

void avoidtrafic::start() {
    // Each instance overwrites the shared reference, so with several in a scene it names the one
    // that started last.
    instance = self_ref<avoidtrafic>();
    walk = true;
}

// Finds the path follower on the configured car at each call, and returns null if the car or the
// follower is missing, so callers must test the result. The flag keeps a missing follower to one
// log entry per instance.
PathFollower* avoidtrafic::follower() {
    GameObject* vehicle = need(car);
    if (!vehicle) return nullptr;
    PathFollower* f = vehicle->get_component<PathFollower>();
    if (!f && !reported_no_follower_) {
        engine().log().error("avoidtrafic: car " + vehicle->path() + " has no PathFollower");
        reported_no_follower_ = true;
    }
    return f;
}

void avoidtrafic::on_trigger_enter(Collider& other) {
    if (other.game_object().tag() != tags::Player) return;
    engine().log().debug("Kindly");
    GameObject* found = scene().find_by_name(horn_name);
    // The horn field is overwritten at each entry with what the search found, or emptied, so a
    // value set in the scene does not last past the first entry.
    horn = found ? ObjRef(found->shared_from_this()) : ObjRef();
    playhorn* h = found ? found->get_component<playhorn>() : nullptr;
    // A horn that is present but switched off is handled like a missing one: no sound, and one
    // error for the life of this instance.
    if (h && h->is_active_and_enabled()) {
        h->playhorn1();
    } else if (!reported_no_horn_) {
        // The car halts all the same; only the sound is missing.
        engine().log().error(found ? "avoidtrafic: the object named \"horn\" (" + found->path() +
                                         ") has no working playhorn; the car halts without a horn"
                                   : std::string("avoidtrafic: no active object named \"horn\"; the car "
                                                 "halts without a horn"));
        reported_no_horn_ = true;
    }
    stop1();
}

void avoidtrafic::on_trigger_exit(Collider& other) {
    if (other.game_object().tag() != tags::Player) return;
    // The flag is raised here because play1 only resumes the follower; without this the wheels
    // would stay still on a moving car.
    walk = true;
    play1();
}

void avoidtrafic::stop1() {
    // Cleared before the follower is looked up, so the wheels stop even when the car has none.
    walk = false;
    if (PathFollower* f = follower()) f->pause(0.0f);
}

void avoidtrafic::play1() {
    if (PathFollower* f = follower()) f->resume();
}

const ClassInfo& playhorn::info() {
    static const ClassInfo table = ClassBuilder<playhorn>("playhorn")
                                       .field("impact", &playhorn::impact)
                                       .field("audio", &playhorn::audio)
                                       .handler("playhorn1", &playhorn::playhorn1)
                                       .build();
    return table;
}

void playhorn::playhorn1() {
    if (AudioSource* source = need(audio)) source->play_one_shot(impact, volume_scale);
}

const ClassInfo& rotatetyre::info() {
    static const ClassInfo table =
        ClassBuilder<rotatetyre>("rotatetyre").field("mycar", &rotatetyre::mycar).build();
    return table;
}

// Turns the wheel one step per update while its car is moving. The car is looked up here rather
// than at start, and tried again each update until it is found.
void rotatetyre::update() {
    if (!car_) {
        GameObject* owner = need(mycar);
        if (!owner) return;
        auto found = owner->get_component_shared<avoidtrafic>();
        if (!found) {
            if (!reported_no_car_) {
                engine().log().error("rotatetyre: mycar " + owner->path() + " has no avoidtrafic");
                reported_no_car_ = true;
            }
            return;
        }
        car_ = Ref<avoidtrafic>(found);
        // The reference goes through two objects: mycar carries the avoidtrafic, whose car field
        // names the vehicle with the follower. This is looked up only when car_ is set; without a
        // follower, the walk flag alone decides.
        if (GameObject* vehicle = car_->car.get())
            if (auto f = vehicle->get_component_shared<PathFollower>()) follower_ = Ref<PathFollower>(f);
    }
    if (!car_->walk) return;
    // A car whose follower is switched off (a stop zone halted it) or has reached the end of its
    // route stands still although its walk flag stays up: its wheels stand still with it.
    if (const PathFollower* f = follower_.get(); f && (!f->is_active_and_enabled() || f->finished())) return;
    // The turn is about the wheel's own x axis, so it stays correct whichever way the car is
    // heading.
    transform().rotate({step_degrees, 0.0f, 0.0f}, Space::self);
}

const ClassInfo& Stop::info() {
    static const ClassInfo table =
        ClassBuilder<Stop>("Stop").field("Bus", &Stop::Bus).field("Truck", &Stop::Truck).build();
    return table;
}

void Stop::on_trigger_enter(Collider& other) {
    // This zone answers to the Player1 tag, not the Player tag that avoidtrafic tests.
    if (other.game_object().tag() != tags::Player1) return;
    halt(Bus);
    halt(Truck);
}

// Disables the follower instead of pausing it, and nothing in this class enables it again. The two
// vehicles are handled separately, so a missing Bus does not keep the Truck from halting.
void Stop::halt(ObjRef& vehicle) {
    GameObject* v = need(vehicle);
    if (!v) return;
    if (PathFollower* f = v->get_component<PathFollower>())
        f->set_enabled(false);
    else
        engine().log().error("Stop: " + v->path() + " has no PathFollower to switch off");
}

} // namespace vantor
