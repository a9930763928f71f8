/*
 * Adds the garage's behaviour classes to the registry the caller passes in, the four road traffic
 * ones from a single header among them.
 */
#include "register.hpp"

#include "car_selection.hpp"
#include "charecter_slection.hpp"
#include "loading_bar.hpp"
#include "road_traffic.hpp"

namespace vantor {

void register_garage(ClassRegistry& registry) {
    registry.add<CharecterSlection>();
    registry.add<CarSelection>();
    registry.add<LoadingBar>();
    registry.add<avoidtrafic>();
    registry.add<playhorn>();
    registry.add<rotatetyre>();
    registry.add<Stop>();
}

} // namespace vantor
