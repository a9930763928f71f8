// The inspector's edits on the real Gameplay scene's components, through their class tables: a value
// that fits is written, one the field or the class's check refuses is not, and says why.

#include "desktop/inspector_edit.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/components.hpp"
#include "platform/kit/fly_mode.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

// Exercises typed edits on live components, from the text a user enters to the value read back.
// The fixture runs the Gameplay scene for one frame and holds on to one hero object, whose
// components the field tests change. Each edit call returns whether it was accepted and fills an
// error string, and the tests check that result, the message and the stored value together. Other
// tests look only at the class tables, to see which editor a field gets, or at the engine's
// progress store, which takes whole numbers.
class InspectorEdit : public test::GameplayTest {
protected:
    void SetUp() override {
        test::GameplayTest::SetUp();
        run(1);
        // The lookup needs the base set-up and a frame first. A fatal failure here makes
        // GoogleTest skip the test body, so the tests can use hero without checking it.
        hero = engine.scene()->find_path("/Players/Player_Car0");
        ASSERT_NE(hero, nullptr);
    }
    // Reads through the same table the edits go through. The result is dereferenced unchecked, so
    // the field must be one the component's class has.
    std::string text(Component& c, const char* field) { return to_string(*read_field(c, field)); }
    GameObject* hero = nullptr;
};

TEST_F(InspectorEdit, ValuesThatFitAreWrittenThroughTheTable) {
    auto& fly = *hero->get_component<FlyMode>();
    auto& collider = *hero->get_component<Collider>();
    struct Case {
        Component* c;
        const char* field;
        const char* typed;
        const char* reads;
    };
    // The cases share two live components, but each sets a different field, so their order does
    // not matter.
    for (const Case& k : {
             Case{&fly, "speed", "60.5", "60.5"},
             Case{&fly, "on", "false", "false"},
             Case{&collider, "center", "0, 1.5, 0", "[0, 1.5, 0]"},
             Case{&collider, "size", "[1, 2, 3]", "[1, 2, 3]"},
             Case{&collider, "shape", "sphere", "sphere"},
             Case{&collider, "trigger", "true", "true"},
         }) {
        // Starts non-empty so that the check below proves a successful edit clears the message.
        std::string error = "unset";
        EXPECT_TRUE(apply_field_edit(*k.c, k.field, k.typed, error)) << k.field << ": " << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(text(*k.c, k.field), k.reads);
    }
    GameObject* body = engine.scene()->find_path("/Players/Player_Car0/Hero/Body");
    ASSERT_NE(body, nullptr);
    auto* mesh = body->get_component<Mesh>();
    ASSERT_NE(mesh, nullptr);
    std::string error;
    EXPECT_TRUE(apply_field_edit(*mesh, "color", "[1, 0.5, 0]", error)) << error;
    // Three numbers were typed and four are read back: the alpha left out becomes 1.
    EXPECT_EQ(text(*mesh, "color"), "[1, 0.5, 0, 1]");
    EXPECT_TRUE(apply_transform_edit(*hero, "position", "1 2 3", error)) << error;
    // Read from the transform itself, as this edit does not go through a component's field.
    EXPECT_EQ(hero->transform().local_position(), glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(InspectorEdit, ARefusedValueKeepsTheFieldAndSaysWhy) {
    auto& fly = *hero->get_component<FlyMode>();
    auto& collider = *hero->get_component<Collider>();
    struct Case {
        Component* c;
        const char* field;
        const char* typed;
        const char* error;
    };
    for (const Case& k : {
             // The class's check.
             Case{&fly, "speed", "-5", "speeds must be 0 or more"},
             Case{&fly, "climb_speed", "-1", "speeds must be 0 or more"},
             Case{&fly, "response", "0", "response must be above 0"},
             Case{&collider, "size", "[0, 1, 1]", "/size: expected sizes above 0, found [0, 1, 1]"},
             // The field's own type.
             Case{&fly, "speed", "fast", "speed: expected a number, found \"fast\""},
             Case{&collider, "shape", "cube", "shape: expected one of box, sphere, capsule, found \"cube\""},
             Case{&collider, "center", "[1, 2]", "center: expected a list of 3 numbers, found [1,2]"},
             Case{&fly, "warp", "9", "FlyMode has no field \"warp\""},
         }) {
        // "warp" is not a field and cannot be read back, so speed stands in for it. The test is on
        // the first letter alone: a new case whose field starts with w would also compare speed.
        const std::string before = text(*k.c, k.field[0] == 'w' ? "speed" : k.field);
        std::string error;
        EXPECT_FALSE(apply_field_edit(*k.c, k.field, k.typed, error)) << k.field;
        EXPECT_EQ(error, k.error);
        EXPECT_EQ(text(*k.c, k.field[0] == 'w' ? "speed" : k.field), before) << "kept as it was";
    }
}

TEST_F(InspectorEdit, EditorsFollowWhatTheTableSaysAFieldTakes) {
    const ClassInfo& info = Collider::info();
    EXPECT_EQ(editor_for(*info.field("shape")), FieldEditor::enumeration);
    // Vector equality also fixes the order of the choices.
    EXPECT_EQ(enum_choices(*info.field("shape")), (std::vector<std::string>{"box", "sphere", "capsule"}));
    EXPECT_EQ(editor_for(*info.field("size")), FieldEditor::vector);
    EXPECT_EQ(vector_size(*info.field("size")), 3);
    EXPECT_EQ(editor_for(*info.field("radius")), FieldEditor::number);
    EXPECT_EQ(editor_for(*info.field("trigger")), FieldEditor::boolean);
    EXPECT_EQ(editor_for(*Mesh::info().field("color")), FieldEditor::rgba);
    EXPECT_EQ(editor_for(*FlyMode::info().field("orbit_camera")), FieldEditor::reference);
}

TEST_F(InspectorEdit, StoreValuesAreWholeNumbers) {
    ProgressStore& store = engine.store();
    std::string error;
    EXPECT_TRUE(apply_store_edit(store, "Coins", " 250 ", error)) << error;
    EXPECT_EQ(store.get_int("Coins"), 250);
    EXPECT_TRUE(apply_store_edit(store, "Coins", "-3", error)) << error;
    EXPECT_EQ(store.get_int("Coins"), -3);
    struct Case {
        const char* key;
        const char* typed;
        const char* error;
    };
    for (const Case& k : {Case{"Coins", "lots", "expected a whole number, found \"lots\""},
                          Case{"Coins", "2.5", "expected a whole number, found \"2.5\""},
                          Case{"Coins", "3000000000",
                               "expected a whole number from -2147483648 to 2147483647, found 3000000000"},
                          Case{"", "1", "a key needs a name"}}) {
        // The error string is shared by the cases, but their four messages differ, so one left
        // over from the case before would fail the comparison.
        EXPECT_FALSE(apply_store_edit(store, k.key, k.typed, error));
        EXPECT_EQ(error, k.error);
    }
    // Still the second edit's value: 3000000000 was refused, not wrapped or clamped to 2147483647.
    EXPECT_EQ(store.get_int("Coins"), -3);
}

} // namespace
} // namespace vantor
