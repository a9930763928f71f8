// The physics world's queries: sphere overlaps and ray casts, filtered by collision group.

#include "physics_body.hpp"

namespace vantor {

using namespace physics_internal;

namespace {

// Gathers the id of each body touching the query sphere. Bullet calls it once per contact point,
// so one body can be pushed several times; overlap_sphere removes the repeats.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const btCollisionObject* self_, std::uint32_t mask_, std::vector<BodyId>& out_)
        : self(self_), mask(mask_), out(out_) {}
    // Replaces Bullet's two-way group and mask test: only the body's group against the query's
    // mask counts, not the body's own mask.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Body* b = body_of(proxy);
        return b && (b->group & mask) != 0;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        const btCollisionObject* o = w0->getCollisionObject();
        // Bullet may hand over the pair in either order, so the body is whichever side isn't the
        // query object.
        if (o == self) o = w1->getCollisionObject();
        // A positive distance is a gap between the shapes, not an overlap.
        if (cp.getDistance() <= 0.0f)
            if (const Body* b = body_of(o)) out.push_back(b->id);
        return 0;
    }
    const btCollisionObject* self;
    std::uint32_t mask;
    std::vector<BodyId>& out;
};

// The base class keeps the closest hit; only the filter differs.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, std::uint32_t mask_)
        : ClosestRayResultCallback(from, to), mask(mask_) {}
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
    // Zero or negative radii become 0.001. The sphere and its object are shared by all calls on
    // this world, so calls must not run concurrently.
    impl_->query_sphere.setUnscaledRadius(std::max(radius, 0.001f));
    btTransform t;
    t.setIdentity();
    t.setOrigin(to_bt(center));
    impl_->query_object.setWorldTransform(t);
    OverlapCallback cb(&impl_->query_object, mask, out);
    impl_->world.contactTest(&impl_->query_object, cb);
    // Sorting puts repeats side by side for unique: 7, 3, 7 becomes 3, 7.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::optional<RayHit> PhysicsWorld::ray_cast(glm::vec3 from, glm::vec3 to, std::uint32_t mask) const {
    RayCallback cb(to_bt(from), to_bt(to), mask);
    impl_->world.rayTest(to_bt(from), to_bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    const Body* b = body_of(cb.m_collisionObject);
    if (!b) return std::nullopt;
    // The hit fraction runs from 0 to 1 along the segment: 0.25 of a 20 unit ray gives distance 5.
    return RayHit{b->id, b->desc.user, to_glm(cb.m_hitPointWorld), to_glm(cb.m_hitNormalWorld.normalized()),
                  cb.m_closestHitFraction * glm::length(to - from)};
}

} // namespace vantor
