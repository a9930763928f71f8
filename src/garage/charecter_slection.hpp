#pragma once
// The character panel of the menu: browse the hero skins, see each one's stats and price, make a
// character owned by stepping back onto it with enough score, and start the chosen level.

#include "platform/behaviour.hpp"
#include "platform/object_ref.hpp"
#include "platform/reflection.hpp"
#include "platform/ui.hpp"

#include <cstdint>
#include <vector>

namespace vantor {

class CharecterSlection : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Configured fields, in declaration order.
    ObjRef levelslection_Pnl;
    ObjRef Charecterslection_pnl;
    ObjRef loading_pnl;
    ObjRef loading_slider;
    ObjRef SelctButton;
    std::vector<ObjRef> Driveres;
    std::vector<ObjRef> stats;
    ObjRef Lock;
    ObjRef buybtn;
    ObjRef playbtn;
    std::vector<std::int32_t> prices;
    Ref<Text> cointext;
    Ref<Text> pricetext;
    ObjRef buypnl;
    std::int32_t activeobjectidx = 0;
    Ref<Button> next;
    Ref<Button> previous;

    static inline Ref<CharecterSlection> instance;

    void awake() override;
    void start() override;
    void update() override;

    void Next_fn();
    void previous_fn();
    void played_fn();
    void buymethod_fn();
    void no();
    void back_fn();
    void buttonClicked();

private:
    std::int32_t last_index() const { return static_cast<std::int32_t>(objects.size()) - 1; }
    void show(std::int32_t i, bool on);
    void set_offer(bool owned); // the lock marker, buy and play buttons for an owned or a locked character

    std::vector<ObjRef> objects;
};

} // namespace vantor
