// Delayed actions: when waits end, how actions start, and how they end with their object.

#include "test_support.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Waits once and notes the frame in which the wait ended.
DelayedAction wait_once(WaitFor wait, Engine* engine, std::int64_t* ended_in) {
    co_await wait;
    *ended_in = static_cast<std::int64_t>(engine->time().frame());
}

// `name` is taken by value, so the coroutine keeps its own copy and can still read it after the
// wait. A reference would dangle once the caller's temporary string was gone.
DelayedAction two_steps(std::string name) {
    trace().push_back(name + " before");
    co_await next_frame();
    trace().push_back(name + " after");
}

DelayedAction note_after(double wait_seconds, std::string line) {
    co_await seconds(wait_seconds);
    trace().push_back(line);
}

// Never ends by itself, so it goes quiet only when something outside ends it. Each live copy
// writes one "tick" per frame, which lets a test count how many are still running.
DelayedAction tick_forever() {
    for (;;) {
        co_await next_frame();
        trace().push_back("tick");
    }
}

// Starts `inner` on `other` from within its own body, then waits.
DelayedAction starts_another(Behaviour* other) {
    trace().push_back("outer 1");
    // Starting runs the inner body to its first wait before this call returns, so "inner before"
    // falls between "outer 1" and "outer 2".
    other->start_action(two_steps("inner"));
    trace().push_back("outer 2");
    co_await next_frame();
    trace().push_back("outer 3");
}

// Switches its own object off (and maybe on again), then waits.
DelayedAction switch_self_off(GameObject* self, bool wait_first, bool back_on) {
    if (wait_first) co_await next_frame();
    trace().push_back("1");
    // Ends the object's actions, this one included, but the body that is running is not cut off
    // here: it goes on to its next wait, which is why "2" is still written. Switching back on
    // before that wait does not save it.
    self->set_active(false);
    if (back_on) self->set_active(true);
    trace().push_back("2");
    co_await next_frame();
    trace().push_back("3");
}

// One handler takes no argument and one takes an int, so invoke can be tried on a handler it
// accepts and on one it must refuse.
class Gun : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i =
            ClassBuilder<Gun>("Gun").handler("Fire", &Gun::fire).handler("Aim", &Gun::aim).build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void fire() { fired_in.push_back(engine().time().frame()); }
    void aim(int) {}
    std::vector<std::uint64_t> fired_in;
};

// The trace lines written by action bodies (the Probe hooks write "hook:OBJECT").
std::vector<std::string> action_lines() {
    std::vector<std::string> out;
    // Telling the lines apart by the colon works only while no action writes one itself; such a
    // line would be dropped here as a hook line.
    std::copy_if(trace().begin(), trace().end(), std::back_inserter(out),
                 [](const std::string& line) { return line.find(':') == std::string::npos; });
    return out;
}

class DelayedActionTest : public EngineTest {
protected:
    DelayedActionTest() { registry.add<Gun>(); }
    void run_actors() {
        run_scene("Actors", probe_object("A", "", probe_object("A1")) + "," + probe_object("B") + "," +
                                R"({"name": "G", "components": [{"type": "Gun"}]})");
    }
};

TEST_F(DelayedActionTest, WaitEndsInTheFirstLaterFrameWhoseCountedTimeReachesIt) {
    struct Case {
        const char* what;
        WaitKind kind;
        double wait;
        double dt;
        float scale;
        bool from_update; // started in an update rather than between frames
        int frames;       // after the frame it started in; 0: not within 600 frames
    };
    // A scaled wait counts dt times the scale per frame, a real one plain dt. At 60 fps 0.04 s is
    // still open after two frames (0.033 s) and ends in the third (0.05 s); at 50 fps and half
    // speed each frame counts 0.01 s, so 1 s takes 100. As a float, 1/50 is slightly below 0.02,
    // so 150 such frames add up to just under 3 s, and the wait must still end in the 150th.
    const Case cases[] = {
        {"3 s at 50 fps", WaitKind::scaled, 3.0, 1.0 / 50, 1.0f, false, 150},
        {"3 s at 60 fps", WaitKind::scaled, 3.0, 1.0 / 60, 1.0f, false, 180},
        {"3 s at 30 fps", WaitKind::scaled, 3.0, 1.0 / 30, 1.0f, false, 90},
        {"3 s at 60 fps from an update", WaitKind::scaled, 3.0, 1.0 / 60, 1.0f, true, 180},
        {"3 s at 50 fps, float frame times", WaitKind::scaled, 3.0, double(1.0f / 50), 1.0f, false, 150},
        {"3 s at 60 fps, float frame times", WaitKind::scaled, 3.0, double(1.0f / 60), 1.0f, false, 180},
        {"real 3 s at 30 fps", WaitKind::real, 3.0, 1.0 / 30, 1.0f, true, 90},
        {"0.04 s at 60 fps", WaitKind::scaled, 0.04, 1.0 / 60, 1.0f, false, 3},
        {"shorter than a frame", WaitKind::scaled, 0.001, 1.0 / 60, 1.0f, true, 1},
        {"zero", WaitKind::scaled, 0.0, 1.0 / 60, 1.0f, false, 1},
        {"zero from an update", WaitKind::scaled, 0.0, 1.0 / 60, 1.0f, true, 1},
        {"next frame", WaitKind::next_frame, 0.0, 1.0 / 60, 1.0f, false, 1},
        {"next frame from an update", WaitKind::next_frame, 0.0, 1.0 / 60, 1.0f, true, 1},
        {"scaled at half speed", WaitKind::scaled, 1.0, 1.0 / 50, 0.5f, false, 100},
        {"real at double speed", WaitKind::real, 1.0, 1.0 / 50, 2.0f, false, 50},
        {"scaled at time scale 0 stands still", WaitKind::scaled, 0.5, 1.0 / 60, 0.0f, false, 0},
        {"zero at time scale 0", WaitKind::scaled, 0.0, 1.0 / 60, 0.0f, false, 1},
        {"real at time scale 0 goes on", WaitKind::real, 0.5, 1.0 / 60, 0.0f, false, 30},
        {"100 s at 60 fps", WaitKind::scaled, 100.0, 1.0 / 60, 1.0f, false, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.program_start();
        run_actors();
        engine.time().set_time_scale(c.scale);
        std::int64_t ended_in = -1;
        std::int64_t started_in = -1;
        ActionStatus status;
        auto begin = [&] {
            started_in = static_cast<std::int64_t>(engine.time().frame());
            status = probe("/A").start_action(wait_once(WaitFor(c.kind, c.wait), &engine, &ended_in));
        };
        bool begun = false;
        if (c.from_update) {
            // The hook runs in every update while the frames below go by; the exchange lets only
            // the first one through, so a single action is started and `started_in` is not
            // overwritten.
            probe("/A").when_update = [&](Probe&) {
                if (!std::exchange(begun, true)) begin();
            };
            engine.frame(c.dt);
        } else {
            begin();
        }
        // Holds for the zero waits too: a wait of 0 s does not end where it began but gives way
        // until the next frame.
        ASSERT_EQ(status->state, ActionState::running);
        // Five frames to spare let a late wait end and show its real frame count in the failure,
        // rather than just -1.
        const int limit = c.frames > 0 ? c.frames + 5 : 600;
        for (int i = 0; i < limit && ended_in < 0; ++i)
            engine.frame(c.dt);
        if (c.frames > 0) {
            EXPECT_EQ(ended_in - started_in, c.frames);
            EXPECT_EQ(status->state, ActionState::done);
        } else {
            EXPECT_EQ(ended_in, -1);
            EXPECT_EQ(status->state, ActionState::running);
        }
    }
}

TEST_F(DelayedActionTest, ScaledWaitPausesWhileTimeStandsStill) {
    run_actors();
    std::int64_t scaled_end = -1, real_end = -1;
    probe("/A").start_action(wait_once(seconds(1.0), &engine, &scaled_end));
    probe("/A").start_action(wait_once(real_seconds(1.0), &engine, &real_end));
    frames(25, 1.0 / 50);               // 0.5 s of both
    engine.time().set_time_scale(0.0f); // from frame 26 on
    frames(100, 1.0 / 50);              // real time goes on, scaled time stands
    engine.time().set_time_scale(1.0f); // from frame 126 on
    frames(30, 1.0 / 50);
    // Real: 25 frames before the stop and 25 during it make 50 times 0.02 s. Scaled: 25 before,
    // none of the 100 in between and 25 after, so it ends in frame 150.
    EXPECT_EQ(real_end, 50);
    EXPECT_EQ(scaled_end, 150);
}

TEST_F(DelayedActionTest, StartRunsTheBodyToItsFirstWait) {
    run_actors();
    const ActionStatus status = probe("/B").start_action(two_steps("solo"));
    // No frame has run yet: the hook lines come from loading the scene, and "solo before" from the
    // start_action call itself.
    EXPECT_THAT(trace(), ElementsAre("awake:A", "enable:A", "awake:A1", "enable:A1", "awake:B", "enable:B",
                                     "solo before"));
    EXPECT_EQ(status->state, ActionState::running);
    EXPECT_EQ(probe("/B").running_actions(), 1);

    // One started from another's body also runs at once, and both resume in the order they started.
    trace().clear();
    probe("/A").start_action(starts_another(&probe("/B")));
    EXPECT_THAT(trace(), ElementsAre("outer 1", "inner before", "outer 2"));
    trace().clear();
    frames(1);
    std::erase_if(trace(), [](const std::string& l) { return l.find(':') != std::string::npos; });
    // The order is that of the starts, not of the first waits: outer was started before inner,
    // though inner reached its wait first.
    EXPECT_THAT(trace(), ElementsAre("solo after", "outer 3", "inner after"));
    EXPECT_EQ(status->state, ActionState::done);
    EXPECT_EQ(probe("/B").running_actions(), 0);
    EXPECT_EQ(engine.scheduler().running_count(), 0u);
}

// A lambda handed to start_action with its arguments: the action owns them, and they are read after
// waits, long after the statement that started it (ASan checks). Captures are refused at compile time
// (tests/platform/compile_fail).
TEST_F(DelayedActionTest, CallableHandedOverLivesAsLongAsItsAction) {
    run_actors();
    trace().clear();
    const std::string name(40, 'n'); // long enough to live on the heap
    // The second argument is a temporary that is gone when this statement ends, while `tail` is
    // read in later frames. It holds "ttt", so each of the two rounds writes "nn" and "ttt"
    // joined.
    const ActionStatus status = probe("/B").start_action(
        [](std::string label, std::string tail, int times) -> DelayedAction {
            for (int i = 0; i < times; ++i) {
                co_await next_frame();
                trace().push_back(label.substr(0, 2) + tail);
            }
            co_await seconds(0.1);
            trace().push_back("end " + label.substr(0, 1));
        },
        name, std::string(40, 't').substr(0, 3), 2);
    const ActionStatus ended = probe("/A/A1").start_action(
        [](std::string label) -> DelayedAction {
            co_await next_frame();
            trace().push_back(label);
        },
        name);
    // No frame has run since the start, so this action is still at its first wait when it is
    // ended, and its label is never written.
    object("/A/A1").set_active(false);
    frames(10);
    EXPECT_THAT(action_lines(), ElementsAre("nnttt", "nnttt", "end n"));
    EXPECT_EQ(status->state, ActionState::done);
    EXPECT_EQ(ended->state, ActionState::ended_early);
    EXPECT_EQ(engine.scheduler().running_count(), 0u);
}

// A member coroutine and a member function pointer with its object both run as they are written.
TEST_F(DelayedActionTest, MemberCoroutinesRunAsWritten) {
    // A member coroutine holds only a pointer to its object, not a copy, so `steps` must live
    // until both actions are done. They wait once and twice, which fits in the three frames run
    // below and gives three lines in all.
    struct Steps {
        std::string label;
        DelayedAction run(int n) {
            for (int i = 0; i < n; ++i) {
                co_await next_frame();
                trace().push_back(label);
            }
        }
    };
    run_actors();
    trace().clear();
    Steps steps{"member"};
    probe("/B").start_action(steps.run(1));
    probe("/B").start_action(&Steps::run, &steps, 2);
    frames(3);
    EXPECT_THAT(action_lines(), ElementsAre("member", "member", "member"));
}

TEST_F(DelayedActionTest, ActionOnAnInactiveObjectNeverStarts) {
    run_actors();
    object("/A/A1").set_active(false);
    trace().clear();
    // The body is not entered at all, not even up to its first wait, so "x before" is missing too.
    // The caller still gets a status it can read.
    const ActionStatus status = probe("/A/A1").start_action(two_steps("x"));
    EXPECT_EQ(status->state, ActionState::ended_early);
    EXPECT_THAT(trace(), IsEmpty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("/A/A1"));
    object("/A/A1").set_active(true);
    frames(2);
    EXPECT_EQ(std::count(trace().begin(), trace().end(), "x after"), 0);
}

TEST_F(DelayedActionTest, SwitchingTheObjectOffOrDestroyingItEndsItsActionsForGood) {
    struct Case {
        const char* what;
        const char* path; // what is switched off or destroyed; the action belongs to /A/A1
        bool destroy;
    };
    const Case cases[] = {
        {"own object switched off", "/A/A1", false},
        {"parent switched off", "/A", false},
        {"own object destroyed", "/A/A1", true},
        {"parent destroyed", "/A", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_actors();
        const ActionStatus ticking = probe("/A/A1").start_action(tick_forever());
        const ActionStatus waiting = probe("/A/A1").start_action(note_after(0.5, "w after"));
        const ActionStatus other = probe("/B").start_action(tick_forever());
        frames(1);
        if (c.destroy) {
            engine.scene()->destroy(object(c.path));
            frames(1); // destroyed at the end of this frame
        } else {
            Probe& owner = probe("/A/A1");
            object(c.path).set_active(false);
            // Checked with no frame in between: switching off ends the actions at once, also when
            // it is the parent that goes off.
            EXPECT_EQ(owner.running_actions(), 0);
            // On again, so that an action that had merely been paused would show itself in the
            // frames below.
            object(c.path).set_active(true);
        }
        EXPECT_EQ(ticking->state, ActionState::ended_early);
        EXPECT_EQ(waiting->state, ActionState::ended_early);
        EXPECT_EQ(other->state, ActionState::running);
        trace().clear();
        frames(30);
        // With A1's ticker alive as well there would be 60. At 60 fps the 0.5 s wait would have
        // come due in the 30th frame after its start, and at least 31 are run, so "w after" is not
        // missing for lack of time.
        EXPECT_EQ(std::count(trace().begin(), trace().end(), "tick"), 30); // only the other one
        EXPECT_EQ(std::count(trace().begin(), trace().end(), "w after"), 0);
    }
}

TEST_F(DelayedActionTest, ActionThatSwitchesItsObjectOffRunsToItsNextWaitThenEnds) {
    struct Case {
        const char* what;
        bool wait_first;
        bool back_on;
    };
    const Case cases[] = {
        {"while starting", false, false},
        {"when resumed", true, false},
        {"off and on again before waiting", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_actors();
        // Started first and sitting in its own wait while the other action switches the object
        // off: it shows that the whole object's actions end, not just the one that did the
        // switching.
        const ActionStatus sibling = probe("/A/A1").start_action(tick_forever());
        trace().clear();
        const ActionStatus status =
            probe("/A/A1").start_action(switch_self_off(&object("/A/A1"), c.wait_first, c.back_on));
        frames(c.wait_first ? 1 : 0);
        std::erase_if(trace(),
                      [](const std::string& l) { return l.find(':') != std::string::npos || l == "tick"; });
        EXPECT_THAT(trace(), ElementsAre("1", "2"));
        EXPECT_EQ(status->state, ActionState::ended_early);
        EXPECT_EQ(sibling->state, ActionState::ended_early);
        // The object is put back on so that its being off cannot be the reason why "3" and "tick"
        // stay away.
        object("/A/A1").set_active(true);
        trace().clear();
        frames(5);
        EXPECT_EQ(std::count(trace().begin(), trace().end(), "3"), 0);
        EXPECT_EQ(std::count(trace().begin(), trace().end(), "tick"), 0);
    }
}

TEST_F(DelayedActionTest, InvokeCallsTheHandlerAfterTheDelay) {
    run_actors();
    Gun& gun = component<Gun>("/G");
    frames(10);
    gun.invoke("Fire", 0.5f);
    gun.invoke("Fire", 0.0f);
    frames(40);
    // At 60 fps 0.5 s is 30 frames, so the call made after frame 10 fires in frame 40. A delay of
    // 0 means the next frame, 11, although it was invoked second.
    EXPECT_THAT(gun.fired_in, ElementsAre(11u, 40u));

    // Handlers that do not exist or take an argument are refused with an error line.
    gun.invoke("Reload", 0.1f);
    gun.invoke("Aim", 0.1f);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("Reload"));
    EXPECT_THAT(errors[1], HasSubstr("Aim"));
    EXPECT_EQ(gun.running_actions(), 0);

    // Switched off before the delay is over: never called, even once back on.
    gun.invoke("Fire", 0.2f);
    // Five frames fall short of the 12 that 0.2 s takes, so the call is still pending when the
    // object goes off.
    frames(5);
    object("/G").set_active(false);
    object("/G").set_active(true);
    frames(30);
    EXPECT_EQ(gun.fired_in.size(), 2u);
}

} // namespace
} // namespace vantor::test
