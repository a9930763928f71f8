// The steps of a mission finish, each in its one place (LevelFinish): the level recorded in "Unlock"
// for a level number only, with its "a = N" line where asked; the cut away from the hero's view; and
// the completion steps, each doing its own part only, taken in the order the finish lists them.

#include "core/store_keys.hpp"
#include "missions/level_finish.hpp"
#include "platform/test_support.hpp"
#include "support/level_table.hpp"

#include <gmock/gmock.h>

#include <limits>
#include <memory>

namespace vantor {
namespace {

using ::testing::ElementsAre;
using S = LevelFinish::Step;

// A finish of its own, for the steps: its fields are what LevelFinish is handed.
class Finisher : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Finisher>("Finisher")
                                       .field("panel", &Finisher::panel)
                                       .field("controls", &Finisher::controls)
                                       .field("camera", &Finisher::camera)
                                       .state("a", &Finisher::a)
                                       .build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }

    ObjRef panel;
    ObjRef controls;
    ObjRef camera;
    std::int32_t a = 0;
};

class CountingAds : public LocalAdService {
public:
    explicit CountingAds(int& count) : count_(count) {}
    void show_interstitial() override { ++count_; }

private:
    int& count_;
};

class LevelFinishTest : public test::EngineTest {
protected:
    LevelFinishTest() {
        write_scene("levels", test::game_level_table());
        registry.add<Finisher>();
        Services services;
        services.ads = std::make_unique<CountingAds>(interstitials);
        engine.install(std::move(services));
        engine.log().add_sink([this](LogLevel, std::string_view line) { lines.emplace_back(line); });
    }
    // The finish with its panel (off, a Probe on it), the controls and the hero's camera (on).
    Finisher&
    finish(const std::string& fields = R"("panel": "/Panel", "controls": "/Controls", "camera": "/Cam")") {
        run_scene("F", R"({"name": "Finish", "components": [{"type": "Finisher", "fields": {)" + fields +
                           R"(}}]}, {"name": "Panel", "active": false, "components": [{"type": "Probe"}]},
                           {"name": "Controls"}, {"name": "Cam"})");
        frames(1);
        lines.clear();
        return component<Finisher>("/Finish");
    }

    int interstitials = 0;
    std::vector<std::string> lines;
};

TEST_F(LevelFinishTest, TheLevelIsRecordedForALevelNumberOnlyWithItsLineWhereAsked) {
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int32_t level;
        bool recorded;
    } cases[] = {{1, true}, {5, true}, {10, true}, {0, false}, {11, false}, {-1, false}, {big, false}};
    for (const auto line : {LevelFinish::LevelLine::none, LevelFinish::LevelLine::logged}) {
        for (const auto& c : cases) {
            const bool logged = line == LevelFinish::LevelLine::logged;
            SCOPED_TRACE(testing::Message() << "level " << c.level << (logged ? ", logged" : ""));
            Finisher& f = finish();
            engine.store().set_int(keys::Levels, c.level);
            engine.store().set_int(keys::Unlock, 7);
            LevelFinish::record_level(f, f.a, line);
            EXPECT_EQ(f.a, c.level);
            EXPECT_EQ(engine.store().get_int(keys::Unlock), c.recorded ? c.level : 7);
            if (logged)
                EXPECT_THAT(lines, ElementsAre("a = " + std::to_string(c.level)));
            else
                EXPECT_THAT(lines, ElementsAre());
        }
    }
}

TEST_F(LevelFinishTest, TheCutAwaySwitchesTheControlsAndTheHerosCameraOff) {
    Finisher& f = finish();
    LevelFinish::cut_away(f, f.controls, f.camera);
    EXPECT_FALSE(object("/Controls").active_self());
    EXPECT_FALSE(object("/Cam").active_self());
    EXPECT_TRUE(errors.empty());
    // A field that holds nothing is reported; the other one is still switched.
    Finisher& g = finish(R"("panel": "/Panel", "camera": "/Cam")");
    LevelFinish::cut_away(g, g.controls, g.camera);
    EXPECT_FALSE(object("/Cam").active_self());
    EXPECT_THAT(errors, ElementsAre("Finisher: field controls is not set"));
}

TEST_F(LevelFinishTest, EachCompletionStepDoesItsOwnPartOnly) {
    struct Seen {
        bool panel;
        std::int32_t score;
        std::int32_t knockouts;
        float time_scale;
        float volume;
        int interstitials;
    };
    const struct {
        S step;
        Seen seen;
    } cases[] = {
        {S::show_panel, {true, 100, 3, 1.0f, 1.0f, 0}},
        {S::pay_reward, {false, 400, 3, 1.0f, 1.0f, 0}},
        {S::clear_knockouts, {false, 100, 0, 1.0f, 1.0f, 0}},
        {S::stop_time_and_sound, {false, 100, 3, 0.0f, 0.0f, 0}},
        {S::show_interstitial, {false, 100, 3, 1.0f, 1.0f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.step));
        Finisher& f = finish();
        engine.time().set_time_scale(1.0f);
        engine.audio().set_master_volume(1.0f);
        engine.store().set_int(keys::Secore, 100);
        engine.store().set_int(keys::Enemy, 3);
        interstitials = 0;
        LevelFinish::complete(f, f.panel, 300, {c.step});
        EXPECT_EQ(object("/Panel").active_self(), c.seen.panel);
        EXPECT_EQ(engine.store().get_int(keys::Secore), c.seen.score);
        EXPECT_EQ(engine.store().get_int(keys::Enemy), c.seen.knockouts);
        EXPECT_EQ(engine.time().time_scale(), c.seen.time_scale);
        EXPECT_EQ(engine.audio().master_volume(), c.seen.volume);
        EXPECT_EQ(interstitials, c.seen.interstitials);
        EXPECT_TRUE(errors.empty());
    }
}

// The steps run in the finish's order: what the panel sees as it comes on tells the order apart.
TEST_F(LevelFinishTest, TheCompletionStepsRunInTheOrderTheFinishGives) {
    const auto check = [this](std::initializer_list<S> steps, std::int32_t score_at_panel,
                              float time_scale_at_panel) {
        Finisher& f = finish();
        engine.time().set_time_scale(1.0f);
        engine.store().set_int(keys::Secore, 100);
        std::int32_t score_seen = -1;
        float scale_seen = -1.0f;
        probe("/Panel").when_enable = [&](test::Probe&) {
            score_seen = engine.store().get_int(keys::Secore);
            scale_seen = engine.time().time_scale();
        };
        LevelFinish::complete(f, f.panel, 300, steps);
        EXPECT_EQ(score_seen, score_at_panel);
        EXPECT_EQ(scale_seen, time_scale_at_panel);
        EXPECT_EQ(engine.store().get_int(keys::Secore), 400);
    };
    check({S::pay_reward, S::show_panel, S::stop_time_and_sound}, 400, 1.0f);
    check({S::show_panel, S::pay_reward, S::show_interstitial}, 100, 1.0f);
    check({S::show_panel, S::stop_time_and_sound, S::pay_reward}, 100, 1.0f);
    check({S::stop_time_and_sound, S::show_panel, S::pay_reward}, 100, 0.0f);

    // A completion without a panel to show is reported, and its other steps are still taken.
    Finisher& g = finish(R"("controls": "/Controls")");
    engine.store().set_int(keys::Secore, 0);
    interstitials = 0;
    LevelFinish::complete(g, g.panel, 300, {S::show_panel, S::pay_reward, S::show_interstitial});
    EXPECT_THAT(errors, ElementsAre("Finisher: field panel is not set"));
    EXPECT_EQ(engine.store().get_int(keys::Secore), 300);
    EXPECT_EQ(interstitials, 1);
}

} // namespace
} // namespace vantor
