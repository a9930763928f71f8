/*
 * Brings the stored level progress up to date and shows it on the level buttons, all in one pass
 * when the object starts. Two store values feed a single status, which is raised to the levels
 * won, held within the level table and written back if it changed. That status then decides which
 * locks go off, while the best times come separately from the settings.
 */
#include "unlock.hpp"

#include "core/game_settings.hpp"
#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <fmt/format.h>

namespace vantor {

const ClassInfo& unlock::info() {
    static const ClassInfo table = ClassBuilder<unlock>("unlock")
                                       .field("Locks", &unlock::Locks)
                                       .field("BestTimes", &unlock::BestTimes)
                                       .build();
    return table;
}

void unlock::start() {
    ProgressStore& store = engine().store();
    // The last level won: every lock open.
    const std::int32_t highest_status = levels::table(engine()).level_count();
    const std::int32_t won = store.get_int(keys::Unlock);
    std::int32_t status = store.get_int(keys::UnlockStatus);
    // The status only ever rises to the win count here: 3 won with 1 stored gives 3, while 4
    // stored with 3 won stays 4.
    if (status < won) {
        status = won;
        store.set_int(keys::UnlockStatus, status);
    }
    // A damaged or edited save: nothing past the last level exists, and a negative status would leave
    // even level 1 locked.
    if (status < 0 || status > highest_status) {
        const std::int32_t nearest = std::clamp(status, std::int32_t{0}, highest_status);
        engine().log().error(
            fmt::format("unlock: stored \"UnlockStatus\" {} is out of range (0 to {}); using {}", status,
                        highest_status, nearest));
        status = nearest;
        store.set_int(keys::UnlockStatus, status);
    }
    // The test includes the status itself, so the level after the last won one opens too: status 2
    // switches off locks 0, 1 and 2, which are levels 1 to 3. The size test comes first because
    // the status can exceed the number of locks.
    for (std::size_t i = 0; i < Locks.size() && static_cast<std::int32_t>(i) <= status; ++i)
        if (GameObject* lock = need(Locks[i])) lock->set_active(false);
    const SettingsFile& settings = settings_of(engine());
    for (std::size_t i = 0; i < BestTimes.size(); ++i) {
        // Levels count from 1 and the list from 0. A level with no recorded time gets an empty
        // text, which also clears whatever the scene had there.
        const std::optional<double> best = settings.best_time(static_cast<std::int32_t>(i) + 1);
        if (Text* t = need(BestTimes[i])) t->text = best ? Level_Manager::format_run_time(*best) : std::string();
    }
}

} // namespace vantor
