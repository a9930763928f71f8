#pragma once
// Level selection's locks: at start, opens the levels won so far plus one by switching their lock
// objects off, and writes each won level's best time (the settings, settings_file.hpp) on its button.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <vector>

namespace vantor {

class unlock : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // The lock over each level button, level 1 first.
    std::vector<ObjRef> Locks;
    // The best-time text of each level button, level 1 first (optional).
    std::vector<Ref<Text>> BestTimes;

    void start() override;
};

} // namespace vantor
