// The physics world's queries: sphere overlaps, ray casts and sphere casts, filtered by collision group.

#include "platform/physics/physics_body.hpp"

#include <algorithm>

namespace vantor {

using namespace physics_internal;

namespace {

// Broadphase candidates of a sphere query: bodies in the world whose group the mask takes.
struct OverlapCandidates : btBroadphaseAabbCallback {
    OverlapCandidates(std::uint32_t mask_, std::vector<BodyId>& out_) : mask(mask_), out(out_) {}
    bool process(const btBroadphaseProxy* proxy) override {
        // The broadphase compares bounding boxes only, so its candidates may lie beside the
        // sphere; touches settles each one with an exact distance.
        const Body* b = body_of(proxy);
        if (b && b->in_world && (b->group & mask) != 0 && touches(*b)) out.push_back(b->id);
        return true;
    }
    // The exact test against the body's own shape (box, sphere or capsule) at its pose, done here
    // rather than through Bullet's contact test, which builds collision algorithms (heap blocks) for
    // every shape with an offset centre on every call.
    bool touches(const Body& b) const {
        const ShapeDesc& s = b.desc.shape;
        const btTransform& t = b.object()->getWorldTransform();
        // invXform undoes the body's position and rotation, and subtracting the offset puts the
        // shape's middle at the origin, so each case below measures against an unrotated, centred
        // shape.
        const glm::vec3 local = to_glm(t.invXform(center)) - s.center;
        // The same floor as in physics_world.cpp's make_convex: the two must stay equal, or a tiny
        // shape would have one size here and another in Bullet.
        constexpr float min_extent = 0.001f;
        switch (s.kind) {
        case ShapeKind::sphere:
            return glm::length(local) <= std::max(s.radius, min_extent) + radius;
        case ShapeKind::capsule: {
            const float r = std::max(s.radius, min_extent);
            // Half the straight part between the cap centres: height 2 and radius 0.5 give 0.5. A
            // height below two radii gives 0, and the capsule is tested as a sphere.
            const float half = std::max(s.height * 0.5f - r, 0.0f);
            glm::vec3 on_axis = local;
            for (int i = 0; i < 3; ++i)
                on_axis[i] = i == s.axis ? std::clamp(local[i], -half, half) : 0.0f;
            return glm::length(local - on_axis) <= r + radius;
        }
        case ShapeKind::box:
            break;
        }
        // Clamping gives the box's nearest point to the sphere's centre; a centre inside clamps to
        // itself, at distance 0. With half 1 and radius 0.5, a centre at (1.4, 1.4, 0) is about
        // 0.57 from the edge and misses, though the bounding boxes overlap.
        const glm::vec3 half = glm::max(s.size * 0.5f, glm::vec3(min_extent));
        return glm::length(local - glm::clamp(local, -half, half)) <= radius;
    }
    std::uint32_t mask;
    std::vector<BodyId>& out;
    btVector3 center;
    float radius = 0.0f;
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, std::uint32_t mask_)
        : ClosestRayResultCallback(from, to), mask(mask_) {}
    // Replaces Bullet's own group and mask test: only the caller's mask decides, and the body's
    // mask has no say.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Body* b = body_of(proxy);
        return b && (b->group & mask) != 0;
    }
    std::uint32_t mask;
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to, std::uint32_t mask_)
        : ClosestConvexResultCallback(from, to), mask(mask_) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Body* b = body_of(proxy);
        return b && (b->group & mask) != 0;
    }
    std::uint32_t mask;
};

} // namespace

void PhysicsWorld::overlap_sphere(glm::vec3 center, float radius, std::uint32_t mask,
                                  std::vector<BodyId>& out) const {
    out.clear();
    impl_->flush_bounds(); // bodies moved since the last step are found where they are now
    OverlapCandidates cb(mask, out);
    cb.center = to_bt(center);
    cb.radius = std::max(radius, 0.001f);
    const btVector3 extent(cb.radius, cb.radius, cb.radius);
    impl_->world.getBroadphase()->aabbTest(cb.center - extent, cb.center + extent, cb);
    // The order of the broadphase's trees depends on their history; sorting by id gives the same
    // answer for the same bodies, and puts equal ids side by side as unique needs.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::optional<RayHit> PhysicsWorld::ray_cast(glm::vec3 from, glm::vec3 to, std::uint32_t mask) const {
    // The ray finds its candidates by their broadphase bounds, which are stale for a body moved
    // since the last step until this call.
    impl_->flush_bounds();
    RayCallback cb(to_bt(from), to_bt(to), mask);
    impl_->world.rayTest(to_bt(from), to_bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    const Body* b = body_of(cb.m_collisionObject);
    if (!b) return std::nullopt;
    // The fraction runs from 0 at from to 1 at to: 0.25 on a segment of length 10 is a distance of
    // 2.5.
    return RayHit{b->id, b->desc.user, to_glm(cb.m_hitPointWorld), to_glm(cb.m_hitNormalWorld.normalized()),
                  cb.m_closestHitFraction * glm::length(to - from)};
}

std::optional<RayHit> PhysicsWorld::sphere_cast(glm::vec3 from, glm::vec3 to, float radius,
                                                std::uint32_t mask) const {
    // Too short a path counts as no sweep and gives no hit, even where the sphere already touches
    // something; overlap_sphere answers that question.
    if (glm::length(to - from) < 1e-5f) return std::nullopt;
    const btSphereShape sphere(std::max(radius, 0.001f));
    btTransform start, end;
    // btTransform's default constructor sets nothing, so the rotation must be filled in before the
    // origin is set.
    start.setIdentity();
    end.setIdentity();
    start.setOrigin(to_bt(from));
    end.setOrigin(to_bt(to));
    SweepCallback cb(start.getOrigin(), end.getOrigin(), mask);
    impl_->world.convexSweepTest(&sphere, start, end, cb);
    if (!cb.hasHit()) return std::nullopt;
    const Body* b = body_of(cb.m_hitCollisionObject);
    if (!b) return std::nullopt;
    // The distance is the centre's travel, not the way to the point: a sphere of radius 0.5
    // heading straight for a wall 5 away stops at about 4.5, with its point on the wall.
    return RayHit{b->id, b->desc.user, to_glm(cb.m_hitPointWorld), to_glm(cb.m_hitNormalWorld.normalized()),
                  cb.m_closestHitFraction * glm::length(to - from)};
}

} // namespace vantor
