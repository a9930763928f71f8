// Lifecycle hooks of components that are not behaviours: activated, deactivated and destroyed as
// their object or a parent switches, their enabled flag changes, or they are destroyed.

#include "test_support.hpp"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notes its hooks as "hook:OBJECT"; on_destroyed also notes whether its object was marked already.
class HookProbe : public Component {
public:
    static const ClassInfo& info() {
        static const ClassInfo table = ClassBuilder<HookProbe>("HookProbe").build();
        return table;
    }
    const ClassInfo& class_info() const override { return info(); }
    void on_activated() override {
        note("activated");
        if (when_activated) when_activated(*this);
    }
    void on_deactivated() override { note("deactivated"); }
    void on_destroyed() override {
        note(game_object().destroy_pending() ? "destroyed" : "destroyed unmarked");
    }
    std::function<void(HookProbe&)> when_activated;

private:
    void note(const char* hook) { trace().push_back(std::string(hook) + ":" + game_object().name()); }
};

class LifecycleTest : public EngineTest {
protected:
    // P > C (a HookProbe after its Probe) > G (a HookProbe); D (a HookProbe).
    void SetUp() override {
        run_scene("S", probe_object("P", "", probe_object("C", "", R"({"name": "G"})")) + "," +
                           R"({"name": "D"})");
        for (const char* path : {"/P/C", "/P/C/G", "/D"})
            object(path).add_component(std::make_shared<HookProbe>());
    }
    HookProbe& hooks(std::string_view path) { return component<HookProbe>(path); }
};

TEST_F(LifecycleTest, HooksFollowSwitchingEnablingAndDestruction) {
    // Added to active objects: activated at once.
    EXPECT_THAT(trace(), ElementsAre("awake:P", "enable:P", "awake:C", "enable:C", "activated:C",
                                     "activated:G", "activated:D"));
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    auto on = [this](const char* path, bool value) {
        return [this, path, value] { object(path).set_active(value); };
    };
    auto enable = [this](const char* path, bool value) {
        return [this, path, value] { hooks(path).set_enabled(value); };
    };
    const Step steps[] = {
        {"parent off", on("/P", false), {"disable:P", "disable:C", "deactivated:C", "deactivated:G"}},
        {"parent on", on("/P", true), {"enable:P", "enable:C", "activated:C", "activated:G"}},
        {"disabled", enable("/P/C/G", false), {"deactivated:G"}},
        {"disabled again", enable("/P/C/G", false), {}},
        {"its parent off and on while disabled",
         [this] {
             object("/P/C").set_active(false);
             object("/P/C").set_active(true);
         },
         {"disable:C", "deactivated:C", "enable:C", "activated:C"}},
        {"enabled", enable("/P/C/G", true), {"activated:G"}},
        {"own object off", on("/P/C/G", false), {"deactivated:G"}},
        {"enabled flag changes while off", [&] { enable("/P/C/G", false)(), enable("/P/C/G", true)(); }, {}},
        {"own object on", on("/P/C/G", true), {"activated:G"}},
        {"frames bring no hook", [this] { frames(1); }, {"start:P", "start:C", "update:P", "update:C"}},
    };
    for (const auto& s : steps) {
        trace().clear();
        s.act();
        EXPECT_EQ(trace(), s.expected) << s.what;
    }

    // Destroyed: marked first, deactivated, then destroyed; never another hook after that.
    const auto kept_object = object("/P/C/G").shared_from_this();
    const auto kept = kept_object->get_component_shared<HookProbe>();
    engine.scene()->destroy(object("/P/C"));
    trace().clear();
    frames(1);
    EXPECT_THAT(trace(), ElementsAre("update:P", "disable:C", "deactivated:C", "deactivated:G", "destroyed:C",
                                     "destroyed:G"));
    EXPECT_TRUE(kept->destroyed());
    trace().clear();
    kept->set_enabled(false);
    kept->set_enabled(true);
    kept_object->set_active(false);
    kept_object->set_active(true);
    EXPECT_THAT(trace(), IsEmpty());

    // A scene that leaves destroys all it holds.
    write_scene("Next", scene_text("Next", ""));
    engine.load_scene("Next");
    trace().clear();
    frames(1);
    EXPECT_THAT(trace(), ElementsAre("update:P", "disable:P", "deactivated:D", "destroyed:D"));
}

// A hook that switches its own object keeps the pairs: no second on_activated, none left unpaired.
TEST_F(LifecycleTest, HookThatSwitchesItsObjectKeepsHooksPaired) {
    object("/D").set_active(false);
    hooks("/D").when_activated = [](HookProbe& self) { self.game_object().set_active(false); };
    trace().clear();
    object("/D").set_active(true);
    EXPECT_THAT(trace(), ElementsAre("activated:D", "deactivated:D"));
    EXPECT_FALSE(hooks("/D").activated());

    hooks("/D").when_activated = [](HookProbe& self) { self.set_enabled(false); };
    trace().clear();
    object("/D").set_active(true);
    EXPECT_THAT(trace(), ElementsAre("activated:D", "deactivated:D"));
    hooks("/D").when_activated = nullptr;
    trace().clear();
    hooks("/D").set_enabled(true);
    EXPECT_THAT(trace(), ElementsAre("activated:D"));
}

} // namespace
} // namespace vantor::test
