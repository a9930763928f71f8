#include "register.hpp"

#include "car_selection.hpp"
#include "charecter_slection.hpp"
#include "loading_bar.hpp"

namespace vantor {

void register_garage(ClassRegistry& registry) {
    registry.add<CharecterSlection>();
    registry.add<CarSelection>();
    registry.add<LoadingBar>();
}

} // namespace vantor
