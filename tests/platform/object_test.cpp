// Scene objects: queries, weak references, destruction, template copies and buttons.

#include "test_support.hpp"

#include "platform/core/components.hpp"
#include "platform/core/ui.hpp"

#include <gmock/gmock.h>

#include <glm/gtc/epsilon.hpp>

#include <utility>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records its awake position, and handler calls with their arguments.
class Board : public Behaviour {
public:
    static const ClassInfo& info() {
        // The function-local static is built on the first call and then shared. The handler names
        // given here are the ones the button scene further down uses after the dot, as in
        // "Board.Count".
        static const ClassInfo i = ClassBuilder<Board>("Board")
                                       .handler("Ping", &Board::ping)
                                       .handler("Count", &Board::count)
                                       .handler("Say", &Board::say)
                                       .handler("Flag", &Board::flag)
                                       .build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    // Takes the position at the moment of waking, so a test can later tell whether an object was
    // placed before or after its components woke.
    void awake() override { awake_position = transform().position(); }
    void ping() { trace().push_back("Ping"); }
    void count(int n) { trace().push_back("Count " + std::to_string(n)); }
    void say(const std::string& s) { trace().push_back("Say " + s); }
    // Spelled out by hand because streaming or converting a bool would give 1 or 0, and the
    // expected trace reads "Flag false".
    void flag(bool b) { trace().push_back(std::string("Flag ") + (b ? "true" : "false")); }
    // No test here places a Board at (-1, -1, -1), so a Board that never woke cannot pass for one
    // that woke in the right place.
    glm::vec3 awake_position{-1.0f};
};

// A Board of its own kind: lookups for Board find it too.
class Scoreboard : public Board {
public:
    // Hides Board's static function of the same name. Without it, Scoreboard::info() would resolve
    // to Board's table and the two classes could not be told apart.
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Scoreboard>("Scoreboard").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
};

// A class with no table number (a table put together by hand): looked up by a cast every time.
class Unnumbered : public Behaviour {
public:
    static const ClassInfo& info() {
        // The lambda runs at once, so the built table can still be changed before it becomes the
        // const static.
        static const ClassInfo i = [] {
            ClassInfo c = ClassBuilder<Unnumbered>("Unnumbered").build();
            c.index = 0;
            return c;
        }();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
};

class ObjectTest : public EngineTest {
protected:
    // The classes must be registered before a test runs its scene, since the scene text refers to
    // them by these type names.
    ObjectTest() {
        registry.add<Board>();
        registry.add<Scoreboard>();
        registry.add<Unnumbered>();
    }
};

// get_component finds the first component that is of the class or of one derived from it, on every
// object alike, whichever class was asked about first.
TEST_F(ObjectTest, ComponentLookupFindsTheFirstOfTheClassOrDerivedFromIt) {
    // The order of components matters: Derived has the subclass in front of the plain Board, while
    // Base has an unrelated class first and the subclass last.
    Scene& scene = run_scene("C", R"(
        {"name": "Derived", "components": [{"type": "Scoreboard"}, {"type": "Board"}]},
        {"name": "Base", "components": [{"type": "Unnumbered"}, {"type": "Board"}, {"type": "Scoreboard"}]},
        {"name": "Neither", "components": [{"type": "Unnumbered"}]})");
    GameObject* derived = scene.find_path("/Derived");
    GameObject* base = scene.find_path("/Base");
    GameObject* neither = scene.find_path("/Neither");
    ASSERT_TRUE(derived && base && neither);
    for (int round = 0; round < 2; ++round) { // the second round uses what the first learnt
        // The Scoreboard at index 0 wins over the exact Board at index 1: position decides, not
        // closeness of type.
        EXPECT_EQ(derived->get_component<Board>(), derived->components()[0].get()) << round;
        EXPECT_EQ(derived->get_component<Scoreboard>(), derived->components()[0].get()) << round;
        EXPECT_EQ(base->get_component<Board>(), base->components()[1].get()) << round;
        EXPECT_EQ(base->get_component<Scoreboard>(), base->components()[2].get()) << round;
        EXPECT_EQ(base->get_component<Unnumbered>(), base->components()[0].get()) << round;
        // Unnumbered is a Behaviour but not a Board, so here it is the first match, while the
        // Board lookup above passes over it.
        EXPECT_EQ(base->get_component<Behaviour>(), base->components()[0].get()) << round;
        EXPECT_EQ(neither->get_component<Board>(), nullptr) << round;
        EXPECT_EQ(neither->get_component<Camera>(), nullptr) << round;
        // The result has to share ownership with the object's own pointer, so both report the same
        // count, this local included. A non-owning pointer would report 0.
        const std::shared_ptr<Board> shared = base->get_component_shared<Board>();
        EXPECT_EQ(shared.get(), base->components()[1].get()) << round;
        EXPECT_EQ(shared.use_count(), base->components()[1].use_count()) << round;
    }
}

TEST_F(ObjectTest, QueriesFindActiveObjectsFirstInSceneOrder) {
    // Depth-first order is Root, E1, E2, the inner Twin, the outer Twin, Hidden, Inner. Root has
    // no tag in the text, which lets it stand for the default one.
    Scene& scene = run_scene("Q", R"(
        {"name": "Root", "children": [
            {"name": "E1", "tag": "Enemy", "active": false},
            {"name": "E2", "tag": "Enemy", "children": [{"name": "Twin", "tag": "Enemy"}]}]},
        {"name": "Twin", "tag": "Enemy"},
        {"name": "Hidden", "active": false, "children": [{"name": "Inner", "tag": "Boss"}]})");
    struct Case {
        const char* what;
        // A pointer to member, so one table can drive the three queries, which share this
        // signature.
        GameObject* (Scene::*query)(std::string_view) const;
        const char* arg;
        const char* expected; // path, or nullptr
    };
    // Tag and name queries skip objects that are off or under a parent that is off; path queries
    // reach them all the same. For example "E1" by name gives nothing, but "/Root/E1" gives the
    // object.
    const Case cases[] = {
        {"tag skips an inactive object", &Scene::find_with_tag, "Enemy", "/Root/E2"},
        {"name is found depth first", &Scene::find_by_name, "Twin", "/Root/E2/Twin"},
        {"inactive name", &Scene::find_by_name, "E1", nullptr},
        {"name under an inactive parent", &Scene::find_by_name, "Inner", nullptr},
        {"tag under an inactive parent", &Scene::find_with_tag, "Boss", nullptr},
        {"default tag", &Scene::find_with_tag, "Untagged", "/Root"},
        {"unknown tag", &Scene::find_with_tag, "Ally", nullptr},
        {"path to an inactive object", &Scene::find_path, "/Root/E1", "/Root/E1"},
        {"path under an inactive parent", &Scene::find_path, "/Hidden/Inner", "/Hidden/Inner"},
        {"top-level path", &Scene::find_path, "/Twin", "/Twin"},
        {"path without a leading slash", &Scene::find_path, "Root/E2", nullptr},
        {"path with a missing part", &Scene::find_path, "/Root/E3/Twin", nullptr},
        {"path with an empty part", &Scene::find_path, "/Root//E2", nullptr},
        {"child name from the top", &Scene::find_path, "/E2", nullptr},
        {"bare slash", &Scene::find_path, "/", nullptr},
        {"empty path", &Scene::find_path, "", nullptr},
    };
    for (const auto& c : cases) {
        GameObject* found = (scene.*c.query)(c.arg);
        // A missing object and a null expectation both become "none", which no path can equal
        // because paths start with a slash. It also keeps a null pointer out of the string
        // comparison.
        EXPECT_EQ(found ? found->path() : "none", c.expected ? c.expected : "none") << c.what;
    }

    // An object waiting to be destroyed is no longer found; the next one is.
    scene.destroy(object("/Root/E2/Twin"));
    // No frame has run since the destroy call, so the inner Twin must drop out of queries at once,
    // not when it is really removed.
    EXPECT_EQ(scene.find_by_name("Twin"), &object("/Twin"));
    object("/Root/E2").set_active(false);
    // E1 is off, E2 has just been switched off and its child is waiting to be destroyed, which
    // leaves the top-level Twin as the first active Enemy.
    EXPECT_EQ(scene.find_with_tag("Enemy"), &object("/Twin"));
}

TEST_F(ObjectTest, ReferencesToADestroyedObjectReadEmpty) {
    Scene& scene = run_scene("R", probe_object("P", "", probe_object("C")) + "," + probe_object("Keep"));
    // Holding these references does not keep the objects alive: the checks after the next frame
    // expect them to be empty.
    const ObjRef parent = object("/P").shared_from_this();
    const ObjRef child = object("/P/C").shared_from_this();
    const Ref<Probe> behaviour = probe("/P/C").self_ref<Probe>();
    const ObjRef kept = object("/Keep").shared_from_this();
    frames(1);

    scene.destroy(object("/P"));
    EXPECT_TRUE(parent && child && behaviour); // still there until the end of the frame
    // Cleared after the destroy call, so the disable lines expected below must come from the frame
    // that follows.
    trace().clear();
    frames(1);
    // Update lines are beside the point here; what remains shows the parent being disabled before
    // its child.
    std::erase_if(trace(), [](const std::string& l) { return l.starts_with("update:"); });
    EXPECT_THAT(trace(), ElementsAre("disable:P", "disable:C"));
    EXPECT_FALSE(parent);
    EXPECT_FALSE(child);
    EXPECT_FALSE(behaviour);
    EXPECT_EQ(parent.get(), nullptr);
    EXPECT_EQ(behaviour.get(), nullptr);
    EXPECT_EQ(scene.find_path("/P"), nullptr);
    EXPECT_TRUE(kept);
}

TEST_F(ObjectTest, TimedDestroyCountsScaledTimeLikeAWait) {
    struct Case {
        const char* what;
        double delay;
        double dt;
        float scale;
        int frames; // after the frame it was asked in; 0: not within 400 frames
    };
    // The expected count is delay / (dt * scale): at half speed, 1 / (0.02 * 0.5) = 100 frames. A
    // delay shorter than a frame still takes one whole frame after the asking one.
    const Case cases[] = {
        {"1 s at 50 fps", 1.0, 1.0 / 50, 1.0f, 50},    {"1 s at 60 fps", 1.0, 1.0 / 60, 1.0f, 60},
        {"3 s at 60 fps", 3.0, 1.0 / 60, 1.0f, 180},   {"3 s at 30 fps", 3.0, 1.0 / 30, 1.0f, 90},
        {"half speed", 1.0, 1.0 / 50, 0.5f, 100},      {"shorter than a frame", 0.001, 1.0 / 60, 1.0f, 1},
        {"time stands still", 1.0, 1.0 / 60, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.program_start();
        run_scene("D", probe_object("Asker") + "," + probe_object("Doomed"));
        engine.time().set_time_scale(c.scale);
        const ObjRef doomed = object("/Doomed").shared_from_this();
        bool asked = false;
        probe("/Asker").when_update = [&](Probe& p) {
            // std::exchange returns the old value, so the first update asks and later ones do not.
            // Asking again each frame would muddle the count.
            if (!std::exchange(asked, true)) p.scene().destroy(object("/Doomed"), c.delay);
        };
        // The asking frame runs outside the loop and is not counted in lived.
        engine.frame(c.dt);
        int lived = 0;
        // The cap ends the loop when scaled time stands still and the object never goes; that
        // outcome is then reported as 0.
        while (doomed && lived < 400) {
            engine.frame(c.dt);
            ++lived;
        }
        EXPECT_EQ(doomed ? 0 : lived, c.frames);
    }
}

TEST_F(ObjectTest, TemplateCopyIsPlacedBeforeItWakes) {
    Scene& scene = run_scene("T", R"({"name": "Holder", "position": [10, 0, 0], "rotation": [0, 90, 0]})",
                             R"("templates": {"Crate": {"name": "Crate", "position": [5, 5, 5],
                                  "components": [{"type": "Board"}, {"type": "Probe"}]}},)");
    const TemplateRef crate = scene.find_template("Crate");
    ASSERT_TRUE(crate);
    struct Case {
        const char* what;
        GameObject* parent;
        glm::vec3 position;
    };
    // Both cases expect the same world position and heading. Holder is moved and turned by 90
    // degrees, so values taken as local to it would miss both.
    const Case cases[] = {
        {"as a root", nullptr, {1, 2, 3}},
        {"under a moved and turned parent", &object("/Holder"), {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trace().clear();
        GameObject* copy = scene.instantiate(*crate, c.position, quat_from_euler_deg({0, 45, 0}), c.parent);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->parent(), c.parent);
        // One awake and one enable, with no start yet: start waits for the next frame, checked
        // after the loop.
        EXPECT_THAT(trace(), ElementsAre("awake:Crate", "enable:Crate"));
        EXPECT_TRUE(glm::all(glm::epsilonEqual(copy->transform().position(), c.position, 1e-4f)));
        EXPECT_TRUE(
            glm::all(glm::epsilonEqual(copy->get_component<Board>()->awake_position, c.position, 1e-4f)));
        EXPECT_NEAR(copy->transform().euler_angles().y, 45.0f, 1e-3f);
    }
    trace().clear();
    frames(1);
    // Two copies were made in the loop, and both start before either updates.
    EXPECT_THAT(trace(), ElementsAre("start:Crate", "start:Crate", "update:Crate", "update:Crate"));

    // At the template's own place.
    GameObject* plain = scene.instantiate(*crate);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_component<Board>()->awake_position, glm::vec3(5, 5, 5));
}

class ButtonTest : public ObjectTest {
protected:
    // Settings begins off and Main on, the opposite of what a click sets, so both changes can be
    // seen. Btn has no Board of its own, so the calls without a target reach the one on Target.
    void SetUp() override {
        run_scene("UI", R"(
            {"name": "Panel", "children": [
                {"name": "Btn", "components": [{"type": "Button",
                    "press": [{"call": "Board.Count", "arg": 3}],
                    "release": [{"call": "Board.Say", "arg": "hi"}],
                    "click": [{"call": "Board.Ping"}, {"call": "Board.Flag", "arg": false, "target": "/Target"},
                              {"set_active": "/Panel/Settings", "value": true},
                              {"set_active": "/Panel/Main", "value": false}]}]},
                {"name": "Settings", "active": false},
                {"name": "Main"}]},
            {"name": "Target", "components": [{"type": "Board"}]})");
        trace().clear();
    }
    // Looked up afresh on each call, because a test may run SetUp again and load the scene anew.
    Button& button() { return component<Button>("/Panel/Btn"); }
};

TEST_F(ButtonTest, PressReleaseAndClickRunTheirBindings) {
    button().press();
    EXPECT_THAT(trace(), ElementsAre("Count 3"));
    EXPECT_TRUE(button().pressed());
    trace().clear();
    button().release();
    // The release bindings run first, then the click bindings in the order they are listed.
    EXPECT_THAT(trace(), ElementsAre("Say hi", "Ping", "Flag false"));
    EXPECT_FALSE(button().pressed());
    EXPECT_TRUE(object("/Panel/Settings").active_self());
    EXPECT_FALSE(object("/Panel/Main").active_self());

    // A release without a press is not a click.
    trace().clear();
    button().release();
    EXPECT_THAT(trace(), ElementsAre("Say hi"));

    const std::string hi = "hi", ho = "ho";
    // The argument is compared as text through a pointer; null is passed for a binding without
    // one. Say is a release binding and Ping a click one, and both are found.
    EXPECT_TRUE(button().bound_to("Board", "Say", &hi));
    EXPECT_FALSE(button().bound_to("Board", "Say", &ho));
    EXPECT_TRUE(button().bound_to("Board", "Ping", nullptr));
    EXPECT_EQ(button().on_click[1].text(), "Board.Flag(false)");
}

TEST_F(ButtonTest, UnusableButtonDoesNothing) {
    struct Case {
        const char* what;
        std::function<void(bool)> set_usable;
    };
    // Each switch looks up its target when called, so it acts on the scene loaded by the latest
    // SetUp.
    const Case cases[] = {
        {"object off", [this](bool on) { object("/Panel/Btn").set_active(on); }},
        {"parent off", [this](bool on) { object("/Panel").set_active(on); }},
        {"component disabled", [this](bool on) { button().set_enabled(on); }},
        {"not interactable", [this](bool on) { button().interactable = on; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloads the scene so that no case inherits switches or a half-finished press from the
        // one before.
        SetUp();
        c.set_usable(false);
        button().press();
        button().release();
        EXPECT_THAT(trace(), IsEmpty());
        EXPECT_FALSE(object("/Panel/Settings").active_self());

        // Unusable between press and release: no click, not even at a later release.
        c.set_usable(true);
        button().press();
        c.set_usable(false);
        button().release();
        c.set_usable(true);
        trace().clear();
        button().release();
        // The press was dropped when the release came while unusable. Had it been kept, this
        // release would also count as a click and add "Ping" and "Flag false".
        EXPECT_THAT(trace(), ElementsAre("Say hi"));
    }
}

} // namespace
} // namespace vantor::test
