#pragma once
// The mission briefing: opens its panel with the stored level's text (its row of the level table,
// core/levels.hpp) typed into a text bar, and on OK hands over to the level manager and lets the level
// timer run. With captions on (the settings file) the timer also waits while the briefing is open, so
// the briefing stays until OK.

#include "core/levels.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// The typewriter text bar.
class Dialough : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    float TimePause = 0.0001f;
    Ref<Text> DlgBar_Text;

    void ShowDlgBar(const std::string& messege);
    DelayedAction typeText();

private:
    std::string Complete_Text;
    std::vector<std::string> CharText; // the message, one character (UTF-8 sequence) per entry
};

class Instruction : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<Dialough> Inst;
    ObjRef isntructionCanvas;
    ObjRef isntruction_penal;
    // The scene behind each level's briefing, level 1 first (a level past the list has none): a camera
    // on the level's site and what is wrong there. The stored level's is on while the briefing is open.
    std::vector<ObjRef> Backdrops;

    static inline Ref<Instruction> instance;
    static inline bool TimeTrue = false;

    void start() override;
    void update() override;

    void Instruction_Conform();
    void InstructionOk();
    void buttonClicked();

private:
    void show_backdrop(const levels::Level* level);

    std::int32_t a = 0;
};

} // namespace vantor
