/*
 * Draws a debugging overlay with Dear ImGui over the game: the scene's object tree, the selected
 * object's fields, the stored progress values, the running delayed actions and a frame time graph.
 * init() has to succeed once before anything shows; after that handle() takes window events and
 * draw() builds and renders the windows each frame. The windows share the state in Impl: a click
 * in the tree sets the selection that the component window reads, and a refused edit leaves its
 * message there for later frames. Field and store edits are passed on as text to the apply
 * functions, which accept them or give an error.
 */
#include "inspector.hpp"

#include "inspector_edit.hpp"

#include "render/gl_profile.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vantor {

namespace {

// Length of the frame time history: about four seconds at 60 frames a second.
constexpr int graph_frames = 240;
constexpr const char* font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const ImVec4 dim{0.55f, 0.55f, 0.58f, 1.0f};
const ImVec4 refused{1.0f, 0.45f, 0.4f, 1.0f};
// Marks the names of fields that are not flagged as configured; their tooltip adds "(state)".
const ImVec4 state_colour{0.6f, 0.8f, 1.0f, 1.0f};

// For the two timed waits this is the clock's name, shown after the seconds. WaitKind::none leaves
// the switch and reads as "running".
const char* wait_text(WaitKind kind) {
    switch (kind) {
    case WaitKind::scaled:
        return "game";
    case WaitKind::real:
        return "real";
    case WaitKind::next_frame:
        return "next frame";
    case WaitKind::none:
        break;
    }
    return "running";
}

} // namespace

// ImGui windows are rebuilt every frame, so whatever must last between frames, such as the
// selection, the half-typed new store entry and the last error, is kept here.
struct Inspector::Impl {
    bool open = false;
    // True only when both ImGui backends are up. A context without ready means that init() failed
    // half way, and the destructor tells the two cases apart by it.
    bool ready = false;
    ImGuiContext* context = nullptr;
    std::array<float, graph_frames> frame_ms{};
    // The slot written next; once the ring is full, that is also the oldest sample.
    int next_frame = 0;
    int frames_seen = 0;
    // May come back null from get(), so components() tests it on every frame before use.
    ObjRef selected;
    std::string error;       // the last refused edit
    std::string error_place; // where it was typed
    std::string new_key;
    std::string new_value;

    // Writes into a ring. The 240th sample fills slot 239 and sets next_frame back to 0; the 241st
    // replaces the oldest one, and frames_seen stays at 240.
    void record(float ms) {
        frame_ms[static_cast<std::size_t>(next_frame)] = ms;
        next_frame = (next_frame + 1) % graph_frames;
        frames_seen = std::min(frames_seen + 1, graph_frames);
    }
    void tree(Engine& engine);
    void node(GameObject& object);
    void components();
    void field_row(Component* c, GameObject& object, const FieldInfo& f, const FieldValue& value);
    void store(Engine& engine);
    void actions(Engine& engine);
    void graph();
    void edit(Component* c, GameObject& object, const FieldInfo& f, const std::string& text);
};

// The one way from a field's editor to the object. A null component means the field belongs to the
// object's Transform, which is edited through the object itself. Success clears the previous
// error, so a corrected value also removes its message.
void Inspector::Impl::edit(Component* c, GameObject& object, const FieldInfo& f, const std::string& text) {
    std::string err;
    const bool ok =
        c ? apply_field_edit(*c, f.name, text, err) : apply_transform_edit(object, f.name, text, err);
    error_place = std::string(c ? c->class_info().name : "Transform") + "." + f.name;
    error = ok ? std::string() : err;
}

// Draws one object and, if it is unfolded, its children by recursion. The object's address serves
// as the ImGui id, since the widgets have the same labels in every row and siblings may share a
// name.
void Inspector::Impl::node(GameObject& object) {
    ImGui::PushID(&object);
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (object.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected.get() == &object) flags |= ImGuiTreeNodeFlags_Selected;
    bool on = object.active_self();
    // Switches the object's own flag. It runs before the two active_in_hierarchy() tests below, so
    // that they agree and the colour push is matched by its pop.
    if (ImGui::Checkbox("##on", &on)) object.set_active(on);
    ImGui::SameLine();
    if (!object.active_in_hierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, dim);
    const bool expanded = ImGui::TreeNodeEx("##node", flags, "%s", object.name().c_str());
    if (!object.active_in_hierarchy()) ImGui::PopStyleColor();
    // Refers to the last item drawn, so it must stay ahead of the children. A click on the arrow
    // only folds or unfolds and leaves the selection alone.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) {
        selected = Ref<GameObject>(object.shared_from_this());
        error.clear();
    }
    // ImGui wants TreePop only after a node that reported itself open; leaves do so too and simply
    // have no children to draw.
    if (expanded) {
        for (const auto& child : object.children())
            node(*child);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

// Without a scene only the heading "Scene: none" is drawn.
void Inspector::Impl::tree(Engine& engine) {
    Scene* scene = engine.scene();
    ImGui::Text("Scene: %s", scene ? scene->name().c_str() : "none");
    ImGui::Separator();
    if (!scene) return;
    for (const auto& root : scene->roots())
        node(*root);
}

// Draws one table row: the name on the left and an editor suited to the field on the right. Must
// be called between BeginTable and EndTable. c is null for Transform fields and is handed on to
// edit() as it is. Each case leaves by break, never by return, so that the closing PopID is
// reached.
void Inspector::Impl::field_row(Component* c, GameObject& object, const FieldInfo& f,
                                const FieldValue& value) {
    ImGui::PushID(f.name.c_str());
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    if (f.configured)
        ImGui::TextUnformatted(f.name.c_str());
    else
        ImGui::TextColored(state_colour, "%s", f.name.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s%s", f.label().c_str(), f.configured ? "" : " (state)");
    ImGui::TableSetColumnIndex(1);
    // A tiny negative width makes the widget reach the right edge of its column.
    ImGui::SetNextItemWidth(-FLT_MIN);
    const std::string text = field_text(value);
    switch (editor_for(f)) {
    case FieldEditor::boolean: {
        // A value of another type shows as unticked instead of making std::get throw; the number
        // cases below fall back to 0 in the same way.
        bool b = std::holds_alternative<bool>(value) && std::get<bool>(value);
        if (ImGui::Checkbox("##v", &b)) edit(c, object, f, b ? "true" : "false");
        break;
    }
    case FieldEditor::number: {
        float x = std::holds_alternative<double>(value) ? static_cast<float>(std::get<double>(value)) : 0.0f;
        // True on every change during a drag, so the object follows the mouse. Equal lower and
        // upper limits mean no limit.
        if (ImGui::DragFloat("##v", &x, 0.05f, 0.0f, 0.0f, "%.3f")) {
            char buf[48];
            // Nine significant digits bring a float back unchanged, so the stored value is finer
            // than the three decimals on display.
            std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(x));
            edit(c, object, f, buf);
        }
        break;
    }
    case FieldEditor::whole: {
        int i =
            std::holds_alternative<std::int64_t>(value) ? static_cast<int>(std::get<std::int64_t>(value)) : 0;
        if (ImGui::InputInt("##v", &i, 1, 10, ImGuiInputTextFlags_EnterReturnsTrue))
            edit(c, object, f, std::to_string(i));
        break;
    }
    case FieldEditor::rgba: {
        // Parts that sscanf can't read keep the value 1: text with only three numbers gives an
        // opaque colour, and text of another form gives white.
        float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        std::sscanf(text.c_str(), "[%f, %f, %f, %f]", &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
        if (ImGui::ColorEdit4("##v", rgba, ImGuiColorEditFlags_Float)) {
            char buf[128];
            // Written in the bracketed form that the sscanf above reads, with four significant
            // digits per channel.
            std::snprintf(buf, sizeof buf, "[%.4g, %.4g, %.4g, %.4g]", static_cast<double>(rgba[0]),
                          static_cast<double>(rgba[1]), static_cast<double>(rgba[2]),
                          static_cast<double>(rgba[3]));
            edit(c, object, f, buf);
        }
        break;
    }
    case FieldEditor::enumeration: {
        // The current text is the preview and also marks the matching choice; a value outside the
        // list is still shown, with no choice marked.
        if (ImGui::BeginCombo("##v", text.c_str())) {
            for (const std::string& choice : enum_choices(f))
                if (ImGui::Selectable(choice.c_str(), choice == text)) edit(c, object, f, choice);
            ImGui::EndCombo();
        }
        break;
    }
    case FieldEditor::vector:
    case FieldEditor::text:
    case FieldEditor::reference: {
        // Typed and applied on Enter; while typing, ImGui keeps its own copy of the text.
        std::string typed = text;
        // The box starts from the field's value again on each frame, so leaving it without Enter
        // drops what was typed. A refused text is not kept either; only the message stays.
        if (ImGui::InputText("##v", &typed, ImGuiInputTextFlags_EnterReturnsTrue)) edit(c, object, f, typed);
        break;
    }
    case FieldEditor::fixed:
        ImGui::TextColored(dim, "%s", text.c_str());
        break;
    }
    ImGui::PopID();
}

// Shows the selected object: its path and state, the last error, then the Transform and each
// component under a heading of its own.
void Inspector::Impl::components() {
    GameObject* o = selected.get();
    // Covers both no selection yet and a selected object that no longer exists.
    if (!o) {
        ImGui::TextColored(dim, "Click an object in the tree.");
        return;
    }
    ImGui::Text("%s", o->path().c_str());
    // Tells apart an object that is off itself and one that is on but has an inactive parent.
    ImGui::TextColored(dim, "tag: %s   %s", o->tag().empty() ? "-" : o->tag().c_str(),
                       o->active_in_hierarchy() ? "active" : (o->active_self() ? "on, parent off" : "off"));
    if (!error.empty()) ImGui::TextColored(refused, "%s: %s", error_place.c_str(), error.c_str());
    const ImGuiTableFlags table_flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_Resizable;
    // The order of the two tests matters: a folded heading must not begin a table, and EndTable
    // may only follow a BeginTable that returned true.
    if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen) &&
        ImGui::BeginTable("transform", 2, table_flags)) {
        ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        // The Transform is not in the component list, so its fields are read by address from its
        // own description, and null is passed as the component.
        for (const FieldInfo& f : transform_info().fields)
            field_row(nullptr, *o, f, f.value_at(&o->transform()));
        ImGui::EndTable();
    }
    for (const auto& component : o->components()) {
        Component& c = *component;
        const ClassInfo& info = c.class_info();
        // Keeps two components of the same class apart, as their headings and field names would
        // otherwise give the same ids.
        ImGui::PushID(&c);
        const std::string header = info.name + (c.enabled() ? "" : "  (disabled)");
        if (ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            if (ImGui::BeginTable("fields", 2, table_flags)) {
                ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthFixed, 150.0f);
                ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
                for (const FieldInfo& f : info.fields)
                    field_row(&c, *o, f, f.value(c));
                // Statics are listed for reading only and get no editor.
                for (const StaticInfo& s : info.statics) {
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    ImGui::TextColored(dim, "%s (static)", s.name.c_str());
                    ImGui::TableSetColumnIndex(1);
                    ImGui::TextColored(dim, "%s", field_text(s.value()).c_str());
                }
                ImGui::EndTable();
            }
        }
        ImGui::PopID();
    }
}

// Lists the stored values with an editor in each row, and below the table a line for adding or
// overwriting a key by name.
void Inspector::Impl::store(Engine& engine) {
    ProgressStore& s = engine.store();
    if (ImGui::BeginTable("store", 2,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY,
                          ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing() * 2.2f))) {
        ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthFixed, 110.0f);
        // Keeps the heading row in view while scrolling; ImGui needs this before the first row is
        // drawn.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableHeadersRow();
        for (const auto& [key, value] : s.values()) {
            ImGui::PushID(key.c_str());
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(key.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::SetNextItemWidth(-FLT_MIN);
            // Made afresh from the stored number on each frame, so a refused entry goes back to
            // the old value.
            std::string typed = std::to_string(value);
            const std::string k = key; // the edit may add to the map being walked
            if (ImGui::InputText("##v", &typed, ImGuiInputTextFlags_EnterReturnsTrue)) {
                error_place = "store " + k;
                if (apply_store_edit(s, k, typed, error)) error.clear();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.55f);
    ImGui::InputTextWithHint("##key", "new key", &new_key);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70.0f);
    ImGui::InputTextWithHint("##value", "value", &new_value);
    ImGui::SameLine();
    if (ImGui::Button("Set")) {
        error_place = "store " + new_key;
        // On refusal the key and value stay in their boxes to be corrected; they are emptied only
        // after success.
        if (apply_store_edit(s, new_key, new_value, error)) {
            error.clear();
            new_key.clear();
            new_value.clear();
        }
    }
    // The error is shared with field edits, whose place is a class and field name; the prefix
    // keeps those messages out of this window.
    if (!error.empty() && error_place.starts_with("store ")) ImGui::TextColored(refused, "%s", error.c_str());
}

// Lists what the scheduler is running, one row per action, without changing anything.
void Inspector::Impl::actions(Engine& engine) {
    const Scheduler& scheduler = engine.scheduler();
    ImGui::Text("%zu running", scheduler.running_count());
    // When BeginTable returns false there is nothing to draw, and EndTable must not be called.
    if (!ImGui::BeginTable("actions", 3,
                           ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY |
                               ImGuiTableFlags_Resizable))
        return;
    ImGui::TableSetupColumn("owner", ImGuiTableColumnFlags_WidthStretch, 1.4f);
    ImGui::TableSetupColumn("behaviour", ImGuiTableColumnFlags_WidthStretch, 0.9f);
    ImGui::TableSetupColumn("state", ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
    scheduler.for_each_running([](const ActionRecord& a) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        // An action may have no owner, so both owner columns test for null.
        ImGui::TextUnformatted(a.owner ? a.owner->game_object().path().c_str() : "none");
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(a.owner ? a.owner->class_info().name.c_str() : "-");
        ImGui::TableSetColumnIndex(2);
        // Only waits on a clock have a length to show: 1.2 seconds into a 3 second scaled wait
        // reads "1.20 / 3.00 s game".
        if (a.wait == WaitKind::scaled || a.wait == WaitKind::real)
            ImGui::Text("%.2f / %.2f s %s", a.waited, a.wait_seconds, wait_text(a.wait));
        else
            ImGui::TextUnformatted(wait_text(a.wait));
    });
    ImGui::EndTable();
}

// Before the ring is full, the samples lie in slots 0 to frames_seen - 1, so this loop reads
// filled slots only, and afterwards the whole ring.
void Inspector::Impl::graph() {
    float top = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < frames_seen; ++i) {
        top = std::max(top, frame_ms[static_cast<std::size_t>(i)]);
        sum += frame_ms[static_cast<std::size_t>(i)];
    }
    // Avoids dividing by zero when no frame has been recorded.
    const float mean = frames_seen ? sum / static_cast<float>(frames_seen) : 0.0f;
    char overlay[96];
    std::snprintf(overlay, sizeof overlay, "CPU %.2f ms mean, %.2f ms worst (last %d frames)",
                  static_cast<double>(mean), static_cast<double>(top), frames_seen);
    // PlotLines starts at this offset and wraps round, which puts the oldest sample on the left.
    // With a full ring and next_frame at 5 it draws slots 5 to 239, then 0 to 4.
    const int offset = frames_seen < graph_frames ? 0 : next_frame;
    // The scale leaves a fifth of headroom but never drops below 16.7 ms, one frame at 60 a
    // second, so short frames look short: a worst of 20 ms gives a top of 24, and a worst of 10 ms
    // gives 16.7.
    ImGui::PlotLines("##ms", frame_ms.data(), frames_seen, offset, overlay, 0.0f, std::max(top * 1.2f, 16.7f),
                     ImGui::GetContentRegionAvail());
}

Inspector::Inspector() : impl_(std::make_unique<Impl>()) {}

// Takes things down in the reverse order of init(). The OpenGL backend deletes its GL objects
// here, so the inspector must be destroyed before the window's GL context.
Inspector::~Inspector() {
    if (!impl_->context) return;
    ImGui::SetCurrentContext(impl_->context);
    if (impl_->ready) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(impl_->context);
}

bool Inspector::init(SDL_Window* window, SDL_GLContext context) {
    // A second call returns the first one's outcome; a failed start is not tried again.
    if (impl_->context) return impl_->ready;
    IMGUI_CHECKVERSION();
    impl_->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(impl_->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // no imgui.ini next to the game
    // Tested first because ImGui asserts on a font file it can't open. Without the file, ImGui
    // uses its built-in font.
    if (std::filesystem::exists(font_file)) io.Fonts->AddFontFromFileTTF(font_file, 15.0f);
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 4.0f;
    style.Colors[ImGuiCol_WindowBg].w = 0.94f;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, context)) return false;
    if (!ImGui_ImplOpenGL3_Init(render::GlProfile::current().version_line())) {
        // The destructor shuts the backends down only when ready is set, so the one already
        // started has to be undone here.
        ImGui_ImplSDL2_Shutdown();
        return false;
    }
    impl_->ready = true;
    return true;
}

bool Inspector::open() const {
    return impl_->open;
}

// Only flips the flag; before a successful init() the inspector still draws nothing.
void Inspector::toggle() {
    impl_->open = !impl_->open;
}

// Null clears the selection. The object must be owned by a shared pointer, as shared_from_this()
// requires. The old error is dropped because it belonged to an earlier edit.
void Inspector::select(GameObject* object) {
    impl_->selected = object ? Ref<GameObject>(object->shared_from_this()) : ObjRef();
    impl_->error.clear();
}

// While open, ImGui is given every event; the result says whether it also wants to keep this one,
// so that typing in a box need not reach the game. Events of other types return false and stay
// available to the caller.
bool Inspector::handle(const SDL_Event& event) {
    if (!impl_->open || !impl_->ready) return false;
    ImGui::SetCurrentContext(impl_->context);
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return io.WantCaptureKeyboard;
    default:
        return false;
    }
}

void Inspector::draw(Engine& engine, float frame_ms) {
    Impl& m = *impl_;
    // Recorded before the test for open, so the graph already has a history when the inspector is
    // first shown.
    m.record(frame_ms);
    if (!m.open || !m.ready) return;
    ImGui::SetCurrentContext(m.context);
    // The backends go before ImGui::NewFrame(), which relies on the display size and input they
    // set.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    // The caps stop the windows from growing on large screens. At 1280 by 720, side is 340, bottom
    // 230 and upper 466, so the upper windows end at 474 and the lower row starts at 482.
    const float side = std::min(340.0f, screen.x * 0.3f);
    const float bottom = std::min(230.0f, screen.y * 0.32f);
    const float pad = 8.0f;
    const float upper = screen.y - bottom - 3.0f * pad;

    // Applies only the first time a window appears, so moving or resizing it holds for the
    // session. With no settings file, the next run starts from this layout again.
    ImGui::SetNextWindowPos(ImVec2(pad, pad), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(side, upper), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Objects")) m.tree(engine);
    // End() is needed even when Begin() returns false for a folded window; only the contents are
    // skipped.
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(screen.x - side * 1.35f - pad, pad), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(side * 1.35f, upper), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Components")) m.components();
    ImGui::End();

    const float third = (screen.x - 4.0f * pad) / 3.0f;
    const float y = screen.y - bottom - pad;
    ImGui::SetNextWindowPos(ImVec2(pad, y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(third, bottom), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Store")) m.store(engine);
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(2.0f * pad + third, y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(third, bottom), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Delayed actions")) m.actions(engine);
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(3.0f * pad + 2.0f * third, y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(third, bottom), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Frame time")) m.graph();
    ImGui::End();

    ImGui::Render();
    // Draws into the framebuffer bound at this moment, so the game's picture has to be there
    // already for the windows to lie on top.
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace vantor
