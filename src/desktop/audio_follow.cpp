#include "audio_follow.hpp"

#include "core/tags.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/locomotion.hpp"

#include <string_view>

namespace vantor {

namespace {

// The game objects the sounds follow.
struct Names {
    const char* hero_tag;       // the active hero's tag
    const char* menu_scene;     // the scene whose music loop plays
    const char* complete_panel; // mission complete
    const char* fail_panel;     // mission failed
};
constexpr Names names{tags::Player, "Main_Menu", "/CompleteCanvas/Level_Complete", "/FailCanvas/Level_Fail"};

// Objects not found are looked for again this many frames later (a tree walk, not each frame).
constexpr std::uint64_t search_interval = 10;

} // namespace

GameObject* SoundFollower::hero(const Scene& scene, std::uint64_t frame) {
    GameObject* h = hero_.get();
    if (h && h->active_in_hierarchy()) return h;
    if (frame < next_search_) return nullptr;
    h = scene.find_with_tag(names.hero_tag);
    hero_ = h ? Ref<GameObject>(h->shared_from_this()) : ObjRef();
    return h;
}

bool SoundFollower::turned_on(const Scene& scene, ObjRef& panel, const char* path, bool& was_on,
                              bool search) {
    GameObject* o = panel.get();
    if (!o) {
        was_on = false; // a new scene, or none yet
        if (!search) return false;
        o = scene.find_path(path);
        if (!o) return false;
        panel = Ref<GameObject>(o->shared_from_this());
    }
    const bool on = o->active_in_hierarchy();
    const bool rose = on && !was_on;
    was_on = on;
    return rose;
}

FollowWants SoundFollower::update(const Engine& engine) {
    FollowWants w;
    const Scene* running = engine.scene();
    if (!running) return w;
    const Scene& scene = *running;
    const GameTime& time = scene.engine().time();
    const std::uint64_t frame = time.frame();
    const bool search = frame >= next_search_;

    w.music = std::string_view(engine.scene_name()) == names.menu_scene;

    if (GameObject* h = hero(scene, frame); h && time.time_scale() > 0.0f) {
        const FlyMode* fly = h->get_component<FlyMode>();
        const Locomotion* legs = h->get_component<Locomotion>();
        w.wind = fly && fly->flying();
        w.footsteps = !w.wind && legs && legs->moving() && legs->grounded();
    }
    w.complete = turned_on(scene, complete_panel_, names.complete_panel, complete_on_, search);
    w.fail = turned_on(scene, fail_panel_, names.fail_panel, fail_on_, search);
    if (search) next_search_ = frame + search_interval;
    return w;
}

} // namespace vantor
