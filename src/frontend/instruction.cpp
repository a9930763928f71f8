/*
 * Runs the mission briefing from opening to OK. Instruction keeps the stored level number in a,
 * opens the panel and passes that level's text to Dialough, which types it out one character at a
 * time as a delayed action. InstructionOk then closes the panel and has the level manager start
 * the mission. The static TimeTrue is what the level countdown goes by, so it changes hands
 * between the two handlers.
 */
#include "instruction.hpp"

#include "core/game_settings.hpp"
#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"

#include <fmt/format.h>

namespace vantor {

const ClassInfo& Instruction::info() {
    static const ClassInfo table = ClassBuilder<Instruction>("Instruction")
                                       .field("Inst", &Instruction::Inst)
                                       .state("a", &Instruction::a)
                                       .field("isntructionCanvas", &Instruction::isntructionCanvas)
                                       .field("isntruction_penal", &Instruction::isntruction_penal)
                                       .field("Backdrops", &Instruction::Backdrops)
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
    // Instruction_Conform looks up this copy and not the store, so it opens the briefing of the
    // level seen at the last update.
    a = engine().store().get_int(keys::Levels);
}

// Levels count from 1 and Backdrops from 0: level 3 turns entry 2 on and the others off. A null
// level, or a number past the list, turns them all off.
void Instruction::show_backdrop(const levels::Level* level) {
    for (std::size_t i = 0; i < Backdrops.size(); ++i)
        if (GameObject* b = need(Backdrops[i]))
            b->set_active(level && static_cast<std::size_t>(level->number - 1) == i);
}

void Instruction::Instruction_Conform() {
    // With captions on the briefing is read at the player's pace: the countdown (which runs from
    // set-up on once an earlier briefing was confirmed) waits for OK, so no time-out's failure
    // panel takes the briefing away before it has been read.
    if (settings_of(engine()).settings().captions) TimeTrue = false;
    if (GameObject* panel = need(isntruction_penal)) panel->set_active(true);
    const levels::Level* level = levels::table(engine()).level(a);
    show_backdrop(level);
    // A number without a row in the table leaves the panel open, with the backdrops off and
    // nothing new typed.
    if (!level) return;
    if (Dialough* bar = need(Inst)) bar->ShowDlgBar(level->briefing);
}

void Instruction::InstructionOk() {
    buttonClicked();
    if (GameObject* panel = need(isntruction_penal)) panel->set_active(false);
    if (GameObject* canvas = need(isntructionCanvas)) canvas->set_active(false);
    show_backdrop(nullptr); // the player camera takes over
    if (Level_Manager* manager = Level_Manager::instance.get())
        manager->LevelsCheck();
    else
        engine().log().error("Instruction: no level manager to start the mission");
    // Set last, after LevelsCheck has returned, and also when no manager was found.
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
        // The lead byte's high bits give the length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE2 >> 4 is
        // 0xE, so 3; 0xF0 >> 3 is 0x1E, so 4. A stray continuation byte counts as 1, so the loop
        // moves on whatever the input.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut short by the end of the text is taken byte by byte.
        if (i + len > s.size()) len = 1;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}
} // namespace

void Dialough::ShowDlgBar(const std::string& messege) {
    // Both fields are set before the action starts, because typeText works on them directly and
    // holds no copy of the message.
    CharText = characters_of(messege);
    Complete_Text.clear();
    if (Text* bar = need(DlgBar_Text)) {
        bar->text.clear();
        bar->wrap_as = messege; // the lines of the whole message, so no word jumps while it types
        bar->set_enabled(true);
    }
    // A sequence already typing goes on beside the new one.
    start_action(typeText());
}

DelayedAction Dialough::typeText() {
    for (std::size_t i = 0;; ++i) {
        // Read again on each pass, since ShowDlgBar can replace CharText while this action is
        // suspended.
        const std::size_t n = CharText.size();
        // For three characters, i = 0 to 2 each add one, i = 3 only waits and i = 4 ends the
        // action. An index left beyond a shorter new message ends it here too.
        if (i > n) co_return;
        if (i < n) {
            Complete_Text += CharText[i];
            if (Text* bar = need(DlgBar_Text)) bar->text = Complete_Text;
        }
        co_await seconds(TimePause);
    }
}

} // namespace vantor
