#include "arrow_controller.hpp"

#include "core/tags.hpp"
#include "platform/core/engine.hpp"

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
        // Tipped by `tilt`: its face turns towards a camera behind it rather than edge on.
        transform().look_at(at + dir - glm::vec3(0.0f, std::tan(glm::radians(tilt)), 0.0f));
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
