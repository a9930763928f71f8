#pragma once
// The key bindings panel, opened from a settings panel: one row a game action (key_bindings.hpp), in
// the table's order, each a button showing the action and its key ("Kick: J"). A press of a row
// (Choose, with the action's name) waits for a key: the next key that goes down through the input
// service binds it, Escape cancels, a key the window keeps (F1, F11) or does not know is refused with a
// line saying so. A key already bound to another action is a conflict: both rows are marked (red, and "! "
// before their words) and the line says which; the player binds one of them again, or presses Swap (shown while the conflict is
// the one just made), which gives the other action the key the row had before. Reset puts every
// action back to its default key. Each binding is kept in the settings file at once; the window's
// keys follow it from the next key pressed.
//
// The panel is modal (its backdrop's shade), so that a key pressed to bind a row reaches no HUD button
// behind it: it neither kicks nor resumes the game.

#include "core/key_bindings.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vantor {

class KeyBindingsPanel : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // A row's colour: as it is, waiting for a key, in conflict.
    static constexpr glm::vec4 row_colour{0.18f, 0.525f, 0.871f, 1.0f};
    static constexpr glm::vec4 waiting_colour{0.953f, 0.612f, 0.071f, 1.0f};
    static constexpr glm::vec4 conflict_colour{0.753f, 0.224f, 0.169f, 1.0f};

    std::vector<ObjRef> rows; // one per action, in the table's order: a Text and an Image each
    Ref<Text> line;
    ObjRef swap; // the Swap button

    void on_enable() override;
    void on_disable() override;
    void update() override;

    void Choose(const std::string& action);
    void Reset();
    void Swap();

private:
    void bind(std::string_view key);
    void cancel();
    void show();

    std::optional<KeyAction> waiting_;
    // The row bound last and the key it had before, while its binding is in conflict (for Swap).
    std::optional<KeyAction> last_bound_;
    std::string previous_key_;
    std::string note_; // a refusal to show instead of the usual line
};

} // namespace vantor
