#include "arrow_controller.hpp"

#include "core/tags.hpp"
#include "platform/core/engine.hpp"

#include <fmt/format.h>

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
                                       .state("_distance", &ArrowController::_distance)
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
    if (checkpoint) transform().look_at(checkpoint->position());
    if (Transform* player = GetActivePlayer(); checkpoint && player)
        _distance = glm::length(checkpoint->position() - player->position());
    if (!distancecheck) {
        distancetraveled = static_cast<std::int32_t>(std::trunc(_distance));
        engine().log().debug(fmt::format("Current Distance: {}", distancetraveled));
        totaldistance += distancetraveled;
        engine().log().debug(fmt::format("Total Distance: {}", totaldistance));
        distancecheck = true;
    }
}

} // namespace vantor
