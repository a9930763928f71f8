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

// Whether `instance` is a small shape (under 2.5 m across) standing within `reach` of the upright
// line through `base` from 1 m below it to 1.5 m above: a part of the figure there.
bool own_part(const Instance& instance, glm::vec3 base, float reach);

// Moves every opaque shape that a sight line from `eye` to one of `targets` passes through to the
// see-through lists, its alpha scaled by `alpha`. Each line stops `keep_clear` metres short of its
// target, and the target's own parts (own_part of the first target, within keep_clear) stay solid. Costs one bounding-sphere test per shape.
void fade_occluders(InstanceLists& lists, glm::vec3 eye, const glm::vec3* targets, int target_count,
                    float keep_clear, float alpha);

} // namespace vantor::world
