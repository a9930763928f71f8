#pragma once
// Services the game reaches through the engine: ads, web addresses, sharing, the application (quit,
// screen sleep) and the audio backend. A front end fills one Services struct with its own; what it
// leaves empty gets the plain ones here, which do nothing a player could see.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class AudioSource;

enum class AdKind { banner, hide_banner, interstitial, rewarded };
std::string_view ad_kind_name(AdKind kind); // "banner", "hide-banner", "interstitial", "rewarded"

// The strip a banner of smart size keeps at the top of a screen `screen_height` pixels high: 8 % of
// the height, at least 50 pixels, at most the screen.
float smart_banner_height(float screen_height);

class AdService {
public:
    using RewardedDone = std::function<void(bool completed, const std::string& advertiser)>;
    virtual ~AdService() = default;
    virtual void show_banner_top_smart() = 0;
    virtual void hide_banner() = 0;
    virtual void show_interstitial() = 0;
    virtual void show_rewarded(RewardedDone done) = 0;
    // Delivers finished rewarded videos; the engine calls it on the game thread, at frame start.
    virtual void poll() {}
    // Pixels at the top of a screen `screen_height` high that the ads keep for themselves (a banner
    // that is up, smart_banner_height); the interface lays out in the rest (Engine::ui_screen).
    virtual float top_kept(float /*screen_height*/) const { return 0.0f; }
};

// Ads shown nowhere: a rewarded video ends at the next frame, completed or skipped as set, by the
// advertiser "local". The headless front end's ads. A requested banner keeps its strip as the
// window's does, so that the interface is laid out alike (a window session's recording replays to
// the same buttons).
class LocalAdService : public AdService {
public:
    void show_banner_top_smart() override { banner_ = true; }
    void hide_banner() override { banner_ = false; }
    void show_interstitial() override {}
    void show_rewarded(RewardedDone done) override { pending_.push_back(std::move(done)); }
    void poll() override;
    float top_kept(float screen_height) const override {
        return banner_ ? smart_banner_height(screen_height) : 0.0f;
    }
    void set_rewarded_completes(bool completes) { completes_ = completes; }

private:
    bool completes_ = true;
    bool banner_ = false;
    std::vector<RewardedDone> pending_;
};

// Opens web addresses: http and https only. The plain opener checks the address and opens nothing.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False (and nothing opened) when the address is not a plain http or https address.
    virtual bool open(const std::string& url) { return acceptable(url); }
    // http:// or https:// (any case), a host, no spaces or control characters, at most max_length.
    static bool acceptable(std::string_view url);
    static constexpr std::size_t max_length = 8192;
};

// Starts the desktop's opener program with the address as its one argument; no shell sees it.
class SystemUrlOpener : public UrlOpener {
public:
    explicit SystemUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    bool open(const std::string& url) override;

private:
    std::string program_;
};

struct ShareRequest {
    std::string action, type, subject, text;
};

// The plain share service drops the request.
class ShareService {
public:
    virtual ~ShareService() = default;
    virtual void share(const ShareRequest&) {}
};

// The application: the plain one keeps what was asked, for the front end's loop to read.
class AppService {
public:
    virtual ~AppService() = default;
    virtual void quit() { quit_requested_ = true; }
    virtual void set_never_sleep() { never_sleep_ = true; }
    bool quit_requested() const { return quit_requested_; }
    bool never_sleep() const { return never_sleep_; }

private:
    bool quit_requested_ = false;
    bool never_sleep_ = false;
};

// One sound being played; 0 is no sound.
using SoundHandle = std::uint32_t;

// What makes the sound (the desktop's mixer). Handles come from the audio system.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void play(SoundHandle sound, const std::string& clip, float volume, bool loop) = 0;
    virtual void stop(SoundHandle sound) = 0;
    virtual void set_master_volume(float volume) = 0;
    // The music's and the effects' volumes, 0 to 1 each, under the master volume.
    virtual void set_mix_volumes(float /*music*/, float /*effects*/) {}
};

// What a front end gives the engine. Empty entries get the plain services above (no audio backend:
// sounds are recorded only).
struct Services {
    std::unique_ptr<AdService> ads;
    std::unique_ptr<UrlOpener> urls;
    std::unique_ptr<ShareService> share;
    std::unique_ptr<AppService> app;
    std::unique_ptr<AudioBackend> audio;
    void fill_missing();
};

// Master volume, the sounds playing and the record of every play; the backend makes the sound. A
// loop plays until it is stopped; a one-shot ends by itself.
class AudioSystem {
public:
    struct Play {
        std::string_view object; // path of the source's object (kept by the audio system)
        std::string clip;
        float volume;
        std::uint64_t frame;
        bool loop = false;
        SoundHandle sound = 0;
        bool stopped = false;
    };

    float master_volume() const { return master_volume_; }
    void set_master_volume(float v);
    // The player's music and effects volumes (0 to 1 each; the backend multiplies them under the
    // master volume). Kept here too, so that a run without sound can be asked what they are.
    float music_volume() const { return music_volume_; }
    float effects_volume() const { return effects_volume_; }
    void set_mix_volumes(float music, float effects);
    SoundHandle play(const AudioSource& source, const std::string& clip, float volume, bool loop,
                     std::uint64_t frame);
    void stop(SoundHandle sound);
    void stop_all(); // program start and scene change: the scene's sounds end with it
    // A loop that has not been stopped.
    bool playing(SoundHandle sound) const;
    // The record of plays, oldest first. It keeps the newest `play_limit()` plays (a long session's
    // record stays bounded: its room is taken at the first play and a full one drops its older half); a play script
    // keeps every play of its run (`keep_every_play`), since it counts them.
    const std::vector<Play>& plays() const { return plays_; }
    void reset_record() { plays_.clear(); }
    static constexpr std::size_t default_play_limit = 1024;
    std::size_t play_limit() const { return play_limit_; }
    void keep_every_play() { play_limit_ = std::numeric_limits<std::size_t>::max(); }
    // A new backend starts at the current master volume.
    void set_backend(AudioBackend* backend) {
        backend_ = backend;
        if (backend_) {
            backend_->set_master_volume(master_volume_);
            backend_->set_mix_volumes(music_volume_, effects_volume_);
        }
    }

private:
    std::string_view path_of(const AudioSource& source);

    float master_volume_ = 1.0f;
    float music_volume_ = 1.0f;
    float effects_volume_ = 1.0f;
    std::vector<Play> plays_;
    std::size_t play_limit_ = default_play_limit;
    // The paths of the objects that played, each kept once: a play of a source heard before makes no
    // new string (no heap block in the frame of a horn or a call).
    std::set<std::string, std::less<>> paths_;
    std::string path_scratch_;
    std::vector<SoundHandle> loops_;
    SoundHandle next_sound_ = 1;
    AudioBackend* backend_ = nullptr;
};

} // namespace vantor
