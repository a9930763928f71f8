// Colliders, bodies and their contact hooks through real frames: one physics step per frame, so
// that each frame's trace is one step's delivery.

#include "platform/physics/collider.hpp"
#include "platform/physics/nav_agent.hpp"
#include "platform/physics/physics_system.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>

#include <functional>
#include <string>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Writes each contact hook as "hook:SELF<OTHER" ("enter:Zone<Hero"); a test may hang work on enter.
class ContactProbe : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<ContactProbe>("ContactProbe").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }

    void on_trigger_enter(Collider& other) override {
        note("enter", other);
        if (when_enter) when_enter(*this, other);
    }
    void on_trigger_stay(Collider& other) override { note("stay", other); }
    void on_trigger_exit(Collider& other) override { note("exit", other); }
    void on_collision_enter(Collision& c) override {
        note("hit", c.collider);
        normal = c.normal;
    }

    std::function<void(ContactProbe&, Collider&)> when_enter;
    glm::vec3 normal{0.0f};

private:
    void note(const char* hook, Collider& other) {
        trace().push_back(std::string(hook) + ":" + game_object().name() + "<" + other.game_object().name());
    }
};

std::string zone(const std::string& name, const std::string& position, const std::string& keys = "") {
    return R"({"name": ")" + name + R"(", "position": )" + position + (keys.empty() ? "" : ", " + keys) +
           R"(, "components": [{"type": "Collider", "size": [2, 2, 2], "trigger": true}, {"type": "ContactProbe"}]})";
}

// A kinematic capsule with its feet at its position, 1.8 m tall.
std::string walker(const std::string& name, const std::string& position, const std::string& keys = "") {
    return R"({"name": ")" + name + R"(", "tag": "Player", "position": )" + position +
           (keys.empty() ? "" : ", " + keys) +
           R"(, "components": [{"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                {"type": "RigidBody", "kinematic": true}, {"type": "ContactProbe"}]})";
}

class PhysicsSystemTest : public EngineTest {
protected:
    PhysicsSystemTest() {
        registry.add<ContactProbe>();
        registry.hooks.hero_tag = "Player"; // the walkers' tag, as a game sets its hero's
    }

    // One frame of exactly one physics step; what it delivered.
    std::vector<std::string> step() {
        trace().clear();
        engine.frame(Engine::fixed_delta);
        return trace();
    }
    void move(std::string_view path, glm::vec3 p) { object(path).transform().set_position(p); }
};

TEST_F(PhysicsSystemTest, EnterStayAndExitComeInTheStepsThatBeginContinueAndEndTheOverlap) {
    // Static geometry inside the volume never meets it: volumes pair with the hero and bodies only.
    run_scene("S", zone("Zone", "[0, 1, 0]") + "," + walker("Hero", "[5, 0, 0]") +
                       R"(, {"name": "Rock", "position": [0, 1, 0], "components": [{"type": "Collider"}]})");
    EXPECT_THAT(step(), IsEmpty());
    move("/Hero", {0.5f, 0, 0});
    EXPECT_THAT(step(), ElementsAre("enter:Zone<Hero", "enter:Hero<Zone"));
    EXPECT_THAT(step(), ElementsAre("stay:Zone<Hero", "stay:Hero<Zone"));
    move("/Hero", {1.35f, 0, 0}); // the capsule's side just touches the box's face at x 1
    EXPECT_THAT(step(), ElementsAre("stay:Zone<Hero", "stay:Hero<Zone"));
    move("/Hero", {1.5f, 0, 0});
    EXPECT_THAT(step(), ElementsAre("exit:Zone<Hero", "exit:Hero<Zone"));
    EXPECT_THAT(step(), IsEmpty());
    // In and out between two steps: nothing happened at any step's end.
    move("/Hero", {0, 0, 0});
    move("/Hero", {5, 0, 0});
    EXPECT_THAT(step(), IsEmpty());
}

// The hero group is the game's word: a solid collider is in it when its object carries the hero's
// tag the game set (GameHooks::hero_tag), exactly; with none set, no object is. A static hero (no
// body) meets volumes only through that group.
TEST_F(PhysicsSystemTest, TheHeroGroupFollowsTheHeroTagTheGameSet) {
    struct Case {
        const char* hero_tag;
        const char* object_tag;
        bool meets;
    };
    const Case cases[] = {
        {"Player", "Player", true},   {"Hero", "Hero", true}, {"Hero", "Player", false},
        {"Player", "Player1", false}, {"", "", false},        {"", "Player", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "hero tag \"" << c.hero_tag << "\", object tagged \"" << c.object_tag << "\"");
        registry.hooks.hero_tag = c.hero_tag;
        run_scene(
            "S",
            zone("Zone", "[0, 1, 0]") + R"(, {"name": "Statue", "tag": ")" + c.object_tag +
                R"(", "position": [5, 1, 0], "components": [{"type": "Collider"}, {"type": "ContactProbe"}]})");
        EXPECT_THAT(step(), IsEmpty());
        move("/Statue", {0.5f, 1, 0});
        if (c.meets)
            EXPECT_THAT(step(), ElementsAre("enter:Zone<Statue", "enter:Statue<Zone"));
        else
            EXPECT_THAT(step(), IsEmpty());
    }
}

TEST_F(PhysicsSystemTest, SwitchingEitherSideOffEndsTheContactAndOnAgainBeginsIt) {
    run_scene("S", zone("Zone", "[0, 1, 0]") + "," + walker("Hero", "[0, 0, 0]"));
    EXPECT_THAT(step(), ElementsAre("enter:Zone<Hero", "enter:Hero<Zone"));

    object("/Hero").set_active(false); // the switched-off side hears nothing
    EXPECT_THAT(step(), ElementsAre("exit:Zone<Hero"));
    EXPECT_THAT(step(), IsEmpty());
    object("/Hero").set_active(true);
    EXPECT_THAT(step(), ElementsAre("enter:Zone<Hero", "enter:Hero<Zone"));

    object("/Zone").set_active(false); // a volume switched off around the body
    EXPECT_THAT(step(), ElementsAre("exit:Hero<Zone"));
    object("/Zone").set_active(true);
    EXPECT_THAT(step(), ElementsAre("enter:Zone<Hero", "enter:Hero<Zone"));

    // Off and on between two steps: the contact ends and begins again in the same step.
    object("/Hero").set_active(false);
    object("/Hero").set_active(true);
    EXPECT_THAT(step(),
                ElementsAre("exit:Zone<Hero", "exit:Hero<Zone", "enter:Zone<Hero", "enter:Hero<Zone"));

    // A disabled collider is out of the world as well; the behaviours beside it still hear.
    component<Collider>("/Zone").set_enabled(false);
    EXPECT_THAT(step(), ElementsAre("exit:Zone<Hero", "exit:Hero<Zone"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(PhysicsSystemTest, ADestroyedObjectReachesNoHookAndItsPartnerHearsNoExitOfIt) {
    run_scene("S", zone("Zone", "[0, 1, 0]") + "," + walker("Hero", "[0, 0, 0]") + "," +
                       walker("Other", "[0, 0, 0.2]"));
    EXPECT_THAT(step(),
                ElementsAre("enter:Zone<Hero", "enter:Hero<Zone", "enter:Zone<Other", "enter:Other<Zone"));
    engine.scene()->destroy(object("/Hero"));
    // Switched off, then destroyed: its contact ends in the next step, which skips it as well.
    object("/Other").set_active(false);
    engine.scene()->destroy(object("/Other"));
    // Still in the world until the frame's end: the step of this frame skips them already.
    EXPECT_THAT(step(), IsEmpty());
    EXPECT_THAT(step(), IsEmpty());
    EXPECT_EQ(engine.scene()->find_path("/Hero"), nullptr);
}

// A's enter is delivered first (lower body id); its hook destroys B, or switches it off, before
// B's begin comes: B hears nothing of the zone then, nor later, and the zone no exit of B.
TEST_F(PhysicsSystemTest, AHookThatDestroysOrSwitchesOffAnotherObjectStopsItsLaterDeliveries) {
    for (const bool destroy : {true, false}) {
        run_scene("S", zone("Zone", "[0, 1, 0]") + "," + walker("A", "[5, 0, 0]") + "," +
                           walker("B", "[5, 0, 3]"));
        component<ContactProbe>("/Zone").when_enter = [destroy](ContactProbe& self, Collider& other) {
            GameObject& b = *self.scene().find_path("/B");
            if (other.game_object().name() != "A") return;
            if (destroy)
                self.scene().destroy(b);
            else
                b.set_active(false);
        };
        move("/A", {0, 0, 0.2f});
        move("/B", {0, 0, -0.2f});
        EXPECT_THAT(step(), ElementsAre("enter:Zone<A", "enter:A<Zone")) << destroy;
        EXPECT_THAT(step(), ElementsAre("stay:Zone<A", "stay:A<Zone")) << destroy;
    }
}

TEST_F(PhysicsSystemTest, AHookThatSwitchesItsOwnObjectOffEndsTheContactInTheNextStep) {
    run_scene("S", zone("Zone", "[0, 1, 0]") + "," + walker("Hero", "[5, 0, 0]"));
    component<ContactProbe>("/Zone").when_enter = [](ContactProbe& self, Collider&) {
        self.game_object().set_active(false);
    };
    move("/Hero", {0, 0, 0});
    // The zone switched itself off in its own hook: the hero still hears the begin of the pair that
    // began, and the next step ends it for the hero.
    EXPECT_THAT(step(), ElementsAre("enter:Zone<Hero", "enter:Hero<Zone"));
    EXPECT_THAT(step(), ElementsAre("exit:Hero<Zone"));
    EXPECT_THAT(step(), IsEmpty());
}

TEST_F(PhysicsSystemTest, AStaticColliderFollowsATeleportOfItsObjectOrOfAParent) {
    run_scene(
        "S",
        R"({"name": "Holder", "position": [20, 0, 0], "children": [)" + zone("Zone", "[0, 1, 0]") + "]}," +
            walker("Hero", "[0, 0, 0]") +
            R"(, {"name": "Wall", "position": [0, 1, 10], "components": [{"type": "Collider", "size": [4, 2, 1]}]})");
    EXPECT_THAT(step(), IsEmpty());
    object("/Holder").transform().set_position({0, 0, 0});
    EXPECT_THAT(step(), ElementsAre("enter:Zone<Hero", "enter:Hero<Zone"));
    move("/Holder/Zone", {0, 1, 30});
    EXPECT_THAT(step(), ElementsAre("exit:Zone<Hero", "exit:Hero<Zone"));

    PhysicsSystem& physics = physics_of(engine);
    auto hit = physics.ray_cast({0, 1, 0}, {0, 1, 20});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->game_object().name(), "Wall");
    EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
    move("/Wall", {0, 1, 15});
    step();
    hit = physics.ray_cast({0, 1, 0}, {0, 1, 20});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 14.5f, 1e-3f);

    std::vector<Collider*> found;
    physics.overlap_sphere({0, 1, 30}, 1.0f, found);
    ASSERT_THAT(found, ::testing::SizeIs(1));
    EXPECT_EQ(found[0]->game_object().name(), "Zone");
    object("/Holder").set_active(false);
    physics.overlap_sphere({0, 1, 30}, 1.0f, found);
    EXPECT_THAT(found, IsEmpty());
}

// A step looks only at the static colliders whose objects moved since the last one: whatever moved
// them (a grandparent, moves read in between, a switch while away) and however many share an object.
TEST_F(PhysicsSystemTest, AStaticColliderFollowsEveryMoveBetweenTwoStepsHoweverItCame) {
    const std::string twin =
        R"({"name": "Twin", "components": [{"type": "Collider", "size": [2, 2, 2], "trigger": true},
            {"type": "Collider", "shape": "sphere", "radius": 0.5, "trigger": true}, {"type": "ContactProbe"}]})";
    run_scene("S", R"({"name": "Holder", "position": [20, 1, 0], "children": [{"name": "Mid", "children": [)" + twin +
                       "]}]}," + walker("Hero", "[0, 0, 0]"));
    EXPECT_THAT(step(), IsEmpty());

    // Moved, read and moved again by its grandparent: the last place counts, for both colliders.
    object("/Holder").transform().set_position({10, 1, 0});
    EXPECT_FLOAT_EQ(object("/Holder/Mid/Twin").transform().position().x, 10.0f);
    object("/Holder").transform().set_position({0, 1, 0});
    EXPECT_THAT(step(), ElementsAre("enter:Twin<Hero", "enter:Hero<Twin", "enter:Twin<Hero", "enter:Hero<Twin"));
    EXPECT_THAT(step(), ElementsAre("stay:Twin<Hero", "stay:Hero<Twin", "stay:Twin<Hero", "stay:Hero<Twin"));

    // Its parent moved it away twice without a read between, then back by its own hand.
    move("/Holder/Mid", {0, 1, 30});
    move("/Holder/Mid", {0, 1, 40});
    EXPECT_THAT(step(), ElementsAre("exit:Twin<Hero", "exit:Hero<Twin", "exit:Twin<Hero", "exit:Hero<Twin"));
    move("/Holder/Mid/Twin", {0, 1, 0});
    EXPECT_THAT(step(), ElementsAre("enter:Twin<Hero", "enter:Hero<Twin", "enter:Twin<Hero", "enter:Hero<Twin"));

    // Switched off, moved away and on again: it is back where its object is now.
    object("/Holder/Mid/Twin").set_active(false);
    EXPECT_THAT(step(), ElementsAre("exit:Hero<Twin", "exit:Hero<Twin"));
    move("/Holder", {0, 1, 50});
    object("/Holder/Mid/Twin").set_active(true);
    EXPECT_THAT(step(), IsEmpty());
    move("/Holder", {0, 1, 0});
    EXPECT_THAT(step(), ElementsAre("enter:Twin<Hero", "enter:Hero<Twin", "enter:Twin<Hero", "enter:Hero<Twin"));

    // Moved and destroyed before the step: no hook names it.
    move("/Holder/Mid/Twin", {0, 1, 5});
    engine.scene()->destroy(object("/Holder/Mid/Twin"));
    EXPECT_THAT(step(), IsEmpty());
    EXPECT_THAT(step(), IsEmpty());
    EXPECT_TRUE(errors.empty());
}

// A sensor hears the hero come, stay and go as any volume, but overlap queries (the flight's
// proximity test, a parking car's clearance) find the other volume and never the sensor.
TEST_F(PhysicsSystemTest, ASensorHearsTheHeroButOverlapQueriesNeverFindIt) {
    run_scene("S",
              R"({"name": "Reach", "position": [0, 1, 0], "components": [{"type": "Collider", "shape": "sphere", "radius": 25, "trigger": true, "sensor": true}, {"type": "ContactProbe"}]},)" +
                  zone("Zone", "[3, 1, 0]") + "," + walker("Hero", "[40, 0, 0]"));
    EXPECT_THAT(step(), IsEmpty());
    move("/Hero", {10, 0, 0});
    EXPECT_THAT(step(), ElementsAre("enter:Reach<Hero", "enter:Hero<Reach"));
    EXPECT_THAT(step(), ElementsAre("stay:Reach<Hero", "stay:Hero<Reach"));

    PhysicsSystem& physics = physics_of(engine);
    std::vector<Collider*> found;
    physics.overlap_sphere({3, 1, 0}, 1.0f, found);
    ASSERT_THAT(found, ::testing::SizeIs(1));
    EXPECT_EQ(found[0]->game_object().name(), "Zone");
    physics.overlap_sphere({10, 1, 0}, 0.9f, found);
    ASSERT_THAT(found, ::testing::SizeIs(1));
    EXPECT_EQ(found[0]->game_object().name(), "Hero") << "the hero only, not the sensor around him";

    move("/Hero", {40, 0, 0});
    EXPECT_THAT(step(), ElementsAre("exit:Reach<Hero", "exit:Hero<Reach"));
}

TEST_F(PhysicsSystemTest, ADynamicBodyFallsOntoTheGroundAndBothSidesHearTheHit) {
    run_scene(
        "S",
        R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [20, 1, 20]}, {"type": "ContactProbe"}]},
                      {"name": "Crate", "position": [0, 2, 0], "components": [{"type": "Collider", "size": [1, 1, 1]}, {"type": "RigidBody", "lock_rotation": false}, {"type": "ContactProbe"}]})");
    std::vector<std::string> hits;
    for (int i = 0; i < 100 && hits.empty(); ++i)
        hits = step();
    EXPECT_THAT(hits, ElementsAre("hit:Ground<Crate", "hit:Crate<Ground"));
    EXPECT_GT(component<ContactProbe>("/Crate").normal.y, 0.9f); // pushed up, away from the ground
    EXPECT_LT(component<ContactProbe>("/Ground").normal.y, -0.9f);
    for (int i = 0; i < 50; ++i)
        step();
    // The pose came back to the object: resting on the ground, and still while it rests.
    EXPECT_NEAR(object("/Crate").transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(component<RigidBody>("/Crate").velocity().y, 0.0f, 0.05f);

    // The game's teleport wins over the body's pose; an impulse moves it.
    move("/Crate", {5, 3, 0});
    step();
    EXPECT_NEAR(object("/Crate").transform().position().x, 5.0f, 1e-3f);
    component<RigidBody>("/Crate").add_impulse({0, 0, 2});
    step();
    EXPECT_GT(object("/Crate").transform().position().z, 0.0f);
}

TEST_F(PhysicsSystemTest, TheBodysSwitchesTakeEffectAndABodySwitchedOffLeavesStaticGeometry) {
    run_scene(
        "S",
        R"({"name": "Ball", "position": [0, 5, 0], "components": [{"type": "Collider", "shape": "sphere"}, {"type": "RigidBody"}]})");
    RigidBody& body = component<RigidBody>("/Ball");
    Collider& collider = component<Collider>("/Ball");
    body.set_use_gravity(false);
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_NEAR(object("/Ball").transform().position().y, 5.0f, 1e-4f);
    body.set_velocity({1, 0, 0});
    step();
    EXPECT_NEAR(object("/Ball").transform().position().x, Engine::fixed_delta, 1e-4);

    body.set_kinematic(true); // the game moves it now, and nothing else does
    EXPECT_EQ(body.velocity(), glm::vec3(0.0f));
    move("/Ball", {3, 5, 0});
    step();
    step();
    EXPECT_NEAR(object("/Ball").transform().position().x, 3.0f, 1e-4f);

    body.set_enabled(false);
    EXPECT_TRUE(collider.is_static());
    move("/Ball", {0, 5, 0});
    step();
    const auto hit = physics_of(engine).ray_cast({0, 0, 0}, {0, 10, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, &collider);
    body.set_enabled(true);
    EXPECT_FALSE(collider.is_static());
    body.set_kinematic(false);
    body.set_use_gravity(true);
    step();
    EXPECT_LT(object("/Ball").transform().position().y, 5.0f);
}

TEST_F(PhysicsSystemTest, AChildColliderWithoutABodyIsHeardOnTheBodysObjectToo) {
    run_scene(
        "S",
        zone("Zone", "[0, 1, 0]") +
            R"(, {"name": "Rig", "position": [5, 0, 0], "components": [{"type": "Collider", "size": [0.5, 0.5, 0.5]}, {"type": "RigidBody", "kinematic": true}, {"type": "ContactProbe"}],
                           "children": [{"name": "Arm", "components": [{"type": "Collider", "size": [0.5, 0.5, 0.5], "center": [0, 0, 3]}]}]})");
    move("/Rig", {0, 1, -3}); // the arm reaches into the zone, the rig itself does not
    EXPECT_THAT(step(), ElementsAre("enter:Zone<Arm", "enter:Rig<Zone"));
}

// Bad content is refused at load with the file and the JSON path.
TEST_F(PhysicsSystemTest, BadCollidersAndBodiesAreLoadErrors) {
    struct Case {
        const char* components;
        const char* error;
    };
    const Case cases[] = {
        {R"({"type": "Collider", "size": [1, -2, 1]})",
         "s.json: /objects/0/components/0/size: expected sizes above 0"},
        {R"({"type": "Collider", "shape": "sphere", "radius": 0})",
         "/objects/0/components/0/radius: expected a radius above 0"},
        {R"({"type": "Collider", "shape": "capsule", "height": -1})",
         "/objects/0/components/0/height: expected a height above 0"},
        {R"({"type": "RigidBody"})",
         "/objects/0/components/0: a RigidBody needs a Collider on the same object"},
        {R"({"type": "Collider"}, {"type": "RigidBody", "mass": 0})",
         "/objects/0/components/1/mass: expected a mass above 0"},
        {R"({"type": "NavAgent", "speed": -1})", "/objects/0/components/0/speed: expected a speed above 0"},
        {R"({"type": "Collider", "sensor": true})",
         "/objects/0/components/0/sensor: only a trigger volume can be a sensor"},
    };
    for (const Case& c : cases) {
        const auto result = load_scene_text(
            engine, "S",
            scene_text("S", std::string(R"({"name": "O", "components": [)") + c.components + "]}"), "s.json");
        EXPECT_FALSE(result.scene) << c.components;
        EXPECT_THAT(result.error.value_or(""), HasSubstr(c.error)) << c.components;
    }
}

// A static solid box is ground or an obstacle of the navigation mesh: one past what the mesh covers is
// a load error with its JSON path (the scene loader builds no scene that no agent could walk on).
TEST_F(PhysicsSystemTest, StaticBoxesPastTheNavigationMeshsLimitsAreLoadErrors) {
    struct Case {
        const char* object; // the members after the name
        const char* error;  // empty: it loads
    };
    const Case cases[] = {
        {R"("components": [{"type": "Collider", "size": [1e6, 1, 1e6]}])",
         "s.json: /objects/0/components/0/size: the box covers 1e+06 x 1e+06 m of ground, 4e+12 cells of 0.5 "
         "m: more than the 16777216 (such as 2048 x 2048 m) that the navigation mesh holds"},
        {R"("scale": [1000, 1, 1000], "components": [{"type": "Collider", "size": [3, 1, 3]}])",
         "s.json: /objects/0/components/0/size: the box covers 3000 x 3000 m of ground"},
        {R"("components": [{"type": "Collider", "size": [1, 3.4e38, 1]}])",
         "s.json: /objects/0/components/0/size: the box is 1 x 3.4e+38 x 1 m in the world, larger than the "
         "navigation mesh's reach of 100000 m from the origin"},
        {R"("position": [0, 0, -2e5], "components": [{"type": "Collider", "size": [10, 10, 10]}])",
         "s.json: /objects/0/components/0: the box stands at (0, 0, -200000), beyond the navigation mesh's "
         "reach of 100000 m from the origin"},
        {R"("components": [{"type": "Collider", "size": [10, 10, 10], "center": [1e30, 0, 0]}])",
         "s.json: /objects/0/components/0: the box stands at (1e+30, 0, 0)"},
        {R"("scale": [1e9, 1, 1], "components": [{"type": "Collider", "size": [1e30, 1, 1]}])",
         "s.json: /objects/0/components/0/size: the box, [1e+30, 1, 1] at a world scale of [1e+09, 1, 1], "
         "has "
         "no finite size or place in the world"},
        // The most cells there are, out to the limit's edge.
        {R"("position": [98976, 0, 0], "components": [{"type": "Collider", "size": [2048, 1, 2048]}])", ""},
        // Volumes, moving bodies and parts of a body's object are no part of the mesh.
        {R"("components": [{"type": "Collider", "size": [1e6, 1, 1e6], "trigger": true}])", ""},
        {R"("components": [{"type": "Collider", "size": [1e6, 1, 1e6]}, {"type": "RigidBody", "kinematic": true}])",
         ""},
        {R"("components": [{"type": "RigidBody", "kinematic": true}, {"type": "Collider", "shape": "sphere"}],
            "children": [{"name": "Part", "components": [{"type": "Collider", "size": [1e6, 1, 1e6]}]}])",
         ""},
        {R"("components": [{"type": "Collider", "shape": "sphere", "radius": 1e6}])", ""},
    };
    for (const Case& c : cases) {
        const auto result = load_scene_text(
            engine, "S", scene_text("S", std::string(R"({"name": "O", )") + c.object + "}"), "s.json");
        if (!*c.error) {
            EXPECT_TRUE(result.scene) << c.object << "\n" << result.error.value_or("");
            continue;
        }
        EXPECT_FALSE(result.scene) << c.object;
        EXPECT_THAT(result.error.value_or(""), HasSubstr(c.error)) << c.object;
    }
}

// A ground that the game stretches past the mesh's limits while the scene runs: the error line names
// its object, and the agent on it stands still.
TEST_F(PhysicsSystemTest, AGroundStretchedPastTheLimitsIsNamedInTheMeshsErrorLine) {
    run_scene(
        "S",
        R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [40, 1, 40]}]},
                      {"name": "Walker", "components": [{"type": "NavAgent"}]})");
    step();
    ASSERT_NE(physics_of(engine).nav_mesh(), nullptr);
    object("/Ground").transform().set_local_scale({1e5f, 1.0f, 1e5f});
    step();
    step();
    EXPECT_EQ(physics_of(engine).nav_mesh(), nullptr);
    EXPECT_THAT(errors,
                ElementsAre("navigation mesh of scene S: /Ground's Collider size: the box covers 4e+06 x "
                            "4e+06 m of ground, 6.4e+13 cells of 0.5 m: more than the 16777216 (such as "
                            "2048 x 2048 m) that the navigation mesh holds; there is no mesh, so agents "
                            "stand still"));
}

// A template brings the ground and a building after the scene has started; the agent walks around
// the building to its destination, and a reload of the file finds the same mesh.
TEST_F(PhysicsSystemTest, ANavigationAgentWalksAroundABuildingOnTheMeshATemplateBrought) {
    const std::string templates = R"("templates": {"Town": {"name": "Town", "children": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [40, 1, 40]}]},
        {"name": "Block", "position": [0, 3, 0], "components": [{"type": "Collider", "size": [10, 6, 10]}]}]}},)";
    const std::string agent = R"({"name": "Walker", "position": [-10, 0, 0], "components": [
        {"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "RigidBody", "kinematic": true}, {"type": "NavAgent", "speed": 4, "stopping_distance": 0.5}]})";
    run_scene("S", agent, templates);
    EXPECT_EQ(physics_of(engine).nav_mesh(), nullptr);
    engine.scene()->instantiate(*engine.scene()->find_template("Town"));
    NavAgent& walker = component<NavAgent>("/Walker");
    walker.set_destination({10, 0, 0});
    NavMesh* mesh = physics_of(engine).nav_mesh();
    ASSERT_NE(mesh, nullptr);
    bool went_through = false;
    for (int i = 0; i < 50 * 20 && (i < 2 || walker.moving()); ++i) {
        step();
        const glm::vec3 p = object("/Walker").transform().position();
        if (std::abs(p.x) < 5.0f && std::abs(p.z) < 5.0f) went_through = true;
    }
    EXPECT_FALSE(went_through);
    EXPECT_FALSE(walker.moving());
    const glm::vec3 end = object("/Walker").transform().position();
    EXPECT_NEAR(glm::length(glm::vec2(end.x - 10.0f, end.z)), 0.5f, 0.2f);
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The same file again: the same ground and building give the same mesh, from the cache.
    ASSERT_FALSE(engine.load_scene_now("S"));
    engine.scene()->instantiate(*engine.scene()->find_template("Town"));
    EXPECT_EQ(physics_of(engine).nav_mesh(), mesh);
}

// An agent keeps the crowd of the scene's physics by pointer: the crowd is a part of the physics, no
// scene object, and the physics makes every agent leave a crowd before it goes (a rebuild after the
// static geometry changed) and makes an agent leave when it is switched off. Through both, the
// agent's answers never come from a crowd that is gone, and it walks on in the crowd of now.
TEST_F(PhysicsSystemTest, AnAgentFollowsItsCrowdThroughRebuildsAndWhileSwitchedOff) {
    run_scene(
        "S",
        R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [60, 1, 60]}]},
        {"name": "Block", "active": false, "position": [0, 3, 0], "components": [{"type": "Collider", "size": [10, 6, 10]}]},
        {"name": "Walker", "position": [-20, 0, 0], "components": [{"type": "NavAgent", "speed": 4, "stopping_distance": 0.5}]})");
    NavAgent& walker = component<NavAgent>("/Walker");
    walker.set_destination({20, 0, 0});
    for (int i = 0; i < 25; ++i)
        step();
    ASSERT_TRUE(walker.on_crowd());
    const float far = walker.remaining_distance();
    EXPECT_GT(far, 30.0f);

    // A building comes: the next step builds a new mesh and crowd, and the agent walks on in it.
    object("/Block").set_active(true);
    step();
    EXPECT_TRUE(walker.on_crowd());
    EXPECT_TRUE(walker.moving());
    EXPECT_LT(walker.remaining_distance(), far + 5.0f);

    // Switched off, it leaves the crowd; the crowd is built again without it, and what it says comes
    // from its own destination.
    object("/Walker").set_active(false);
    EXPECT_FALSE(walker.on_crowd());
    object("/Block").set_active(false);
    step();
    EXPECT_TRUE(walker.moving());
    EXPECT_GT(walker.remaining_distance(), 20.0f);
    EXPECT_TRUE(walker.set_destination({20, 0, 5}));
    EXPECT_EQ(walker.destination(), glm::vec3(20, 0, 5));

    // Back on, it joins the crowd of now and reaches its destination.
    object("/Walker").set_active(true);
    for (int i = 0; i < 50 * 20 && (i < 2 || walker.moving()); ++i)
        step();
    EXPECT_TRUE(walker.on_crowd());
    EXPECT_FALSE(walker.moving());
    const glm::vec3 end = object("/Walker").transform().position();
    EXPECT_NEAR(glm::length(glm::vec2(end.x - 20.0f, end.z - 5.0f)), 0.5f, 0.2f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PhysicsSystemTest, AnAgentOutsideTheMeshSaysSoOnce) {
    run_scene(
        "S",
        R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [20, 1, 20]}]},
                      {"name": "Stray", "position": [50, 0, 0], "components": [{"type": "NavAgent"}]})");
    step();
    step();
    EXPECT_THAT(errors, ElementsAre("NavAgent on /Stray: stands outside the navigation mesh at (50, 0, 0)"));
}

} // namespace
} // namespace vantor::test
