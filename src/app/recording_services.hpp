#pragma once
// The headless runner's view of the services: each wraps the real one, writes down what the game
// asked for, and hands the request on (the address opener only when told to: a script run must not
// open a browser).

#include "platform/core/services.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

class RecordingAds : public AdService {
public:
    explicit RecordingAds(std::unique_ptr<AdService> inner) : inner_(std::move(inner)) {}
    void show_banner_top_smart() override;
    void hide_banner() override;
    void show_interstitial() override;
    void show_rewarded(RewardedDone done) override;
    void poll() override { inner_->poll(); }
    float top_kept(float screen_height) const override { return inner_->top_kept(screen_height); }
    int requests(AdKind kind) const;
    void reset() { counts_.clear(); }

private:
    std::unique_ptr<AdService> inner_;
    std::map<AdKind, int> counts_;
};

class RecordingUrls : public UrlOpener {
public:
    enum class Launch { no, yes };
    RecordingUrls(std::unique_ptr<UrlOpener> inner, Launch launch)
        : inner_(std::move(inner)), launch_(launch) {}
    // Writes down the acceptable addresses; hands them on only with Launch::yes.
    bool open(const std::string& url) override;
    const std::vector<std::string>& opened() const { return opened_; }
    void reset() { opened_.clear(); }

private:
    std::unique_ptr<UrlOpener> inner_;
    Launch launch_;
    std::vector<std::string> opened_;
};

class RecordingShare : public ShareService {
public:
    explicit RecordingShare(std::unique_ptr<ShareService> inner) : inner_(std::move(inner)) {}
    void share(const ShareRequest& request) override;
    const std::vector<ShareRequest>& shared() const { return shared_; }
    void reset() { shared_.clear(); }

private:
    std::unique_ptr<ShareService> inner_;
    std::vector<ShareRequest> shared_;
};

class RecordingApp : public AppService {
public:
    explicit RecordingApp(std::unique_ptr<AppService> inner) : inner_(std::move(inner)) {}
    void quit() override;
    void set_never_sleep() override;
    bool asked_to_quit() const { return quit_; }
    bool asked_never_sleep() const { return never_sleep_; }
    void reset() { quit_ = never_sleep_ = false; }

private:
    std::unique_ptr<AppService> inner_;
    bool quit_ = false;
    bool never_sleep_ = false;
};

} // namespace vantor
