#pragma once
// What stands between the view and the hero: solid shapes that would cover him are drawn
// see-through instead, so that a car, a goon or a lamp post never hides him (the camera itself keeps
// out of buildings; this is for what it cannot or should not move past).

#include "world_figures.hpp"

#include <glm/glm.hpp>

namespace vantor::world {

// Whether the segment from..to passes through the shape of `instance` (its box, or the box round
// a sphere, cylinder, capsule or ring; a plane counts as a thin box).
bool segment_meets(const Instance& instance, glm::vec3 from, glm::vec3 to);

// Moves every opaque shape that a sight line from `eye` to one of `targets` passes through to the
// see-through lists, its alpha scaled by `alpha`. Each line stops `keep_clear` metres short of its
// target, so that the target's own parts stay solid. Costs one bounding-sphere test per shape.
void fade_occluders(InstanceLists& lists, glm::vec3 eye, const glm::vec3* targets, int target_count,
                    float keep_clear, float alpha);

} // namespace vantor::world
