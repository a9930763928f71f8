#pragma once
// Moves its object along a path of waypoints at a steady speed: traffic, a getaway vehicle, anything
// that drives a fixed route.
//
//   { "type": "PathFollower", "fields": { "path": "/Traffic/Paths/Loop_A", "speed": 8, "loop": true,
//     "spline": true, "face_along": true, "start_distance": 40 } }
//
// The path is the object `path`: its children, in order, are the waypoints (their world positions,
// read when the follower first moves and again after rebuild()). With `spline` the route is a
// Catmull-Rom curve through the waypoints, else straight lines between them; with `loop` it closes
// from the last waypoint back to the first and goes round for ever, else the object stops at the
// last waypoint (finished()). The object starts `start_distance` metres along the route (taken
// modulo the length on a loop) and is placed there when it first moves.
//
// Each frame (the behaviour's update, scaled time) the object moves `speed` × delta metres along the
// route; with `face_along` its forward axis (+z) turns along the route, level (yaw only).
//
// pause(d): the object stops where it is; with d > 0 it goes on by itself after d seconds of scaled
// time, with d = 0 it stays until resume(). resume() goes on at once from where it stopped, at the
// same speed as before; a resume while not paused changes nothing. A pause while paused replaces the
// earlier one. Switching the component (or its object) off stops the object where it is: nothing
// moves it while it is off; switched on again it goes on from the same place (a pause still holds).
//
// A path with fewer than two waypoints, or no `path`, moves nothing (one error line names the object
// when it first tries). Waypoints closer together than 1 mm count as one.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"

#include <glm/glm.hpp>

#include <vector>

namespace vantor {

class PathFollower : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    ObjRef path;
    float speed = 8.0f; // metres a second
    bool loop = true;
    bool spline = false;
    bool face_along = true;
    float start_distance = 0.0f; // metres along the route at the first move

    void pause(float duration);
    void resume();
    bool paused() const { return paused_; }
    // The rest of a timed pause in seconds (0 for an open pause or none).
    float pause_left() const { return pause_left_; }
    bool finished() const { return finished_; }
    // Metres travelled along the route from its start (within one round on a loop).
    float distance() const { return distance_; }
    float length() const { return length_; }
    // The point and the direction of travel at `d` metres along the route (after the route is read).
    glm::vec3 point_at(float d) const;
    glm::vec3 direction_at(float d) const;
    // Reads the waypoints again on the next move (the route changed).
    void rebuild() { built_ = false; }

    void update() override;

private:
    bool build();
    void place();
    std::size_t segment_at(float d) const;
    // Whether segment_at(d) is i; the segment of d found from the last place's.
    bool segment_is(std::size_t i, float d) const;
    std::size_t segment_from_last(float d);

    std::vector<glm::vec3> points_; // the route sampled as a polyline
    std::vector<float> lengths_;    // metres from the start at each sample
    float length_ = 0.0f;
    std::size_t last_segment_ = 0; // the segment of the last place
    // The parent's world matrix (bit for bit) and its inverse: a follower under a parent that stands
    // still puts its point in the parent's space without inverting the matrix each frame.
    bool inverted_any_ = false;
    glm::mat4 inverted_{1.0f};
    glm::mat4 parent_inverse_{1.0f};
    float distance_ = 0.0f;
    float pause_left_ = 0.0f;
    bool built_ = false;
    bool broken_ = false; // the route cannot be read: reported once
    bool paused_ = false;
    bool finished_ = false;
    bool started_route_ = false; // distance_ has been set from start_distance
};

} // namespace vantor
