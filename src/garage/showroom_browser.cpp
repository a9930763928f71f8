/*
 * Carries out the browse, offer and pay steps of a showroom panel on fields that stay with the
 * panel. Buttons, markers and notices go through set, which does nothing when the PanelObject
 * resolves to null, while show works straight on the lists. Paying does not mark an entry as
 * owned, so a coin purchase needs pay first and make_owned only when it returned true.
 */
#include "showroom_browser.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

namespace vantor {

GameObject* PanelObject::get(Behaviour& panel) const {
    if (object_) return reported_ ? panel.need(*object_) : object_->get();
    if (button_) {
        Button* b = reported_ ? panel.need(*button_) : button_->get();
        return b ? &b->game_object() : nullptr;
    }
    return nullptr;
}

void ShowroomBrowser::set(const PanelObject& object, bool on) const {
    if (GameObject* o = object.get(panel_)) o->set_active(on);
}

void ShowroomBrowser::show(std::int32_t entry, bool on) const {
    if (entry < 0) return;
    const auto k = static_cast<std::size_t>(entry);
    for (const std::vector<ObjRef>* list : layout_.shown)
        if (list && k < list->size())
            if (GameObject* o = (*list)[k].get()) o->set_active(on);
}

void ShowroomBrowser::show_only(std::int32_t entry) const {
    for (std::int32_t i = 0; i < count(); ++i)
        show(i, false);
    show(entry, true);
}

void ShowroomBrowser::step(std::int32_t by) const {
    // The index is not clamped: from 0 a step of -1 stores -1 and puts nothing on show, so callers
    // keep it within 0 to last().
    show(*layout_.index, false);
    *layout_.index += by;
    show(*layout_.index, true);
}

void ShowroomBrowser::offer(bool owned) const {
    set(layout_.lock, !owned);
    set(layout_.buy, !owned);
    set(layout_.take, owned);
}

bool ShowroomBrowser::owned(std::int32_t entry) const {
    const std::int32_t held = panel_.engine().store().get_int(layout_.key(entry));
    // A stored -1 counts as owned under nonzero but as locked under at_least_one.
    return layout_.owned_when == OwnedWhen::nonzero ? held != 0 : held >= 1;
}

void ShowroomBrowser::make_owned(std::int32_t entry) const {
    panel_.engine().store().set_int(layout_.key(entry), 1);
}

bool ShowroomBrowser::pay(std::int32_t& balance, std::int32_t price) const {
    if (!covers(balance, price)) {
        open_notice();
        return false;
    }
    balance -= price;
    return true;
}

} // namespace vantor
