#include "captions.hpp"

#include "core/game_settings.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vantor {

namespace captions {

std::string_view caption_of(std::string_view clip) {
    for (const Entry& e : table)
        if (e.clip == clip) return e.caption;
    return {};
}

} // namespace captions

namespace {

// Sound handles count up (and wrap past their top): A is a later play than B.
bool later(SoundHandle a, SoundHandle b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

} // namespace

const ClassInfo& Captions::info() {
    static const ClassInfo table = ClassBuilder<Captions>("Captions")
                                       .field("lines", &Captions::lines)
                                       .field("hud", &Captions::hud)
                                       .field("covers", &Captions::covers)
                                       .check([](const Captions& c) -> LoadError {
                                           if (c.lines.empty() || c.lines.size() > captions::max_lines)
                                               return "lines needs 1 to " + std::to_string(captions::max_lines) +
                                                      " caption lines; it has " + std::to_string(c.lines.size());
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

void Captions::start() {
    // What played before this scene is not this scene's to caption.
    const auto& plays = engine().audio().plays();
    have_last_ = !plays.empty();
    if (have_last_) last_sound_ = plays.back().sound;
    count_ = 0;
    draw(false);
}

void Captions::update() {
    const double now = engine().time().time();
    take_new_plays(settings_of(engine()).settings().captions, now);
    // Captions whose time is over leave; the others keep their order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i)
        if (shown_[i].until > now) shown_[kept++] = shown_[i];
    count_ = kept;
    draw(view_clear());
}

// The plays since the last frame, oldest first. With captions off they are passed over, so that
// captions turned on later do not show what was heard before.
void Captions::take_new_plays(bool on, double now) {
    const auto& plays = engine().audio().plays();
    std::size_t first = plays.size();
    while (first > 0 && (!have_last_ || later(plays[first - 1].sound, last_sound_)))
        --first;
    for (std::size_t i = first; i < plays.size(); ++i) {
        const std::string_view caption = captions::caption_of(plays[i].clip);
        if (on && !caption.empty()) show(caption, now);
    }
    if (first < plays.size()) {
        last_sound_ = plays.back().sound;
        have_last_ = true;
    }
}

void Captions::show(std::string_view caption, double now) {
    // Heard again while it shows: it moves up to the newest.
    std::size_t n = 0;
    for (std::size_t i = 0; i < count_; ++i)
        if (shown_[i].caption != caption) shown_[n++] = shown_[i];
    count_ = n;
    const std::size_t room = std::min(lines.size(), captions::max_lines);
    if (room == 0) return;
    while (count_ >= room) { // the oldest gives way
        for (std::size_t i = 1; i < count_; ++i)
            shown_[i - 1] = shown_[i];
        --count_;
    }
    shown_[count_++] = {caption, now + captions::shown_seconds};
}

bool Captions::view_clear() {
    const GameObject* view = need(hud);
    if (!view || !view->active_in_hierarchy()) return false;
    for (ObjRef& cover : covers)
        if (const GameObject* panel = need(cover); panel && panel->active_in_hierarchy()) return false;
    return true;
}

void Captions::draw(bool visible) {
    // The bottom line holds the oldest caption, the newest is on the top line in use.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Text* line = need(lines[i]);
        if (!line) continue;
        const std::string_view caption = visible && i < count_ ? shown_[i].caption : std::string_view();
        if (line->text != caption) line->text.assign(caption.data(), caption.size());
    }
}

const ClassInfo& CaptionsSettings::info() {
    static const ClassInfo table = ClassBuilder<CaptionsSettings>("CaptionsSettings")
                                       .field("label", &CaptionsSettings::label)
                                       .handler("Choose", &CaptionsSettings::Choose)
                                       .build();
    return table;
}

void CaptionsSettings::on_enable() {
    show();
}

void CaptionsSettings::Choose(const std::string& choice) {
    if (choice != "On" && choice != "Off") {
        engine().log().error("CaptionsSettings: no captions choice \"" + choice + "\" (On or Off)");
        return;
    }
    settings_of(engine()).set_captions(choice == "On");
    show();
}

void CaptionsSettings::show() {
    if (Text* t = need(label)) t->text = settings_of(engine()).settings().captions ? "Captions: On" : "Captions: Off";
}

} // namespace vantor
