#include "arrow_controller.hpp"

#include "core/tags.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

GameObject* find_in(GameObject& o, std::string_view tag) {
    if (!o.active_in_hierarchy() || o.destroy_pending()) return nullptr;
    if (o.tag() == tag) return &o;
    for (const auto& child : o.children())
        if (GameObject* found = find_in(*child, tag)) return found;
    return nullptr;
}

} // namespace

GameObject* find_active_tagged(const Scene& scene, std::string_view tag) {
    for (const auto& root : scene.roots())
        if (GameObject* found = find_in(*root, tag)) return found;
    return nullptr;
}

const ClassInfo& ArrowController::info() {
    static const ClassInfo table = ClassBuilder<ArrowController>("ArrowController")
                                       .field("distancetraveled", &ArrowController::distancetraveled)
                                       .field("totaldistance", &ArrowController::totaldistance)
                                       .field("distancecheck", &ArrowController::distancecheck)
                                       .field("ring_radius", &ArrowController::ring_radius)
                                       .field("height", &ArrowController::height)
                                       .field("tilt", &ArrowController::tilt)
                                       .field("cameras", &ArrowController::cameras)
                                       .field("distance_text", &ArrowController::distance_text)
                                       .state("_distance", &ArrowController::_distance)
                                       .check([](const ArrowController& a) -> LoadError {
                                           if (!(a.ring_radius >= 0.0f)) return "ring_radius must be 0 or more";
                                           if (!(a.tilt >= -80.0f && a.tilt <= 80.0f)) return "tilt must be -80 to 80";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

Transform* ArrowController::GetActiveCheckPoint() const {
    GameObject* o = find_active_tagged(scene(), tags::Arrow);
    return o ? &o->transform() : nullptr;
}

Transform* ArrowController::GetActivePlayer() const {
    GameObject* o = find_active_tagged(scene(), tags::Player);
    return o ? &o->transform() : nullptr;
}

void ArrowController::start() {
    engine().app().set_never_sleep();
}

void ArrowController::update() {
    Transform* checkpoint = GetActiveCheckPoint();
    Transform* player = GetActivePlayer();
    if (player && ring_radius > 0.0f) {
        const glm::vec3 feet = player->position();
        glm::vec3 way = checkpoint ? checkpoint->position() - feet : player->forward();
        way.y = 0.0f;
        if (glm::dot(way, way) < 1e-6f) way = player->forward();
        way.y = 0.0f;
        const float flat = glm::length(way);
        const glm::vec3 dir = flat > 1e-6f ? way / flat : glm::vec3(0.0f, 0.0f, 1.0f);
        const glm::vec3 at = feet + glm::vec3(0.0f, height, 0.0f) + dir * ring_radius;
        transform().set_position(at);
        orient(at, dir);
    } else if (checkpoint) {
        transform().look_at(checkpoint->position());
    }
    if (checkpoint && player) _distance = glm::length(checkpoint->position() - player->position());
    show_distance(checkpoint && player);
    if (!distancecheck) {
        distancetraveled = static_cast<std::int32_t>(std::trunc(_distance));
        engine().log().debug(fmt::format("Current Distance: {}", distancetraveled));
        totaldistance += distancetraveled;
        engine().log().debug(fmt::format("Total Distance: {}", totaldistance));
        distancecheck = true;
    }
}

void ArrowController::orient(glm::vec3 at, glm::vec3 dir) {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // The last active one, as the view takes the last active camera in scene order.
    const GameObject* eye = nullptr;
    for (const ObjRef& c : cameras)
        if (const GameObject* o = c.get(); o && o->active_in_hierarchy()) eye = o;
    glm::vec3 view = eye ? at - eye->transform().position() : glm::vec3(0.0f);
    const float apart = glm::length(view);
    if (apart < 1e-3f) {
        // No view to face: face up, tipped by `tilt`, which a camera behind the hero sees.
        transform().look_at(at + dir - glm::vec3(0.0f, std::tan(glm::radians(tilt)), 0.0f));
        return;
    }
    view /= apart;
    // The nose tipped so that the axis lies across the line of sight (its whole length shows): up
    // when the checkpoint lies ahead of the camera, down when it lies towards it, at most `tilt`.
    const float along = glm::dot(dir, view);
    const float down = -glm::dot(up, view); // how steeply the camera looks down at the arrow
    const float most = glm::radians(std::abs(tilt));
    const float across = std::abs(down) > 1e-4f ? std::atan(along / down) : std::copysign(most, along);
    const float pitch = glm::clamp(across, -most, most);
    const glm::vec3 axis = std::cos(pitch) * dir + std::sin(pitch) * up;
    // The flat face turned about the axis towards the camera; seen straight along the axis, face up.
    glm::vec3 face = -view - glm::dot(-view, axis) * axis;
    if (glm::dot(face, face) < 1e-6f) face = up - glm::dot(up, axis) * axis;
    transform().look_at(at + axis, glm::normalize(face));
}

void ArrowController::show_distance(bool shown) {
    Text* text = distance_text.get();
    if (!text) return;
    const std::int32_t metres = shown ? static_cast<std::int32_t>(std::lround(std::min(_distance, 99999.0f))) : -1;
    if (metres == shown_metres_) return;
    shown_metres_ = metres;
    // Written in place: a short text fits the string's own buffer, so a walking frame allocates nothing.
    char buffer[16];
    const auto end = metres < 0 ? buffer : fmt::format_to_n(buffer, sizeof buffer, "{} m", metres).out;
    text->text.assign(buffer, static_cast<std::size_t>(end - buffer));
}

} // namespace vantor
