#pragma once
// The in-level HUD's behaviour: the hero's powers (run, kick, electric bolts, laser, fly and stop
// flying) as press and release handlers, the panel buttons (pause, resume, restart, next level,
// home) through OnClickFunction, and the run itself while the run button is held. Its static flags
// carry the powers to other behaviours: the fly request to the flight control, the electric flag to
// the bolt.

#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

class Animator;
class RigidBody;

class Game_Play : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Configured fields, in declaration order.
    ObjRef ElectricPartical;  // first electric-bolt effect
    ObjRef ElectricPartical1; // second electric-bolt effect
    ObjRef Pause_Penal;
    ObjRef Effect_image; // overlay while the electric power or the laser is on
    ObjRef FlyCamera;
    ObjRef PlayerCam;
    Ref<AudioSource> current; // running
    Ref<AudioSource> Elctric; // electric power and laser
    ObjRef WindEffectImage;   // overlay while running
    ObjRef JoyStick_FlyControl;
    ObjRef lazerEffect;
    float speed = 1000.0f;      // units per second along the hero's forward axis while running
    std::vector<ObjRef> Button; // the ground's ability buttons (and the fly button), hidden in flight

    // A pending request to toggle flight, honoured (and cleared) by the fly mode.
    static inline bool Fly = false;
    // The run button is held.
    static inline bool Force = false;
    // The electric power is held.
    static inline bool CurrentForce = false;
    // Set by Home; with Main_Menu::C at 1, the menu starts on level selection.
    static inline std::int32_t N = 0;

    void start() override;
    void update() override;

    void Run();
    void Runfreez();
    void kick();
    void kickfreez();
    void Elactric();
    void Elactricfreez();
    void LazerOn();
    void LazerOff();
    void fly();
    void flyNot();
    void flyfreez();
    void Fire();
    void OnClickFunction(const std::string& Name);
    void buttonClicked();

private:
    // The hero (the active object tagged "Player") and its parts, looked up when a handler needs them.
    GameObject* hero() const;
    Animator* hero_animator() const;
    RigidBody* hero_body() const;
    void set_hero_bool(const char* name, bool value) const;
    void play(Ref<AudioSource>& source);
    void show_ground_buttons(bool shown);

    // The hero whose transform the run and the take-off move: found at set-up, or, when no player
    // object is on yet at set-up (they come on at mission start), the first time it is needed.
    GameObject* moved_hero();
    ObjRef rb;
    // From take-off (`fly`) to landing (`flyNot`): the two alternate, a second of either does nothing.
    bool airborne_ = false;
};

} // namespace vantor
