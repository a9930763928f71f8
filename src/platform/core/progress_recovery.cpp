/*
 * Settles which progress a folder yields and tells the caller why. load() returns at once when the
 * main file is good; otherwise it reads the previous copy, words the outcome, moves damaged files
 * aside where it may, and takes the previous copy's values if they are good.
 * remove_leftover_temps() is a separate sweep of the same folder, which the store runs before
 * load(). Neither keeps state between calls.
 */
#include "platform/core/progress_recovery.hpp"

#include "platform/core/durable_file.hpp"
#include "platform/core/save_folder_lock.hpp"

#include <system_error>
#include <utility>

#include <unistd.h>

namespace vantor::progress_recovery {

namespace fs = std::filesystem;
using progress_file::State;

Loaded load(const fs::path& file, std::size_t max_size, bool holds_folder) {
    Loaded loaded;
    const auto report = [&](const std::string& line) {
        loaded.reports.push_back(std::string(progress_file::line_prefix) + line);
    };
    const std::string main_name = file.string();
    progress_file::Read main = progress_file::read(file, max_size);
    // The previous copy is not even examined here, so damage to it goes unreported while the main
    // file is good.
    if (main.state == State::good) {
        loaded.values = std::move(main.values);
        return loaded;
    }

    const fs::path prev = progress_file::prev_path_of(file);
    progress_file::Read previous = progress_file::read(prev, max_size);
    // Something other than a file in the previous copy's place holds no progress; the next save moves it
    // aside.
    if (previous.not_a_file) previous = {};
    // Worded for the main file's report line; with the main file missing it is used only if the
    // previous copy is good.
    std::string outcome;
    switch (previous.state) {
    case State::good:
        outcome = "using the previous copy " + prev.string();
        break;
    case State::damaged:
        outcome = "the previous copy is damaged too, starting with empty progress";
        break;
    case State::unreadable:
        outcome = "the previous copy cannot be read either, starting with empty progress";
        break;
    case State::missing:
        outcome = "no previous copy, starting with empty progress";
        break;
    }

    // Returns the phrase for the report line and does the move as a side effect, so dropping a
    // report below would also drop its move.
    const auto set_aside = [holds_folder](const fs::path& damaged) {
        if (!holds_folder) return std::string("left it in place (saving is off)");
        const durable::MovedAside kept = durable::move_aside(damaged);
        return !kept.path.empty() ? "kept it as " + kept.path.string()
                                  : "could not move it aside (" + kept.error + "), left it in place";
    };
    const std::string saving_off_note = "; it is left as it is and saving is off";
    if (main.state == State::unreadable) {
        loaded.unreadable = true;
        report(main_name + " " + main.problem + saving_off_note + "; " + outcome);
    } else if (main.state == State::damaged) {
        report(main_name + " is damaged (" + main.problem + "); " + set_aside(file) + "; " + outcome);
    } else if (previous.state == State::good) {
        // With both files missing nothing is reported: a first run is silent.
        report(main_name + " is missing; " + outcome);
    }
    // A damaged or unreadable main file has already reported the empty start through `outcome`;
    // only a missing one leaves it to be told here.
    const std::string empty_note = main.state == State::missing ? "; starting with empty progress" : "";
    if (previous.state == State::damaged) {
        report(prev.string() + " is damaged (" + previous.problem + "); " + set_aside(prev) + empty_note);
    } else if (previous.state == State::unreadable) {
        // Turns saving off even if the main file was only missing or damaged.
        loaded.unreadable = true;
        report(prev.string() + " " + previous.problem + saving_off_note + empty_note);
    }

    if (previous.state == State::good) {
        loaded.values = std::move(previous.values);
        // An unreadable main file still lets these values be used, but not written back over it.
        loaded.write_back = !loaded.unreadable && holds_folder;
    }
    return loaded;
}

void remove_leftover_temps(const fs::path& dir) {
    const std::string main_temp = std::string(progress_file::main_name) + std::string(durable::temp_mark);
    const std::string prev_temp = std::string(progress_file::prev_name) + std::string(durable::temp_mark);
    const std::string lock_temp = std::string(SaveFolderLock::file_name) + std::string(durable::temp_mark);
    std::error_code ec;
    // A folder that cannot be listed, or an error midway, ends the sweep quietly; files not
    // reached stay.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = name == std::string(progress_file::main_name) + ".tmp" ||
                          name.starts_with(main_temp) || name.starts_with(prev_temp) ||
                          name.starts_with(lock_temp);
        std::error_code type_ec;
        // symlink_status does not follow links, so a link with a matching name is kept.
        if (ours && it->symlink_status(type_ec).type() == fs::file_type::regular)
            ::unlink(it->path().c_str());
    }
}

} // namespace vantor::progress_recovery
