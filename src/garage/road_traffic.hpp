#pragma once
// Road traffic of the Gameplay scene. Each traffic car drives a path (the platform's PathFollower)
// and carries a sensor volume ahead of it: when the hero ("Player") comes into it the car sounds the
// shared horn and halts, when he leaves it drives on (avoidtrafic). The one object named "horn"
// plays the horn for every car (playhorn); wheels spin while their car drives (rotatetyre); a stop
// zone halts a bus and a truck for good once an object tagged "Player1" meets it (Stop).

#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/kit/path_follower.hpp"
#include "platform/core/reflection.hpp"

#include <string>

namespace vantor {

class avoidtrafic : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Configured fields, in declaration order.
    ObjRef horn;      // the shared horn object, looked up by its name "horn" at every entry of the hero
    ObjRef car;       // the vehicle with the PathFollower that halts and drives on
    bool walk = true; // the car drives; its wheels read it

    // The traffic behaviour started last.
    static inline Ref<avoidtrafic> instance;

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;

    // walk := false and the car's follower pauses until play1.
    void stop1();
    // The car's follower goes on from where it stopped; walk is left as it is.
    void play1();

private:
    PathFollower* follower();
    bool reported_no_follower_ = false;
    bool reported_no_horn_ = false;
};

class playhorn : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float volume_scale = 0.7f;

    std::string impact;     // the horn's clip
    Ref<AudioSource> audio; // the source that plays it

    // One horn, played as a one-shot: a horn still sounding goes on under the new one.
    void playhorn1();
};

class rotatetyre : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float step_degrees = 10.0f; // a frame, whatever the frame time

    ObjRef mycar; // the object carrying the car's avoidtrafic

    // Turns the wheel about its own x axis while the car's walk is true and the car drives.
    void update() override;

private:
    Ref<avoidtrafic> car_;       // the avoidtrafic of mycar, found once
    Ref<PathFollower> follower_; // the follower of that car's `car`, if it has one
    bool reported_no_car_ = false;
};

class Stop : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    ObjRef Bus;
    ObjRef Truck;

    // An object tagged "Player1" meeting the volume switches off the followers of Bus and Truck.
    void on_trigger_enter(Collider& other) override;

private:
    void halt(ObjRef& vehicle);
};

} // namespace vantor
