#include "charecter_slection.hpp"

#include "core/store_keys.hpp"
#include "frontend/main_menu.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace vantor {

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

namespace {
void switch_to(const ObjRef& ref, bool on) {
    if (GameObject* o = ref.get()) o->set_active(on);
}
void switch_button(const Ref<Button>& ref, bool on) {
    if (Button* b = ref.get()) b->game_object().set_active(on);
}
} // namespace

void CharecterSlection::awake() {
    if (!instance) instance = self_ref<CharecterSlection>();
    const std::int32_t stored = engine().store().get_int(keys::CurrentDriver);
    const auto last = static_cast<std::int32_t>(Driveres.size()) - 1;
    activeobjectidx = std::clamp(stored, 0, std::max(last, 0));
    if (activeobjectidx != stored)
        engine().log().error(
            fmt::format("CharecterSlection: stored CurrentDriver {} is not a character (0 to {}); "
                        "showing character {}",
                        stored, last, activeobjectidx));
    objects.assign(Driveres.begin(), Driveres.end());
    engine().store().set_int(keys::character_key(0), 1);
    set_offer(true);
}

void CharecterSlection::start() {
    engine().app().set_never_sleep();
    engine().time().set_time_scale(1.0f);
    show(activeobjectidx, true);
}

void CharecterSlection::update() {
    if (activeobjectidx == last_index()) switch_button(next, false);
    if (activeobjectidx == 0) {
        switch_button(previous, false);
        set_offer(true);
    }
    const std::string score = std::to_string(engine().store().get_int(keys::Secore));
    if (Text* t = need(cointext)) t->text = score;
    if (Text* t = need(pricetext))
        if (activeobjectidx >= 0 && static_cast<std::size_t>(activeobjectidx) < prices.size())
            t->text = std::to_string(prices[static_cast<std::size_t>(activeobjectidx)]);
    if (GameObject* o = need(loading_slider))
        if (auto* s = o->get_component<Slider>(); s && s->value() > 0.99f) engine().load_scene("Gameplay");
    // A rewarded video paid in the menu: the score text shows the new "Secore", and the flag is cleared.
    if (Main_Menu::Rewardtrue) {
        if (Text* t = need(cointext)) t->text = score;
        Main_Menu::Rewardtrue = false;
    }
}

void CharecterSlection::Next_fn() {
    buttonClicked();
    if (Text* t = need(cointext)) t->game_object().set_active(true);
    const std::int32_t i = activeobjectidx;
    if (i >= last_index()) return; // the next button is hidden here; a stray call stays on the list
    show(i, false);
    activeobjectidx = i + 1;
    show(activeobjectidx, true);
    switch_button(previous, true);
    if (activeobjectidx == last_index()) switch_button(next, false);
    if (engine().store().get_int(keys::character_key(activeobjectidx)) != 0) {
        engine().store().set_int(keys::CurrentDriver, activeobjectidx);
        set_offer(true);
    } else {
        set_offer(false);
    }
}

void CharecterSlection::previous_fn() {
    buttonClicked();
    const std::int32_t i = activeobjectidx;
    if (i <= 0) return; // the previous button is hidden here; a stray call stays on the list
    show(i, false);
    activeobjectidx = i - 1;
    show(activeobjectidx, true);
    switch_button(next, true);
    if (engine().store().get_int(keys::Secore) < prices[static_cast<std::size_t>(activeobjectidx)]) return;
    engine().store().set_int(keys::character_key(activeobjectidx), 1);
    set_offer(true);
    engine().store().set_int(keys::CurrentDriver, activeobjectidx);
}

void CharecterSlection::played_fn() {
    buttonClicked();
    set_offer(true);
    engine().store().set_int(keys::CurrentDriver, activeobjectidx);
    if (GameObject* o = need(loading_pnl)) o->set_active(true);
    engine().ads().show_interstitial();
}

void CharecterSlection::buymethod_fn() {
    buttonClicked();
    if (GameObject* o = need(buypnl)) o->set_active(true);
}

void CharecterSlection::no() {
    buttonClicked();
    if (GameObject* o = need(buypnl)) o->set_active(false);
}

void CharecterSlection::back_fn() {
    buttonClicked();
    if (GameObject* o = need(Charecterslection_pnl)) o->set_active(false);
    if (GameObject* o = need(levelslection_Pnl)) o->set_active(true);
    if (GameObject* o = need(SelctButton)) o->set_active(false);
}

void CharecterSlection::buttonClicked() {
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

void CharecterSlection::show(std::int32_t i, bool on) {
    if (i < 0) return;
    const auto k = static_cast<std::size_t>(i);
    if (k < Driveres.size()) switch_to(Driveres[k], on);
    if (k < stats.size()) switch_to(stats[k], on);
}

void CharecterSlection::set_offer(bool owned) {
    switch_to(Lock, !owned);
    switch_to(buybtn, !owned);
    switch_to(playbtn, owned);
}

} // namespace vantor
