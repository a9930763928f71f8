#pragma once
// The car showroom of the menu: browse the cars, buy a locked one with the coin balance, select an
// owned one for the next level. Purchases and the selection are stored at once. The panel takes the
// place of the menu page it is opened over (main panel, level selection, character panel, ...): that
// page goes off while the panel shows, and back brings it again.

#include "core/store_keys.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"
#include "showroom_browser.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace vantor {

class CarSelection : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Price of each car in coins, car 0 first; the car list holds at most one car per price.
    static constexpr std::array<std::int32_t, 3> car_prices = {0, 1250, 1800};

    // Configured fields, in declaration order.
    ObjRef _animatingHand;
    ObjRef _leftButton;
    ObjRef _rightButton;
    ObjRef _liveMenu;
    ObjRef _mainMenuPanel;
    ObjRef _levelSelectionPanel;
    ObjRef _notEnoughPanel;
    std::vector<ObjRef> _vehicles;
    ObjRef _select;
    ObjRef _buy;
    Ref<Button> _priceButton;
    ObjRef _carSelection;
    Ref<Button> _coins;
    // The menu's pages the panel can open over; the ones on when it opens are hidden and remembered.
    std::vector<ObjRef> _menuPages;

    void on_enable() override;

    void right();
    void left();
    void nextCar();
    void buy();
    void exitNotEnough();
    void select();
    void back();
    void buttonClicked();

    DelayedAction animateHand();

private:
    std::int32_t price_of(std::int32_t car) const { return _prices[static_cast<std::size_t>(car)]; }
    void raise_car(std::int32_t car);
    void show_ownership(std::int32_t car, const char* price_prefix);
    void log_browse();
    static void set_label(const Ref<Button>& button, const std::string& text);

    std::int32_t _current = 0;
    std::int32_t _prev = 0;
    std::vector<std::int32_t> _prices{car_prices.begin(), car_prices.end()};
    std::int32_t _coinsCash = 0;
    std::vector<ObjRef> _openedOver; // the pages `back` shows again; `_mainMenuPanel` when none

    // The car list, the browse buttons and the price tag as the lock (select is the take button).
    ShowroomBrowser browser_{*this,
                             {.index = &_current,
                              .entries = &_vehicles,
                              .shown = {&_vehicles, nullptr},
                              .previous = _leftButton,
                              .next = _rightButton,
                              .lock = _priceButton,
                              .buy = _buy,
                              .take = _select,
                              .notice = _notEnoughPanel,
                              .key = keys::car_key,
                              .owned_when = ShowroomBrowser::OwnedWhen::at_least_one}};
};

} // namespace vantor
