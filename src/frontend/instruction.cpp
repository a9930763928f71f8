#include "instruction.hpp"

#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"

#include <fmt/format.h>

namespace vantor {

// Typed exactly as written, trailing spaces included: one line per level.
// clang-format off
const std::array<std::string_view, 10> Instruction::texts = {
    "A plane has been crashed , and falling down, we as a Aerovant need to rescue the plane and passengers, as a powerful hero.",
    "A Oil tanker has been crash in the mid of the road, traffic has been stuck, we need to rescue the 2 pedestrians over there.  ",
    "An enemy with his 2 goons has hijacked a bus. And there is hostage situation On gun point passenger are sitting on their knees and appealing for make them release.",
    "A Office Building is surrounded with a heavy fire. and some people on the hospital roof are crying for help.We as superhero need to rescue them one by one.",
    "Some robbers are trying to escape after bank robbery. we as s Vantor hero need to catch them and need to fight until unless the knock out. ",
    "A Man is injured in a road accident. And she is lying on the road and crying with a pain. We need to rescue her band take her to the hospital before she die.",
    "2 enemies are beating badly a man in the narrow street. 1st we need to rescue him and take him to the safe place. After that we need to eradicate the both thugs. ",
    "A Girl is drowning in the ocean nearby beach. We as Vantor hero need to rescue him and take him to the safe place. ",
    "3 goons are running after a girl to rob her. the girl is running and crying for help. We as a Vantor hero need to rescue her from goons and also need to eliminate al the goons.",
    "Vantor hero is walking on the road side and some thugs attack on him. We need to fight them and knockout all the enemies and their boss.",
};
// clang-format on

const ClassInfo& Instruction::info() {
    static const ClassInfo table = ClassBuilder<Instruction>("Instruction")
                                       .field("Inst", &Instruction::Inst)
                                       .state("a", &Instruction::a)
                                       .field("isntructionCanvas", &Instruction::isntructionCanvas)
                                       .field("isntruction_penal", &Instruction::isntruction_penal)
                                       .static_field("instance", &Instruction::instance, Ref<Instruction>{})
                                       .static_field("TimeTrue", &Instruction::TimeTrue, false)
                                       .handler("Instruction_Conform", &Instruction::Instruction_Conform)
                                       .handler("InstructionOk", &Instruction::InstructionOk)
                                       .handler("buttonClicked", &Instruction::buttonClicked)
                                       .build();
    return table;
}

void Instruction::start() {
    engine().log().debug(fmt::format("a = {}", engine().store().get_int(keys::Levels)));
    instance = self_ref<Instruction>();
}

void Instruction::update() {
    a = engine().store().get_int(keys::Levels);
}

void Instruction::Instruction_Conform() {
    if (GameObject* panel = need(isntruction_penal)) panel->set_active(true);
    if (a < 1 || a > static_cast<std::int32_t>(texts.size())) return;
    if (Dialough* bar = need(Inst)) bar->ShowDlgBar(std::string(texts[static_cast<std::size_t>(a - 1)]));
}

void Instruction::InstructionOk() {
    buttonClicked();
    if (GameObject* panel = need(isntruction_penal)) panel->set_active(false);
    if (GameObject* canvas = need(isntructionCanvas)) canvas->set_active(false);
    if (Level_Manager* manager = Level_Manager::instance.get())
        manager->LevelsCheck();
    else
        engine().log().error("Instruction: no level manager to start the mission");
    TimeTrue = true;
}

void Instruction::buttonClicked() {
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

const ClassInfo& Dialough::info() {
    static const ClassInfo table = ClassBuilder<Dialough>("Dialough")
                                       .field("TimePause", &Dialough::TimePause)
                                       .state("Complete_Text", &Dialough::Complete_Text)
                                       .state("CharText", &Dialough::CharText)
                                       .field("DlgBar_Text", &Dialough::DlgBar_Text)
                                       .handler("ShowDlgBar", &Dialough::ShowDlgBar)
                                       .build();
    return table;
}

namespace {
// Splits UTF-8 text into its characters, so that a typed character is never half a sequence.
std::vector<std::string> characters_of(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > s.size()) len = 1;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}
} // namespace

void Dialough::ShowDlgBar(const std::string& messege) {
    CharText = characters_of(messege);
    Complete_Text.clear();
    if (Text* bar = need(DlgBar_Text)) {
        bar->text.clear();
        bar->set_enabled(true);
    }
    // A sequence already typing goes on beside the new one.
    start_action(typeText());
}

DelayedAction Dialough::typeText() {
    for (std::size_t i = 0;; ++i) {
        const std::size_t n = CharText.size();
        if (i > n) co_return;
        if (i < n) {
            Complete_Text += CharText[i];
            if (Text* bar = need(DlgBar_Text)) bar->text = Complete_Text;
        }
        co_await seconds(TimePause);
    }
}

} // namespace vantor
