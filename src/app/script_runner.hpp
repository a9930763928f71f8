#pragma once
// The headless runner: plays a script of commands and expectations against real frames.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace vantor {

class ClassRegistry;
struct Grammar;

struct RunOptions {
    std::filesystem::path scenes_dir = "scenes";
    std::filesystem::path save_dir;
    int fps = 60;
    bool echo_log = true;                   // print the game's log lines as they are written
    const ClassRegistry* classes = nullptr; // the behaviour classes; nullptr: the game's
};

// The commands and expect forms the runner knows, for the parser.
const Grammar& script_grammar();

// Exit codes: 0 every expectation held, 1 an expectation failed, 2 the script is bad, 3 progress
// could not be saved at the end (only when the script itself passed).
int run_script_file(const std::filesystem::path& file, const RunOptions& options);
int run_script_text(const std::string& text, const std::string& file_label, const RunOptions& options,
                    std::ostream& out, std::ostream& err);

} // namespace vantor
