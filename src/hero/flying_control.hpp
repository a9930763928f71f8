#pragma once
// The hover controller on the hero's object. While a fly request is pending it swaps the ground
// control set for the flight set and lifts the hero up to a ceiling (when flying is allowed) or lets
// it sink; it forbids flying while anything but the hero is close; and it makes the hero flinch in
// fire, at most once a second.
//
// The lift: while the HUD's "Up" button is held (FlyBtn(true) until FlyBtn(false)), `canFly` is true
// in every frame in which nothing but the hero is close, and while it is true and the hero flies, the
// fly mode on the same object climbs (FlyMode::set_climb) up to `maxHieght`.

#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <vector>

namespace vantor {

class Collider;

class FlyingControl : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float probe_radius = 0.9f; // the proximity sphere around the capsule's centre
    static constexpr float lift = 0.02f;        // world units per frame while lifting
    static constexpr float fire_wait = 1.0f;    // seconds between two flinches in fire

    // Configured fields, in declaration order.
    float gravity = 0.1f;         // sink per frame while flying is not allowed
    float maxHieght = 0.0f;       // ceiling of the lift (world y)
    Ref<Animator> animController; // the animator on the same object, found at start
    Ref<Camera> flyingCam;
    ObjRef flyinControls;
    ObjRef thirdPersonControls;
    ObjRef ActionButtons;
    bool canFly = false; // the lift is held and nothing but the hero is close
    bool fireEffect = true;

    void start() override;
    void update() override;
    void on_trigger_stay(Collider& other) override;

    void FlyBtn(bool value);
    void TimeScale();
    void fireHealthWait();

private:
    void set_kinematic(bool on);

    std::vector<Collider*> near_; // the proximity test's scratch list
    bool lift_held_ = false;      // between FlyBtn(true) and FlyBtn(false)
};

} // namespace vantor
