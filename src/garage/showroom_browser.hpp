#pragma once
// The browse and lock logic of the menu's showrooms, with two users: the character panel (hero
// skins, unlocked by the score) and the car panel (cars, bought with coins).
//
//   - One entry of a list is on show at a time. Each entry has an object in every shown list (a
//     model, its stats display), switched on and off together; the index of the entry on show is a
//     field of the panel.
//   - A previous and a next button, which the panel shows and hides at the ends of the list.
//   - An entry is owned when its ownership key in the store says so, else locked. An owned entry is
//     offered by the take button (play, select); a locked one shows the lock marker and the buy
//     button.
//   - A locked entry is paid for with a balance that covers its price: the score is only counted
//     (`covers`), coins are spent (`pay`). The lock's notice opens where the panel asks for it.
//
// The panel keeps its own fields (the scene names them); the browser is bound to them once, when
// the panel is made, and reads them as they are at each call. Each handler of a panel runs its own
// steps, in its own order, with these pieces.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/ui.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// One of a panel's objects, named by a field that holds the object or a widget on it. A field made
// with `reported` logs "Class: field F is not set" (once) when it is used empty; others are quiet.
class PanelObject {
public:
    PanelObject() = default;
    PanelObject(const ObjRef& field) : object_(&field) {}      // NOLINT: implicit by design
    PanelObject(const Ref<Button>& field) : button_(&field) {} // NOLINT: implicit by design
    static PanelObject reported(const ObjRef& field) {
        PanelObject p(field);
        p.reported_ = true;
        return p;
    }

    // The object, or nullptr when the field holds nothing (reported for the panel when asked to).
    GameObject* get(Behaviour& panel) const;

private:
    const ObjRef* object_ = nullptr;
    const Ref<Button>* button_ = nullptr;
    bool reported_ = false;
};

class ShowroomBrowser {
public:
    // When a stored ownership value means owned.
    enum class OwnedWhen { nonzero, at_least_one };

    struct Layout {
        std::int32_t* index = nullptr;                     // the panel's field: the entry on show
        const std::vector<ObjRef>* entries = nullptr;      // its length is the number of entries
        std::array<const std::vector<ObjRef>*, 2> shown{}; // lists with an object per entry
        PanelObject previous, next;                        // the browse buttons
        PanelObject lock, buy, take;                       // lock marker, buy button, take button
        PanelObject notice;                                // the lock's notice
        std::string (*key)(std::int32_t) = nullptr;        // an entry's ownership key in the store
        OwnedWhen owned_when = OwnedWhen::nonzero;
    };

    ShowroomBrowser(Behaviour& panel, const Layout& layout) : panel_(panel), layout_(layout) {}

    std::int32_t shown() const { return *layout_.index; }
    std::int32_t count() const { return static_cast<std::int32_t>(layout_.entries->size()); }
    std::int32_t last() const { return count() - 1; }

    // Switches the entry's object in each shown list that has one.
    void show(std::int32_t entry, bool on) const;
    // Every entry off, then `entry` on.
    void show_only(std::int32_t entry) const;
    // The entry on show off, the index moved by `by`, the new entry on.
    void step(std::int32_t by) const;

    void show_previous(bool on) const { set(layout_.previous, on); }
    void show_next(bool on) const { set(layout_.next, on); }

    // Owned: the take button, lock marker and buy button hidden. Locked: the marker and buy shown.
    void offer(bool owned) const;

    bool owned(std::int32_t entry) const;
    // Writes 1 under the entry's ownership key.
    void make_owned(std::int32_t entry) const;

    // The balance reaches the price.
    static bool covers(std::int32_t balance, std::int32_t price) { return balance >= price; }
    // Spends `price` out of `balance` when it covers it; when short, opens the notice and changes
    // nothing.
    bool pay(std::int32_t& balance, std::int32_t price) const;

    void open_notice() const { set(layout_.notice, true); }
    void close_notice() const { set(layout_.notice, false); }

private:
    void set(const PanelObject& object, bool on) const;

    Behaviour& panel_;
    Layout layout_;
};

} // namespace vantor
