/*
 * Turns a button's word into a stored graphics quality and keeps the label in step: Choose writes
 * through the settings file, and show builds the label from what is stored there, not from the
 * word pressed.
 */
#include "graphics_settings.hpp"

#include "core/game_settings.hpp"
#include "platform/core/engine.hpp"

namespace vantor {

const ClassInfo& GraphicsSettings::info() {
    static const ClassInfo table = ClassBuilder<GraphicsSettings>("GraphicsSettings")
                                       .field("label", &GraphicsSettings::label)
                                       .handler("Choose", &GraphicsSettings::Choose)
                                       .build();
    return table;
}

// Read again each time the row is enabled, since the same setting can be changed from another
// panel meanwhile.
void GraphicsSettings::on_enable() {
    show();
}

void GraphicsSettings::Choose(const std::string& quality) {
    const auto q = graphics_quality_named(quality);
    if (!q) {
        engine().log().error("GraphicsSettings: no graphics quality \"" + quality +
                             "\" (Low, Medium, High or Auto)");
        return;
    }
    settings_of(engine()).set_graphics(*q);
    show();
}

void GraphicsSettings::show() {
    if (Text* t = need(label))
        t->text = "Graphics quality: " + std::string(graphics_quality_label(settings_of(engine()).settings().graphics));
}

} // namespace vantor
