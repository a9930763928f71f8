/*
 * Plays a parsed script against one game session, headless or with a front end attached, and turns
 * the outcome into an exit code. The text is first checked against two tables, one of commands and
 * one of expect forms; each good line is then looked up in the same tables and carried out by the
 * handler its row points to. Command handlers change the session or run frames, while expect
 * handlers compare the line's words with the engine's state or with what the log tally and the
 * recording services have gathered. A handler ends the script early by throwing a Stop, which
 * run_script_text catches and prints with the line's number. Launch and restart clear the gathered
 * counts, so later expectations on them speak of the run since then.
 */
#include "script_runner.hpp"

#include "core/tags.hpp"
#include "log_tally.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/ui.hpp"
#include "recording_services.hpp"
#include "script_parser.hpp"
#include "selector.hpp"
#include "session.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vantor {

namespace {

// Results of run_script_text and run_script_file. A script that stops keeps the code of its Stop;
// exit_save_failed is given only when the script itself passed.
constexpr int exit_pass = 0;
constexpr int exit_failed = 1;
constexpr int exit_bad = 2;
constexpr int exit_save_failed = 3;

// Stops the script: 1 for a failed expectation, 2 for a line that cannot be carried out.
struct Stop {
    // exit_failed or exit_bad, set by failed() and bad(); run_script_text returns it as it stands.
    int code;
    // Printed after the file label and line number, so it names neither.
    std::string message;
};

// The whole word must be the number: from_chars stops at the first character it cannot use, so
// "1.5x" leaves end short of the word's end and is refused. A leading space or '+' is refused too.
// "inf" and "nan" do parse, so a caller that needs a range has to test for it.
bool parse_double(const std::string& s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// As parse_double, for whole numbers. The type of `out` sets the range: 2147483648 is refused for
// a std::int32_t because from_chars reports it out of range instead of wrapping.
template <class Int> bool parse_int(const std::string& s, Int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

std::string in_quotes(const std::string& s) {
    return quote_word(s);
}

std::string num(double v) {
    return fmt::format("{:.9g}", v); // enough digits that two different floats never print alike
}

// Declared ahead because Row holds a pointer to one of its member functions.
class Runner;
using Words = std::vector<std::string>;

// A command or expect form: its name, the words it takes and what carries it out.
struct Row {
    // What the parser checks before a handler runs. The counts leave out the name, so a command's
    // own words start at w[1] and an expect form's at w[2], after "expect" and the form.
    Usage usage;
    // The handler gets the whole line, name included, so one handler can serve several rows and
    // branch on w[0] or w[1]. Where a name is overloaded, as frames(long) and frames(const Words&)
    // are, this pointer type picks the overload that takes Words.
    void (Runner::*run)(const Words&);
};

class Runner {
public:
    // The session is made in the body, not in the initialiser list, because recording_services()
    // fills in the raw service pointers: by then their default nullptr has been applied and cannot
    // overwrite them.
    Runner(const RunOptions& options, std::ostream& out)
        : out_(out), front_end_(options.front_end), fps_(options.fps) {
        SessionOptions so;
        so.scenes_dir = options.scenes_dir;
        so.save_dir = options.save_dir;
        so.classes = options.classes;
        so.echo = options.echo_log ? &out : nullptr;
        // The sink captures `this`, so a Runner has to stay at one address for as long as its
        // session lives.
        so.sinks.push_back([this](LogLevel, std::string_view line) { log_.add(line); });
        session_ = std::make_unique<Session>(so, recording_services());
        engine_ = &session_->engine();
        if (front_end_) front_end_->attach(*engine_);
    }

    // Needs the engine, which belongs to session_, so it is called while the Runner still exists.
    void detach_front_end() {
        if (front_end_) front_end_->detach(*engine_);
    }
    // The last save, waited for while the log lines still have somewhere to go; false when it failed.
    bool close_store() { return engine_->store().close(); }
    const std::filesystem::path& save_file() { return engine_->store().file(); }
    std::optional<std::string> save_folder_refusal() const { return session_->save_folder_refusal(); }

    void run(const ScriptLine& line);
    static const Grammar& grammar();

private:
    // Declared without a size: std::size works only once the array has been defined, so the
    // functions that use it stand below the two tables.
    static const Row commands[];
    static const Row expect_forms[];
    static const Row* find(const Row* rows, std::size_t n, std::string_view name);

    // The session's services, each wrapped to record; the address opener never launches.
    Services recording_services() {
        // The raw pointers are taken before each wrapper is moved on. Moving a unique_ptr leaves
        // the object where it is, so they stay good while the service lives; nothing here may
        // delete through them.
        Services real = Session::standard_services();
        auto local = std::make_unique<LocalAdService>(); // the standard ads, kept at hand for `rewarded`
        local_ads_ = local.get();
        auto ads = std::make_unique<RecordingAds>(std::move(local));
        auto urls = std::make_unique<RecordingUrls>(std::move(real.urls), RecordingUrls::Launch::no);
        auto share = std::make_unique<RecordingShare>(std::move(real.share));
        auto app = std::make_unique<RecordingApp>(std::move(real.app));
        ads_ = ads.get();
        urls_ = urls.get();
        share_ = share.get();
        app_ = app.get();
        Services s;
        s.ads = std::move(ads);
        s.urls = std::move(urls);
        s.share = std::move(share);
        s.app = std::move(app);
        return s;
    }

    // For a line that cannot be carried out: a malformed word, an unknown object, a scene that
    // does not load. Being noreturn, it lets callers use a pointer straight after testing it for
    // null.
    [[noreturn]] void bad(const std::string& m) { throw Stop{exit_bad, m}; }
    // For a line that was understood but found the game in another state than expected, such as a
    // wrong value or a covered button.
    [[noreturn]] void failed(const std::string& m) { throw Stop{exit_failed, m}; }

    // The one place where this class advances the game. Each frame lasts 1 / fps_ seconds of game
    // time, 1/60 at 60 fps, however long it takes to compute. The front end is asked after each
    // frame and can end the script there, with the remaining frames left unrun; n = 0 runs
    // nothing.
    void frames(long n) {
        for (long i = 0; i < n; ++i) {
            session_->frame(1.0 / fps_);
            if (front_end_ && !front_end_->after_frame(*engine_)) bad("stopped: the window was closed");
        }
    }
    // Everything the counting expectations read is cleared together, so that they all cover the
    // same stretch of play. A new recorder has to be reset here too, or its counts would carry
    // over a restart.
    void reset_counts() {
        log_.clear();
        ads_->reset();
        urls_->reset();
        share_->reset();
        app_->reset();
        engine_->audio().reset_record();
        engine_->audio().keep_every_play(); // `expect sound` counts every play of the run
    }
    // The counts are cleared before the session starts, so that log lines, ads and sounds from the
    // start itself are counted. The front end hears of the start before it happens. The single
    // frame at the end means that the next line finds a game that has already run one.
    void launch(bool reload) {
        reset_counts();
        if (front_end_) front_end_->program_starting(*engine_, fps_, reload);
        if (auto err = reload ? session_->restart() : session_->start()) bad(*err);
        frames(1);
    }

    // Made anew for each lookup, so no selector state is carried from one line to the next.
    Selectors selectors() { return Selectors(*engine_); }
    // Looks the object up at the moment of the call; a selector that finds nothing stops the
    // script with exit_bad. The reference is not an owner, so code that runs frames afterwards
    // should not count on it: switch_object keeps a weak pointer for that reason.
    GameObject& object(const std::string& sel) {
        std::string error;
        GameObject* o = selectors().object(sel, error);
        if (!o) bad(sel + ": " + error);
        return *o;
    }
    // `what` is the component's name in the message only; the type T decides what is looked for.
    template <class T> T& component(const std::string& sel, std::string_view what) {
        GameObject& o = object(sel);
        T* c = o.get_component<T>();
        if (!c) bad(sel + ": " + o.path() + " has no " + std::string(what));
        return *c;
    }
    // A missing button is a bad line (2), a button that cannot be used is a failed expectation
    // (1). The message tells the two causes apart: an object active in the hierarchy is reported
    // as not interactable, otherwise as switched off.
    Button& usable_button(const std::string& sel) {
        Button& b = component<Button>(sel, "button");
        if (!b.can_use())
            failed("expected an active button on " + sel + ", found " + b.game_object().path() +
                   (b.game_object().active_in_hierarchy() ? " not interactable" : " switched off"));
        return b;
    }
    // The centre of the button's rectangle, where a pointer reaches that button and nothing on top.
    glm::vec2 reachable_centre(const std::string& sel, Button& b);
    // `what` goes into the message with its article, as in "an axis value".
    double number(const std::string& s, const char* what) {
        double v = 0;
        if (!parse_double(s, v)) bad(std::string("expected ") + what + ", found " + in_quotes(s));
        return v;
    }

    // Commands.
    void store(const Words& w);
    void launch(const Words&) { launch(false); }
    void restart(const Words&) { launch(true); }
    void load(const Words& w);
    void fps(const Words& w);
    void frames(const Words& w);
    void seconds(const Words& w);
    void pointer(const Words& w); // click, press, release
    void call(const Words& w);
    void slider(const Words& w);
    void switch_object(const Words& w); // enable, disable
    void rewarded(const Words& w);
    void axis(const Words& w);
    void raw_pointer(const Words& w); // pointer down|move|up ID X Y, as a recording writes them
    void raw_key(const Words& w);     // key down|up NAME
    void screen(const Words& w);
    void safe(const Words& w);
    void knockout(const Words& w);
    void defeat(const Words& w);
    void put_hero(const Words& w); // touch, place
    void dump(const Words&) { dump(); }
    void screenshot(const Words& w);

    // Expect forms.
    void expect(const Words& w);
    void expect_store(const Words& w);
    void expect_scene(const Words& w);
    void expect_on_off(const Words& w);
    void expect_number(const Words& w); // timescale, volume, music, effects
    void expect_text(const Words& w);
    void expect_log(const Words& w); // log, nolog, logcount
    void expect_ads(const Words& w);
    void expect_anim(const Words& w);
    void expect_field(const Words& w);
    void expect_static(const Words& w);
    void expect_place(const Words& w); // position, at
    void expect_rotation(const Words& w);
    void expect_url(const Words& w);
    void expect_quit(const Words& w);
    void expect_share(const Words& w);
    void expect_count(const Words& w);
    void expect_sound(const Words& w);

    void expect_value(const std::string& what, const FieldValue& found, const std::string& want, double tol);
    void dump();

    std::ostream& out_;
    // Null in a headless run, so each use tests it first. Not owned.
    FrontEndHook* front_end_;
    LogTally log_; // before the session: its engine may log while it shuts down
    std::unique_ptr<Session> session_;
    // Points into session_, which owns it; valid exactly as long as the session.
    Engine* engine_ = nullptr;
    LocalAdService* local_ads_ = nullptr;
    RecordingAds* ads_ = nullptr;
    RecordingUrls* urls_ = nullptr;
    RecordingShare* share_ = nullptr;
    RecordingApp* app_ = nullptr;
    // The rate in force: from the options at first, then from the latest `fps` line. A restart
    // leaves it as it is.
    int fps_;
    // The id for the next click or press. Each takes a new one, so a button held by `press` keeps
    // its own pointer while later lines click elsewhere.
    int next_pointer_ = 1;
};

// One row per command: name, least and most words after it, the handler.
const Row Runner::commands[] = {
    {{"store", 2, 2}, &Runner::store},
    {{"launch", 0, 0}, &Runner::launch},
    {{"restart", 0, 0}, &Runner::restart},
    {{"load", 1, 1}, &Runner::load},
    {{"fps", 1, 1}, &Runner::fps},
    {{"frames", 1, 1}, &Runner::frames},
    {{"seconds", 1, 1}, &Runner::seconds},
    {{"click", 1, 1}, &Runner::pointer},
    {{"press", 1, 1}, &Runner::pointer},
    {{"release", 1, 1}, &Runner::pointer},
    {{"call", 1, 2}, &Runner::call},
    {{"slider", 2, 2}, &Runner::slider},
    {{"enable", 1, 1}, &Runner::switch_object},
    {{"disable", 1, 1}, &Runner::switch_object},
    {{"rewarded", 1, 1}, &Runner::rewarded},
    {{"axis", 2, 2}, &Runner::axis},
    {{"pointer", 4, 4}, &Runner::raw_pointer},
    {{"key", 2, 2}, &Runner::raw_key},
    {{"screen", 2, 2}, &Runner::screen},
    {{"safe", 4, 4}, &Runner::safe},
    {{"knockout", 0, 1}, &Runner::knockout},
    {{"defeat", 0, 0}, &Runner::defeat},
    {{"touch", 1, 1}, &Runner::put_hero},
    {{"place", 1, 1}, &Runner::put_hero},
    {{"dump", 0, 0}, &Runner::dump},
    {{"screenshot", 1, 1}, &Runner::screenshot},
};

// One row per expect form: name, least and most words after it, the handler.
const Row Runner::expect_forms[] = {
    {{"store", 2, 2}, &Runner::expect_store},      {{"scene", 1, 1}, &Runner::expect_scene},
    {{"on", 1, 1}, &Runner::expect_on_off},        {{"off", 1, 1}, &Runner::expect_on_off},
    {{"timescale", 1, 1}, &Runner::expect_number}, {{"volume", 1, 1}, &Runner::expect_number},
    {{"music", 1, 1}, &Runner::expect_number},     {{"effects", 1, 1}, &Runner::expect_number},
    {{"text", 2, 2}, &Runner::expect_text},        {{"log", 1, 1}, &Runner::expect_log},
    {{"nolog", 1, 1}, &Runner::expect_log},        {{"logcount", 2, 2}, &Runner::expect_log},
    {{"ads", 2, 2}, &Runner::expect_ads},          {{"anim", 3, 3}, &Runner::expect_anim},
    {{"field", 2, 3}, &Runner::expect_field},      {{"static", 2, 2}, &Runner::expect_static},
    {{"position", 4, 5}, &Runner::expect_place},   {{"at", 2, 3}, &Runner::expect_place},
    {{"url", 1, 1}, &Runner::expect_url},          {{"quit", 0, 0}, &Runner::expect_quit},
    {{"share", 2, 2}, &Runner::expect_share},      {{"rotation", 4, 5}, &Runner::expect_rotation},
    {{"count", 2, 2}, &Runner::expect_count},      {{"sound", 2, 3}, &Runner::expect_sound},
};

// A plain search in table order, nullptr for an unknown name. The pointer leads into a static
// table, so it stays good for the whole program.
const Row* Runner::find(const Row* rows, std::size_t n, std::string_view name) {
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].usage.name == name) return &rows[i];
    return nullptr;
}

// Lets the parser check names and word counts against the very rows that run() uses, so a new row
// is known to both at once. It is static because the script is parsed before a Runner exists.
const Grammar& Runner::grammar() {
    static const Grammar g{
        [](std::string_view name) -> const Usage* {
            const Row* r = find(commands, std::size(commands), name);
            return r ? &r->usage : nullptr;
        },
        [](std::string_view form) -> const Usage* {
            const Row* r = find(expect_forms, std::size(expect_forms), form);
            return r ? &r->usage : nullptr;
        },
    };
    return g;
}

// The parser has checked every line against the tables: the rows are there.
void Runner::run(const ScriptLine& line) {
    // "expect" has no row in the command table; its second word picks a row in the other one.
    if (line.words[0] == "expect")
        expect(line.words);
    else
        (this->*find(commands, std::size(commands), line.words[0])->run)(line.words);
}

void Runner::expect(const Words& w) {
    (this->*find(expect_forms, std::size(expect_forms), w[1])->run)(w);
}

// Sets the value and persists it at once. No frame runs, so whatever the game does about it comes
// with a later line.
void Runner::store(const Words& w) {
    std::int32_t v = 0;
    if (!parse_int(w[2], v)) bad("expected a 32-bit whole number, found " + in_quotes(w[2]));
    engine_->store().set_int(w[1], v);
    engine_->store().persist();
}

// Replaces the scene without the steps of a launch: the log, ad, address, share and sound counts
// go on from where they were. One frame follows, as after a launch.
void Runner::load(const Words& w) {
    if (auto err = engine_->load_scene_now(w[1])) bad(*err);
    frames(1);
}

void Runner::fps(const Words& w) {
    int f = 0;
    if (!parse_int(w[1], f) || f < 1 || f > 1000)
        bad("expected a frame rate from 1 to 1000, found " + in_quotes(w[1]));
    // Used from the next frame on. The front end is handed the rate only at a launch or restart.
    fps_ = f;
}

void Runner::frames(const Words& w) {
    // Worked out from the rate in force: at 30 fps the bound is 86400 * 30 = 2592000 frames. At
    // the highest rate, 1000, it is 86400000, which still fits a 32-bit long.
    const long most = max_script_frames(fps_);
    long n = 0;
    if (!parse_int(w[1], n) || n < 0 || n > most)
        bad(fmt::format("expected a number of frames from 0 to {} (a day at {} fps), found {}", most, fps_,
                        in_quotes(w[1])));
    frames(n);
}

void Runner::seconds(const Words& w) {
    const auto s = parse_duration(w[1]);
    if (!s)
        bad(fmt::format("expected a number of seconds from 0 to {:g}, found {}", max_script_seconds,
                        in_quotes(w[1])));
    // Rounded to the nearest frame: at 30 fps, 2.5 seconds are 75 frames, 0.02 seconds (0.6 of a
    // frame) are one, and 0.01 seconds (0.3) run none.
    frames(std::lround(*s * fps_));
}

// Asks the input code which button a pointer at the centre would reach, so a click on a hidden
// button fails here instead of landing on what covers it. Without a rectangle the line is bad (2);
// with something else on top, or nothing there at all, the expectation fails (1).
glm::vec2 Runner::reachable_centre(const std::string& sel, Button& b) {
    const UiScreen screen = engine_->ui_screen();
    const auto centre = Input::centre_of(b.game_object(), screen);
    if (!centre) bad(sel + ": " + b.game_object().path() + " has no rectangle to point at");
    if (Input::button_at(*engine_->scene(), screen, *centre) != &b) {
        GameObject* top = Input::top_most_at(*engine_->scene(), screen, *centre);
        failed(fmt::format("expected the pointer at ({:g}, {:g}) to reach {}, found it {}", centre->x,
                           centre->y, b.game_object().path(),
                           top ? "covered by " + top->path() : std::string("on no canvas")));
    }
    return *centre;
}

void Runner::pointer(const Words& w) {
    const std::string& c = w[0];
    Button& b = usable_button(w[1]);
    Input& input = engine_->input();
    // Only `release` looks for a pointer that already holds the button. Without one it goes
    // through the branch below like the others, reachability test included, and sends just the
    // lift.
    const auto held = c == "release" ? input.pointer_holding(b) : std::nullopt;
    if (held) {
        // The finger that holds the button lifts; what has come over the button since keeps the click.
        const auto centre = Input::centre_of(b.game_object(), engine_->ui_screen());
        // A button that has lost its rectangle since the press gives no centre; the pointer then
        // lifts where it last was.
        input.pointer_up(*held, centre ? *centre : *input.pointer(*held));
    } else {
        const glm::vec2 point = reachable_centre(w[1], b);
        const int id = next_pointer_++;
        // `click` sends both events in the same frame, `press` only the first and `release` only
        // the second.
        if (c != "release") input.pointer_down(id, point);
        if (c != "press") input.pointer_up(id, point);
    }
    // One frame, so that the posted events are handled before the next line looks at the result.
    frames(1);
}

// Calls the handler directly, with no pointer, no reachability test and no frame afterwards.
void Runner::call(const Words& w) {
    // The last dot splits the word, so the selector part may contain dots itself: "a.b.C" asks for
    // behaviour "a.b" and handler "C". expect_static splits at the first dot instead.
    const auto dot = w[1].rfind('.');
    if (dot == std::string::npos) bad("expected Class.Handler, found " + in_quotes(w[1]));
    std::string error;
    Behaviour* b = selectors().behaviour(w[1].substr(0, dot), error);
    if (!b) bad(w[1] + ": " + error);
    const HandlerInfo* h = b->class_info().handler(w[1].substr(dot + 1));
    if (!h) bad(b->class_info().name + " has no handler " + in_quotes(w[1].substr(dot + 1)));
    auto arg = parse_handler_arg(h->arg, w.size() > 2 ? w[2] : std::string());
    // The word count is tested as well because a missing argument is parsed as an empty string: a
    // handler that takes an argument must not run on one the script never gave.
    if (!arg || (h->arg != ArgKind::none && w.size() < 3))
        bad(w[1] + " takes " + std::string(arg_kind_label(h->arg)));
    h->call(*b, *arg);
}

// Sets the value through the slider's field table, by the name "value"; what the table refuses
// comes back as text and stops the script. No pointer is involved and no frame runs.
void Runner::slider(const Words& w) {
    GameObject& o = object(w[1]);
    Component* slider = find_component(o, Slider::info());
    if (!slider) bad(w[1] + ": " + o.path() + " has no slider");
    if (auto err = write_field(*slider, "value", Json(number(w[2], "a slider value"))))
        bad(w[1] + ": " + *err);
}

void Runner::switch_object(const Words& w) {
    GameObject& o = object(w[1]);
    // The change is only queued here and is made when the engine works through its input, by which
    // time the object may be gone; the weak pointer then turns it into nothing.
    std::weak_ptr<GameObject> weak = o.weak_from_this();
    const bool on = w[0] == "enable";
    engine_->queue_input([weak, on] {
        if (auto held = weak.lock()) held->set_active(on);
    });
    // Runs the frame in which the queued change is made, so the next line sees it.
    frames(1);
}

// Sets how the rewarded ads of the standard service end from here on. It shows no ad and runs no
// frame.
void Runner::rewarded(const Words& w) {
    if (w[1] != "complete" && w[1] != "skip") bad("expected rewarded complete or rewarded skip");
    local_ads_->set_rewarded_completes(w[1] == "complete");
}

void Runner::axis(const Words& w) {
    engine_->input().post_axis(w[1], static_cast<float>(number(w[2], "an axis value")));
}

// Raw input events, posted for the next frame's input phase (no frame runs): what a recording of a
// window session replays. Points are screen pixels from the bottom-left corner.
void Runner::raw_pointer(const Words& w) {
    int id = 0;
    if (!parse_int(w[2], id) || id < 0) bad("expected a pointer number, found " + in_quotes(w[2]));
    const glm::vec2 point{number(w[3], "a pointer x"), number(w[4], "a pointer y")};
    // Tested after the narrowing to float, so it refuses not only "inf" and "nan" but also a
    // number such as 1e300, which is finite as a double and too large for a float.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) bad("expected a point on the screen");
    Input& input = engine_->input();
    if (w[1] == "down")
        input.pointer_down(id, point);
    else if (w[1] == "move")
        input.pointer_move(id, point);
    else if (w[1] == "up")
        input.pointer_up(id, point);
    else
        bad("expected down, move or up, found " + in_quotes(w[1]));
}

void Runner::raw_key(const Words& w) {
    if (w[1] == "down")
        engine_->input().key_down(w[2]);
    else if (w[1] == "up")
        engine_->input().key_up(w[2]);
    else
        bad("expected down or up, found " + in_quotes(w[1]));
}

void Runner::screen(const Words& w) {
    const double x = number(w[1], "a screen width");
    const double y = number(w[2], "a screen height");
    // Written as "not inside the range" so that NaN, for which every comparison is false, is
    // refused as well. Both limits are allowed.
    if (!(x >= 64 && x <= 16384 && y >= 64 && y <= 16384))
        bad(fmt::format("expected a screen of 64 to 16384 pixels each way, found {} x {}", w[1], w[2]));
    engine_->set_screen_size({static_cast<float>(x), static_cast<float>(y)});
}

// The screen's safe insets (left, right, bottom, top, in pixels): the interface keeps inside them.
void Runner::safe(const Words& w) {
    float inset[4];
    const char* const edges[] = {"a left inset", "a right inset", "a bottom inset", "a top inset"};
    for (std::size_t i = 0; i < 4; ++i) {
        const double v = number(w[i + 1], edges[i]);
        if (!(v >= 0 && v <= 16384))
            bad(fmt::format("expected safe insets of 0 to 16384 pixels each, found {}", w[i + 1]));
        inset[i] = static_cast<float>(v);
    }
    engine_->set_safe_insets({inset[0], inset[1], inset[2], inset[3]});
}

// The fighters' health drops through Fighter::take_damage, as a blow would; what follows (the AI's
// knock-out step, the game controller's defeat) runs in the frames after.
void Runner::knockout(const Words& w) {
    long n = 1;
    if (w.size() > 1 && (!parse_int(w[1], n) || n < 1))
        bad("expected a number of fighters, found " + in_quotes(w[1]));
    Scene* scene = engine_->scene();
    if (!scene) bad("knockout: no scene is running");
    std::vector<Fighter*> standing;
    Fighter::active_in(*scene, standing);
    // Keeps only enemies still standing, so fighters knocked out earlier count neither as targets
    // nor towards the number asked for.
    std::erase_if(standing,
                  [](const Fighter* f) { return f->team() != Fighter::Team::enemy || f->knocked_out(); });
    // Scene order makes the choice repeatable: `knockout 2` with three enemies standing hits the
    // first two in the scene on each run, whatever order active_in lists them in.
    std::sort(standing.begin(), standing.end(), [](const Fighter* a, const Fighter* b) {
        return GameObject::scene_before(a->game_object(), b->game_object());
    });
    // Tested before the first blow, so that with too few enemies none is hit.
    if (static_cast<long>(standing.size()) < n)
        bad(fmt::format("knockout: expected {} standing enemy fighters, found {}", n, standing.size()));
    // The damage is the fighter's whole remaining health, read just before its blow.
    for (long i = 0; i < n; ++i)
        standing[static_cast<std::size_t>(i)]->take_damage(standing[static_cast<std::size_t>(i)]->health(),
                                                           nullptr);
}

// As knockout, for the hero alone: damage equal to all the health left, and no frame run, so the
// script needs a `frames` or `seconds` line before it looks at the outcome.
void Runner::defeat(const Words&) {
    Fighter* hero = engine_->scene() ? Fighter::hero_of(*engine_->scene()) : nullptr;
    if (!hero) bad("defeat: no active object tagged \"Player\" with a hero Fighter");
    hero->take_damage(hero->health(), nullptr);
}

// touch: the hero to the centre of SEL's collider (its position without one); place: to SEL's
// position. Then frames until a physics step has run, so that its contacts have been delivered.
void Runner::put_hero(const Words& w) {
    GameObject& target = object(w[1]);
    GameObject* hero = engine_->scene() ? engine_->scene()->find_with_tag(tags::Player) : nullptr;
    if (!hero) bad("no active object tagged Player to put at " + w[1]);
    const Collider* shape = target.get_component<Collider>();
    // `touch` on an object without a collider falls back to its position, which makes it the same
    // as `place`.
    const glm::vec3 at = w[0] == "touch" && shape ? shape->world_center() : target.transform().position();
    hero->transform().set_position(at);
    // At time scale 0 the step count would not move, and the loop below would run to its bound for
    // nothing.
    if (engine_->time().time_scale() <= 0.0f)
        bad(w[0] + " " + w[1] + ": physics stands still at time scale 0");
    // Read after the hero has been moved, so the step waited for is one that has seen the new
    // position. One frame need not bring a step, hence the loop over frames.
    const std::uint64_t before = physics_of(*engine_).steps();
    // At any time scale above 0 a step comes; a tiny one may take long, so there is a bound.
    for (long i = 0; i < 100000 && physics_of(*engine_).steps() == before; ++i)
        frames(1);
    if (physics_of(*engine_).steps() == before) bad(w[0] + " " + w[1] + ": no physics step ran");
}

// The picture the front end shows, saved as PNG; headless there is none, and the same script runs on.
void Runner::screenshot(const Words& w) {
    // Tested before the check for a window, so the line is refused headless too.
    if (w[1].empty()) bad("screenshot: expected a file name, found \"\"");
    if (!front_end_) {
        out_ << "screenshot " << w[1] << ": no window\n";
        return;
    }
    if (auto error = front_end_->screenshot(*engine_, w[1])) bad("screenshot " + w[1] + ": " + *error);
}

// The type of the found value decides how `want` is read; a word that does not fit that type is a
// bad line (2), a mere difference a failed one (1). The tolerance counts for numbers only, whole
// ones included: with tolerance 2, a found 12 passes against 10 and a found 13 does not. Booleans
// and text must match exactly.
void Runner::expect_value(const std::string& what, const FieldValue& found, const std::string& want,
                          double tol) {
    if (const auto* i = std::get_if<std::int64_t>(&found)) {
        const double v = number(want, "a number");
        if (std::abs(static_cast<double>(*i) - v) > tol)
            failed("expected " + what + " " + want + ", found " + std::to_string(*i));
    } else if (const auto* d = std::get_if<double>(&found)) {
        const double v = number(want, "a number");
        // Written as "not within" so that a found NaN fails; with a plain greater-than it would
        // pass.
        if (!(std::abs(*d - v) <= tol)) failed("expected " + what + " " + want + ", found " + num(*d));
    } else if (const auto* b = std::get_if<bool>(&found)) {
        if (want != "true" && want != "false") bad("expected true or false, found " + in_quotes(want));
        if ((want == "true") != *b)
            failed("expected " + what + " " + want + ", found " + (*b ? "true" : "false"));
    } else {
        const std::string s = to_string(found);
        if (s != want) failed("expected " + what + " " + in_quotes(want) + ", found " + in_quotes(s));
    }
}

void Runner::expect_store(const Words& w) {
    std::int32_t want = 0;
    if (!parse_int(w[3], want)) bad("expected a 32-bit whole number, found " + in_quotes(w[3]));
    const std::int32_t got = engine_->store().get_int(w[2]);
    if (got != want) failed(fmt::format("expected store {} = {}, found {}", w[2], want, got));
}

void Runner::expect_scene(const Words& w) {
    Scene* scene = engine_->scene();
    if (engine_->scene_name() != w[2])
        failed("expected scene " + w[2] + ", found " + (scene ? scene->name() : std::string("no scene")));
}

// Looks at the object's own switch, not its parents': an object that is on under a switched-off
// parent passes as `on`. expect_count is the one that looks at the whole hierarchy.
void Runner::expect_on_off(const Words& w) {
    const std::string& form = w[1];
    GameObject& o = object(w[2]);
    if (o.active_self() != (form == "on"))
        failed("expected " + o.path() + " " + form + ", found " + (o.active_self() ? "on" : "off"));
}

void Runner::expect_number(const Words& w) {
    const std::string& form = w[1];
    const double want = number(w[2], "a number");
    const AudioSystem& audio = engine_->audio();
    // The last branch is `volume`, the only form left. A further form given to this handler needs
    // a branch of its own, or it would be read as the master volume.
    const double got = form == "timescale" ? engine_->time().time_scale()
                       : form == "music"   ? audio.music_volume()
                       : form == "effects" ? audio.effects_volume()
                                           : audio.master_volume();
    // The tolerance takes up the difference between a float and the decimal in the script: 0.8
    // held as a float is not exactly 0.8.
    if (std::abs(got - want) > 0.001) failed("expected " + form + " " + w[2] + ", found " + num(got));
}

void Runner::expect_text(const Words& w) {
    GameObject& o = object(w[2]);
    const Component* widget = find_component(o, Text::info());
    if (!widget) bad(w[2] + ": " + o.path() + " has no text widget");
    const std::string shown = to_string(read_field(*widget, "text").value_or(FieldValue{}));
    if (shown != w[3])
        failed("expected text " + in_quotes(w[3]) + " on " + w[2] + ", found " + in_quotes(shown));
}

void Runner::expect_log(const Words& w) {
    const std::string& form = w[1];
    const std::optional<std::int64_t> counted = log_.count(w[2]);
    // No count is not a count of 0: lines were left out of the full table, so neither "none" nor a
    // number could be vouched for. The script stops with exit_bad instead of letting `nolog` pass.
    if (!counted)
        bad(fmt::format("{} cannot be counted: {} log lines since the launch were left out of a full "
                        "table (at most {} different lines, {} MB of them)",
                        in_quotes(w[2]), log_.left_out(), LogTally::max_lines,
                        LogTally::max_bytes / (1024 * 1024)));
    const std::int64_t count = *counted;
    if (form == "log" && count == 0) failed("expected log line " + in_quotes(w[2]) + ", found none");
    if (form == "nolog" && count > 0)
        failed("expected no log line " + in_quotes(w[2]) + ", found " + std::to_string(count));
    if (form == "logcount") {
        // Only `logcount` carries a fourth word; the other two forms end at w[2], so w[3] may be
        // read only in here.
        std::int64_t want = 0;
        if (!parse_int(w[3], want)) bad("expected a count, found " + in_quotes(w[3]));
        if (count != want)
            failed("expected " + std::to_string(want) + " log lines " + in_quotes(w[2]) + ", found " +
                   std::to_string(count));
    }
}

void Runner::expect_ads(const Words& w) {
    static const std::pair<const char*, AdKind> kinds[] = {{"banner", AdKind::banner},
                                                           {"hide-banner", AdKind::hide_banner},
                                                           {"interstitial", AdKind::interstitial},
                                                           {"rewarded", AdKind::rewarded}};
    const AdKind* kind = nullptr;
    // Bound by reference because `kind` keeps the address of the matching entry after the loop; a
    // copy would be gone by then.
    for (const auto& [n, k] : kinds)
        if (w[2] == n) kind = &k;
    if (!kind) bad("expected banner, hide-banner, interstitial or rewarded, found " + in_quotes(w[2]));
    int want = 0;
    if (!parse_int(w[3], want)) bad("expected a count, found " + in_quotes(w[3]));
    // Requests since the last launch or restart, of this one kind.
    const int got = ads_->requests(*kind);
    if (got != want) failed(fmt::format("expected {} {} requests, found {}", want, w[2], got));
}

void Runner::expect_anim(const Words& w) {
    Animator& a = component<Animator>(w[2], "animator");
    const Animator::Param* p = a.param(w[3]);
    if (!p) bad(a.game_object().path() + "'s animator has no parameter " + in_quotes(w[3]));
    // Tolerance 0: a number must match exactly, unlike in expect_field.
    expect_value("animator " + w[3] + " on " + w[2], FieldValue(p->value), w[4], 0);
}

void Runner::expect_field(const Words& w) {
    Component* owner = nullptr;
    const FieldInfo* info = nullptr;
    std::string error;
    // On success `owner` is the component and `info` the entry of its field table, which together
    // give the value.
    if (!selectors().field(w[2], owner, info, error)) bad(w[2] + ": " + error);
    const double tol = w.size() > 4 ? number(w[4], "a tolerance") : 0.001;
    expect_value(w[2], info->value(*owner), w[3], tol);
}

// Goes through the class table and not the scene, so the class needs no instance. A word without a
// dot and an unknown class end in the same message.
void Runner::expect_static(const Words& w) {
    const auto dot = w[2].find('.');
    const ClassInfo* info = dot == std::string::npos ? nullptr : engine_->classes().find(w[2].substr(0, dot));
    if (!info) bad("expected Class.Name of a known behaviour class, found " + in_quotes(w[2]));
    const StaticInfo* s = info->static_field(w[2].substr(dot + 1));
    if (!s) bad(info->name + " has no static field " + in_quotes(w[2].substr(dot + 1)));
    expect_value(w[2], s->value(), w[3], 0.001);
}

void Runner::expect_place(const Words& w) {
    const std::string& form = w[1];
    GameObject& o = object(w[2]);
    glm::vec3 want;
    double tol = 0.001;
    if (form == "position") {
        want = {number(w[3], "X"), number(w[4], "Y"), number(w[5], "Z")};
        if (w.size() > 6) tol = number(w[6], "a tolerance");
    } else {
        want = object(w[3]).transform().position();
        if (w.size() > 4) tol = number(w[4], "a tolerance");
    }
    const glm::vec3 got = o.transform().position();
    // The straight-line distance is compared, not each axis: an offset of 0.3 in x and 0.4 in y is
    // 0.5 apart and fails with a tolerance of 0.4.
    if (glm::length(got - want) > tol)
        failed(fmt::format("expected {} at ({:g}, {:g}, {:g}), found ({:g}, {:g}, {:g})", o.path(), want.x,
                           want.y, want.z, got.x, got.y, got.z));
}

// World rotations compared as rotations: the angle between the two, in degrees, within the tolerance.
void Runner::expect_rotation(const Words& w) {
    GameObject& o = object(w[2]);
    const glm::vec3 euler{number(w[3], "X"), number(w[4], "Y"), number(w[5], "Z")};
    const double tol = w.size() > 6 ? number(w[6], "a tolerance") : 0.01;
    const glm::quat got = o.transform().rotation();
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped. Rounding can lift it a little above 1 for equal rotations, where acos has no
    // result, hence the cap at 1.
    const double cos_half =
        std::min(1.0, std::abs(static_cast<double>(glm::dot(got, quat_from_euler_deg(euler)))));
    // The dot product is the cosine of half the angle, so it is doubled: 90 and 60 degrees about
    // the same axis give about 0.966, the cosine of 15 degrees, and come out 30 degrees apart.
    const double apart = glm::degrees(2.0 * std::acos(cos_half));
    if (apart > tol) {
        const glm::vec3 e = euler_deg_from_quat(got);
        failed(fmt::format(
            "expected {} rotated ({:g}, {:g}, {:g}), found ({:g}, {:g}, {:g}), {:g} degrees apart", o.path(),
            euler.x, euler.y, euler.z, e.x, e.y, e.z, apart));
    }
}

// Passes if the address was opened at any time since the last launch, not only last; the message
// shows just the latest one.
void Runner::expect_url(const Words& w) {
    const auto& opened = urls_->opened();
    if (std::find(opened.begin(), opened.end(), w[2]) == opened.end())
        failed("expected address " + in_quotes(w[2]) + " opened, found " +
               (opened.empty() ? std::string("none") : in_quotes(opened.back())));
}

void Runner::expect_quit(const Words&) {
    if (!app_->asked_to_quit()) failed("expected the game to quit, found it running");
}

void Runner::expect_share(const Words& w) {
    bool found = false;
    // Subject and text have to match in the same share; one from each of two shares does not pass.
    for (const auto& s : share_->shared())
        if (s.subject == w[2] && s.text == w[3]) found = true;
    if (!found)
        failed("expected a share of " + in_quotes(w[2]) + " " + in_quotes(w[3]) + ", found " +
               (share_->shared().empty() ? std::string("none")
                                         : in_quotes(share_->shared().back().subject) + " " +
                                               in_quotes(share_->shared().back().text)));
}

// name:N, tag:T or a class: how many objects active in the hierarchy have that name, that tag, or a
// component of that class (enabled or not).
void Runner::expect_count(const Words& w) {
    const std::string& sel = w[2];
    long want = 0;
    if (!parse_int(w[3], want) || want < 0) bad("expected a count, found " + in_quotes(w[3]));
    std::function<bool(const GameObject&)> match;
    // The prefixes are tried before the class names. What follows the prefix is compared whole:
    // "name:Crate" matches an object named "Crate" and not "Crate 2".
    if (sel.starts_with("name:")) {
        const std::string name = sel.substr(5);
        match = [name](const GameObject& o) { return o.name() == name; };
    } else if (sel.starts_with("tag:")) {
        const std::string tag = sel.substr(4);
        match = [tag](const GameObject& o) { return o.tag() == tag; };
    } else if (const ClassInfo* info = engine_->classes().find(sel)) {
        match = [info](const GameObject& o) { return find_component(o, *info) != nullptr; };
    } else {
        bad("expect count takes name:N, tag:T or a component class, found " + in_quotes(sel));
    }
    Scene* scene = engine_->scene();
    if (!scene) bad("expect count: no scene is running");
    long got = 0;
    scene->for_each([&](GameObject& o) {
        // An object already marked for destruction is left out, although the scene still lists it.
        if (o.active_in_hierarchy() && !o.destroy_pending() && match(o)) ++got;
        return true;
    });
    if (got != want) failed(fmt::format("expected {} active objects matching {}, found {}", want, sel, got));
}

// Plays of the clip since the script's start (or its last launch); with VOLUME, each at that volume.
void Runner::expect_sound(const Words& w) {
    long want = 0;
    if (!parse_int(w[3], want) || want < 0) bad("expected a count, found " + in_quotes(w[3]));
    const bool check_volume = w.size() > 4;
    const double volume = check_volume ? number(w[4], "a volume") : 0.0;
    long got = 0;
    std::string heard;
    // The list is complete only because reset_counts asks the audio system to keep every play.
    for (const AudioSystem::Play& p : engine_->audio().plays()) {
        if (p.clip != w[2]) continue;
        ++got;
        heard += (heard.empty() ? "" : ", ") + fmt::format("{:g} from {}", p.volume, p.object);
        // Fails at the first play with another volume, before the number of plays is compared.
        // With `expect sound hit 2 0.5` and plays at 0.5 and 0.2, the message is about the 0.2,
        // though the count is right.
        if (check_volume && std::abs(p.volume - volume) > 0.001)
            failed(fmt::format("expected {} played at volume {}, found a play at {:g} from {}",
                               in_quotes(w[2]), w[4], p.volume, p.object));
    }
    if (got != want)
        failed(fmt::format("expected {} plays of {}, found {}{}", want, in_quotes(w[2]), got,
                           heard.empty() ? std::string() : " (" + heard + ")"));
}

// Writes to the script's output and checks nothing, so it cannot fail a script. Without a scene it
// ends after the store and the time line.
void Runner::dump() {
    out_ << "store:\n";
    for (const auto& [k, v] : engine_->store().values())
        out_ << "  " << k << " = " << v << '\n';
    out_ << fmt::format("time scale {:g}, volume {:g}, frame {}\n", engine_->time().time_scale(),
                        engine_->audio().master_volume(), engine_->time().frame());
    Scene* scene = engine_->scene();
    if (!scene) {
        out_ << "no scene\n";
        return;
    }
    out_ << "scene " << scene->name() << ":\n";
    scene->for_each([&](GameObject& o) {
        std::string line = "  " + o.path() + (o.active_self() ? " on" : " off");
        // Tells an object that is on by itself but hidden by a parent from one that really is
        // active.
        if (o.active_self() && !o.active_in_hierarchy()) line += " (parent off)";
        for (const auto& c : o.components())
            line += " " + std::string(c->type_name()) + (c->enabled() ? "" : "(disabled)");
        // Each component's fields that its table marks for the dump: a text's text, a slider's value.
        for (const auto& c : o.components())
            for (const auto& f : c->class_info().fields) {
                // Only marked fields are printed, which keeps each object on one line. Strings go
                // through in_quotes so that a line break in a text cannot split it.
                if (!f.dumped) continue;
                const FieldValue v = f.value(*c);
                const auto* d = std::get_if<double>(&v);
                line += " " + f.name + "=" +
                        (d                                        ? fmt::format("{:g}", *d)
                         : std::holds_alternative<std::string>(v) ? in_quotes(to_string(v))
                                                                  : to_string(v));
            }
        out_ << line << '\n';
        return true;
    });
}

} // namespace

// Parses, plays and closes up. The steps at the end run whether the script passed or stopped, so
// that a stopped script still saves its progress. Messages about the script go to `err`, while
// dumps and the echoed log go to `out`.
int run_script_text(const std::string& text, const std::string& file_label, const RunOptions& options,
                    std::ostream& out, std::ostream& err) {
    // The lines before a line that cannot be read still run: an earlier failing expect is the news.
    const ParsedScript script = parse_script(text, script_grammar());
    Runner runner(options, out);
    // Another game's save folder: the script would play on progress it cannot keep.
    if (auto refusal = runner.save_folder_refusal()) {
        err << file_label << ": " << *refusal << '\n';
        runner.detach_front_end();
        return exit_bad;
    }
    int code = exit_pass;
    // The first Stop ends the loop: later lines would run on a game that is not in the state they
    // were written for.
    for (const auto& line : script.lines) {
        try {
            runner.run(line);
        } catch (const Stop& stop) {
            err << file_label << ":" << line.number << ": " << stop.message << '\n';
            code = stop.code;
            break;
        }
    }
    // Reported only when all the lines before it passed; otherwise the earlier stop has already
    // been printed and its code stands.
    if (code == exit_pass && script.error) {
        err << file_label << ":" << script.error_line << ": " << *script.error << '\n';
        code = exit_bad;
    }
    // The front end lets go of the engine before the store is closed and the Runner, with its
    // session, is destroyed.
    runner.detach_front_end();
    const std::filesystem::path save_file = runner.save_file();
    if (!runner.close_store()) {
        err << file_label << ": progress could not be saved"
            << (save_file.empty() ? std::string() : " to " + save_file.string())
            << " (see the error lines)\n";
        // A failed save is always printed but changes the code only of a script that passed, so it
        // does not hide a 1 or a 2.
        if (code == exit_pass) code = exit_save_failed;
    }
    return code;
}

// Gives the parser's callers the table-backed grammar without showing them the Runner class, which
// is private to this file.
const Grammar& script_grammar() {
    return Runner::grammar();
}

// A file that cannot be read ends with exit_bad before a session is made. Otherwise the file's
// path becomes the label in front of each message.
int run_script_file(const std::filesystem::path& file, const RunOptions& options) {
    std::string error;
    const auto text = read_script_file(file, error);
    if (!text) {
        std::cerr << quote_word(file.string()) << ": " << error << '\n';
        return exit_bad;
    }
    return run_script_text(*text, file.string(), options, std::cout, std::cerr);
}

} // namespace vantor
