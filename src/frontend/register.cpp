/*
 * Adds the front end's behaviour classes to the registry it is given, which is how their class
 * tables become known to it.
 */
#include "register.hpp"

#include "captions.hpp"
#include "graphics_settings.hpp"
#include "instruction.hpp"
#include "key_bindings_panel.hpp"
#include "letterbox_bar.hpp"
#include "level_pages.hpp"
#include "look_settings.hpp"
#include "main_menu.hpp"
#include "master_volume.hpp"
#include "social_sharing.hpp"
#include "sound_settings.hpp"
#include "ui_slide_in.hpp"
#include "unlock.hpp"

namespace vantor {

// A new front-end behaviour needs its header included above and its own add line here. Dialough
// and CaptionsSettings have no header of their own name in that list.
void register_frontend(ClassRegistry& registry) {
    registry.add<Instruction>();
    registry.add<Dialough>();
    registry.add<Main_Menu>();
    registry.add<unlock>();
    registry.add<LevelPages>();
    registry.add<LetterboxBar>();
    registry.add<SocialMedia_Sharing>();
    registry.add<UI_SlideIn>();
    registry.add<MasterVolume>();
    registry.add<GraphicsSettings>();
    registry.add<SoundSettings>();
    registry.add<LookSettings>();
    registry.add<KeyBindingsPanel>();

    registry.add<Captions>();
    registry.add<CaptionsSettings>();
}

} // namespace vantor
