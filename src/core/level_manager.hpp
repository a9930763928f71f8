#pragma once
// The level runtime of the "Gameplay" scene: sets the stored level up (time, knock-out counter and
// check, environment, hero skin, cut scene, time limit), starts the mission when the briefing is
// confirmed, counts the time limit down and shows the failure panel.

#include "platform/assets.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/object_ref.hpp"
#include "platform/reflection.hpp"
#include "platform/ui.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

class Level_Manager : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr int level_count = 10;
    // Time limit of each level in seconds, level 1 first.
    static constexpr std::array<float, level_count> time_limits = {250, 180, 150, 250, 300,
                                                                   150, 250, 150, 300, 350};

    // Configured fields, in declaration order.
    std::vector<ObjRef> CutScene;
    ObjRef L1, L2, L3, L4, L5, L6, L7, L8, L9, L10;
    ObjRef RL1, RL2, RL3, RL4, RL5, RL6, RL7, RL8, RL9, RL10;
    Ref<SkinnedMesh> charecterbody;
    Ref<SkinnedMesh> CharacterLogo;
    float time = 0.0f;
    TemplateRef Envirnmnet;
    std::vector<MaterialRef> chacter_materials;
    std::vector<MaterialRef> Character_Logo;
    ObjRef playercam;
    Ref<Text> Timertext;
    ObjRef FlyButton;
    ObjRef Hud_Canvas;
    ObjRef Level_Fail;
    std::vector<ObjRef> SelectCharacter;

    static inline Ref<Level_Manager> instance;
    static inline bool Add = true;

    void start() override;
    void update() override;

    void SkipScene();
    void LevelsCheck();
    void Fail();
    void buttonClicked();

    // The timer's text: the nearest whole number of seconds, halves away from zero, never "-0".
    static std::string format_seconds(float seconds);

private:
    ObjRef& mission_objects(int level);
    ObjRef& start_point(int level);
    void switch_on(ObjRef& ref); // logs the field as not set when it holds nothing
    void show_interstitial();

    std::int32_t a = 0;
    std::int32_t SlectedCharacterIndex = 0;
};

// Switches every cut scene camera into place and opens the briefing when the cut scene has played.
class CutScene2 : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<Camera> FirstCam;
    Ref<Camera> ScendCam;
    ObjRef CutScence;

    void start() override;
    DelayedAction wait();

    static constexpr float first_shot = 15.0f;
    static constexpr float second_shot = 3.0f;
};

} // namespace vantor
