/*
 * Supplies defaults for services a front end left empty, checks and opens web addresses, and does
 * the bookkeeping of sound. A play gets a handle, goes into a bounded record and, if it loops,
 * into the list that playing() and stop_all() use; the backend, when there is one, is told last.
 * Rewarded videos wait in a queue until poll() reports them.
 */
#include "platform/core/services.hpp"

#include "platform/core/components.hpp"
#include "platform/core/game_object.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace vantor {

std::string_view ad_kind_name(AdKind kind) {
    switch (kind) {
    case AdKind::banner:
        return "banner";
    case AdKind::hide_banner:
        return "hide-banner";
    case AdKind::interstitial:
        return "interstitial";
    case AdKind::rewarded:
        return "rewarded";
    }
    return "?";
}

float smart_banner_height(float screen_height) {
    // The negated test makes NaN give 0 too. The lower bound is itself cut to the screen, since
    // std::clamp needs it no greater than the upper one: 1920 gives 154, 500 gives 50, 30 gives
    // 30.
    if (!(screen_height > 0.0f)) return 0.0f;
    return std::clamp(std::round(screen_height * 0.08f), std::min(50.0f, screen_height), screen_height);
}

void LocalAdService::poll() {
    // The queue is emptied before the callbacks run, so one that asks for another video adds to
    // the next poll, not to the vector being walked.
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& done : due)
        if (done) done(completes_, "local");
}

bool UrlOpener::acceptable(std::string_view url) {
    if (url.size() > max_length) return false;
    std::string scheme;
    const auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    for (char c : url.substr(0, colon))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = url.substr(colon + 3);
    if (rest.empty() || rest.front() == '/') return false; // needs a host
    // Bytes are compared unsigned: as signed chars, those of UTF-8 text would be negative and
    // refused here.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false; // no spaces or control characters
    return true;
}

bool SystemUrlOpener::open(const std::string& url) {
    if (!acceptable(url)) return false;
    // The address is one argument of the opener program; no shell ever sees it.
    std::string program = program_;
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
        // Reaped off the game thread once it exits, so that no finished opener lingers as a zombie.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return true;
}

void Services::fill_missing() {
    if (!ads) ads = std::make_unique<LocalAdService>();
    if (!urls) urls = std::make_unique<UrlOpener>();
    if (!share) share = std::make_unique<ShareService>();
    if (!app) app = std::make_unique<AppService>();
}

void AudioSystem::set_master_volume(float v) {
    master_volume_ = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    if (backend_) backend_->set_master_volume(master_volume_);
}

void AudioSystem::set_mix_volumes(float music, float effects) {
    // NaN fails every comparison and so keeps the previous volume.
    const auto unit = [](float v, float was) { return v >= 0.0f && v <= 1.0f ? v : v > 1.0f ? 1.0f : v < 0.0f ? 0.0f : was; };
    music_volume_ = unit(music, music_volume_);
    effects_volume_ = unit(effects, effects_volume_);
    if (backend_) backend_->set_mix_volumes(music_volume_, effects_volume_);
}

SoundHandle AudioSystem::play(const AudioSource& source, const std::string& clip, float volume, bool loop,
                              std::uint64_t frame) {
    const SoundHandle sound = next_sound_++;
    // The counter skips 0 when it wraps, as 0 means no sound.
    if (next_sound_ == 0) next_sound_ = 1;
    // The record's room is taken at its first play, so that plays in later frames ask for none.
    if (plays_.capacity() == 0) plays_.reserve(std::min(play_limit_, default_play_limit));
    if (plays_.size() >= play_limit_) {
        // At the default limit a full record of 1024 loses its oldest 512, so the shifting is paid
        // once in 512 plays.
        plays_.erase(plays_.begin(), plays_.begin() + static_cast<std::ptrdiff_t>(plays_.size() / 2));
    }
    plays_.push_back({path_of(source), clip, volume, frame, loop, sound, false});
    if (loop) loops_.push_back(sound);
    if (backend_) backend_->play(sound, clip, volume, loop);
    return sound;
}

// The path of the source's object ("/A/B"), as GameObject::path() spells it, built in a kept buffer.
std::string_view AudioSystem::path_of(const AudioSource& source) {
    std::size_t length = 0;
    for (const GameObject* o = &source.game_object(); o; o = o->parent())
        length += 1 + o->name().size();
    path_scratch_.resize(length);
    // The walk goes from child to root, so names are written from the end backwards: for "/A/B"
    // the length is 4, B lands at 3 and A at 1, each with its slash before it.
    std::size_t end = length;
    for (const GameObject* o = &source.game_object(); o; o = o->parent()) {
        end -= o->name().size();
        path_scratch_.replace(end, o->name().size(), o->name());
        path_scratch_[--end] = '/';
    }
    // Set nodes do not move and none is erased, so the view stays valid for the records that hold
    // it.
    auto found = paths_.find(std::string_view(path_scratch_));
    if (found == paths_.end()) found = paths_.insert(path_scratch_).first;
    return *found;
}

void AudioSystem::stop(SoundHandle sound) {
    if (sound == 0) return;
    std::erase(loops_, sound);
    // The play may have left the record already; the loop list and the backend are updated all the
    // same.
    for (auto it = plays_.rbegin(); it != plays_.rend(); ++it)
        if (it->sound == sound) {
            it->stopped = true;
            break;
        }
    if (backend_) backend_->stop(sound);
}

void AudioSystem::stop_all() {
    // Walks a copy, since stop() erases from loops_.
    for (const SoundHandle sound : std::vector<SoundHandle>(loops_))
        stop(sound);
}

bool AudioSystem::playing(SoundHandle sound) const {
    return sound != 0 && std::find(loops_.begin(), loops_.end(), sound) != loops_.end();
}

} // namespace vantor
