// Frame phases, lifecycle hooks on switching objects, and scene changes by name.

#include "test_support.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <utility>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class TracingPhysics : public PhysicsStepper {
public:
    void step(Scene&, double) override { trace().push_back("physics"); }
};

DelayedAction note_after_next_frame(std::string line) {
    co_await next_frame();
    trace().push_back(line);
}

DelayedAction note_after(double wait_seconds, std::string line) {
    co_await seconds(wait_seconds);
    trace().push_back(line);
}

using FrameOrderTest = EngineTest;

TEST_F(FrameOrderTest, PhasesRunInTheDocumentedOrder) {
    write_scene("Next", scene_text("Next", probe_object("N")));
    run_scene("First",
              probe_object("A", "", probe_object("A1")) + "," + probe_object("C") + "," + probe_object("B"));
    TracingPhysics physics;
    engine.set_physics(&physics);
    probe("/A").start_action(note_after_next_frame("action"));
    probe("/B").when_update = [this](Probe& b) {
        b.scene().destroy(object("/C"));
        engine.load_scene("Next");
    };
    engine.queue_input([] { trace().push_back("input"); });
    trace().clear();

    engine.frame(Engine::fixed_delta); // exactly one physics step
    EXPECT_THAT(trace(), ElementsAre("input", "physics", "start:A", "start:A1", "start:C", "start:B",
                                     "update:A", "update:A1", "update:C", "update:B", "action", "disable:C",
                                     "disable:A", "disable:A1", "disable:B", "awake:N", "enable:N"));
    EXPECT_EQ(engine.scene_name(), "Next");

    trace().clear();
    engine.frame(Engine::fixed_delta);
    EXPECT_THAT(trace(), ElementsAre("physics", "start:N", "update:N"));
    engine.set_physics(nullptr);
}

TEST_F(FrameOrderTest, SwitchedOnDuringUpdateStartsNextFrameBeforeItsUpdate) {
    struct Case {
        const char* what;
        const char* target;
        bool by_component; // enable the behaviour rather than switch the object on
        std::vector<std::string> first_frame;
    };
    const Case cases[] = {
        {"object earlier in scene order", "Early", false, {"awake:Early", "enable:Early"}},
        {"object later in scene order", "Late", false, {"awake:Late", "enable:Late"}},
        {"disabled behaviour enabled", "Off", true, {"enable:Off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_scene("S", probe_object("Early", "\"active\": false") + "," + probe_object("Switcher") + "," +
                           probe_object("Late", "\"active\": false") + "," +
                           R"({"name": "Off", "components": [{"type": "Probe", "enabled": false}]})");
        const std::string path = std::string("/") + c.target;
        bool switched = false;
        probe("/Switcher").when_update = [&](Probe&) {
            if (std::exchange(switched, true)) return;
            if (c.by_component)
                probe(path).set_enabled(true);
            else
                object(path).set_active(true);
        };
        trace().clear();
        engine.frame(1.0 / 60);
        EXPECT_EQ(trace_of(c.target), c.first_frame);
        trace().clear();
        engine.frame(1.0 / 60);
        EXPECT_THAT(trace_of(c.target),
                    ElementsAre("start:" + std::string(c.target), "update:" + std::string(c.target)));
        trace().clear();
        engine.frame(1.0 / 60);
        EXPECT_THAT(trace_of(c.target), ElementsAre("update:" + std::string(c.target)));
    }
}

// Updates run in scene order however the objects were switched on or made: the running list keeps
// scene order through switches, copies placed under a parent, and destruction.
TEST_F(FrameOrderTest, UpdatesFollowSceneOrderWhateverTheOrderOfSwitching) {
    Scene& scene =
        run_scene("S",
                  probe_object("A", "\"active\": false", probe_object("A1")) + "," +
                      probe_object("B", "\"active\": false") + "," + probe_object("C", "\"active\": false"),
                  R"("templates": {"Fx": )" + probe_object("Fx") + "}, ");
    object("/C").set_active(true);
    object("/A").set_active(true);
    object("/A/A1").set_active(false);
    object("/B").set_active(true);
    object("/A/A1").set_active(true);
    scene.instantiate(*scene.find_template("Fx"), {}, {}, &object("/A"));
    scene.instantiate(*scene.find_template("Fx"));
    frames(1);
    trace().clear();
    frames(1);
    EXPECT_THAT(trace(),
                ElementsAre("update:A", "update:A1", "update:Fx", "update:B", "update:C", "update:Fx"));

    scene.destroy(object("/A/A1"));
    object("/B").set_active(false);
    frames(1);
    object("/B").set_active(true);
    trace().clear();
    frames(1);
    EXPECT_THAT(trace(), ElementsAre("update:A", "update:Fx", "update:B", "update:C", "update:Fx"));
}

// A start that switches on objects: one ahead in scene order starts in the same start phase, one
// behind it (already passed) and a copy made there start in the next frame.
TEST_F(FrameOrderTest, SwitchedOnDuringStartAheadOfTheWalkStartsInTheSameFrame) {
    Scene& scene = run_scene("S",
                             probe_object("Early", "\"active\": false") + "," + probe_object("A") + "," +
                                 probe_object("Late", "\"active\": false"),
                             R"("templates": {"Fx": )" + probe_object("Fx") + "}, ");
    probe("/A").when_start = [&](Probe&) {
        object("/Late").set_active(true);
        object("/Early").set_active(true);
        scene.instantiate(*scene.find_template("Fx"));
    };
    trace().clear();
    frames(1);
    EXPECT_THAT(trace(), ElementsAre("start:A", "awake:Late", "enable:Late", "awake:Early", "enable:Early",
                                     "awake:Fx", "enable:Fx", "start:Late", "update:A", "update:Late"));
    trace().clear();
    frames(1);
    EXPECT_THAT(trace(), ElementsAre("start:Early", "start:Fx", "update:Early", "update:A", "update:Late",
                                     "update:Fx"));
}

// What an object destroyed during a frame still runs in it: one destroyed at once ahead of the walk
// neither starts nor updates again, one destroyed after a delay runs until it is due, and a
// behaviour switched off and on again ahead of the walk updates in the same pass when it had started
// in an earlier frame.
TEST_F(FrameOrderTest, DestroyedAheadOfTheWalkRunsNoMore) {
    struct Case {
        const char* what;
        bool in_start; // Early acts in its start (the first frame) rather than its update (the second)
        std::function<void(Scene&, GameObject&)> act;
        std::vector<std::string> late_first, late_second, late_third;
    };
    const Case cases[] = {
        {"destroyed during update", false, [](Scene& s, GameObject& o) { s.destroy(o); },
         {"start:Late", "update:Late"}, {"disable:Late"}, {}},
        {"destroyed during start", true, [](Scene& s, GameObject& o) { s.destroy(o); },
         {"disable:Late"}, {}, {}},
        {"destroyed after a delay", false, [](Scene& s, GameObject& o) { s.destroy(o, 0.5 / 60); },
         {"start:Late", "update:Late"}, {"update:Late"},
         {"update:Late", "disable:Late"}},
        {"switched off and on again", false,
         [](Scene&, GameObject& o) {
             o.set_active(false);
             o.set_active(true);
         },
         {"start:Late", "update:Late"}, {"disable:Late", "enable:Late", "update:Late"},
         {"update:Late"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene& scene = run_scene("S", probe_object("Early") + "," + probe_object("Late"));
        int frame = 0;
        auto act = [&](Probe&) {
            if (frame == (c.in_start ? 1 : 2)) c.act(scene, object("/Late"));
        };
        (c.in_start ? probe("/Early").when_start : probe("/Early").when_update) = act;
        std::vector<std::vector<std::string>> seen;
        for (frame = 1; frame <= 3; ++frame) {
            trace().clear();
            engine.frame(1.0 / 60);
            seen.push_back(trace_of("Late"));
        }
        EXPECT_EQ(seen[0], c.late_first);
        EXPECT_EQ(seen[1], c.late_second);
        EXPECT_EQ(seen[2], c.late_third);
    }
}

// Behaviours that only start (their class keeps Behaviour's empty update) are passed by in the
// update phase; a class with an update of its own, or one that inherits one, updates.
class StartsOnly : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<StartsOnly>("StartsOnly").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void start() override { trace().push_back("start:" + game_object().name()); }
};

class ProbeKind : public Probe {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<ProbeKind>("ProbeKind").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
};

// A subclass that gives its base's table and has an update of its own: the table's class has none,
// and the update is called all the same.
class StartsAndUpdates : public StartsOnly {
public:
    void update() override { trace().push_back("update:" + game_object().name()); }
};

TEST_F(FrameOrderTest, ClassesWithoutAnUpdateOfTheirOwnAreNotUpdated) {
    EXPECT_EQ(StartsOnly::info().update_call, nullptr);
    EXPECT_NE(Probe::info().update_call, nullptr);
    EXPECT_NE(ProbeKind::info().update_call, nullptr);
    registry.add<StartsOnly>();
    registry.add<ProbeKind>();
    run_scene("S", R"({"name": "Quiet", "components": [{"type": "StartsOnly"}]},)" + probe_object("A") +
                       R"(, {"name": "Kind", "components": [{"type": "ProbeKind"}]}, {"name": "Sub"})");
    object("/Sub").add_component(std::make_shared<StartsAndUpdates>());
    trace().clear();
    frames(2);
    EXPECT_THAT(trace(), ElementsAre("start:Quiet", "start:A", "start:Kind", "start:Sub", "update:A",
                                     "update:Kind", "update:Sub", "update:A", "update:Kind", "update:Sub"));
}

class CountingPhysics : public PhysicsStepper {
public:
    void step(Scene&, double) override { ++steps; }
    int steps = 0;
};

// A long frame runs at most max_fixed_steps physics steps and drops the time left over; a short one
// carries its remainder to the next frame.
TEST_F(FrameOrderTest, LongFrameRunsAtMostTheStepCapAndDropsTheRest) {
    run_scene("S", probe_object("A"));
    CountingPhysics physics;
    engine.set_physics(&physics);
    struct Step {
        const char* what;
        double delta;
        int steps;
    };
    const Step steps[] = {
        {"a second behind", 1.0, Engine::max_fixed_steps},
        {"the rest was dropped", Engine::fixed_delta * 0.5, 0},
        {"half a step carried", Engine::fixed_delta * 0.5, 1},
        {"just under the cap", Engine::fixed_delta * (Engine::max_fixed_steps - 0.5),
         Engine::max_fixed_steps - 1},
        {"its half step carried", Engine::fixed_delta * 0.5, 1},
    };
    for (const auto& s : steps) {
        physics.steps = 0;
        engine.frame(s.delta);
        EXPECT_EQ(physics.steps, s.steps) << s.what;
    }
    engine.set_physics(nullptr);
}

TEST_F(FrameOrderTest, HooksFollowSwitchingOfObjectsAndParents) {
    // P (off) > C > G (off); D carries a disabled Probe.
    run_scene("S", probe_object("P", "\"active\": false",
                                probe_object("C", "", probe_object("G", "\"active\": false"))) +
                       "," + R"({"name": "D", "components": [{"type": "Probe", "enabled": false}]})");
    EXPECT_THAT(trace(), ElementsAre("awake:D")); // awake even while disabled; nothing of P's tree yet

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    auto on = [this](const char* path, bool value) {
        return [this, path, value] { object(path).set_active(value); };
    };
    auto enable = [this](const char* path, bool value) {
        return [this, path, value] { probe(path).set_enabled(value); };
    };
    const Step steps[] = {
        {"child on under an inactive parent", on("/P/C/G", true), {}},
        {"parent on wakes the tree",
         on("/P", true),
         {"awake:P", "enable:P", "awake:C", "enable:C", "awake:G", "enable:G"}},
        {"first frame starts each once",
         [this] { frames(1); },
         {"start:P", "start:C", "start:G", "update:P", "update:C", "update:G"}},
        {"parent off", on("/P", false), {"disable:P", "disable:C", "disable:G"}},
        {"child off under an inactive parent", on("/P/C", false), {}},
        {"parent on again: no second awake, child stays off", on("/P", true), {"enable:P"}},
        {"child on", on("/P/C", true), {"enable:C", "enable:G"}},
        {"no second start", [this] { frames(1); }, {"update:P", "update:C", "update:G"}},
        {"leaf off", on("/P/C/G", false), {"disable:G"}},
        {"leaf on", on("/P/C/G", true), {"enable:G"}},
        {"disabled behaviour enabled", enable("/D", true), {"enable:D"}},
        {"its object off", on("/D", false), {"disable:D"}},
        {"disabled while its object is off", enable("/D", false), {}},
        {"object on with the behaviour disabled", on("/D", true), {}},
        {"enabled again", enable("/D", true), {"enable:D"}},
        {"switching to the current state", on("/P", true), {}},
    };
    for (const auto& s : steps) {
        trace().clear();
        s.act();
        EXPECT_EQ(trace(), s.expected) << s.what;
    }
}

TEST_F(FrameOrderTest, HookThatSwitchesAChildOffKeepsItAsleep) {
    run_scene("S", probe_object("P", "\"active\": false", probe_object("C")));
    probe("/P").when_enable = [this](Probe&) { object("/P/C").set_active(false); };
    object("/P").set_active(true);
    EXPECT_THAT(trace(), ElementsAre("awake:P", "enable:P"));
    EXPECT_FALSE(probe("/P/C").awoken());
    frames(1);
    EXPECT_THAT(trace_of("C"), IsEmpty());
}

// Hooks that switch the object or its siblings while it is being switched: every behaviour still
// gets its hooks in pairs, awake first.
TEST_F(FrameOrderTest, HooksThatSwitchSiblingsOrTheirOwnObjectKeepHooksPaired) {
    run_scene("S", R"({"name": "X", "active": false, "components": [
                         {"type": "Probe"}, {"type": "Probe"}, {"type": "Probe", "enabled": false}]})");
    auto probes = [this] {
        std::vector<Probe*> out;
        for (const auto& c : object("/X").components())
            out.push_back(dynamic_cast<Probe*>(c.get()));
        return out;
    };
    auto count = [](const std::string& line) { return std::count(trace().begin(), trace().end(), line); };
    const auto p = probes();

    // The first one's on_enable turns the second off before it woke and the third on.
    p[0]->when_enable = [&](Probe&) {
        p[1]->set_enabled(false);
        p[2]->set_enabled(true);
    };
    object("/X").set_active(true);
    EXPECT_EQ(count("awake:X"), 3);
    EXPECT_EQ(count("enable:X"), 2); // the first and the third, once each
    EXPECT_EQ(count("disable:X"), 0);
    p[0]->when_enable = nullptr;

    // The first one's on_disable switches the object straight back on: it stays on, the others
    // never see it go, and their delayed actions keep running.
    p[0]->when_disable = [once = false](Probe& self) mutable {
        if (!std::exchange(once, true)) self.game_object().set_active(true);
    };
    p[2]->start_action(note_after(100.0, "late"));
    trace().clear();
    object("/X").set_active(false);
    EXPECT_TRUE(object("/X").active_in_hierarchy());
    EXPECT_THAT(trace(), ElementsAre("disable:X", "enable:X"));
    EXPECT_EQ(p[2]->running_actions(), 1);
}

using SceneChangeTest = EngineTest;

TEST_F(SceneChangeTest, OldSceneRunsToTheEndOfTheFrameAndItsActionsEnd) {
    write_scene("Next", scene_text("Next", probe_object("N")));
    run_scene("First", probe_object("A") + "," + probe_object("B"));
    probe("/A").when_update = [this](Probe&) { engine.load_scene("Next"); };
    const ActionStatus due = probe("/B").start_action(note_after_next_frame("old action due"));
    const ActionStatus waiting = probe("/B").start_action(note_after(5.0, "old action late"));
    trace().clear();

    engine.frame(1.0 / 60);
    EXPECT_THAT(trace(), ElementsAre("start:A", "start:B", "update:A", "update:B", "old action due",
                                     "disable:A", "disable:B", "awake:N", "enable:N"));
    EXPECT_EQ(due->state, ActionState::done);
    EXPECT_EQ(waiting->state, ActionState::ended_early);
    EXPECT_EQ(engine.scheduler().running_count(), 0u);

    // The new scene's actions run; the old one's never come back.
    probe("/N").start_action(note_after_next_frame("new action"));
    trace().clear();
    frames(400);
    EXPECT_EQ(std::count(trace().begin(), trace().end(), "new action"), 1);
    EXPECT_EQ(std::count(trace().begin(), trace().end(), "old action late"), 0);
    EXPECT_EQ(trace().front(), "start:N");
}

DelayedAction call_after_next_frame(std::function<void()> fn) {
    co_await next_frame();
    fn();
    trace().push_back("action went on");
}

// A change at once asked for while the frame walks the scene's behaviours waits for the frame's end:
// the rest of the frame still runs on live behaviours.
TEST_F(SceneChangeTest, ChangeAtOnceDuringAFrameWaitsForTheFrameEnd) {
    struct Case {
        const char* what;
        bool from_action;
        bool program_start;
        const char* scene_after;
    };
    const Case cases[] = {
        {"scene load from an update", false, false, "Next"},
        {"scene load from a delayed action", true, false, "Next"},
        {"program start from an update", false, true, ""},
        {"program start from a delayed action", true, true, ""},
    };
    write_scene("Next", scene_text("Next", probe_object("N")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_scene("First", probe_object("A") + "," + probe_object("B"));
        frames(1);
        auto change = [this, &c] {
            if (c.program_start)
                engine.program_start();
            else
                EXPECT_EQ(engine.load_scene_now("Next"), std::nullopt);
        };
        if (c.from_action) {
            probe("/A").start_action(call_after_next_frame(change));
            probe("/B").start_action(note_after_next_frame("second action"));
        } else {
            probe("/A").when_update = [&change](Probe&) { change(); };
        }
        errors.clear();
        trace().clear();
        engine.frame(1.0 / 60);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr("during a frame"));
        EXPECT_EQ(engine.scene_name(), c.scene_after);
        std::vector<std::string> expected = {"update:A", "update:B", "disable:A", "disable:B"};
        if (c.from_action) expected.insert(expected.begin() + 2, {"action went on", "second action"});
        if (!c.program_start) expected.insert(expected.end(), {"awake:N", "enable:N"});
        EXPECT_EQ(trace(), expected);
    }
}

TEST_F(SceneChangeTest, ObjectsMadeWhileTheSceneLeavesStayAsleep) {
    write_scene("Next", scene_text("Next", probe_object("N")));
    run_scene("First", probe_object("A") + "," + probe_object("B"),
              R"("templates": {"Fx": )" + probe_object("Fx") + "}, ");
    // Enough copies to move the scene's list of top-level objects while it is being walked.
    probe("/A").when_disable = [](Probe& self) {
        for (int i = 0; i < 64; ++i)
            self.scene().instantiate(*self.scene().find_template("Fx"));
    };
    trace().clear();
    engine.load_scene("Next");
    frames(1);
    EXPECT_EQ(engine.scene_name(), "Next");
    EXPECT_THAT(trace_of("Fx"), IsEmpty());
    EXPECT_EQ(trace_of("B"), (std::vector<std::string>{"start:B", "update:B", "disable:B"}));
}

TEST_F(SceneChangeTest, BadSceneKeepsTheRunningOneAndLogsAnError) {
    struct Case {
        const char* what;
        const char* name;
        const char* text; // nullptr: no file
        const char* fragment;
    };
    const Case cases[] = {
        {"syntax error", "Broken", "{\"scene\": \"Broken\",, \"objects\": []}",
         "Broken.json: line 1, column 20"},
        {"no such file", "Missing", nullptr, "cannot be read"},
        {"unknown class", "Unknown",
         R"({"scene": "Unknown", "objects": [{"name": "X", "components": [{"type": "Nope"}]}]})",
         "Unknown.json: /objects/0/components/0/type: unknown component type \"Nope\""},
        {"file of another scene", "Other", R"({"scene": "First", "objects": []})", "Other.json: /scene"},
        {"not a scene name", "../First", nullptr, "letters, digits and '_' only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene& first = run_scene("First", probe_object("A"));
        if (c.text) write_scene(c.name, c.text);
        frames(1);
        errors.clear();
        trace().clear();
        engine.load_scene(c.name);
        engine.frame(1.0 / 60);
        EXPECT_EQ(engine.scene(), &first);
        EXPECT_FALSE(engine.scene_load_pending());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(c.fragment));
        EXPECT_THAT(trace(), ElementsAre("update:A")); // nothing left or woke

        EXPECT_EQ(engine.load_scene_now(c.name).has_value(), true);
        EXPECT_EQ(engine.scene(), &first);
    }
}

// A behaviour with program-lifetime state, as the game's singletons and carried flags have.
class Counter : public Behaviour {
public:
    static inline int count = 0;
    static const ClassInfo& info() {
        static const ClassInfo i =
            ClassBuilder<Counter>("Counter").static_field("count", &Counter::count, 7).build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void start() override { ++count; }
};

TEST_F(SceneChangeTest, StaticsOutliveSceneLoadsAndAreRestoredAtProgramStart) {
    registry.add<Counter>();
    Counter::count = 100; // left over from an earlier program run in this process
    engine.program_start();
    EXPECT_EQ(Counter::count, 7);

    const std::string counter = R"({"name": "C", "components": [{"type": "Counter"}]})";
    write_scene("Second", scene_text("Second", counter));
    run_scene("First", counter);
    frames(1);
    engine.load_scene("Second");
    frames(2);
    EXPECT_EQ(Counter::count, 9); // one start in each scene, nothing reset by the load

    engine.program_start();
    EXPECT_EQ(Counter::count, 7);
    EXPECT_EQ(engine.scene(), nullptr);
}

} // namespace
} // namespace vantor::test
