/*
 * Describes the interface components to the scene loader, lays out their rectangles and runs what
 * buttons are bound to. While a scene loads, each JSON binding is checked and resolved to an
 * object, or to a component with its handler and parsed argument, so that a press or release only
 * has to call it. Layout starts from the screen's safe area, takes one scale from it and works
 * down through nested rectangles. The tables returned by the info() methods link scene keys to
 * members, and load_call also uses their addresses to tell classes apart.
 */
#include "platform/core/ui.hpp"

#include "platform/core/behaviour.hpp"
#include "platform/core/game_object.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vantor {

namespace {

// A list of button bindings: {"call": "Class.Handler", "arg": ..., "target": "/Path"} or
// {"set_active": "/Path", "value": true}. Errors name the binding's place in the list.
struct BindingsKind {
    std::string label() const { return "a list of bindings"; }

    // Builds the part of the JSON path below the list: binding 2 with sub "/arg" gives "/2/arg: "
    // and then the message.
    static LoadError at(std::size_t i, const std::string& sub, const std::string& what) {
        return "/" + std::to_string(i) + sub + ": " + what;
    }
    // Stops at the first key that is not in `keys`. The list of allowed keys is put together in
    // the same pass, for the message.
    static LoadError unknown_keys(const Json& e, std::size_t i,
                                  std::initializer_list<std::string_view> keys) {
        for (auto it = e.begin(); it != e.end(); ++it) {
            bool known = false;
            std::string list;
            for (auto k : keys) {
                known = known || it.key() == k;
                list += (list.empty() ? "" : ", ") + std::string(k);
            }
            if (!known) return at(i, "/" + it.key(), "unknown key; expected one of " + list);
        }
        return std::nullopt;
    }

    // Needs "set_active" to be present, which load() has tested: operator[] on a const object must
    // not be given a missing key. A binding with both "set_active" and "call" ends up here and is
    // refused, "call" being an unknown key. Without "value" the binding keeps its default.
    static LoadError load_switch(const Json& e, std::size_t i, LoadContext& ctx, ButtonBinding& bind) {
        if (auto err = unknown_keys(e, i, {"set_active", "value"})) return err;
        bind.kind = ButtonBinding::Kind::set_active;
        const Json& path = e["set_active"];
        if (path.is_null()) return at(i, "/set_active", "expected an object path");
        if (auto err = FieldTraits<ObjRef>::load(path, ctx, bind.object)) return at(i, "/set_active", *err);
        if (auto v = e.find("value"); v != e.end())
            if (auto err = FieldTraits<bool>::load(*v, ctx, bind.value)) return at(i, "/value", *err);
        return std::nullopt;
    }

    // Resolves in a fixed order, each step needing the one before: the class gives the handler,
    // the handler gives the kind of argument, and the class again gives the target. `bind` is
    // filled only after all of them succeeded.
    static LoadError load_call(const Json& e, std::size_t i, LoadContext& ctx, ButtonBinding& bind) {
        if (auto err = unknown_keys(e, i, {"call", "target", "arg"})) return err;
        auto call = e.find("call");
        if (call == e.end() || !call->is_string())
            return at(i, "", "expected \"call\": \"Class.Handler\" or \"set_active\": \"/Path\"");
        const std::string text = call->get<std::string>();
        const auto dot = text.find('.');
        // The name is split at its first dot: "Shop.Buy" looks up class "Shop", then handler
        // "Buy". Without a dot `info` stays null, so the substr(dot + 1) below is not reached with
        // npos.
        const ClassInfo* info = dot == std::string::npos ? nullptr : ctx.find_class(text.substr(0, dot));
        if (!info || !info->create)
            return at(i, "/call",
                      "expected Class.Handler of a known behaviour class, found \"" + text + "\"");
        const HandlerInfo* h = info->handler(text.substr(dot + 1));
        if (!h) return at(i, "/call", info->name + " has no handler \"" + text.substr(dot + 1) + "\"");
        // A missing "arg" is passed on as JSON null, so json_handler_arg alone decides whether the
        // handler can do without one.
        const Json arg = e.value("arg", Json());
        auto parsed = json_handler_arg(h->arg, arg);
        if (!parsed)
            return at(i, "/arg",
                      "expected " + std::string(arg_kind_label(h->arg)) + " for " + text + ", found " +
                          describe_json(arg));
        // The target: the named object's component of that class, or the scene's only one.
        std::shared_ptr<Component> target;
        if (auto t = e.find("target"); t != e.end()) {
            if (auto err = load_component_ref(
                    *t, ctx, info->name,
                    [info](GameObject& g) -> std::shared_ptr<Component> {
                        // Compares table addresses, so the component must be of exactly the named
                        // class; one whose class_info() is another table does not match. The
                        // object's first match is taken.
                        for (const auto& comp : g.components())
                            if (&comp->class_info() == info) return comp;
                        return nullptr;
                    },
                    target))
                return at(i, "/target", *err);
        } else {
            const auto all = ctx.components_of(*info);
            // None is refused just as several are: with 0 or 2 components of the class there is no
            // single one to choose.
            if (all.size() != 1)
                return at(i, "",
                          "expected \"target\": the scene has " + std::to_string(all.size()) + " " +
                              info->name + (info->is_behaviour ? " behaviours" : " components") +
                              ", so the binding must name one");
            target = all.front();
        }
        bind.kind = ButtonBinding::Kind::call;
        bind.target = target;
        bind.handler = h;
        bind.arg = *parsed;
        bind.class_name = info->name;
        // Kept as text for text() and bound_to(). A JSON string goes in without its quotes,
        // anything else as JSON writes it: "coins" becomes coins, and 5 becomes 5.
        if (h->arg != ArgKind::none) bind.arg_text = arg.is_string() ? arg.get<std::string>() : arg.dump();
        return std::nullopt;
    }

    LoadError load(const Json& j, LoadContext& ctx, std::vector<ButtonBinding>& v) const {
        if (!j.is_array()) return "expected " + label() + ", found " + describe_json(j);
        // The list is built aside and moved into `v` only once every binding has loaded, so an
        // error leaves `v` as it was.
        std::vector<ButtonBinding> out(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            const Json& e = j[i];
            if (!e.is_object()) return at(i, "", "expected a binding object, found " + describe_json(e));
            if (auto err =
                    e.contains("set_active") ? load_switch(e, i, ctx, out[i]) : load_call(e, i, ctx, out[i]))
                return err;
        }
        v = std::move(out);
        return std::nullopt;
    }

    FieldValue value(const std::vector<ButtonBinding>& v) const {
        std::string s;
        for (const auto& b : v)
            s += (s.empty() ? "" : ", ") + b.text();
        return "[" + s + "]";
    }
    // Gives one entry per binding in list order, null where the object or component is gone, so an
    // index here is also the index in `v`.
    std::vector<GameObject*> objects(const std::vector<ButtonBinding>& v) const {
        std::vector<GameObject*> out;
        for (const auto& b : v) {
            Component* c = b.target.get();
            out.push_back(b.kind == ButtonBinding::Kind::set_active ? b.object.get()
                                                                    : (c ? &c->game_object() : nullptr));
        }
        return out;
    }
};

} // namespace

// The table is built at the first call and then shared, so its address can stand for the class.
// The strings are the names scenes use and may differ from the members': "sort" sets sort_order.
const ClassInfo& Canvas::info() {
    static const ClassInfo table = ClassBuilder<Canvas>("Canvas").field("sort", &Canvas::sort_order).build();
    return table;
}

const ClassInfo& RectTransform::info() {
    static const ClassInfo table = ClassBuilder<RectTransform>("Rect")
                                       .field("anchor", &RectTransform::anchor)
                                       .field("position", &RectTransform::anchored_position)
                                       .field("size", &RectTransform::size)
                                       .field("stretch", &RectTransform::stretch)
                                       .build();
    return table;
}

const ClassInfo& Text::info() {
    static const ClassInfo table = ClassBuilder<Text>("Text")
                                       .field("text", &Text::text)
                                       .dumped()
                                       .field("size", &Text::font_size)
                                       .field("color", &Text::color, colour)
                                       .field("bold", &Text::bold)
                                       .field("outline", &Text::outline)
                                       .field("wrap_as", &Text::wrap_as)
                                       .build();
    return table;
}

const ClassInfo& Image::info() {
    static const ClassInfo table = ClassBuilder<Image>("Image")
                                       .field("color", &Image::color, colour)
                                       .field("radius", &Image::corner_radius)
                                       .field("shade", &Image::shade, colour)
                                       .build();
    return table;
}

// All three lists go through BindingsKind, so a binding is written and checked alike whether it
// runs on click, press or release.
const ClassInfo& Button::info() {
    static const ClassInfo table = ClassBuilder<Button>("Button")
                                       .field("interactable", &Button::interactable)
                                       .field("click", &Button::on_click, BindingsKind{})
                                       .field("press", &Button::on_press, BindingsKind{})
                                       .field("release", &Button::on_release, BindingsKind{})
                                       .build();
    return table;
}

const ClassInfo& Slider::info() {
    // min and max come first: a value is kept between them as it is set.
    static const ClassInfo table = ClassBuilder<Slider>("Slider")
                                       .field("min", &Slider::min_value)
                                       .field("max", &Slider::max_value)
                                       .property("value", &Slider::value, &Slider::set_value)
                                       .dumped()
                                       .build();
    return table;
}

UiScreen UiScreen::below_top(glm::vec2 screen, float kept) {
    return inside(screen, {}, kept);
}

// Left is cut before right and bottom before top, each later one to the room that remains, so no
// side of the area goes negative: on a width of 100, insets of 80 and 50 become 80 and 20 and
// leave a width of 0. The kept strip adds to the top inset; y counts up from the bottom. A 1000 by
// 2000 screen with insets left 40, right 20, bottom 60, top 100 and 160 kept gives {40, 60, 940,
// 1680}.
UiScreen UiScreen::inside(glm::vec2 screen, SafeInsets insets, float kept) {
    UiScreen s(screen);
    const float left = glm::clamp(insets.left, 0.0f, screen.x);
    const float right = glm::clamp(insets.right, 0.0f, screen.x - left);
    const float bottom = glm::clamp(insets.bottom, 0.0f, screen.y);
    const float top = glm::clamp(insets.top + std::max(kept, 0.0f), 0.0f, screen.y - bottom);
    s.area = {left, bottom, screen.x - left - right, screen.y - bottom - top};
    return s;
}

float ui_scale(const UiScreen& screen) {
    const glm::vec2 area{screen.area.z, screen.area.w};
    if (area.x <= 0.0f || area.y <= 0.0f) return 1.0f;
    return std::min(area.x / ui_reference_screen.x, area.y / ui_reference_screen.y);
}

// One side comes out equal to the reference screen's and the other at least as long, since the
// scale is the smaller of the two ratios.
glm::vec2 ui_reference_extent(const UiScreen& screen) {
    return glm::vec2(screen.area.z, screen.area.w) / ui_scale(screen);
}

glm::vec4 RectTransform::screen_rect(const UiScreen& screen) const {
    return scaled_rect(screen, ui_scale(screen));
}

// Returns left, bottom, width and height in pixels. The scale is handed up the parent chain
// unchanged, so nesting does not multiply it.
glm::vec4 RectTransform::scaled_rect(const UiScreen& screen, float scale) const {
    // A canvas covers the safe area, whatever its own rectangle says: anchors follow its edges.
    if (game_object().get_component<Canvas>()) return screen.area;
    // Used as they are when there is no parent or the parent has no RectTransform; the search does
    // not go on to a grandparent.
    glm::vec2 origin{screen.area.x, screen.area.y};
    glm::vec2 extent{screen.area.z, screen.area.w};
    // Nested rectangles place themselves inside their parent's rectangle.
    if (GameObject* p = game_object().parent())
        if (auto* pr = p->get_component<RectTransform>()) {
            const glm::vec4 r = pr->scaled_rect(screen, scale);
            origin = {r.x, r.y};
            extent = {r.z, r.w};
        }
    // In a parent at {0, 0, 400, 200} with scale 2, anchor (0.5, 0), position (0, 30) and size
    // (100, 40) give centre (200, 60) and result {100, 20, 200, 80}. With stretch the anchor and
    // size are ignored, but the position still shifts the rectangle.
    const glm::vec2 centre =
        origin + (stretch ? glm::vec2(0.5f) : anchor) * extent + anchored_position * scale;
    const glm::vec2 s = stretch ? extent : size * scale;
    return {centre.x - s.x * 0.5f, centre.y - s.y * 0.5f, s.x, s.y};
}

std::string ButtonBinding::text() const {
    if (kind == Kind::set_active)
        return "set_active(" + object_label(object.get()) + ", " + (value ? "true" : "false") + ")";
    std::string s = class_name + "." + (handler ? handler->name : std::string("?"));
    if (handler && handler->arg != ArgKind::none) s += "(" + arg_text + ")";
    return s;
}

// Does nothing when the object or component no longer exists. The handler can take the component
// as its own class because load_call matched the two.
void ButtonBinding::run() const {
    if (kind == Kind::set_active) {
        if (GameObject* o = object.get()) o->set_active(value);
        return;
    }
    if (Component* c = target.get(); c && handler) handler->call(*c, arg);
}

void Button::press() {
    if (!can_use()) return;
    pressed_ = true;
    // Runs from a copy, as a handler may change the button's own list while it is being walked.
    for (const auto& b : std::vector<ButtonBinding>(on_press))
        b.run();
}

void Button::release(bool over) {
    const bool was_pressed = pressed_;
    // Cleared before the can_use() test, so a button that was disabled while held does not stay
    // pressed.
    pressed_ = false;
    if (!can_use()) return;
    for (const auto& b : std::vector<ButtonBinding>(on_release))
        b.run();
    // Asked again because a release binding may just have disabled the button. A click needs a
    // press that began on this button and a release over it; the release bindings above need
    // neither.
    if (was_pressed && over && can_use())
        for (const auto& b : std::vector<ButtonBinding>(on_click))
            b.run();
}

// A null `arg` matches whatever argument is bound; otherwise the text must equal arg_text exactly,
// so a bound number 5 is found by "5". Bindings that switch objects on or off are passed over.
bool Button::bound_to(std::string_view cls, std::string_view handler, const std::string* arg) const {
    for (const auto* list : {&on_click, &on_press, &on_release})
        for (const auto& b : *list)
            if (b.kind == ButtonBinding::Kind::call && b.handler && b.class_name == cls &&
                b.handler->name == handler && (!arg || b.arg_text == *arg))
                return true;
    return false;
}

// Uses the limits of the moment, which is why they must be set first: with 0 and 10, a value of 12
// is kept as 10.
void Slider::set_value(float v) {
    value_ = v < min_value ? min_value : (v > max_value ? max_value : v);
}

} // namespace vantor
