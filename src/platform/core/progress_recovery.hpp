#pragma once

// What the progress store loads from its folder, and how a folder is made whole again after a crash.
//
// progress.json is used when it is good. Otherwise the previous copy progress.prev.json is: a damaged
// file is moved aside as FILE.damaged-N (never overwritten, never deleted), a file that cannot be read
// at all is left as it is and saving is off, and something other than a file where the previous copy
// belongs holds no progress. Every step is told in the lines the result carries.
//
// Errors are values: nothing here throws for a file-system error.

#include "platform/core/progress_file.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vantor::progress_recovery {

struct Loaded {
    progress_file::Values values;
    // progress.json or the previous copy it needed could not be read: saving must stay off.
    bool unreadable = false;
    // The previous copy was used and the folder may be written: the next save writes progress.json back.
    bool write_back = false;
    // Error lines, each starting with progress_file::line_prefix, in the order they happened.
    std::vector<std::string> reports;
};

// Loads FILE (DIR/progress.json), falling back on its previous copy. Only a store that holds the folder
// (`holds_folder`) moves damaged files aside; any other leaves them to the holder.
Loaded load(const std::filesystem::path& file, std::size_t max_size, bool holds_folder);

// Removes the temporary files a killed save (or a game killed while making the lock file) may have left
// in DIR (regular files only: anything else is not the store's). Only the folder's holder may call it:
// another game's temporary file would be deleted in the middle of its save.
void remove_leftover_temps(const std::filesystem::path& dir);

} // namespace vantor::progress_recovery
