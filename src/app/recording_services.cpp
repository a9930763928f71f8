/*
 * Each request is noted in the wrapper before the wrapped service is called, so the record already
 * holds it while the inner call runs.
 */
#include "recording_services.hpp"

namespace vantor {

void RecordingAds::show_banner_top_smart() {
    ++counts_[AdKind::banner];
    inner_->show_banner_top_smart();
}

void RecordingAds::hide_banner() {
    ++counts_[AdKind::hide_banner];
    inner_->hide_banner();
}

void RecordingAds::show_interstitial() {
    ++counts_[AdKind::interstitial];
    inner_->show_interstitial();
}

void RecordingAds::show_rewarded(RewardedDone done) {
    ++counts_[AdKind::rewarded];
    inner_->show_rewarded(std::move(done));
}

int RecordingAds::requests(AdKind kind) const {
    // Looked up with find because operator[] would insert an entry, which a const method cannot
    // do.
    auto it = counts_.find(kind);
    return it == counts_.end() ? 0 : it->second;
}

bool RecordingUrls::open(const std::string& url) {
    // A refused address is neither recorded nor opened.
    if (!acceptable(url)) return false;
    opened_.push_back(url);
    if (launch_ == Launch::yes) return inner_->open(url);
    // With Launch::no the caller still gets true, as after an open that worked.
    return true;
}

void RecordingShare::share(const ShareRequest& request) {
    shared_.push_back(request);
    inner_->share(request);
}

void RecordingApp::quit() {
    quit_ = true;
    inner_->quit();
}

void RecordingApp::set_never_sleep() {
    never_sleep_ = true;
    inner_->set_never_sleep();
}

} // namespace vantor
