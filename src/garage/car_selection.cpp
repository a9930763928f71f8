/*
 * Runs the car showroom panel from opening to closing. Enabling it hides the open menu pages,
 * reads the coin balance and shows car 0; the browse handlers then move _current and refresh the
 * offer, and select or back closes the panel. The browser object holds pointers to _current and
 * the car list, so both classes work on the same index. The balance is held in _coinsCash while
 * the panel is up, and goes back to the store only with a purchase.
 */
#include "car_selection.hpp"

#include "core/store_keys.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

#include <fmt/format.h>

namespace vantor {

// The table is built on the first call and shared by later ones. Its check is what lets price_of
// and raise_car index their lists without a bounds test, as long as _current stays a position in
// the car list.
const ClassInfo& CarSelection::info() {
    static const ClassInfo table =
        ClassBuilder<CarSelection>("CarSelection")
            .field("_animatingHand", &CarSelection::_animatingHand)
            .field("_leftButton", &CarSelection::_leftButton)
            .field("_rightButton", &CarSelection::_rightButton)
            .field("_liveMenu", &CarSelection::_liveMenu)
            .field("_mainMenuPanel", &CarSelection::_mainMenuPanel)
            .field("_levelSelectionPanel", &CarSelection::_levelSelectionPanel)
            .field("_notEnoughPanel", &CarSelection::_notEnoughPanel)
            .field("_vehicles", &CarSelection::_vehicles)
            .field("_select", &CarSelection::_select)
            .field("_buy", &CarSelection::_buy)
            .field("_priceButton", &CarSelection::_priceButton)
            .field("_carSelection", &CarSelection::_carSelection)
            .field("_coins", &CarSelection::_coins)
            .field("_menuPages", &CarSelection::_menuPages)
            .state("_current", &CarSelection::_current)
            .state("_prev", &CarSelection::_prev)
            .state("_prices", &CarSelection::_prices)
            .state("_coinsCash", &CarSelection::_coinsCash)
            .state("_openedOver", &CarSelection::_openedOver)
            .handler("right", &CarSelection::right)
            .handler("left", &CarSelection::left)
            .handler("nextCar", &CarSelection::nextCar)
            .handler("buy", &CarSelection::buy)
            .handler("exitNotEnough", &CarSelection::exitNotEnough)
            .handler("select", &CarSelection::select)
            .handler("back", &CarSelection::back)
            .handler("buttonClicked", &CarSelection::buttonClicked)
            .check([](const CarSelection& c) -> LoadError {
                // Car index = position in the car list and in the price list.
                if (c._vehicles.empty() || c._vehicles.size() > car_prices.size())
                    return fmt::format("_vehicles needs 1 to {} cars, one per price; it has {}",
                                       car_prices.size(), c._vehicles.size());
                return std::nullopt;
            })
            .build();
    return table;
}

namespace {
void switch_to(const ObjRef& ref, bool on) {
    if (GameObject* o = ref.get()) o->set_active(on);
}
} // namespace

// Opening starts afresh each time: the page list, the index, the balance and the browse buttons
// are all set again, so nothing from an earlier visit decides what shows. Previous starts hidden
// because car 0 has nothing before it.
void CarSelection::on_enable() {
    // One page of the menu at a time: the panel replaces whatever page it was opened from.
    _openedOver.clear();
    for (const ObjRef& page : _menuPages)
        if (GameObject* o = page.get(); o && o->active_self()) {
            // Only pages that were on are remembered, so back does not switch on one that was
            // already hidden. The page is recorded in the same step that hides it, because
            // afterwards active_self could no longer tell them apart.
            _openedOver.push_back(page);
            o->set_active(false);
        }
    start_action(animateHand());
    engine().log().debug("CarSelection enabled");
    browser_.show_previous(false);
    browser_.show_next(true);
    _current = 0;
    const std::int32_t stored = engine().store().get_int(keys::Coins);
    // A negative balance counts as 0 for this visit. The stored value is left as it is until a
    // purchase writes the new balance.
    _coinsCash = stored < 0 ? 0 : stored;
    if (stored < 0)
        engine().log().error(fmt::format("CarSelection: stored Coins {} is negative; using 0", stored));
    set_label(_coins, fmt::format(" {}", _coinsCash));
    if (GameObject* stage = need(_carSelection); stage && !stage->active_self()) stage->set_active(true);
    browser_.show_only(0);
    browser_.offer(true); // car 0, whatever its key holds
    engine().log().debug("CurrentCarIndex-->>: 0 Price--->> 0");
}

// Runs as a delayed action: it gives way for 1.2 seconds, then hides the hand. on_enable starts it
// at each opening and carries on without waiting for it.
DelayedAction CarSelection::animateHand() {
    co_await seconds(1.2f);
    if (GameObject* hand = need(_animatingHand)) hand->set_active(false);
}

// Moves one car forward and stops at the last one, unlike nextCar, which wraps round. At the end
// of the list only the click and the log line remain.
void CarSelection::right() {
    buttonClicked();
    if (_current < browser_.last()) {
        // This has to come before the step, since the step changes _current and the lift is meant
        // for the car being left.
        raise_car(_current);
        browser_.step(+1);
        if (_current >= 1) {
            browser_.show_previous(true);
            browser_.show_next(true);
        }
        // Must follow the block above, which shows next again. With three cars, stepping from 1 to
        // 2 shows both buttons and then hides next.
        if (_current == browser_.last()) browser_.show_next(false);
        show_ownership(_current, "");
    }
    log_browse();
}

// The mirror of right, stopping at car 0. Stepping from 2 to 1 shows both buttons; stepping from 1
// to 0 hides previous.
void CarSelection::left() {
    buttonClicked();
    if (_current >= 1) {
        raise_car(_current);
        browser_.step(-1);
        if (_current >= 1) {
            browser_.show_previous(true);
            browser_.show_next(true);
        }
        if (_current == 0) browser_.show_previous(false);
        show_ownership(_current, "");
    }
    log_browse();
}

// Steps forward in a ring: with three cars, 2 goes back to 0. It sets _current itself and hides
// and shows the two cars directly, so it neither lifts a car nor touches the browse buttons.
void CarSelection::nextCar() {
    _prev = _current;
    if (_current >= browser_.last()) {
        browser_.show(_current, false);
        _current = 0;
        browser_.show(0, true);
        browser_.offer(true); // car 0, whatever its key holds
        log_browse();
        return;
    }
    // _prev still holds the old index after _current moves on, and names the car to hide.
    browser_.show(_prev, false);
    _current += 1;
    log_browse();
    browser_.show(_current, true);
    show_ownership(_current, " ");
}

// Buys the car on show. The label and the store both take _coinsCash as pay leaves it, so they
// must come after the call. The car's key is set to 1, which meets the at_least_one rule the
// browser uses to tell an owned car.
void CarSelection::buy() {
    const std::int32_t p = price_of(_current);
    if (!browser_.pay(_coinsCash, p)) return; // short: the not-enough notice, nothing else changes
    browser_.offer(true);
    set_label(_coins, std::to_string(_coinsCash));
    engine().log().debug(fmt::format("The Car Index: {} Price: {}IsPurchased", _current, p));
    // Both writes land in the store within this handler; the store saves only between frames, so a
    // save holds either neither or both.
    ProgressStore& store = engine().store();
    store.set_int(keys::Coins, _coinsCash);
    engine().log().debug(fmt::format("TotalCash: {}", store.get_int(keys::Coins)));
    store.set_int(keys::car_key(_current), 1);
}

void CarSelection::exitNotEnough() {
    browser_.close_notice();
}

// Stores the shown car as the selection and closes the panel. Clearing the remembered pages means
// they stay hidden, as level selection takes their place.
void CarSelection::select() {
    buttonClicked();
    engine().log().debug(fmt::format("Car {} Selected ", _current));
    engine().store().set_int(keys::SelectedCar, _current);
    engine().log().debug(fmt::format("SelectedCar Player pref value: {}", _current));
    // On to level selection alone, with the garage button back and the showroom put away, whichever
    // page the panel was opened over.
    _openedOver.clear();
    switch_to(_levelSelectionPanel, true);
    switch_to(_liveMenu, true);
    switch_to(_carSelection, false);
    game_object().set_active(false);
}

// Closes the panel without storing a selection. If no page was on at opening, the main panel is
// shown, so the player is not left without a menu.
void CarSelection::back() {
    buttonClicked();
    // Back to the page the player came from.
    if (_openedOver.empty()) switch_to(_mainMenuPanel, true);
    for (const ObjRef& page : _openedOver)
        switch_to(page, true);
    _openedOver.clear();
    switch_to(_liveMenu, true);
    switch_to(_carSelection, false);
    game_object().set_active(false);
}

// The click sound is optional: a panel without an AudioSource stays silent and the handlers carry
// on.
void CarSelection::buttonClicked() {
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

// The lift is 1 unit up from where the car is now, not a fixed height. An empty reference is
// passed over.
void CarSelection::raise_car(std::int32_t car) {
    if (GameObject* o = _vehicles[static_cast<std::size_t>(car)].get()) {
        Transform& t = o->transform();
        t.set_position(t.position() + glm::vec3(0.0f, 1.0f, 0.0f));
    }
}

// Switches between the owned and the for-sale view. The price text is written only for a car not
// yet owned: car 1 gives "1250", with the caller's prefix in front.
void CarSelection::show_ownership(std::int32_t car, const char* price_prefix) {
    const bool owned = browser_.owned(car);
    browser_.offer(owned);
    if (!owned) set_label(_priceButton, fmt::format("{}{}", price_prefix, price_of(car)));
}

void CarSelection::log_browse() {
    engine().log().debug(fmt::format("CurrentCarIndex-->>: {} Price--->> {}", _current, price_of(_current)));
}

// The text is looked for on the button's first child, so the order of children in the scene
// matters. A missing button, child or Text leaves everything unchanged.
void CarSelection::set_label(const Ref<Button>& button, const std::string& text) {
    if (Button* b = button.get())
        if (GameObject* first = b->game_object().child(0))
            if (auto* label = first->get_component<Text>()) label->text = text;
}

} // namespace vantor
