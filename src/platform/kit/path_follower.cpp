// The path follower's route (sampled once into a polyline with arc lengths) and its steady move.

#include "platform/kit/path_follower.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/transform.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantor {

namespace {

// Turns the children of a path object into a polyline with running arc lengths, then moves its own
// object along that line at a steady speed. Each update makes sure the route is built, deals with
// a pause, advances distance_ and hands over to place, which writes the transform. The route
// queries and place share points_, lengths_ and length_, which build fills. Until then the queries
// answer from the object's own transform.
constexpr int samples_per_segment = 12; // spline routes: enough that a car's turn reads as smooth
constexpr float same_point = 0.001f;

// The curve runs from p1 at t = 0 to p2 at t = 1, so neighbouring segments join at the waypoints;
// p0 and p3 only shape the tangents.
glm::vec3 catmull_rom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                      float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

} // namespace

const ClassInfo& PathFollower::info() {
    static const ClassInfo table =
        ClassBuilder<PathFollower>("PathFollower")
            .field("path", &PathFollower::path)
            .field("speed", &PathFollower::speed)
            .field("loop", &PathFollower::loop)
            .field("spline", &PathFollower::spline)
            .field("face_along", &PathFollower::face_along)
            .field("start_distance", &PathFollower::start_distance)
            .check([](const PathFollower& f) -> LoadError {
                // The negated comparison also rejects NaN, which would pass a plain speed < 0
                // test.
                if (!(f.speed >= 0.0f) || !std::isfinite(f.speed)) return "speed must be 0 or more";
                if (!(f.start_distance >= 0.0f) || !std::isfinite(f.start_distance))
                    return "start_distance must be 0 or more";
                return std::nullopt;
            })
            .build();
    return table;
}

// A duration that is zero, negative or not finite is stored as 0, which update reads as a pause
// without end, until resume.
void PathFollower::pause(float duration) {
    paused_ = true;
    pause_left_ = duration > 0.0f && std::isfinite(duration) ? duration : 0.0f;
}

void PathFollower::resume() {
    paused_ = false;
    pause_left_ = 0.0f;
}

// Both outcomes are remembered: a failed route logs its error once, not every frame.
bool PathFollower::build() {
    if (built_) return true;
    if (broken_) return false;
    // The waypoints, without repeats.
    std::vector<glm::vec3> way;
    if (GameObject* p = path.get())
        for (const auto& child : p->children()) {
            // Compared with the last waypoint kept, so no segment between neighbours starts out
            // with zero length.
            const glm::vec3 w = child->transform().position();
            if (way.empty() || glm::distance(way.back(), w) > same_point) way.push_back(w);
        }
    // The loop adds its own closing segment, so A B C A is cut to A B C; otherwise the route would
    // hold a segment of no length.
    if (loop && way.size() > 2 && glm::distance(way.front(), way.back()) <= same_point) way.pop_back();
    if (way.size() < 2) {
        broken_ = true;
        engine().log().error(object_label(&game_object()) +
                             ": PathFollower needs a path with two waypoints or more");
        return false;
    }
    const std::size_t n = way.size();
    const std::size_t segments = loop ? n : n - 1;
    // Neighbour lookup that accepts indices off either end. With 4 looped waypoints, -1 gives 3
    // and 4 gives 0; on an open route the end waypoint is repeated, as the spline needs a point
    // beyond it.
    auto at = [&](std::ptrdiff_t i) -> const glm::vec3& {
        const auto count = static_cast<std::ptrdiff_t>(n);
        if (loop) return way[static_cast<std::size_t>(((i % count) + count) % count)];
        return way[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, count - 1))];
    };
    points_.clear();
    for (std::size_t s = 0; s < segments; ++s) {
        const auto i = static_cast<std::ptrdiff_t>(s);
        if (!spline) {
            points_.push_back(at(i));
            continue;
        }
        // Stops at t = 11/12, because t = 1 is the first sample of the next segment.
        for (int k = 0; k < samples_per_segment; ++k)
            points_.push_back(catmull_rom(at(i - 1), at(i), at(i + 1), at(i + 2),
                                          static_cast<float>(k) / samples_per_segment));
    }
    // The end point that the segments above leave out. Four open spline waypoints give 3 * 12 + 1
    // = 37 samples.
    points_.push_back(loop ? at(0) : at(static_cast<std::ptrdiff_t>(n) - 1));
    lengths_.assign(points_.size(), 0.0f);
    for (std::size_t i = 1; i < points_.size(); ++i)
        lengths_[i] = lengths_[i - 1] + glm::distance(points_[i - 1], points_[i]);
    length_ = lengths_.back();
    if (!(length_ > same_point)) {
        broken_ = true;
        engine().log().error(object_label(&game_object()) + ": PathFollower's path has no length");
        return false;
    }
    // start_distance applies to the first build only; a further one would keep the distance
    // reached.
    if (!started_route_) distance_ = start_distance;
    started_route_ = true;
    // With a length of 10, a start of 25 becomes 5 on a loop, and 10 on an open route, which is
    // then finished already.
    distance_ = loop ? std::fmod(distance_, length_) : std::min(distance_, length_);
    finished_ = !loop && distance_ >= length_;
    built_ = true;
    return true;
}

// With lengths 0, 4, 10, a d of 4 gives segment 1; a d of 10 would give 2 and is held to 1, so
// that i + 1 stays a valid sample. Needs at least two points.
std::size_t PathFollower::segment_at(float d) const {
    // The last sample at or before d.
    const auto it = std::upper_bound(lengths_.begin(), lengths_.end(), d);
    const std::size_t i = it == lengths_.begin() ? 0 : static_cast<std::size_t>(it - lengths_.begin()) - 1;
    return std::min(i, points_.size() - 2);
}

glm::vec3 PathFollower::point_at(float d) const {
    if (points_.size() < 2) return transform().position();
    // The inner fmod keeps the sign of d, so the length is added and wrapped again: -3 on a length
    // of 10 becomes 7.
    d = loop ? std::fmod(std::fmod(d, length_) + length_, length_) : std::clamp(d, 0.0f, length_);
    const std::size_t i = segment_at(d);
    const float span = lengths_[i + 1] - lengths_[i];
    const float t = span > 0.0f ? (d - lengths_[i]) / span : 0.0f;
    return glm::mix(points_[i], points_[i + 1], std::clamp(t, 0.0f, 1.0f));
}

glm::vec3 PathFollower::direction_at(float d) const {
    if (points_.size() < 2) return transform().forward();
    d = loop ? std::fmod(std::fmod(d, length_) + length_, length_) : std::clamp(d, 0.0f, length_);
    const std::size_t i = segment_at(d);
    const glm::vec3 v = points_[i + 1] - points_[i];
    const float len = glm::length(v);
    return len > 0.0f ? v / len : transform().forward();
}

// Agrees with segment_at on boundaries: a sample's distance belongs to the segment it starts, and
// the first and last segments are open outwards.
bool PathFollower::segment_is(std::size_t i, float d) const {
    const std::size_t last = points_.size() - 2;
    if (i > last) return false;
    if (i > 0 && !(lengths_[i] <= d)) return false;
    return i == last || d < lengths_[i + 1];
}

std::size_t PathFollower::segment_from_last(float d) {
    // A follower moves on from where it was: its segment is the last one or the next, found
    // without a search.
    if (!segment_is(last_segment_, d)) {
        const std::size_t next = last_segment_ + 1;
        // The search is left for a loop's wrap to the start or a step across several segments.
        last_segment_ = segment_is(next, d) ? next : segment_at(d);
    }
    return last_segment_;
}

void PathFollower::place() {
    Transform& t = transform();
    if (points_.size() < 2) return; // placed only once the route is read
    // As point_at and direction_at, with one segment lookup for both.
    const float d = loop ? std::fmod(std::fmod(distance_, length_) + length_, length_)
                         : std::clamp(distance_, 0.0f, length_);
    const std::size_t i = segment_from_last(d);
    const float span = lengths_[i + 1] - lengths_[i];
    const float along = span > 0.0f ? (d - lengths_[i]) / span : 0.0f;
    const glm::vec3 at = glm::mix(points_[i], points_[i + 1], std::clamp(along, 0.0f, 1.0f));
    // As Transform::set_position, with the inverse kept while the parent's matrix stays the same.
    if (const GameObject* parent = game_object().parent()) {
        const glm::mat4& m = parent->transform().world_matrix();
        // Compared byte for byte, so any change of the parent's matrix brings a new inverse.
        if (!inverted_any_ || std::memcmp(&m, &inverted_, sizeof m) != 0) {
            parent_inverse_ = glm::inverse(m);
            inverted_ = m;
            inverted_any_ = true;
        }
        t.set_local_position(glm::vec3(parent_inverse_ * glm::vec4(at, 1.0f)));
    } else {
        t.set_local_position(at);
    }
    if (!face_along) return;
    const glm::vec3 v = points_[i + 1] - points_[i];
    const float len = glm::length(v);
    glm::vec3 dir = len > 0.0f ? v / len : t.forward();
    dir.y = 0.0f;
    if (glm::length(dir) < 1e-4f) return; // straight up or down: keep the heading
    // Heading only, without pitch; atan2 needs just the ratio of x and z, so dir is not normalised
    // again. A dir along +x gives a quarter turn about y.
    t.set_rotation(glm::angleAxis(std::atan2(dir.x, dir.z), glm::vec3(0, 1, 0)));
}

void PathFollower::update() {
    const bool was_built = built_;
    if (!build()) return;
    // Puts the object on the route as soon as it is built, even when paused, finished or at speed
    // 0, since the returns below skip the other place call.
    if (!was_built) place();
    const float dt = engine().time().delta_time();
    if (paused_) {
        if (pause_left_ > 0.0f) {
            pause_left_ -= dt;
            // The frame that ends the pause still returns; movement starts again with the next
            // update.
            if (pause_left_ <= 0.0f) resume();
        }
        return;
    }
    if (finished_ || speed <= 0.0f || dt <= 0.0f) return;
    distance_ += speed * dt;
    if (loop) {
        // fmod rather than one subtraction, so a step longer than a whole lap still lands within
        // the route.
        distance_ = std::fmod(distance_, length_);
    } else if (distance_ >= length_) {
        distance_ = length_;
        finished_ = true;
    }
    place();
}

} // namespace vantor
