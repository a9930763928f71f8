#pragma once
// Level selection for every level of the level table. The scene writes one page of level buttons
// (`Buttons`, level 1 first, each with its lock in `unlock`'s `Locks`); every level of the table past
// them gets a button and a lock made from the scene's templates when the menu loads, on pages of as
// many as the written page holds, each in the place of the written button of its slot. The made
// locks and best-time texts join `unlock`'s lists before it starts, so the levels open as the
// written ones do. The arrows turn the pages; with no level past the written buttons there is one
// page and no arrow.
//
// A made button calls `Main_Menu.SelelctLevel` with its level number, as a written one does. The
// first page is the written buttons themselves (their paths stay as the scene writes them); a later
// page is an object of its own under the panel ("Page2" holds "Level11" and "Lock11"). The menu
// opens on the first page.

#include "frontend/unlock.hpp"
#include "platform/core/assets.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <cstdint>
#include <vector>

namespace vantor {

class LevelPages : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // The level-selection panel: the made pages go in it.
    ObjRef Panel;
    // The written level buttons, level 1 first: the first page, and the places of every page's
    // buttons and locks (the lock of each is `Unlock`'s entry of the same level).
    std::vector<ObjRef> Buttons;
    // The locks' behaviour: the made locks and best times join its lists.
    Ref<unlock> Unlock;
    // A made level's button (its text the level's number, a child "Best"), its lock (a child
    // "Number" showing the level's number) and a later page holding them (filling the panel).
    TemplateRef ButtonTemplate;
    TemplateRef LockTemplate;
    TemplateRef PageTemplate;
    // The arrows (off in the scene) and the text "Page 1 of 2", set when there is more than one page.
    ObjRef PreviousPage;
    ObjRef NextPage;
    Ref<Text> PageLabel;

    void awake() override;
    void start() override;

    // The arrows' handlers.
    void ShowPreviousPage();
    void ShowNextPage();
    void buttonClicked();

    std::int32_t page() const { return page_; }
    std::int32_t page_count() const { return static_cast<std::int32_t>(pages_.size()) + 1; }

private:
    void make_buttons();
    void show(std::int32_t page);

    std::int32_t page_ = 0;
    // The made pages, the second page first.
    std::vector<ObjRef> pages_;
    // While the first page is hidden: which of its locks showed, to show them again as they were.
    std::vector<bool> first_page_locks_;
};

} // namespace vantor
