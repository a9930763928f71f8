#include "audio_follow.hpp"

#include "core/level_manager.hpp"
#include "core/tags.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/enemy_ai.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/locomotion.hpp"

#include <string_view>

namespace vantor {

namespace {

// The game objects the sounds follow.
struct Names {
    const char* hero_tag;       // the active hero's tag
    const char* menu_scene;     // the scene whose music loop plays
    const char* level_scene;    // the scene of the levels, with their themes
    const char* complete_panel; // mission complete
    const char* fail_panel;     // mission failed
    const char* laser;          // the laser's beam, on while it fires
};
constexpr Names names{tags::Player,  "Main_Menu", "Gameplay", "/CompleteCanvas/Level_Complete",
                      "/FailCanvas/Level_Fail", "/HeroFx/LazerEffect"};

// Objects not found are looked for again this many frames later (a tree walk, not each frame).
constexpr std::uint64_t search_interval = 10;

// Room for every fighter of a level before the first frame's walk needs more.
constexpr std::size_t fighters_room = 64;

} // namespace

SoundFollower::SoundFollower() {
    fighters_.reserve(fighters_room);
}

GameObject* SoundFollower::hero(const Scene& scene, std::uint64_t frame) {
    GameObject* h = hero_.get();
    if (h && h->active_in_hierarchy()) return h;
    if (frame < next_search_) return nullptr;
    h = scene.find_with_tag(names.hero_tag);
    hero_ = h ? Ref<GameObject>(h->shared_from_this()) : ObjRef();
    return h;
}

GameObject* SoundFollower::found(const Scene& scene, ObjRef& ref, const char* path, bool search) {
    GameObject* o = ref.get();
    if (o || !search) return o;
    o = scene.find_path(path);
    if (o) ref = Ref<GameObject>(o->shared_from_this());
    return o;
}

bool SoundFollower::turned_on(const Scene& scene, ObjRef& panel, const char* path, bool& was_on,
                              bool search) {
    if (!panel.get()) was_on = false; // a new scene, or none yet
    GameObject* o = found(scene, panel, path, search);
    if (!o) return false;
    const bool on = o->active_in_hierarchy();
    const bool rose = on && !was_on;
    was_on = on;
    return rose;
}

// A level's theme: none once its end panel shows, the fight theme while a standing enemy chases the
// hero (and fight_linger after) or while the countdown runs under hurry_seconds, else the calm one.
// `knockout`: more of the enemies are down than in the frame before.
MusicTheme SoundFollower::level_theme(const Scene& scene, bool& knockout) {
    const double now = scene.engine().time().unscaled_time();
    Fighter::active_in(scene, fighters_);
    int down = 0;
    for (const Fighter* f : fighters_) {
        if (f->team() != Fighter::Team::enemy) continue;
        if (f->knocked_out()) {
            ++down;
            continue;
        }
        const EnemyAI* ai = f->game_object().get_component<EnemyAI>();
        if (ai && ai->target()) fight_until_ = now + fight_linger;
    }
    knockout = down > enemies_down_;
    enemies_down_ = down;
    if (complete_on_ || fail_on_) return MusicTheme::none;
    const Level_Manager* level = Level_Manager::instance.get();
    const bool hurry = level && Instruction::TimeTrue && &level->scene() == &scene && level->time < hurry_seconds;
    return hurry || now < fight_until_ ? MusicTheme::fight : MusicTheme::calm;
}

FollowWants SoundFollower::update(const Engine& engine) {
    FollowWants w;
    const Scene* running = engine.scene();
    if (!running) return w;
    const Scene& scene = *running;
    const GameTime& time = scene.engine().time();
    const std::uint64_t frame = time.frame();
    const bool search = frame >= next_search_;
    w.scene = scene.serial();
    if (scene_ != w.scene) {
        scene_ = w.scene;
        fight_until_ = -1.0;
        enemies_down_ = 0;
    }

    if (GameObject* h = hero(scene, frame); h && time.time_scale() > 0.0f) {
        const FlyMode* fly = h->get_component<FlyMode>();
        const Locomotion* legs = h->get_component<Locomotion>();
        w.wind = fly && fly->flying();
        w.footsteps = !w.wind && legs && legs->moving() && legs->grounded();
    }
    if (time.time_scale() > 0.0f)
        if (const GameObject* beam = found(scene, laser_, names.laser, search)) w.laser = beam->active_in_hierarchy();
    w.complete = turned_on(scene, complete_panel_, names.complete_panel, complete_on_, search);
    w.fail = turned_on(scene, fail_panel_, names.fail_panel, fail_on_, search);

    const std::string_view name = engine.scene_name();
    if (name == names.menu_scene)
        w.music = MusicTheme::menu;
    else if (name == names.level_scene)
        w.music = level_theme(scene, w.knockout);
    if (search) next_search_ = frame + search_interval;
    return w;
}

} // namespace vantor
