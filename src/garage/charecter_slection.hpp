#pragma once
// The character panel of the menu: browse the hero skins, see each one's stats and price, make a
// character owned by stepping back onto it with enough score, and start the chosen level.

#include "core/store_keys.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"
#include "showroom_browser.hpp"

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
    std::vector<ObjRef> objects;

    // The characters (models and stats), the browse buttons, the lock marker and play as the take
    // button; the buy panel is the lock's notice.
    ShowroomBrowser browser_{*this,
                             {.index = &activeobjectidx,
                              .entries = &objects,
                              .shown = {&Driveres, &stats},
                              .previous = previous,
                              .next = next,
                              .lock = Lock,
                              .buy = buybtn,
                              .take = playbtn,
                              .notice = PanelObject::reported(buypnl),
                              .key = keys::character_key,
                              .owned_when = ShowroomBrowser::OwnedWhen::nonzero}};
};

} // namespace vantor
