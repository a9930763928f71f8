// Transforms: world values through a parent chain, moves along own axes, Euler angles and look_at.

#include "test_support.hpp"

#include <glm/gtc/epsilon.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace vantor::test {
namespace {

::testing::AssertionResult near(const glm::vec3& actual, const glm::vec3& expected, float eps = 1e-4f) {
    if (glm::all(glm::epsilonEqual(actual, expected, eps))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", "
           << expected.y << ", " << expected.z << ")";
}

// Same rotation: the axes it turns land on the same vectors.
::testing::AssertionResult same_rotation(const glm::quat& a, const glm::quat& b) {
    for (const glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
        if (auto r = near(a * axis, b * axis, 1e-4f); !r) return r;
    return ::testing::AssertionSuccess();
}

// Same angles, each compared around the circle (359.9999 is 0).
::testing::AssertionResult same_angles(const glm::vec3& actual, const glm::vec3& expected) {
    for (int i = 0; i < 3; ++i) {
        const float d = std::fmod(std::abs(actual[i] - expected[i]), 360.0f);
        if (std::min(d, 360.0f - d) > 2e-3f)
            return ::testing::AssertionFailure()
                   << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") are not (" << expected.x
                   << ", " << expected.y << ", " << expected.z << ")";
    }
    return ::testing::AssertionSuccess();
}

class TransformTest : public EngineTest {
protected:
    // Root at (1,2,3) turned 90 about y and scaled 2 > Child at (1,0,0) turned 90 about x > Leaf at (0,0,1).
    TransformTest() : scene(engine, "T") {
        auto root = scene.make_object("Root");
        auto child = scene.make_object("Child");
        auto leaf = scene.make_object("Leaf");
        root->transform().set_local_position({1, 2, 3});
        root->transform().set_local_rotation(quat_from_euler_deg({0, 90, 0}));
        root->transform().set_local_scale({2, 2, 2});
        child->transform().set_local_position({1, 0, 0});
        child->transform().set_local_rotation(quat_from_euler_deg({90, 0, 0}));
        leaf->transform().set_local_position({0, 0, 1});
        child->add_child(leaf);
        root->add_child(child);
        scene.add_root(root);
    }
    Transform& at(std::string_view path) { return scene.find_path(path)->transform(); }
    Scene scene;
};

TEST_F(TransformTest, WorldValuesComeThroughTheParentChain) {
    // y 90 turns forward (+z) to +x and +x to -z; x 90 turns forward to -y.
    EXPECT_TRUE(near(at("/Root").forward(), {1, 0, 0}));
    EXPECT_TRUE(near(at("/Root/Child").position(), {1, 2, 1}));
    EXPECT_TRUE(near(at("/Root/Child/Leaf").position(), {1, 0, 1}));
    EXPECT_TRUE(near(at("/Root/Child/Leaf").forward(), {0, -1, 0}));
    EXPECT_TRUE(near(at("/Root/Child/Leaf").right(), {0, 0, -1}));
    EXPECT_TRUE(near(at("/Root/Child/Leaf").up(), {1, 0, 0}));
    EXPECT_TRUE(near(at("/Root/Child/Leaf").world_matrix() * glm::vec4(0, 0, 0, 1), {1, 0, 1}));
}

// World values read once are kept; a change of the object or of a parent shows in the next read and
// in the world version, which changes for the changed subtree only.
TEST_F(TransformTest, ChangesShowInWorldReadsAndVersionsOfTheirSubtree) {
    auto sibling = scene.make_object("Sibling");
    scene.find_path("/Root")->add_child(sibling);
    Transform& root = at("/Root");
    Transform& child = at("/Root/Child");
    Transform& leaf = at("/Root/Child/Leaf");
    Transform& other = at("/Root/Sibling");
    // Where the leaf is, from the local values alone.
    auto leaf_from_locals = [&] {
        return glm::vec3(root.local_matrix() * child.local_matrix() * leaf.local_matrix() *
                         glm::vec4(0, 0, 0, 1));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool leaf_changes;
        bool sibling_changes;
    };
    const Step steps[] = {
        {"nothing", [] {}, false, false},
        {"root moved",
         [&] {
             root.set_local_position({1, 3, 3});
         },
         true, true},
        {"sibling moved",
         [&] {
             other.set_local_position({5, 5, 5});
         },
         false, true},
        {"child scaled",
         [&] {
             child.set_local_scale({1, 1, 3});
         },
         true, false},
        {"root turned",
         [&] {
             root.rotate({0, 90, 0});
         },
         true, true},
        {"leaf placed in world space",
         [&] {
             leaf.set_position({0, 0, 0});
         },
         true, false},
        {"root moved twice between reads",
         [&] {
             root.set_local_position({0, 0, 0});
             root.set_local_position({1, 3, 3});
         },
         true, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const std::uint64_t leaf_before = leaf.world_version();
        const std::uint64_t sibling_before = other.world_version();
        const glm::vec3 read_before = leaf.position();
        s.change();
        EXPECT_EQ(leaf.world_version() != leaf_before, s.leaf_changes);
        EXPECT_EQ(other.world_version() != sibling_before, s.sibling_changes);
        EXPECT_TRUE(near(leaf.position(), leaf_from_locals()));
        EXPECT_TRUE(near(leaf.world_matrix() * glm::vec4(0, 0, 0, 1), leaf_from_locals()));
        if (!s.leaf_changes) {
            EXPECT_EQ(leaf.position(), read_before);
        }
    }
}

// Changes and reads in any mix: a part of the tree changed again and again while some of the parts
// below it were read and others not (a wheel turned every frame under a car that moves, its tyre
// read by nobody headless) reads the same as its local values give, at every depth.
TEST_F(TransformTest, ChangesBetweenReadsOfSomePartsShowInEveryRead) {
    scene.find_path("/Root")->add_child(scene.make_object("Sibling"));
    scene.find_path("/Root/Child")->add_child(scene.make_object("Leaf2"));
    const char* paths[] = {"/Root", "/Root/Child", "/Root/Child/Leaf", "/Root/Child/Leaf2", "/Root/Sibling"};
    auto from_locals = [&](std::string_view path) {
        glm::mat4 m(1.0f);
        for (const GameObject* o = scene.find_path(path); o; o = o->parent())
            m = o->transform().local_matrix() * m;
        return glm::vec3(m * glm::vec4(0, 0, 0, 1));
    };
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 2000; ++i) {
        const std::string_view path = paths[next(5)];
        Transform& t = at(path);
        switch (next(4)) {
        case 0:
            t.set_local_position(glm::vec3(static_cast<float>(next(7)), 1.0f, static_cast<float>(next(5))));
            break;
        case 1:
            t.rotate({10.0f, 0.0f, 0.0f}, Space::self);
            break;
        default: {
            SCOPED_TRACE(std::string(path) + " at step " + std::to_string(i));
            ASSERT_TRUE(near(t.position(), from_locals(path), 1e-3f));
            ASSERT_TRUE(near(t.world_matrix() * glm::vec4(0, 0, 0, 1), from_locals(path), 1e-3f));
        }
        }
    }
}

TEST_F(TransformTest, SettingWorldValuesOfAChildKeepsItsParent) {
    Transform& leaf = at("/Root/Child/Leaf");
    leaf.set_position({5, -4, 7});
    EXPECT_TRUE(near(leaf.position(), {5, -4, 7}));
    EXPECT_TRUE(near(at("/Root/Child").position(), {1, 2, 1}));
    const glm::quat want = quat_from_euler_deg({10, 20, 30});
    leaf.set_rotation(want);
    EXPECT_TRUE(same_rotation(leaf.rotation(), want));
    EXPECT_TRUE(near(leaf.position(), {5, -4, 7}));
}

TEST_F(TransformTest, TranslateMovesAlongOwnOrWorldAxes) {
    struct Case {
        const char* what;
        const char* path;
        glm::vec3 delta;
        Space space;
        glm::vec3 moved_by; // in the world
    };
    const Case cases[] = {
        {"own forward of a turned root", "/Root", {0, 0, 1}, Space::self, {1, 0, 0}},
        {"world forward of a turned root", "/Root", {0, 0, 1}, Space::world, {0, 0, 1}},
        {"own forward of a turned child of a scaled parent",
         "/Root/Child/Leaf",
         {0, 0, 1},
         Space::self,
         {0, -1, 0}},
        {"own right and up", "/Root/Child/Leaf", {2, 3, 0}, Space::self, {3, 0, -2}},
        {"world axes under a scaled parent", "/Root/Child/Leaf", {0, 1, 0}, Space::world, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        Transform& t = at(c.path);
        const glm::vec3 before = t.position();
        const glm::quat turn = t.rotation();
        t.translate(c.delta, c.space);
        EXPECT_TRUE(near(t.position() - before, c.moved_by)) << c.what;
        EXPECT_TRUE(same_rotation(t.rotation(), turn)) << c.what;
        t.translate(-c.delta, c.space);
    }
}

TEST_F(TransformTest, EulerAnglesApplyZThenXThenYAndRoundTrip) {
    // Order: x before y turns forward down and leaves it there; z before x turns right to forward.
    EXPECT_TRUE(near(quat_from_euler_deg({90, 90, 0}) * glm::vec3(0, 0, 1), {0, -1, 0}));
    EXPECT_TRUE(near(quat_from_euler_deg({90, 0, 90}) * glm::vec3(1, 0, 0), {0, 0, 1}));

    struct Case {
        glm::vec3 in;
        glm::vec3 out; // as read back: each angle in [0, 360)
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{0, 180, 0}, {0, 180, 0}},
        {{45, 135, 300}, {45, 135, 300}},
        {{80, 10, 20}, {80, 10, 20}},
        {{89.5f, 0, 30}, {89.5f, 0, 30}},
        {{-89.5f, 40, 30}, {270.5f, 40, 30}},
        {{89.9f, 10, 20}, {89.9f, 10, 20}},
        {{120, 0, 0}, {60, 180, 180}}, // past the pole: the same turn, written the other way
    };
    for (const auto& c : cases) {
        const glm::quat q = quat_from_euler_deg(c.in);
        const glm::vec3 back = euler_deg_from_quat(q);
        EXPECT_TRUE(same_angles(back, c.out)) << "from " << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_TRUE(same_rotation(quat_from_euler_deg(back), q))
            << "from " << c.in.x << ", " << c.in.y << ", " << c.in.z;
    }
    // At the poles only the turn is kept.
    for (const glm::vec3 pole : {glm::vec3(90, 30, 0), glm::vec3(90, 30, 40), glm::vec3(-90, 10, 70)}) {
        const glm::quat q = quat_from_euler_deg(pole);
        EXPECT_TRUE(same_rotation(quat_from_euler_deg(euler_deg_from_quat(q)), q))
            << pole.x << ", " << pole.y;
    }
}

TEST_F(TransformTest, LookAtTurnsForwardToTheTarget) {
    struct Case {
        const char* what;
        const char* path;
        glm::vec3 target;
        glm::vec3 world_up;
    };
    const Case cases[] = {
        {"ahead", "/Root", {1, 2, 10}, {0, 1, 0}},
        {"behind", "/Root", {1, 2, -10}, {0, 1, 0}},
        {"to the side and above", "/Root", {-4, 6, 3}, {0, 1, 0}},
        {"straight up", "/Root", {1, 12, 3}, {0, 1, 0}},
        {"straight down", "/Root", {1, -8, 3}, {0, 1, 0}},
        {"along a custom up", "/Root", {1, 2, 13}, {0, 0, 1}},
        {"child of a turned, scaled parent", "/Root/Child/Leaf", {4, 4, 4}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Transform& t = at(c.path);
        t.look_at(c.target, c.world_up);
        const glm::vec3 want = glm::normalize(c.target - t.position());
        EXPECT_TRUE(near(t.forward(), want));
        EXPECT_NEAR(glm::dot(t.right(), t.up()), 0.0f, 1e-4f);
        if (std::abs(glm::dot(want, c.world_up)) < 0.99f) {
            EXPECT_NEAR(glm::dot(t.right(), c.world_up), 0.0f, 1e-4f); // no roll
            EXPECT_GT(glm::dot(t.up(), c.world_up), 0.0f);
        }
    }
    // At the target itself nothing changes.
    Transform& root = at("/Root");
    const glm::quat before = root.rotation();
    root.look_at(root.position());
    EXPECT_TRUE(same_rotation(root.rotation(), before));
}

} // namespace
} // namespace vantor::test
