/*
 * Builds the registry on the first call, inside a function-local static, by passing it through the
 * engine's registration and then each game module's; later calls return that same object.
 */
#include "game_classes.hpp"

#include "core/register.hpp"
#include "frontend/register.hpp"
#include "garage/register.hpp"
#include "hero/register.hpp"
#include "missions/register.hpp"
#include "platform/kit/kit_register.hpp"

namespace vantor {

const ClassRegistry& game_classes() {
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        register_engine_libraries(r);
        register_core(r);
        register_frontend(r);
        register_missions(r);
        register_hero(r);
        register_garage(r);
        return r;
    }();
    return registry;
}

} // namespace vantor
