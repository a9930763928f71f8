/*
 * Spreads the level buttons over pages when there are more levels than buttons written in the
 * scene. awake copies the templates for the remaining levels and appends their locks and best-time
 * texts to the lists of unlock, so that it handles them along with the written ones. show then
 * switches pages: page 0 is the written Buttons, and page n is pages_[n - 1]. Made pages switch as
 * whole objects, while the written buttons and locks switch one by one, with the lock states kept
 * in first_page_locks_ meanwhile.
 */
#include "level_pages.hpp"

#include "core/levels.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene.hpp"

#include <fmt/format.h>

#include <string>

namespace vantor {

namespace {

// The written object's rectangle, given to its made copy of another page.
void place_like(GameObject& made, const GameObject* written) {
    auto* to = made.get_component<RectTransform>();
    const auto* from = written ? written->get_component<RectTransform>() : nullptr;
    // Without both rectangles the copy keeps the placing its template gave it.
    if (!to || !from) return;
    to->anchor = from->anchor;
    to->anchored_position = from->anchored_position;
    to->size = from->size;
    to->stretch = from->stretch;
}

void set_text(GameObject* o, const std::string& text) {
    if (Text* t = o ? o->get_component<Text>() : nullptr) t->text = text;
}

} // namespace

const ClassInfo& LevelPages::info() {
    static const ClassInfo table = ClassBuilder<LevelPages>("LevelPages")
                                       .field("Panel", &LevelPages::Panel)
                                       .field("Buttons", &LevelPages::Buttons)
                                       .field("Unlock", &LevelPages::Unlock)
                                       .field("ButtonTemplate", &LevelPages::ButtonTemplate)
                                       .field("LockTemplate", &LevelPages::LockTemplate)
                                       .field("PageTemplate", &LevelPages::PageTemplate)
                                       .field("PreviousPage", &LevelPages::PreviousPage)
                                       .field("NextPage", &LevelPages::NextPage)
                                       .field("PageLabel", &LevelPages::PageLabel)
                                       .handler("ShowPreviousPage", &LevelPages::ShowPreviousPage)
                                       .handler("ShowNextPage", &LevelPages::ShowNextPage)
                                       .handler("buttonClicked", &LevelPages::buttonClicked)
                                       .build();
    return table;
}

void LevelPages::awake() {
    // Before any start: `unlock` opens the made locks with the written ones when it starts.
    make_buttons();
}

void LevelPages::start() {
    show(0);
}

void LevelPages::make_buttons() {
    const std::int32_t per_page = static_cast<std::int32_t>(Buttons.size());
    const std::int32_t levels = levels::table(engine()).level_count();
    // With no more levels than written buttons there is nothing to make. The zero test also keeps
    // the % below from dividing by zero.
    if (per_page == 0 || levels <= per_page) return;
    GameObject* panel = need(Panel);
    unlock* locks = need(Unlock);
    const Template* button_t = need(ButtonTemplate);
    const Template* lock_t = need(LockTemplate);
    const Template* page_t = need(PageTemplate);
    if (!panel || !locks || !button_t || !lock_t || !page_t) return;
    // Made locks are appended after the written ones, so the written list must be exactly one page
    // long for a level's lock to sit at index level - 1.
    if (static_cast<std::int32_t>(locks->Locks.size()) != per_page) {
        engine().log().error(fmt::format("LevelPages: {} written level buttons but unlock has {} locks; "
                                         "levels past {} get no button",
                                         per_page, locks->Locks.size(), per_page));
        return;
    }
    first_page_locks_.assign(Buttons.size(), false);
    // Decided before the loop, which makes BestTimes longer as it goes.
    const bool best_times = locks->BestTimes.size() == Buttons.size();
    const glm::vec3 here(0.0f);
    const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
    GameObject* page = nullptr;
    for (std::int32_t level = per_page + 1; level <= levels; ++level) {
        // With 10 written buttons, level 11 has slot 0 and opens a page, level 20 has slot 9, and
        // level 21 has slot 0 again and opens the next. The slot also picks the written button and
        // lock whose place is copied.
        const std::size_t slot = static_cast<std::size_t>((level - 1) % per_page);
        if (slot == 0) {
            page = scene().instantiate(*page_t, here, upright, panel);
            if (!page) return; // the copy's error is logged
            // The written page counts as the first, so the first made one is Page2.
            page->set_name(fmt::format("Page{}", pages_.size() + 2));
            page->set_active(false);
            pages_.push_back(ref_to(page));
        }
        const std::string number = std::to_string(level);
        GameObject* button = scene().instantiate(*button_t, here, upright, page);
        GameObject* lock = scene().instantiate(*lock_t, here, upright, page);
        // A failed copy ends the work here; the buttons and locks finished before it stay in use.
        if (!button || !lock) return;
        button->set_name("Level" + number);
        lock->set_name("Lock" + number);
        place_like(*button, Buttons[slot].get());
        place_like(*lock, locks->Locks[slot].get());
        set_text(button, number);
        set_text(lock->find_child("Number"), number);
        // The template's button picks a level: this one picks its own.
        if (Button* b = button->get_component<Button>())
            for (ButtonBinding& bind : b->on_click)
                if (bind.class_name == "Main_Menu" && bind.handler && bind.handler->name == "SelelctLevel") {
                    // The binding holds its argument as a number and as text, so both are
                    // replaced. The button's other bindings keep theirs.
                    bind.arg = level;
                    bind.arg_text = number;
                }
        locks->Locks.push_back(ref_to(lock));
        if (best_times) {
            GameObject* best = button->find_child("Best");
            // An entry is added even for a button without a Best child, so that the later entries
            // stay in step with their levels.
            locks->BestTimes.push_back(ref_to(best ? best->get_component<Text>() : nullptr));
        }
    }
}

void LevelPages::show(std::int32_t page) {
    const std::int32_t count = page_count();
    // A page outside the range is ignored, so a step back from the first page or on from the last
    // changes nothing.
    if (page < 0 || page >= count) return;
    // Must be read before page_ is overwritten, as it tells whether this call leaves or enters the
    // first page.
    const bool first_was_shown = page_ == 0;
    page_ = page;
    // The first page is the written buttons: their locks come back as they were when it was left.
    unlock* locks = Unlock.get();
    // Runs only on a move between the first page and another. Going from page 1 to page 2 must
    // skip it, or the locks already hidden would be saved as open.
    if (count > 1 && locks && first_was_shown != (page == 0)) {
        for (std::size_t i = 0; i < Buttons.size(); ++i) {
            GameObject* lock = i < locks->Locks.size() ? locks->Locks[i].get() : nullptr;
            // Saved before set_active below turns the lock off. A lock that was already off is
            // saved as false and so stays off on return.
            if (page != 0 && lock) first_page_locks_[i] = lock->active_self();
            if (GameObject* b = Buttons[i].get()) b->set_active(page == 0);
            if (lock) lock->set_active(page == 0 && first_page_locks_[i]);
        }
    }
    // Entry i is page i + 1, so on page 0 none matches and all made pages are off.
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (GameObject* p = pages_[i].get()) p->set_active(static_cast<std::int32_t>(i) + 1 == page);
    if (count > 1) {
        // On the middle page of three, page is 1: both arrows are on and the label reads "Page 2
        // of 3".
        switch_object(PreviousPage, page > 0);
        switch_object(NextPage, page + 1 < count);
        if (Text* t = need(PageLabel)) t->text = fmt::format("Page {} of {}", page + 1, count);
    }
}

void LevelPages::ShowPreviousPage() {
    buttonClicked();
    show(page_ - 1);
}

void LevelPages::ShowNextPage() {
    buttonClicked();
    show(page_ + 1);
}

void LevelPages::buttonClicked() {
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

} // namespace vantor
