#pragma once
// The volume rows of a settings panel (the menu's settings panel, the pause panel): the music's and the
// effects' volumes apart, each with a minus and a plus button (Music and Effects, called with -10 or
// 10: steps of 10 %, from 0 to 100 %) and a label that says where it is ("Music: 70%"). Both play
// under the master volume, which stays as it is. A change is kept in the settings file and heard at
// once.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

namespace vantor {

class SoundSettings : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr int step_percent = 10;

    Ref<Text> music_label;
    Ref<Text> effects_label;

    void on_enable() override;
    // Moves the music volume by PERCENT (to the nearest step of 10 %, within 0 to 100 %).
    void Music(int percent);
    void Effects(int percent);

private:
    void show();
};

} // namespace vantor
