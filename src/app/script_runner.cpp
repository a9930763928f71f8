#include "script_runner.hpp"

#include "game_classes.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "script_parser.hpp"
#include "selector.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vantor {

namespace {

constexpr int exit_pass = 0;
constexpr int exit_failed = 1;
constexpr int exit_bad = 2;
constexpr int exit_save_failed = 3;

// Stops the script: 1 for a failed expectation, 2 for a line that cannot be carried out.
struct Stop {
    int code;
    std::string message;
};

bool parse_double(const std::string& s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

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

class Runner {
public:
    Runner(const RunOptions& options, std::ostream& out) : options_(options), out_(out), fps_(options.fps) {
        engine_ = std::make_unique<Engine>(game_classes(), options.scenes_dir);
        engine_->log().add_sink([this](LogLevel level, std::string_view line) {
            log_lines_.emplace_back(line);
            if (options_.echo_log) out_ << (level == LogLevel::error ? "error: " : "") << line << '\n';
        });
        if (!options.save_dir.empty()) engine_->open_store(options.save_dir);
        engine_->program_start();
    }

    // The last save, waited for while the log lines still have somewhere to go; false when it failed.
    bool close_store() { return engine_->store().close(); }
    const std::filesystem::path& save_file() { return engine_->store().file(); }

    void run(const ScriptLine& line);

private:
    [[noreturn]] void bad(const std::string& m) { throw Stop{exit_bad, m}; }
    [[noreturn]] void failed(const std::string& m) { throw Stop{exit_failed, m}; }

    void frames(long n) {
        for (long i = 0; i < n; ++i)
            engine_->frame(1.0 / fps_);
    }
    void reset_counts() {
        log_lines_.clear();
        engine_->ads().reset_counts();
        engine_->urls().reset();
        engine_->share().reset();
        engine_->app().reset();
        engine_->audio().reset_record();
    }
    void launch() {
        engine_->program_start();
        if (auto err = engine_->load_scene_now("Main_Menu")) bad(*err);
        frames(1);
    }

    Selectors selectors() { return Selectors(*engine_); }
    GameObject& object(const std::string& sel) {
        std::string error;
        GameObject* o = selectors().object(sel, error);
        if (!o) bad(sel + ": " + error);
        return *o;
    }
    template <class T> T& component(const std::string& sel, std::string_view what) {
        GameObject& o = object(sel);
        T* c = o.get_component<T>();
        if (!c) bad(sel + ": " + o.path() + " has no " + std::string(what));
        return *c;
    }
    Button& usable_button(const std::string& sel) {
        Button& b = component<Button>(sel, "button");
        if (!b.can_use())
            failed("expected an active button on " + sel + ", found " + b.game_object().path() +
                   (b.game_object().active_in_hierarchy() ? " not interactable" : " switched off"));
        return b;
    }
    double number(const std::string& s, const char* what) {
        double v = 0;
        if (!parse_double(s, v)) bad(std::string("expected ") + what + ", found " + in_quotes(s));
        return v;
    }

    void command(const std::vector<std::string>& w);
    void expect(const std::vector<std::string>& w);
    void expect_value(const std::string& what, const FieldValue& found, const std::string& want, double tol);
    void dump();

    const RunOptions& options_;
    std::ostream& out_;
    std::vector<std::string> log_lines_; // before engine_: the engine's last log lines land here
    std::unique_ptr<Engine> engine_;
    int fps_;
};

void Runner::run(const ScriptLine& line) {
    if (line.words[0] == "expect")
        expect(line.words);
    else
        command(line.words);
}

void Runner::command(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    if (c == "store") {
        std::int32_t v = 0;
        if (!parse_int(w[2], v)) bad("expected a 32-bit whole number, found " + in_quotes(w[2]));
        engine_->store().set_int(w[1], v);
        engine_->store().persist();
    } else if (c == "launch") {
        reset_counts();
        launch();
    } else if (c == "restart") {
        reset_counts();
        engine_->store().reload();
        launch();
    } else if (c == "load") {
        if (auto err = engine_->load_scene_now(w[1])) bad(*err);
        frames(1);
    } else if (c == "fps") {
        int f = 0;
        if (!parse_int(w[1], f) || f < 1 || f > 1000)
            bad("expected a frame rate from 1 to 1000, found " + in_quotes(w[1]));
        fps_ = f;
    } else if (c == "frames") {
        long n = 0;
        if (!parse_int(w[1], n) || n < 0) bad("expected a number of frames, found " + in_quotes(w[1]));
        frames(n);
    } else if (c == "seconds") {
        const auto s = parse_duration(w[1]);
        if (!s)
            bad(fmt::format("expected a number of seconds from 0 to {:g}, found {}", max_script_seconds,
                            in_quotes(w[1])));
        frames(std::lround(*s * fps_));
    } else if (c == "click" || c == "press" || c == "release") {
        Button& b = usable_button(w[1]);
        std::weak_ptr<Component> weak = b.weak_from_this();
        engine_->queue_input([weak, c] {
            auto held = weak.lock();
            auto* button = static_cast<Button*>(held.get());
            if (!button) return;
            if (c != "release") button->press();
            if (c != "press") button->release();
        });
        frames(1);
    } else if (c == "call") {
        const auto dot = w[1].rfind('.');
        if (dot == std::string::npos) bad("expected Class.Handler, found " + in_quotes(w[1]));
        std::string error;
        Behaviour* b = selectors().behaviour(w[1].substr(0, dot), error);
        if (!b) bad(w[1] + ": " + error);
        const HandlerInfo* h = b->class_info().handler(w[1].substr(dot + 1));
        if (!h) bad(b->class_info().name + " has no handler " + in_quotes(w[1].substr(dot + 1)));
        auto arg = parse_handler_arg(h->arg, w.size() > 2 ? w[2] : std::string());
        if (!arg || (h->arg != ArgKind::none && w.size() < 3))
            bad(w[1] + " takes " + std::string(arg_kind_label(h->arg)));
        h->call(*b, *arg);
    } else if (c == "slider") {
        Slider& s = component<Slider>(w[1], "slider");
        s.set_value(static_cast<float>(number(w[2], "a slider value")));
    } else if (c == "enable" || c == "disable") {
        GameObject& o = object(w[1]);
        std::weak_ptr<GameObject> weak = o.weak_from_this();
        const bool on = c == "enable";
        engine_->queue_input([weak, on] {
            if (auto held = weak.lock()) held->set_active(on);
        });
        frames(1);
    } else if (c == "rewarded") {
        if (w[1] != "complete" && w[1] != "skip") bad("expected rewarded complete or rewarded skip");
        auto* ads = dynamic_cast<RecordingAdService*>(&engine_->ads());
        if (!ads) bad("the ad service of this run cannot be steered");
        ads->set_rewarded_completes(w[1] == "complete");
    } else if (c == "dump") {
        dump();
    }
}

void Runner::expect_value(const std::string& what, const FieldValue& found, const std::string& want,
                          double tol) {
    if (const auto* i = std::get_if<std::int64_t>(&found)) {
        const double v = number(want, "a number");
        if (std::abs(static_cast<double>(*i) - v) > tol)
            failed("expected " + what + " " + want + ", found " + std::to_string(*i));
    } else if (const auto* d = std::get_if<double>(&found)) {
        const double v = number(want, "a number");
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

void Runner::expect(const std::vector<std::string>& w) {
    const std::string& form = w[1];
    Scene* scene = engine_->scene();
    if (form == "store") {
        std::int32_t want = 0;
        if (!parse_int(w[3], want)) bad("expected a 32-bit whole number, found " + in_quotes(w[3]));
        const std::int32_t got = engine_->store().get_int(w[2]);
        if (got != want) failed(fmt::format("expected store {} = {}, found {}", w[2], want, got));
    } else if (form == "scene") {
        if (engine_->scene_name() != w[2])
            failed("expected scene " + w[2] + ", found " + (scene ? scene->name() : std::string("no scene")));
    } else if (form == "on" || form == "off") {
        GameObject& o = object(w[2]);
        if (o.active_self() != (form == "on"))
            failed("expected " + o.path() + " " + form + ", found " + (o.active_self() ? "on" : "off"));
    } else if (form == "timescale" || form == "volume") {
        const double want = number(w[2], "a number");
        const double got =
            form == "timescale" ? engine_->time().time_scale() : engine_->audio().master_volume();
        if (std::abs(got - want) > 0.001) failed("expected " + form + " " + w[2] + ", found " + num(got));
    } else if (form == "text") {
        Text& t = component<Text>(w[2], "text widget");
        if (t.text != w[3])
            failed("expected text " + in_quotes(w[3]) + " on " + w[2] + ", found " + in_quotes(t.text));
    } else if (form == "log" || form == "nolog" || form == "logcount") {
        long count = 0;
        for (const auto& l : log_lines_)
            if (l == w[2]) ++count;
        if (form == "log" && count == 0) failed("expected log line " + in_quotes(w[2]) + ", found none");
        if (form == "nolog" && count > 0)
            failed("expected no log line " + in_quotes(w[2]) + ", found " + std::to_string(count));
        if (form == "logcount") {
            long want = 0;
            if (!parse_int(w[3], want)) bad("expected a count, found " + in_quotes(w[3]));
            if (count != want)
                failed("expected " + std::to_string(want) + " log lines " + in_quotes(w[2]) + ", found " +
                       std::to_string(count));
        }
    } else if (form == "ads") {
        static const std::pair<const char*, AdKind> kinds[] = {{"banner", AdKind::banner},
                                                               {"hide-banner", AdKind::hide_banner},
                                                               {"interstitial", AdKind::interstitial},
                                                               {"rewarded", AdKind::rewarded}};
        const AdKind* kind = nullptr;
        for (const auto& [n, k] : kinds)
            if (w[2] == n) kind = &k;
        if (!kind) bad("expected banner, hide-banner, interstitial or rewarded, found " + in_quotes(w[2]));
        int want = 0;
        if (!parse_int(w[3], want)) bad("expected a count, found " + in_quotes(w[3]));
        const int got = engine_->ads().requests(*kind);
        if (got != want) failed(fmt::format("expected {} {} requests, found {}", want, w[2], got));
    } else if (form == "anim") {
        Animator& a = component<Animator>(w[2], "animator");
        const Animator::Param* p = a.param(w[3]);
        if (!p) bad(a.game_object().path() + "'s animator has no parameter " + in_quotes(w[3]));
        expect_value("animator " + w[3] + " on " + w[2], FieldValue(p->value), w[4], 0);
    } else if (form == "field") {
        Behaviour* owner = nullptr;
        const FieldInfo* info = nullptr;
        std::string error;
        if (!selectors().field(w[2], owner, info, error)) bad(w[2] + ": " + error);
        const double tol = w.size() > 4 ? number(w[4], "a tolerance") : 0.001;
        expect_value(w[2], info->value(*owner), w[3], tol);
    } else if (form == "static") {
        const auto dot = w[2].find('.');
        const ClassInfo* info =
            dot == std::string::npos ? nullptr : engine_->classes().find(w[2].substr(0, dot));
        if (!info) bad("expected Class.Name of a known behaviour class, found " + in_quotes(w[2]));
        const StaticInfo* s = info->static_field(w[2].substr(dot + 1));
        if (!s) bad(info->name + " has no static field " + in_quotes(w[2].substr(dot + 1)));
        expect_value(w[2], s->value(), w[3], 0.001);
    } else if (form == "position" || form == "at") {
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
        if (glm::length(got - want) > tol)
            failed(fmt::format("expected {} at ({:g}, {:g}, {:g}), found ({:g}, {:g}, {:g})", o.path(),
                               want.x, want.y, want.z, got.x, got.y, got.z));
    } else if (form == "url") {
        const auto& opened = engine_->urls().opened();
        if (std::find(opened.begin(), opened.end(), w[2]) == opened.end())
            failed("expected address " + in_quotes(w[2]) + " opened, found " +
                   (opened.empty() ? std::string("none") : in_quotes(opened.back())));
    } else if (form == "quit") {
        if (!engine_->app().quit_requested()) failed("expected the game to quit, found it running");
    } else if (form == "share") {
        bool found = false;
        for (const auto& s : engine_->share().shared())
            if (s.subject == w[2] && s.text == w[3]) found = true;
        if (!found)
            failed("expected a share of " + in_quotes(w[2]) + " " + in_quotes(w[3]) + ", found " +
                   (engine_->share().shared().empty()
                        ? std::string("none")
                        : in_quotes(engine_->share().shared().back().subject) + " " +
                              in_quotes(engine_->share().shared().back().text)));
    }
}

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
        if (o.active_self() && !o.active_in_hierarchy()) line += " (parent off)";
        for (const auto& c : o.components())
            line += " " + std::string(c->type_name()) + (c->enabled() ? "" : "(disabled)");
        if (auto* t = o.get_component<Text>()) line += " text=" + in_quotes(t->text);
        if (auto* s = o.get_component<Slider>()) line += fmt::format(" value={:g}", s->value());
        out_ << line << '\n';
        return true;
    });
}

} // namespace

int run_script_text(const std::string& text, const std::string& file_label, const RunOptions& options,
                    std::ostream& out, std::ostream& err) {
    // The lines before a line that cannot be read still run: an earlier failing expect is the news.
    const ParsedScript script = parse_script(text);
    Runner runner(options, out);
    int code = exit_pass;
    for (const auto& line : script.lines) {
        try {
            runner.run(line);
        } catch (const Stop& stop) {
            err << file_label << ":" << line.number << ": " << stop.message << '\n';
            code = stop.code;
            break;
        }
    }
    if (code == exit_pass && script.error) {
        err << file_label << ":" << script.error_line << ": " << *script.error << '\n';
        code = exit_bad;
    }
    const std::filesystem::path save_file = runner.save_file();
    if (!runner.close_store()) {
        err << file_label << ": progress could not be saved"
            << (save_file.empty() ? std::string() : " to " + save_file.string())
            << " (see the error lines)\n";
        if (code == exit_pass) code = exit_save_failed;
    }
    return code;
}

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
