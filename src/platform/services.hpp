#pragma once
// Services the game reaches through the engine: ads, web addresses, sharing, the application
// (quit, screen sleep) and audio. Front ends pick the implementations; the headless ones record.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class AudioSource;

enum class AdKind { banner, hide_banner, interstitial, rewarded };
std::string_view ad_kind_name(AdKind kind); // "banner", "hide-banner", "interstitial", "rewarded"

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
    int requests(AdKind kind) const;
    void reset_counts() { counts_.clear(); }

protected:
    void count(AdKind kind) { ++counts_[kind]; }

private:
    std::map<AdKind, int> counts_;
};

// Headless: counts requests; a rewarded video ends at the next frame as the test says.
class RecordingAdService : public AdService {
public:
    void show_banner_top_smart() override { count(AdKind::banner); }
    void hide_banner() override { count(AdKind::hide_banner); }
    void show_interstitial() override { count(AdKind::interstitial); }
    void show_rewarded(RewardedDone done) override;
    void poll() override;
    void set_rewarded_completes(bool completes) { completes_ = completes; }

private:
    bool completes_ = true;
    std::vector<RewardedDone> pending_;
};

// Opens web addresses: http and https only, handed to the system without a shell.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False (and nothing opened) when the address is not a plain http or https address.
    bool open(const std::string& url);
    static bool acceptable(std::string_view url);
    const std::vector<std::string>& opened() const { return opened_; }
    void reset() { opened_.clear(); }

protected:
    virtual void launch(const std::string&) {}

private:
    std::vector<std::string> opened_;
};

// Launches the desktop's opener program with the address as its one argument (no shell).
class SystemUrlOpener : public UrlOpener {
protected:
    void launch(const std::string& url) override;
};

struct ShareRequest {
    std::string action, type, subject, text;
};

class ShareService {
public:
    virtual ~ShareService() = default;
    virtual void share(const ShareRequest& request) { shared_.push_back(request); }
    const std::vector<ShareRequest>& shared() const { return shared_; }
    void reset() { shared_.clear(); }

private:
    std::vector<ShareRequest> shared_;
};

class AppService {
public:
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }
    void set_never_sleep() { never_sleep_ = true; }
    bool never_sleep() const { return never_sleep_; }
    void reset() { *this = AppService{}; }

private:
    bool quit_requested_ = false;
    bool never_sleep_ = false;
};

// Master volume and the record of every play; a desktop backend makes the sound.
class AudioSystem {
public:
    struct Play {
        std::string object; // path of the source's object
        std::string clip;
        float volume;
        std::uint64_t frame;
    };
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void play(const std::string& clip, float volume, bool loop) = 0;
        virtual void set_master_volume(float volume) = 0;
    };

    float master_volume() const { return master_volume_; }
    void set_master_volume(float v);
    void record(const AudioSource& source, const std::string& clip, float volume, std::uint64_t frame);
    const std::vector<Play>& plays() const { return plays_; }
    void reset_record() { plays_.clear(); }
    void set_backend(Backend* backend) { backend_ = backend; }

private:
    float master_volume_ = 1.0f;
    std::vector<Play> plays_;
    Backend* backend_ = nullptr;
};

} // namespace vantor
