#pragma once
// The game's level table file (scenes/levels.json), for a test's own scenes folder: a folder without
// one holds no levels.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantor::test {

inline std::string game_level_table() {
    std::ifstream in(VANTOR_SOURCE_DIR "/scenes/levels.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vantor::test
