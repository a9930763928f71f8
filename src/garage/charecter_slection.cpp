/*
 * Runs the character panel, from the stored choice to the loading of the level. Waking restores
 * the index and fills the browser's list, starting shows that character, and the button handlers
 * then move the index the browser shares by pointer. The update method refreshes the score, the
 * price and the end buttons each frame, and also watches the loading slider to change scene. The
 * current character is stored as soon as an owned one is reached, not only when play is pressed.
 */
#include "charecter_slection.hpp"

#include "core/store_keys.hpp"
#include "frontend/main_menu.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace vantor {

// The check ties the lists together by index. Stats must match the characters exactly, while
// prices may run longer: four characters need four stats entries, but five prices pass.
const ClassInfo& CharecterSlection::info() {
    static const ClassInfo table =
        ClassBuilder<CharecterSlection>("CharecterSlection")
            .field("levelslection_Pnl", &CharecterSlection::levelslection_Pnl)
            .field("Charecterslection_pnl", &CharecterSlection::Charecterslection_pnl)
            .field("loading_pnl", &CharecterSlection::loading_pnl)
            .field("loading_slider", &CharecterSlection::loading_slider)
            .field("SelctButton", &CharecterSlection::SelctButton)
            .field("Driveres", &CharecterSlection::Driveres)
            .field("stats", &CharecterSlection::stats)
            .field("Lock", &CharecterSlection::Lock)
            .field("buybtn", &CharecterSlection::buybtn)
            .field("playbtn", &CharecterSlection::playbtn)
            .field("prices", &CharecterSlection::prices)
            .field("cointext", &CharecterSlection::cointext)
            .field("pricetext", &CharecterSlection::pricetext)
            .field("buypnl", &CharecterSlection::buypnl)
            .state("objects", &CharecterSlection::objects)
            .field("activeobjectidx", &CharecterSlection::activeobjectidx)
            .field("next", &CharecterSlection::next)
            .field("previous", &CharecterSlection::previous)
            .static_field("instance", &CharecterSlection::instance, Ref<CharecterSlection>{})
            .handler("Next_fn", &CharecterSlection::Next_fn)
            .handler("previous_fn", &CharecterSlection::previous_fn)
            .handler("played_fn", &CharecterSlection::played_fn)
            .handler("buymethod_fn", &CharecterSlection::buymethod_fn)
            .handler("no", &CharecterSlection::no)
            .handler("back_fn", &CharecterSlection::back_fn)
            .handler("buttonClicked", &CharecterSlection::buttonClicked)
            .check([](const CharecterSlection& c) -> LoadError {
                // Every index the panel shows must have a model, a stats display and a price.
                if (c.Driveres.empty()) return std::string("Driveres needs at least one character");
                if (c.stats.size() != c.Driveres.size())
                    return fmt::format("stats needs one entry per character ({}); it has {}",
                                       c.Driveres.size(), c.stats.size());
                if (c.prices.size() < c.Driveres.size())
                    return fmt::format("prices needs one entry per character ({}); it has {}",
                                       c.Driveres.size(), c.prices.size());
                for (std::size_t i = 0; i < c.prices.size(); ++i)
                    if (c.prices[i] < 0)
                        return fmt::format("prices[{}] is {}; a price is 0 or more", i, c.prices[i]);
                return std::nullopt;
            })
            .build();
    return table;
}

// Prepares what the later methods rely on: a valid index and a filled objects list, which the
// browser reads as its entries. The first panel to wake claims the shared instance, and later ones
// leave it while it is set.
void CharecterSlection::awake() {
    if (!instance) instance = self_ref<CharecterSlection>();
    const std::int32_t stored = engine().store().get_int(keys::CurrentDriver);
    const auto last = static_cast<std::int32_t>(Driveres.size()) - 1;
    // With four characters, a stored 7 becomes 3 and a stored -2 becomes 0. The inner max keeps
    // the upper bound from falling to -1 on an empty list, since clamp needs its lower bound not
    // to exceed the upper. The store itself is not corrected here.
    activeobjectidx = std::clamp(stored, 0, std::max(last, 0));
    if (activeobjectidx != stored)
        engine().log().error(
            fmt::format("CharecterSlection: stored CurrentDriver {} is not a character (0 to {}); "
                        "showing character {}",
                        stored, last, activeobjectidx));
    objects.assign(Driveres.begin(), Driveres.end());
    // Character 0 is marked owned at every start, so there is one the player can use whatever the
    // save holds.
    engine().store().set_int(keys::character_key(0), 1);
    browser_.offer(true);
}

void CharecterSlection::start() {
    engine().app().set_never_sleep();
    // The loading bar fills in scaled time, so a time scale left at 0 would keep it from filling
    // and the level from loading.
    engine().time().set_time_scale(1.0f);
    browser_.show(activeobjectidx, true);
}

// Checks the ends of the list every frame, whichever handler moved the index. A list with a single
// character hides both browse buttons, as index 0 is then also the last.
void CharecterSlection::update() {
    if (activeobjectidx == browser_.last()) browser_.show_next(false);
    if (activeobjectidx == 0) {
        browser_.show_previous(false);
        browser_.offer(true);
    }
    const std::string score = std::to_string(engine().store().get_int(keys::Secore));
    if (Text* t = need(cointext)) t->text = score;
    // The index is tested against the prices here because it is also a configured field that can
    // be set from outside. Out of range, the old text stays.
    if (Text* t = need(pricetext))
        if (activeobjectidx >= 0 && static_cast<std::size_t>(activeobjectidx) < prices.size())
            t->text = std::to_string(prices[static_cast<std::size_t>(activeobjectidx)]);
    // This is the step that leaves the menu. The slider's raw value is compared, not its share of
    // the range, so on a 0 to 1 slider the scene loads just before the bar is full.
    if (GameObject* o = need(loading_slider))
        if (auto* s = o->get_component<Slider>(); s && s->value() > 0.99f) engine().load_scene("Gameplay");
    // A rewarded video paid in the menu: the score text shows the new "Secore", and the flag is cleared.
    if (Main_Menu::Rewardtrue) {
        if (Text* t = need(cointext)) t->text = score;
        Main_Menu::Rewardtrue = false;
    }
}

// Steps to the next character and stores it as the current one only if it is already owned. Going
// forward never unlocks anything; that happens in previous_fn.
void CharecterSlection::Next_fn() {
    buttonClicked();
    if (Text* t = need(cointext)) t->game_object().set_active(true);
    if (activeobjectidx >= browser_.last()) return; // next is hidden here; a stray call stays on the list
    browser_.step(+1);
    browser_.show_previous(true);
    // Needed after the step, because the index compared here is the one the browser has just
    // moved. With four characters, going from 2 to 3 hides next.
    if (activeobjectidx == browser_.last()) browser_.show_next(false);
    const bool owned = browser_.owned(activeobjectidx);
    if (owned) engine().store().set_int(keys::CurrentDriver, activeobjectidx);
    browser_.offer(owned); // a locked one keeps "CurrentDriver" as it was
}

// Steps back, and is the one place in this class that makes a character other than the first
// owned. With a score of 500 and a price of 300, the character becomes owned and the score stays
// 500.
void CharecterSlection::previous_fn() {
    buttonClicked();
    if (activeobjectidx <= 0) return; // previous is hidden here; a stray call stays on the list
    browser_.step(-1);
    browser_.show_next(true);
    // Stepping back onto a character the score covers unlocks it; the score is not spent. Short, the
    // lock marker and buttons stay as they were for the character shown before.
    const std::int32_t score = engine().store().get_int(keys::Secore);
    // Leaving here also keeps the stored current character, so the one shown and the one stored
    // can differ.
    if (!ShowroomBrowser::covers(score, prices[static_cast<std::size_t>(activeobjectidx)])) return;
    browser_.make_owned(activeobjectidx);
    browser_.offer(true);
    engine().store().set_int(keys::CurrentDriver, activeobjectidx);
}

// Stores the shown character and opens the loading panel. The scene does not change here: update
// loads it once the slider has filled, so that slider must be running in the panel opened here.
void CharecterSlection::played_fn() {
    buttonClicked();
    browser_.offer(true);
    engine().store().set_int(keys::CurrentDriver, activeobjectidx);
    if (GameObject* o = need(loading_pnl)) o->set_active(true);
    engine().ads().show_interstitial();
}

// Opens the buy panel and nothing more: no score is spent and no character becomes owned.
void CharecterSlection::buymethod_fn() {
    buttonClicked();
    browser_.open_notice();
}

void CharecterSlection::no() {
    buttonClicked();
    browser_.close_notice();
}

// Returns to level selection. The index and the stored character are left alone, so the panel
// shows the same character when it is opened again.
void CharecterSlection::back_fn() {
    buttonClicked();
    if (GameObject* o = need(Charecterslection_pnl)) o->set_active(false);
    if (GameObject* o = need(levelslection_Pnl)) o->set_active(true);
    if (GameObject* o = need(SelctButton)) o->set_active(false);
}

// A panel without an AudioSource makes no sound, and the handlers go on as usual.
void CharecterSlection::buttonClicked() {
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

} // namespace vantor
