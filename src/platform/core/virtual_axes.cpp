/*
 * Keeps axis values by name, either in axis objects that controls register or as bare held numbers
 * for names without one. Reads and writes try the registered axis first. A held 0.5 is therefore
 * hidden while an axis of that name is registered, and reads 0.5 again once it is removed.
 */
#include "platform/core/virtual_axes.hpp"

#include "platform/core/log.hpp"

namespace vantor {

void VirtualAxes::register_axis(std::shared_ptr<VirtualAxis> axis) {
    if (!axis) return;
    const std::string name = axis->name();
    if (registered_.contains(name)) {
        if (log_) log_->error("There is already a virtual axis named " + name + " registered.");
        if (second_registration_) second_registration_(name);
        // emplace leaves an existing entry alone, so without this the new axis would be dropped.
        unregister_axis(name);
    }
    if (!axis->follows_input_settings()) always_virtual_.insert(name);
    registered_.emplace(name, std::move(axis));
}

void VirtualAxes::unregister_axis(std::string_view name) {
    if (auto it = registered_.find(name); it != registered_.end()) registered_.erase(it);
}

VirtualAxis* VirtualAxes::find(std::string_view name) const {
    auto it = registered_.find(name);
    return it == registered_.end() ? nullptr : it->second.get();
}

float VirtualAxes::value(std::string_view name) const {
    if (const VirtualAxis* axis = find(name)) return axis->value();
    auto it = held_.find(name);
    return it == held_.end() ? 0.0f : it->second;
}

void VirtualAxes::set_value(std::string_view name, float value) {
    if (VirtualAxis* axis = find(name)) {
        axis->update(value);
        return;
    }
    auto it = held_.find(name);
    // Zero is stored as no entry, which still reads back as 0.
    if (value == 0.0f) {
        if (it != held_.end()) held_.erase(it);
    } else if (it != held_.end()) {
        it->second = value;
    } else {
        held_.emplace(std::string(name), value);
    }
}

void VirtualAxes::clear() {
    registered_.clear();
    held_.clear();
    always_virtual_.clear();
}

} // namespace vantor
