/*
 * Drives the menu by switching panels on and off from its button handlers, and keeps what must
 * outlast the menu in the store or in statics. The usual path is Play or Sea_Mode to level
 * selection, SelelctLevel to store the chosen level and reveal SelctButton, then LevelSlect to the
 * character panel. The stored privacy consent decides whether the notice, the banner and the exit
 * advert appear. A rewarded video reports back later through CompleteMethod, which either adds to
 * the stored score or briefly shows NotReard.
 */
#include "main_menu.hpp"

#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "hero/game_play.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>

namespace vantor {

namespace {
// Both the lowest level number accepted and the floor for the last one, so the range always holds
// at least one level.
constexpr std::int32_t first_level = 1;
} // namespace

// The 0 and false registered for C and Rewardtrue repeat their initial values in the class; change
// them together.
const ClassInfo& Main_Menu::info() {
    static const ClassInfo table = ClassBuilder<Main_Menu>("Main_Menu")
                                       .field("Main_Penal", &Main_Menu::Main_Penal)
                                       .field("Level_Selection", &Main_Menu::Level_Selection)
                                       .field("Exit_Penal", &Main_Menu::Exit_Penal)
                                       .field("Setting_Penal", &Main_Menu::Setting_Penal)
                                       .field("Privicy_Penal", &Main_Menu::Privicy_Penal)
                                       .field("CharacterSelction", &Main_Menu::CharacterSelction)
                                       .field("SelctButton", &Main_Menu::SelctButton)
                                       .field("Sound_Penal", &Main_Menu::Sound_Penal)
                                       .field("NotReard", &Main_Menu::NotReard)
                                       .field("RateUrl", &Main_Menu::RateUrl)
                                       .field("MoreUrl", &Main_Menu::MoreUrl)
                                       .field("PrivacyUrl", &Main_Menu::PrivacyUrl)
                                       .static_field("C", &Main_Menu::C, std::int32_t{0})
                                       .static_field("Rewardtrue", &Main_Menu::Rewardtrue, false)
                                       .handler("Play", &Main_Menu::Play)
                                       .handler("Sea_Mode", &Main_Menu::Sea_Mode)
                                       .handler("Sea_Selection_Back", &Main_Menu::Sea_Selection_Back)
                                       .handler("SelelctLevel", &Main_Menu::SelelctLevel)
                                       .handler("LevelSlect", &Main_Menu::LevelSlect)
                                       .handler("Setting", &Main_Menu::Setting)
                                       .handler("SettingOk", &Main_Menu::SettingOk)
                                       .handler("SoundPenal", &Main_Menu::SoundPenal)
                                       .handler("SettingPenalAccept", &Main_Menu::SettingPenalAccept)
                                       .handler("RateUs", &Main_Menu::RateUs)
                                       .handler("More", &Main_Menu::More)
                                       .handler("privicy", &Main_Menu::privicy)
                                       .handler("PrivicyAccept", &Main_Menu::PrivicyAccept)
                                       .handler("Exit", &Main_Menu::Exit)
                                       .handler("ExitYes", &Main_Menu::ExitYes)
                                       .handler("ExitNo", &Main_Menu::ExitNo)
                                       .handler("Reward", &Main_Menu::Reward)
                                       .handler("buttonClicked", &Main_Menu::buttonClicked)
                                       .build();
    return table;
}

// Consent stored by PrivicyAccept in an earlier run closes the notice and brings up the banner
// straight away. C and Game_Play::N are statics, so they still hold their values when a new menu
// object starts.
void Main_Menu::start() {
    Engine& e = engine();
    if (e.store().get_int(keys::check) == 1) {
        switch_object(Privicy_Penal, false);
        e.ads().show_banner_top_smart();
    }
    // Back from a level through Home: the player returns to level selection, not the main panel.
    if (Game_Play::N == 1 && C == 1) {
        switch_object(Level_Selection, true);
        switch_object(Main_Penal, false);
    }
}

void Main_Menu::Play() {
    buttonClicked();
    switch_object(Main_Penal, false);
    switch_object(Level_Selection, true);
    // No handler of this class sets C back, not even Sea_Selection_Back, so it tells that level
    // selection was opened at some time, not that it is open now.
    C = 1;
}

void Main_Menu::Sea_Mode() {
    // The second way into level selection; like Play it takes the main panel's place, so that one
    // page of the menu shows at a time and Back has one page to return to.
    buttonClicked();
    switch_object(Main_Penal, false);
    switch_object(Level_Selection, true);
    C = 1;
}

void Main_Menu::Sea_Selection_Back() {
    buttonClicked();
    switch_object(Level_Selection, false);
    switch_object(Main_Penal, true);
    // Hidden again so that on the next visit the button appears only once a level has been picked.
    switch_object(SelctButton, false);
}

// Stores the level rather than starting it. A number outside the table is logged and moved to the
// nearest end: with 10 levels, 12 is stored as 10 and 0 as 1.
void Main_Menu::SelelctLevel(int level) {
    buttonClicked();
    std::int32_t stored = level;
    // An empty table would give a last level of 0, below first_level, and std::clamp is undefined
    // when its bounds are reversed; the max keeps them in order.
    const std::int32_t last_level = std::max(first_level, levels::table(engine()).level_count());
    if (level < first_level || level > last_level) {
        stored = std::clamp(level, first_level, last_level);
        engine().log().error(
            fmt::format("Main_Menu: level button passed {}, not a level ({} to {}); using {}", level,
                        first_level, last_level, stored));
    }
    engine().store().set_int(keys::Levels, stored);
    // Shown after a corrected number as well, since the store holds a level within the range by
    // now.
    switch_object(SelctButton, true);
}

void Main_Menu::LevelSlect() {
    switch_object(Level_Selection, false);
    switch_object(CharacterSelction, true);
}

void Main_Menu::Setting() {
    buttonClicked();
    switch_object(Main_Penal, false);
    switch_object(Setting_Penal, true);
}

void Main_Menu::SettingOk() {
    buttonClicked();
    switch_object(Setting_Penal, false);
    switch_object(Main_Penal, true);
}

void Main_Menu::SoundPenal() {
    buttonClicked();
    switch_object(Main_Penal, false);
    switch_object(Sound_Penal, true);
}

// Closes the sound panel opened by SoundPenal, in spite of its name; the settings panel has
// SettingOk for that.
void Main_Menu::SettingPenalAccept() {
    buttonClicked();
    switch_object(Main_Penal, true);
    switch_object(Sound_Penal, false);
}

// SETTING is the name of the field the address came from and is used only in the log, so that a
// bad value can be found in the scene. A refused address leaves the menu as it was.
void Main_Menu::open_page(const std::string& url, const char* setting) {
    if (!engine().urls().open(url))
        engine().log().error(
            fmt::format("Main_Menu: {} \"{}\" is not an http or https address", setting, url));
}

void Main_Menu::RateUs() {
    buttonClicked();
    open_page(RateUrl, "RateUrl");
}

void Main_Menu::More() {
    buttonClicked();
    open_page(MoreUrl, "MoreUrl");
}

void Main_Menu::privicy() {
    buttonClicked();
    open_page(PrivacyUrl, "PrivacyUrl");
}

// start() has already run without consent by this point, so the banner is requested here as well;
// the stored 1 lets later starts do it themselves.
void Main_Menu::PrivicyAccept() {
    buttonClicked();
    switch_object(Privicy_Penal, false);
    engine().store().set_int(keys::check, 1);
    engine().ads().show_banner_top_smart();
}

void Main_Menu::Exit() {
    buttonClicked();
    // Goes on without switching another panel off, which is why ExitNo only has to hide it again.
    switch_object(Exit_Penal, true);
    // Exit is reachable over the privacy notice too: a player who has not accepted the policy (which
    // is what allows adverts) leaves without one.
    if (engine().store().get_int(keys::check) == 1) engine().ads().show_interstitial();
}

void Main_Menu::ExitYes() {
    engine().app().quit();
    buttonClicked();
}

void Main_Menu::ExitNo() {
    switch_object(Exit_Penal, false);
    buttonClicked();
}

// Returns at once; the score changes only when the video's callback reaches CompleteMethod.
void Main_Menu::Reward() {
    // The callback holds a weak reference: a video that closes after the menu scene is gone pays
    // nothing, as there is no menu left to take it.
    engine().ads().show_rewarded(
        [menu = self_ref<Main_Menu>()](bool completed, const std::string& advertiser) {
            if (Main_Menu* m = menu.get()) m->CompleteMethod(completed, advertiser);
        });
}

// Looks for the AudioSource on the menu's own object; without one the buttons work silently.
void Main_Menu::buttonClicked() {
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

// Pays only for a completed video; one closed early leaves the score and Rewardtrue untouched and
// shows the notice instead.
void Main_Menu::CompleteMethod(bool completed, const std::string& advertiser) {
    Engine& e = engine();
    e.log().debug("Closed rewarded from: " + advertiser + " -> Completed " + (completed ? "True" : "False"));
    if (completed) {
        // A score at the top of the store's range stays there rather than wrapping negative.
        const std::int64_t score = std::int64_t{e.store().get_int(keys::Secore)} + reward_points;
        // The sum is made in 64 bits and cut to the limit before narrowing: 2147483600 plus 100 is
        // 2147483700, so 2147483647 is stored.
        e.store().set_int(keys::Secore, static_cast<std::int32_t>(std::min<std::int64_t>(score, INT32_MAX)));
        Rewardtrue = true;
        return;
    }
    switch_object(NotReard, true);
    // Hiding the notice is left to a delayed action, so this callback does not wait for it.
    start_action(Rewardwait());
}

DelayedAction Main_Menu::Rewardwait() {
    co_await seconds(not_watched_seconds);
    switch_object(NotReard, false);
}

} // namespace vantor
