#pragma once
// The player's settings as the running game has them: one SettingsFile (settings_file.hpp) per engine,
// kept across scenes and program starts. The session opens it beside the progress; the settings
// panels change it and the window reads it.

#include "settings_file.hpp"

namespace vantor {

class ClassRegistry;
class Engine;

// The engine's settings (the game's registration adds the system that holds them).
SettingsFile& settings_of(Engine& engine);

// Adds the system that holds an engine's settings to the registry.
void register_settings(ClassRegistry& registry);

} // namespace vantor
