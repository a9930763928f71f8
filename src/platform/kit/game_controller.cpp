/*
 * Polls one fighter each frame and turns its first knock-out into a single timed sequence ending
 * in a scene reset. update() finds the fighter through watched_hero(), latches defeated_ and
 * starts the defeat() coroutine, which shows the text, fades it, waits out the delay and calls
 * reset_scene(). The latch is set before the coroutine starts, and no code here clears it, so one
 * controller runs one defeat.
 */
#include "platform/kit/game_controller.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"

#include <algorithm>

namespace vantor {

const ClassInfo& GameController::info() {
    static const ClassInfo table =
        ClassBuilder<GameController>("GameController")
            .field("respawn_delay", &GameController::respawn_delay)
            .field("death_text", &GameController::death_text)
            .field("fade_time", &GameController::fade_time)
            .field("hero", &GameController::hero)
            .state("defeated", &GameController::defeated_)
            .check([](const GameController& c) -> LoadError {
                if (!(c.respawn_delay >= 0.0f && c.respawn_delay <= max_respawn_delay))
                    return "respawn_delay must be from 0 to 5 seconds";
                if (!(c.fade_time >= 0.0f)) return "fade_time must not be negative";
                return std::nullopt;
            })
            .build();
    return table;
}

// An assigned hero wins. Otherwise the last search result is kept in found_hero_ and the scene is
// searched again only once that fighter is gone or no longer activated.
Fighter* GameController::watched_hero() {
    if (Fighter* h = hero.get()) return h;
    Fighter* found = found_hero_.get();
    if (!found || !found->activated()) {
        found = Fighter::hero_of(scene());
        found_hero_ = found ? Ref<Fighter>(std::static_pointer_cast<Fighter>(found->shared_from_this()))
                            : Ref<Fighter>();
    }
    return found;
}

void GameController::update() {
    if (defeated_) return;
    Fighter* h = watched_hero();
    if (!h || !h->knocked_out()) return;
    defeated_ = true;
    start_action(defeat());
}

DelayedAction GameController::defeat() {
    Text* text = need(death_text);
    if (text) {
        text->text = engine().classes().hooks.defeat_text;
        // Without a fade the text is opaque at once; the loop below is then skipped, which also
        // keeps its division away from a zero fade_time.
        text->color.w = fade_time > 0.0f ? 0.0f : 1.0f;
        text->game_object().set_active(true);
    }
    // The fade runs frame by frame; the rest of the delay is one wait.
    double waited = 0.0;
    // Fade and delay share one clock: with a delay of 3 and a fade of 1, about 1 s passes here and
    // 2 s in the wait below. A delay shorter than the fade cuts it off.
    while (fade_time > 0.0f && waited < fade_time && waited < respawn_delay) {
        co_await next_frame();
        waited += engine().time().delta();
        // Looked up again after every suspension, since the text may have gone in the meantime.
        if (Text* t = death_text.get()) t->color.w = std::min(1.0f, static_cast<float>(waited / fade_time));
    }
    if (waited < respawn_delay) co_await seconds(respawn_delay - waited);
    reset_scene();
}

void GameController::reset_scene() {
    if (const auto& hook = engine().classes().hooks.scene_reset)
        hook(*this);
    else
        engine().load_scene(scene().name());
}

} // namespace vantor
