#pragma once
// Shared pieces of the engine-layer tests: a fixture with an engine on a fresh scenes directory, a
// behaviour that writes its lifecycle hooks to a trace, and helpers that build scenes from JSON text.

#include "platform/core/engine.hpp"
#include "platform/kit/kit_register.hpp"
#include "platform/core/scene_loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace vantor::test {

// A fresh, empty folder for one test: "vantor-LABEL-PID" in the system's temporary folder. The process
// id keeps two build trees (ci and asan) that run their tests at once out of each other's way.
inline std::filesystem::path temp_dir(std::string label) {
    for (char& c : label)
        if (c == '/') c = '_';
    const auto dir =
        std::filesystem::temp_directory_path() / ("vantor-" + label + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The whole file as it is on disk ("" when it cannot be read).
inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void remove_temp_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Lines written by Probe behaviours and by test bodies, e.g. "start:Door".
inline std::vector<std::string>& trace() {
    static std::vector<std::string> lines;
    return lines;
}

// The trace lines about one object ("hook:NAME").
inline std::vector<std::string> trace_of(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& line : trace())
        if (line.ends_with(":" + std::string(name))) out.push_back(line);
    return out;
}

// Notes each lifecycle hook as "hook:OBJECT"; a test hangs extra work on the hooks it needs.
class Probe : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Probe>("Probe").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }

    void awake() override { note("awake"); }
    void on_enable() override {
        note("enable");
        run(when_enable);
    }
    void start() override {
        note("start");
        run(when_start);
    }
    void update() override {
        note("update");
        run(when_update);
    }
    void on_disable() override {
        note("disable");
        run(when_disable);
    }

    std::function<void(Probe&)> when_enable, when_start, when_update, when_disable;

private:
    void note(const char* hook) { trace().push_back(std::string(hook) + ":" + game_object().name()); }
    void run(const std::function<void(Probe&)>& fn) {
        if (fn) fn(*this);
    }
};

// An object with a Probe. `keys` are more JSON members ("\"active\": false"), `children` its children.
inline std::string probe_object(const std::string& name, const std::string& keys = "",
                                const std::string& children = "") {
    std::string s = "{\"name\": \"" + name + "\", \"components\": [{\"type\": \"Probe\"}]";
    if (!keys.empty()) s += ", " + keys;
    if (!children.empty()) s += ", \"children\": [" + children + "]";
    return s + "}";
}

// A whole scene file: `extra` holds more top-level members, each followed by a comma.
inline std::string scene_text(const std::string& name, const std::string& objects,
                              const std::string& extra = "") {
    return "{\"scene\": \"" + name + "\", " + extra + "\"objects\": [" + objects + "]}";
}

// A registry with every engine library's classes and systems, as the game's has.
inline ClassRegistry engine_classes() {
    ClassRegistry registry;
    register_engine_libraries(registry);
    return registry;
}

// An engine whose scenes directory is a fresh temporary directory, with the error lines it logged.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : dir_(fresh_dir()), engine(registry, dir_) {
        trace().clear();
        registry.add<Probe>();
        engine.log().add_sink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::error) errors.emplace_back(line);
        });
    }
    ~EngineTest() override { remove_temp_dir(dir_); }

    void write_scene(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / (name + ".json"), std::ios::binary | std::ios::trunc) << text;
    }
    // Writes NAME.json from `objects` and makes it the running scene.
    Scene& run_scene(const std::string& name, const std::string& objects, const std::string& extra = "") {
        write_scene(name, scene_text(name, objects, extra));
        if (auto err = engine.load_scene_now(name)) throw std::runtime_error(*err);
        return *engine.scene();
    }
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i)
            engine.frame(dt);
    }

    GameObject& object(std::string_view path) {
        GameObject* o = engine.scene() ? engine.scene()->find_path(path) : nullptr;
        if (!o) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }
    template <class T> T& component(std::string_view path) {
        T* c = object(path).get_component<T>();
        if (!c) throw std::runtime_error("no such component on " + std::string(path));
        return *c;
    }
    Probe& probe(std::string_view path) { return component<Probe>(path); }

    ClassRegistry registry = engine_classes();

private:
    static std::filesystem::path fresh_dir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return temp_dir(std::string("platform-") + info->test_suite_name() + "-" + info->name());
    }

    std::filesystem::path dir_;

protected:
    std::vector<std::string> errors;
    Engine engine; // last: its shutdown hooks may still log into `errors`
};

} // namespace vantor::test
