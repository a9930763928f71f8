/*
 * Puts the nine mission behaviour classes into the registry, one add per class; since add takes
 * the class itself as its template argument, a new mission needs its header included above as well
 * as a line here.
 */
#include "register.hpp"

#include "call_for_help.hpp"
#include "complete_finish.hpp"
#include "level1_complete.hpp"
#include "level2_complete.hpp"
#include "level5_complete.hpp"
#include "level9_ist.hpp"
#include "level_complete.hpp"
#include "level_complete9.hpp"
#include "plane_levels.hpp"

namespace vantor {

void register_missions(ClassRegistry& registry) {
    registry.add<Level_Complete>();
    registry.add<Level5Complete>();
    registry.add<Plane_Levels>();
    registry.add<Level9Ist>();
    registry.add<Level_Complete9>();
    registry.add<level2Complete>();
    registry.add<CompleteFinish>();
    registry.add<Level1Complete>();
    registry.add<CallForHelp>();
}

} // namespace vantor
