/*
 * Counts, filters and records what the game asks of the platform. A rewarded request waits in
 * pending_ until poll() hands out its result, so the callback does not run inside the request. An
 * address passes acceptable(), is listed in opened_, and then goes to the virtual launch(). Sounds
 * are logged first and then passed to the backend, if one is set.
 */
#include "services.hpp"

#include "components.hpp"
#include "game_object.hpp"

#include <cctype>
#include <cerrno>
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

int AdService::requests(AdKind kind) const {
    auto it = counts_.find(kind);
    return it == counts_.end() ? 0 : it->second;
}

void RecordingAdService::show_rewarded(RewardedDone done) {
    count(AdKind::rewarded);
    pending_.push_back(std::move(done));
}

void RecordingAdService::poll() {
    // The list is taken out first: a callback that asks for another video adds to the emptied
    // pending_, which the next poll() delivers, and the vector being looped over stays untouched.
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& done : due)
        if (done) done(completes_, "local");
}

bool UrlOpener::acceptable(std::string_view url) {
    std::string scheme;
    const auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    for (char c : url.substr(0, colon))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = url.substr(colon + 3);
    if (rest.empty() || rest.front() == '/') return false; // needs a host
    // Read as unsigned char so that UTF-8 bytes from 0x80 up pass; as signed values they would be
    // negative and fail the 0x20 test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false; // no spaces or control characters
    return true;
}

bool UrlOpener::open(const std::string& url) {
    if (!acceptable(url)) return false;
    // Listed before launch(), so true means the address was accepted, not that an opener started.
    opened_.push_back(url);
    launch(url);
    return true;
}

void SystemUrlOpener::launch(const std::string& url) {
    // The address is one argument of the opener program; no shell ever sees it.
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) == 0) {
        // Reaped off the game thread once it exits, so that no finished opener lingers as a zombie.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

void AudioSystem::set_master_volume(float v) {
    // 1.5 is stored as 1 and -0.2 as 0; the backend gets the stored value.
    master_volume_ = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    if (backend_) backend_->set_master_volume(master_volume_);
}

void AudioSystem::record(const AudioSource& source, const std::string& clip, float volume,
                         std::uint64_t frame) {
    // The volume is logged as given, without master_volume_ applied.
    plays_.push_back({source.game_object().path(), clip, volume, frame});
    if (backend_) backend_->play(clip, volume, source.loop);
}

} // namespace vantor
