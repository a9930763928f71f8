// Class tables: a new component class is one table, fields are read and written by name through the
// tables, and a behaviour's missing reference is named from its table by the field's address.

#include "test_support.hpp"

#include "platform/core/components.hpp"
#include "platform/core/ui.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstdint>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;

// A component class of the kind that later joins the engine (a collider, a path follower): written
// once as a table, loaded and read with no change to the loader.
class Spinner : public Component {
public:
    enum class Axis { x, y, z };
    static const ClassInfo& info() {
        static const ClassInfo i =
            ClassBuilder<Spinner>("Spinner")
                .field("speed", &Spinner::speed)
                .field("axis", &Spinner::axis,
                       enum_kind<Axis>({{"x", Axis::x}, {"y", Axis::y}, {"z", Axis::z}}))
                .field("pivot", &Spinner::pivot)
                .field("tint", &Spinner::tint, colour)
                .dumped()
                .state("turns", &Spinner::turns)
                .build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }

    float speed = 1.0f;
    Axis axis = Axis::y;
    ObjRef pivot;
    glm::vec4 tint{1.0f};
    std::int32_t turns = 0;
};

// Asks for each of its references once a frame.
class Needy : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Needy>("Needy")
                                       .field("door", &Needy::door)
                                       .field("sign", &Needy::sign)
                                       .field("stops", &Needy::stops)
                                       .build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void update() override {
        need(door);
        need(sign);
        for (const ObjRef& s : stops)
            need(s);
        ObjRef local; // not a field: still reported, as what it is
        need(local);
    }

    ObjRef door;
    Ref<Text> sign;
    std::vector<ObjRef> stops;
};

// Switches what its fields hold to `on` every frame.
class Switcher : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Switcher>("Switcher")
                                       .field("door", &Switcher::door)
                                       .field("stops", &Switcher::stops)
                                       .build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void update() override {
        switch_object(door, on);
        for (const ObjRef& s : stops)
            switch_object(s, on);
    }

    ObjRef door;
    std::vector<ObjRef> stops;
    bool on = false;
};

class ReflectionTest : public EngineTest {
protected:
    ReflectionTest() {
        registry.add<Spinner>();
        registry.add<Needy>();
        registry.add<Switcher>();
    }
};

TEST_F(ReflectionTest, AComponentClassIsOneTable) {
    run_scene("S", R"({"name": "P"}, {"name": "Top", "components": [
        {"type": "Spinner", "speed": 2.5, "axis": "z", "pivot": "/P", "tint": [1, 0, 0]}]})");
    Spinner& s = component<Spinner>("/Top");
    EXPECT_EQ(s.speed, 2.5f);
    EXPECT_EQ(s.axis, Spinner::Axis::z);
    EXPECT_EQ(s.pivot.get(), &object("/P"));
    EXPECT_EQ(s.type_name(), "Spinner");

    struct Case {
        const char* field;
        FieldValue value;
    };
    const Case cases[] = {
        {"speed", 2.5},
        {"axis", std::string("z")},
        {"pivot", std::string("/P")},
        {"tint", std::string("[1, 0, 0, 1]")},
        {"turns", std::int64_t{0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_field(s, c.field), std::optional<FieldValue>(c.value)) << c.field;
    EXPECT_EQ(read_field(s, "spin"), std::nullopt);

    // The loader's own errors, with nothing written for the new class.
    write_scene("Bad", scene_text("Bad", R"({"name": "X", "components": [
        {"type": "Spinner", "axis": "w", "turns": 3}]})"));
    const auto bad = load_scene_file(engine, "Bad");
    ASSERT_TRUE(bad.error);
    EXPECT_THAT(*bad.error,
                ::testing::HasSubstr("/objects/0/components/0/turns: field of Spinner is not set"));
}

TEST_F(ReflectionTest, FieldsOfBuiltInComponentsAreReadAndWrittenByName) {
    run_scene("W", R"({"name": "Hud", "position": [1, 2, 3], "components": [
        {"type": "Text", "text": "Ready"}, {"type": "Slider", "min": 0, "max": 10, "value": 4},
        {"type": "Mesh", "shape": "sphere"}]}, {"name": "Target"})");
    GameObject& hud = object("/Hud");
    const ClassRegistry& classes = engine.classes();
    Component* text = find_component(hud, *classes.find("Text"));
    Component* slider = find_component(hud, *classes.find("Slider"));
    ASSERT_TRUE(text && slider);
    EXPECT_EQ(find_component(hud, *classes.find("Camera")), nullptr);

    EXPECT_EQ(read_field(*text, "text"), std::optional<FieldValue>(std::string("Ready")));
    EXPECT_EQ(read_field(*find_component(hud, Mesh::info()), "shape"),
              std::optional<FieldValue>(std::string("sphere")));
    EXPECT_EQ(write_field(*slider, "value", Json(25)), std::nullopt);
    EXPECT_EQ(read_field(*slider, "value"), std::optional<FieldValue>(10.0)); // kept within its bounds
    EXPECT_EQ(write_field(*text, "text", Json("Go")), std::nullopt);
    EXPECT_EQ(component<Text>("/Hud").text, "Go");
    EXPECT_EQ(write_field(*text, "text", Json(3)), LoadError("expected a text, found 3"));
    EXPECT_EQ(write_field(*text, "colour", Json(3)), LoadError("Text has no field \"colour\""));

    // Fields the dump shows beside their component.
    std::vector<std::string> dumped;
    for (const auto& c : hud.components())
        for (const auto& f : c->class_info().fields)
            if (f.dumped) dumped.push_back(std::string(c->type_name()) + "." + f.name);
    EXPECT_THAT(dumped, ElementsAre("Text.text", "Slider.value"));

    // The transform's table reads the object's own position.
    const FieldInfo* position = transform_info().field("position");
    ASSERT_TRUE(position);
    EXPECT_EQ(position->value_at(&hud.transform()), FieldValue(std::string("[1, 2, 3]")));
}

TEST_F(ReflectionTest, NeedNamesTheMissingFieldFromItsTable) {
    run_scene("N", R"({"name": "A", "components": [{"type": "Needy", "fields": {"door": "/Gone_Soon",
        "stops": ["/Gone_Soon", null, "/Stays"]}}]}, {"name": "Gone_Soon"}, {"name": "Stays"})");
    errors.clear();
    frames(3);
    // Once per field, whichever frame meets it first; a list entry by its index.
    EXPECT_THAT(errors, ElementsAre("Needy: field sign is not set", "Needy: field stops[1] is not set",
                                    "Needy: a reference that is not one of its fields is not set"));
    errors.clear();
    engine.scene()->destroy(object("/Gone_Soon"));
    frames(2);
    EXPECT_THAT(errors, ElementsAre("Needy: field door is not set", "Needy: field stops[0] is not set"));
}

// switch_object: what the field holds goes off and on again; a field that holds nothing (never set,
// or its object destroyed) switches nothing and is reported as need() reports it, once per field.
TEST_F(ReflectionTest, SwitchObjectSwitchesWhatAFieldHoldsAndReportsAnEmptyOneOnce) {
    run_scene("N", R"({"name": "A", "components": [{"type": "Switcher", "fields": {"door": "/Door",
        "stops": ["/Stop", null]}}]}, {"name": "Door"}, {"name": "Stop"})");
    Switcher& s = component<Switcher>("/A");
    frames(1);
    EXPECT_FALSE(object("/Door").active_self());
    EXPECT_FALSE(object("/Stop").active_self());
    s.on = true;
    frames(2);
    EXPECT_TRUE(object("/Door").active_self());
    EXPECT_TRUE(object("/Stop").active_self());
    EXPECT_THAT(errors, ElementsAre("Switcher: field stops[1] is not set"));
    errors.clear();
    engine.scene()->destroy(object("/Door"));
    s.on = false;
    frames(3);
    EXPECT_FALSE(object("/Stop").active_self());
    EXPECT_THAT(errors, ElementsAre("Switcher: field door is not set"));
}

} // namespace
} // namespace vantor::test
