/*
 * Makes every clip when the mixer is built and plays it through an SDL device, whose callback
 * pulls samples from the mixer on SDL's own thread. The game's side changes that mixer through
 * short calls under the device's lock, either by explicit play and stop or by a per-frame follow
 * that turns the engine's state into loops, music and jingles. Opening gives a silent backend when
 * SDL refuses, so callers need no special case. A deferred wrapper remembers loops, master volume
 * and hold until it is opened, then passes them to the real backend.
 */
#include "desktop_audio.hpp"

#include "audio_mixer.hpp"
#include "audio_synth.hpp"
#include "platform/core/engine.hpp"

#include <SDL.h>

#include <algorithm>

namespace vantor {

namespace {

// How loud the state-following sounds play (before their channel's volume).
constexpr float footsteps_volume = 0.6f;
constexpr float wind_volume = 0.55f;
constexpr float laser_volume = 0.5f;
constexpr float music_volume = 0.45f;
constexpr float jingle_volume = 0.9f;
constexpr float knockout_volume = 0.8f;

// The clip of each music theme.
const char* theme_clip(MusicTheme theme) {
    switch (theme) {
    case MusicTheme::menu:
        return "music";
    case MusicTheme::calm:
        return "music_calm";
    case MusicTheme::fight:
        return "music_fight";
    case MusicTheme::none:
        break;
    }
    // Null for no music: follow_music then only fades out what was playing.
    return nullptr;
}

} // namespace

MixerAudio::MixerAudio(int rate) : mix_(rate) {
    const auto clips = synth::clip_table();
    clips_.reserve(clips.size());
    for (const synth::ClipInfo& clip : clips) {
        Clip& c = clips_.emplace_back();
        c.name = clip.name;
        c.samples = synth::make(clip.name, rate);
        c.loop = clip.loop;
        c.bus = clip.interface ? SoundMix::Bus::interface : SoundMix::Bus::game;
        // The none theme is left out because its clip name is null, which a string must not be
        // compared with.
        for (const MusicTheme theme : {MusicTheme::menu, MusicTheme::calm, MusicTheme::fight})
            if (c.name == theme_clip(theme)) c.bus = SoundMix::Bus::music; // under the music volume
    }
}

// Closing must come first: the callback reads through this object, whose mixer and samples go once
// this body is done.
MixerAudio::~MixerAudio() {
    if (device_) {
        SDL_CloseAudioDevice(device_); // waits for the callback: no sample is read after this
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// SDL opens a device paused, so the callback begins to run only with this unpause.
void MixerAudio::attach(SDL_AudioDeviceID device) {
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
}

void SDLCALL MixerAudio::callback(void* mixer, Uint8* stream, int bytes) {
    // SDL holds the device's lock while it calls this.
    auto* self = static_cast<MixerAudio*>(mixer);
    // SDL counts bytes and the mixer counts floats: 1024 stereo frames arrive as 8192 bytes and
    // become a span of 2048 floats.
    self->mix_.render({reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float)});
}

void MixerAudio::render(std::span<float> stereo) {
    Lock lock(device_);
    mix_.render(stereo);
}

// A clip that came out with no samples counts as missing, so callers have a single null case to
// handle.
const MixerAudio::Clip* MixerAudio::find(std::string_view name) const {
    for (const Clip& c : clips_)
        if (c.name == name) return c.samples.empty() ? nullptr : &c;
    return nullptr;
}

// Under the device's lock. A loop fades in; a one-shot starts at its first sample, which is 0.
void MixerAudio::start(SoundHandle sound, const Clip& clip, float volume, bool loop) {
    mix_.start(sound, clip.samples, volume, loop, clip.bus, loop ? loop_fade_in : 0.0f);
}

void MixerAudio::play(SoundHandle sound, const std::string& clip, float volume, bool loop) {
    // The search needs no lock, since the clip list is filled in the constructor and only read
    // here.
    if (const Clip* c = find(clip)) {
        Lock lock(device_);
        start(sound, *c, volume, loop);
        return;
    }
    // Each missing name is noted once, however often it is played; the line waits until follow has
    // a scene whose log can take it.
    if (std::find(unknown_.begin(), unknown_.end(), clip) != unknown_.end()) return;
    unknown_.push_back(clip);
    unknown_lines_.push_back("sound: no clip \"" + clip + "\": it plays nothing");
}

void MixerAudio::stop(SoundHandle sound) {
    if (sound == 0) return;
    Lock lock(device_);
    mix_.stop(sound, loop_fade_out);
}

void MixerAudio::set_master_volume(float volume) {
    Lock lock(device_);
    mix_.set_master(volume);
}

void MixerAudio::set_mix_volumes(float music, float effects) {
    Lock lock(device_);
    mix_.set_shares(music, effects);
}

// Under the device's lock.
void MixerAudio::keep(bool on, bool& playing, SoundHandle sound, std::string_view clip, float volume) {
    // Only a change reaches the mixer: wanted in frames 1 to 3 means one start at frame 1 and one
    // stop at frame 4. The flag is set even when the clip is missing, so the search isn't repeated
    // every frame.
    if (on == playing) return;
    playing = on;
    if (!on) {
        mix_.stop(sound, loop_fade_out);
        return;
    }
    if (const Clip* c = find(clip)) start(sound, *c, volume, true);
}

// Under the device's lock. A new theme, or a level loaded again, fades the music playing out while
// the new one fades in from its start.
void MixerAudio::follow_music(MusicTheme theme, std::uint64_t scene) {
    const bool level = theme == MusicTheme::calm || theme == MusicTheme::fight;
    // The scene number counts only for level themes: calm in scene 3 then calm in scene 4 starts
    // over, while the menu's music plays on across a scene change.
    if (theme == music_theme_ && (!level || scene == music_scene_)) return;
    // Only calm turning to fight uses the fight's own fade; the way back, like every other change,
    // takes the general one.
    const float fade = theme == MusicTheme::fight && music_theme_ == MusicTheme::calm ? fight_fade : music_fade;
    mix_.stop(music_sound, fade);
    music_theme_ = theme;
    music_scene_ = scene;
    if (const char* clip = theme_clip(theme))
        if (const Clip* c = find(clip)) mix_.start(music_sound, c->samples, music_volume, true, c->bus, fade);
}

void MixerAudio::follow(const Engine& engine) {
    // The engine is read before the lock is taken, so that the callback isn't held up by it. One
    // lock then covers all the frame's changes, and no buffer is mixed with half of them.
    const FollowWants w = follower_.update(engine);
    {
        Lock lock(device_);
        keep(w.footsteps, footsteps_on_, footsteps_sound, "footsteps", footsteps_volume);
        keep(w.wind, wind_on_, wind_sound, "wind", wind_volume);
        keep(w.laser, laser_on_, laser_sound, "laser", laser_volume);
        follow_music(w.music, w.scene);
        if (w.complete)
            if (const Clip* c = find("complete")) start(jingle_sound, *c, jingle_volume, false);
        if (w.fail)
            if (const Clip* c = find("fail")) start(jingle_sound, *c, jingle_volume, false);
        if (w.knockout)
            if (const Clip* c = find("knockout")) start(knockout_sound, *c, knockout_volume, false);
    }
    if (!unknown_lines_.empty())
        if (const Scene* scene = engine.scene()) {
            for (const std::string& line : unknown_lines_)
                scene->engine().log().debug(line);
            unknown_lines_.clear();
        }
}

void MixerAudio::hold(bool held) {
    Lock lock(device_);
    mix_.hold(held);
}

// Reads take the lock too, since the callback may be rendering from the mixer at that moment.
int MixerAudio::channels_playing() const {
    Lock lock(device_);
    return mix_.voices_playing();
}

bool MixerAudio::playing(SoundHandle sound) const {
    Lock lock(device_);
    return mix_.playing(sound);
}

float MixerAudio::volume_of(SoundHandle sound) const {
    Lock lock(device_);
    return mix_.volume(sound);
}

float MixerAudio::master_volume() const {
    Lock lock(device_);
    return mix_.master();
}

bool MixerAudio::held() const {
    Lock lock(device_);
    return mix_.held();
}

std::unique_ptr<DesktopAudio> DesktopAudio::open(std::string& note) {
    note.clear();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        note = std::string("sound off: ") + SDL_GetError();
        return std::make_unique<SilentAudio>();
    }
    auto mixer = std::make_unique<MixerAudio>(synth::sample_rate);
    // Exactly the format asked for (SDL converts if the device differs): the clips are made for it.
    SDL_AudioSpec want{};
    want.freq = synth::sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &MixerAudio::callback;
    // A raw pointer to the mixer: handing the unique_ptr to the caller later leaves the object at
    // the same address.
    want.userdata = mixer.get();
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        note = std::string("sound off: ") + SDL_GetError();
        // The destructor gives the subsystem back only for an attached device, so here it is done
        // by hand, after the error text has been read.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    mixer->attach(device);
    return mixer;
}

void DeferredAudio::open(std::string& note) {
    note.clear();
    if (opened_) return;
    // Never null, even without a device, so a failed opening isn't tried again.
    opened_ = DesktopAudio::open(note);
    // Volume and hold go in before the loops, so that no loop is first heard at the wrong level or
    // during a hold.
    if (master_set_) opened_->set_master_volume(master_);
    if (held_) opened_->hold(true);
    for (Loop& l : loops_) {
        if (l.sound != 0) opened_->play(l.sound, l.clip, l.volume, true);
        l = Loop{};
    }
}

void DeferredAudio::play(SoundHandle sound, const std::string& clip, float volume, bool loop) {
    if (opened_) {
        opened_->play(sound, clip, volume, loop);
        return;
    }
    if (!loop || sound == 0) return;
    // A slot already holding this sound wins over an earlier free one, so the search goes on past
    // free slots: with sounds 5, 0, 7 waiting, playing 7 replaces the third. With all 16 slots
    // taken by others, the new loop is dropped.
    Loop* free = nullptr;
    for (Loop& l : loops_) {
        if (l.sound == sound) { // the same sound again: its newest clip
            free = &l;
            break;
        }
        if (!free && l.sound == 0) free = &l;
    }
    if (free) *free = Loop{sound, clip, volume};
}

void DeferredAudio::stop(SoundHandle sound) {
    if (opened_) {
        opened_->stop(sound);
        return;
    }
    // Forgets the waiting loop, which would otherwise start with the device although it was
    // stopped.
    for (Loop& l : loops_)
        if (l.sound == sound && sound != 0) l = Loop{};
}

void DeferredAudio::set_master_volume(float volume) {
    master_ = volume;
    master_set_ = true;
    if (opened_) opened_->set_master_volume(volume);
}

void DeferredAudio::follow(const Engine& engine) {
    if (opened_) opened_->follow(engine);
}

void DeferredAudio::hold(bool held) {
    held_ = held;
    if (opened_) opened_->hold(held);
}

int DeferredAudio::waiting_loops() const {
    int n = 0;
    for (const Loop& l : loops_)
        if (l.sound != 0) ++n;
    return n;
}

} // namespace vantor

namespace vantor {

float MixerAudio::music_share() const {
    Lock lock(device_);
    return mix_.music();
}

float MixerAudio::effects_share() const {
    Lock lock(device_);
    return mix_.effects();
}

} // namespace vantor
