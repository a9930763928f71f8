// Scene files: what a good file builds, and how every kind of mistake is reported.

#include "test_support.hpp"

#include "platform/core/components.hpp"
#include "platform/core/ui.hpp"

#include <gmock/gmock.h>

#include <glm/gtc/epsilon.hpp>

#include <algorithm>
#include <cstdint>

namespace vantor::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A behaviour with one field for each kind of value the loader reads: number, whole number, bool,
// text, object, material, template, component, and lists of objects and of components. The scene
// texts below name these fields and handlers by the strings given in info(), and some tests
// compare whole error lines, so renaming one means changing the JSON and the expected messages
// with it.
class Door : public Behaviour {
public:
    // Ties each JSON name to a member through its pointer. A name given with state() is known but
    // closed to scene files: "opened" is answered with "is not set by scenes", while a name that
    // was not registered, such as "sped", is answered with "unknown field of Door".
    static const ClassInfo& info() {
        // A function-local static is built on the first call and then shared, so the registry and
        // class_info() work with the same ClassInfo object and the returned reference stays good
        // after the call.
        static const ClassInfo i = ClassBuilder<Door>("Door")
                                       .field("speed", &Door::speed)
                                       .field("count", &Door::count)
                                       .field("open", &Door::open)
                                       .field("label", &Door::label)
                                       .field("target", &Door::target)
                                       .field("paint", &Door::paint)
                                       .field("spawn", &Door::spawn)
                                       .field("sign", &Door::sign)
                                       .field("partner", &Door::partner)
                                       .field("stops", &Door::stops)
                                       .field("signs", &Door::signs)
                                       .state("opened", &Door::opened)
                                       .handler("Open", &Door::do_open)
                                       .handler("SetCount", &Door::set_count)
                                       .check([](const Door& d) -> LoadError {
                                           // The check sees the whole object and not a single key,
                                           // so a count of -1 written under "fields" is reported
                                           // at ".../fields" and not at ".../fields/count". When
                                           // an instance's "set" gives the value, the same text
                                           // follows "Door.count: ".
                                           if (d.count < 0) return "count must not be negative";
                                           // An empty optional means the object passed; any text
                                           // returned becomes the error message.
                                           return std::nullopt;
                                       })
                                       .build();
        return i;
    }
    // Leads from an object known just as a Behaviour to the description of its real class.
    const ClassInfo& class_info() const override { return info(); }
    // Takes no argument, which lets the tests show that a binding with an "arg" for it is refused
    // with "expected no argument".
    void do_open() { ++opened; }
    // Takes an int, so a binding to it must carry a whole number in "arg". One left out is
    // reported as "found null", and a text such as "three" is quoted in the message.
    void set_count(int n) { count = n; }

    // A float, which is narrower than the double a JSON number is parsed into: 1e300 is a good
    // double but is refused for this field.
    float speed = 0.0f;
    // 32 bits wide, so the largest count a file can give is 2147483647. The mistake table uses
    // 2147483648, the first value past it.
    std::int32_t count = 0;
    bool open = false;
    std::string label;
    // Written in the file as a path such as "/Main/Hinge" and compared in the tests by the pointer
    // that get() returns.
    ObjRef target;
    MaterialRef paint;
    TemplateRef spawn;
    // Refers to a component and not to an object: the path must name an object that has a Text, or
    // loading fails with "which has none".
    Ref<Text> sign;
    Ref<Door> partner; // a class that refers to its own kind
    // A null entry in the file is kept as an empty reference, so the entries after it keep their
    // places.
    std::vector<ObjRef> stops;
    std::vector<Ref<Text>> signs;
    // Registered with state() and not field(), which makes it the example of a member that scene
    // files may not write.
    std::int32_t opened = 0;
};

// A second behaviour class with no fields and one handler. It serves where a test needs a class
// that is not Door: a binding with no or exactly one possible target, a component added by an
// instance, or a class left out of one.
class Lamp : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Lamp>("Lamp").handler("On", &Lamp::on).build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    // Empty because the tests look at which Lamp a binding points to and not at what the call
    // does.
    void on() {}
};

// GoogleTest builds a new fixture for each TEST_F, so the classes are registered afresh for every
// test. The engine, the registry and the scenes folder that the tests write into come from
// EngineTest.
class SceneLoaderTest : public EngineTest {
protected:
    // Both classes have to be in the registry before the first load, since a component type is
    // looked up there by name. The reload test makes a second engine on an empty registry to show
    // that "Door" is then an error.
    SceneLoaderTest() {
        registry.add<Door>();
        registry.add<Lamp>();
    }
    // Loads from a string under the fixed scene name "Test" and the file name "test.json". The
    // text must therefore say "scene": "Test" to load, and errors about it begin with "test.json:
    // ". The tests expect a result with a scene when the text is good, and one with an error and
    // no scene when it is not.
    SceneLoadResult load(const std::string& text) {
        return load_scene_text(engine, "Test", text, "test.json");
    }
};

// Splits at '\n' and keeps empty pieces: "a\nb" gives two entries, "a\n" gives "a" and "", and an
// empty text gives one empty entry. That makes an exact list match also fail on a stray newline at
// the end of an error text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    // The bound is <= and not <, so that the piece after the last newline is pushed even when it
    // is empty. The step past the end of the last piece makes start greater than the size and ends
    // the loop.
    for (std::size_t start = 0; start <= text.size();) {
        // Without a further newline find() returns npos, which std::min turns into the text's
        // size. Left as npos, end + 1 would wrap round to 0 and the loop would start again from
        // the front.
        const auto end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Compares component by component within 0.0001. A direction that comes out of a rotation goes
// through sines and cosines, so turning by 90 degrees may leave a tiny remainder where the exact
// answer is 0.
bool near(const glm::vec3& a, const glm::vec3& b) {
    return glm::all(glm::epsilonEqual(a, b, 1e-4f));
}

// One scene that uses each of Door's settable fields, with both kinds of comment in the text,
// which plain JSON does not allow. Main's fields name /Sign and /Other, which stand later in the
// file, so the test passes only if paths are resolved after the objects they name have been made.
TEST_F(SceneLoaderTest, GoodFileBuildsObjectsFieldsAndTemplates) {
    const auto result = load(R"(// A scene with a comment before it starts.
{
  "scene": "Test",
  /* materials by name */
  "materials": {"Red": {"color": [1, 0, 0]}, "Glass": {"color": [0, 0, 1, 0.5]}},
  "templates": {
    "Crate": {"name": "Crate", "components": [{"type": "Door", "fields": {"target": "/Crate/Lid", "partner": "/Main"}}],
              "children": [{"name": "Lid"}]}
  },
  "objects": [
    {"name": "Main", "tag": "Gate", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [{"type": "Door", "fields": {
        "speed": 2.5, "count": 7, "open": true, "label": "front", // trailing comment
        "target": "/Main/Hinge", "paint": "Red", "spawn": "Crate", "sign": "/Sign", "partner": "/Other",
        "stops": ["/Sign", null, "/Main/Hinge"], "signs": ["/Sign"]}}],
     "children": [{"name": "Hinge", "active": false}]},
    {"name": "Sign", "components": [{"type": "Text", "text": "Exit"}]},
    {"name": "Other", "components": [{"type": "Door", "enabled": false}]}
  ]
})");
    // The streamed part is evaluated only when the assertion fails, so *result.error is not
    // touched on a good load. ASSERT is needed here because the next line dereferences the scene.
    ASSERT_TRUE(result.scene) << *result.error;
    Scene& scene = *result.scene;
    GameObject* main = scene.find_path("/Main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->tag(), "Gate");
    EXPECT_TRUE(near(main->transform().local_position(), {1, 2, 3}));
    // A turn of 90 degrees about the y axis brings the forward direction onto +x, which fixes both
    // the unit (degrees) and the sense of the rotation.
    EXPECT_TRUE(near(main->transform().forward(), {1, 0, 0}));
    EXPECT_TRUE(near(main->transform().local_scale(), {2, 2, 2}));
    EXPECT_FALSE(scene.find_path("/Main/Hinge")->active_self());

    const Door& d = *main->get_component<Door>();
    EXPECT_EQ(d.speed, 2.5f);
    EXPECT_EQ(d.count, 7);
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.label, "front");
    EXPECT_EQ(d.target.get(), scene.find_path("/Main/Hinge"));
    ASSERT_TRUE(d.paint);
    // Red is written with three numbers and gets an alpha of 1; Glass, on the next line, is
    // written with four and keeps its 0.5.
    EXPECT_EQ(d.paint->color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(scene.material("Glass")->color, glm::vec4(0, 0, 1, 0.5f));
    ASSERT_TRUE(d.spawn);
    EXPECT_EQ(d.spawn->name, "Crate");
    EXPECT_EQ(d.sign.get(), scene.find_path("/Sign")->get_component<Text>());
    // Other's Door is disabled in the file and still has to be found: being switched off does not
    // hide a component from a reference.
    EXPECT_EQ(d.partner.get(), scene.find_path("/Other")->get_component<Door>());
    EXPECT_FALSE(d.partner->enabled());
    // Three entries, with the null in the middle counted. Were it dropped, the list would have two
    // and /Main/Hinge would move from index 2 to 1.
    ASSERT_EQ(d.stops.size(), 3u);
    EXPECT_EQ(d.stops[0].get(), scene.find_path("/Sign"));
    EXPECT_FALSE(d.stops[1]);
    ASSERT_EQ(d.signs.size(), 1u);
    EXPECT_EQ(d.signs[0].get(), d.sign.get());

    // Paths inside a template name the copy's own objects; others name the scene's.
    GameObject* a = scene.instantiate(*d.spawn);
    // Two copies are needed to show the difference. If the template's path were resolved once and
    // shared, both doors would point at the same Lid; here each must point at the Lid below its
    // own root. The partner "/Main" lies outside the template, so the copy's Door refers to the
    // scene's one.
    GameObject* b = scene.instantiate(*d.spawn);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->get_component<Door>()->target.get(), a->find_child("Lid"));
    EXPECT_EQ(b->get_component<Door>()->target.get(), b->find_child("Lid"));
    EXPECT_EQ(a->get_component<Door>()->partner.get(), &d);
}

// The engine's own components take their keys directly beside "type", without the "fields" object
// that Door uses. Some names differ between file and class: "Rect" makes a RectTransform, "fov"
// sets field_of_view, "sort" sets sort_order, and a Text's "size" sets font_size.
TEST_F(SceneLoaderTest, BuiltInComponentsReadTheirTables) {
    const auto result = load(R"({"scene": "Test",
      "materials": {"Skin": {"color": [0.5, 0.25, 1]}},
      "objects": [
        {"name": "Cam", "components": [{"type": "Camera", "fov": 45, "enabled": false}]},
        {"name": "Body", "components": [
          {"type": "Mesh", "shape": "capsule", "size": [1, 2, 3], "color": [0.1, 0.2, 0.3]},
          {"type": "SkinnedMesh", "material": "Skin"},
          {"type": "Animator", "bools": ["fly"], "triggers": ["kick"]},
          {"type": "AudioSource", "clip": "whoosh", "volume": 0.5, "loop": true}]},
        {"name": "UI", "components": [{"type": "Canvas", "sort": 3}], "children": [
          {"name": "Label", "components": [
            {"type": "Rect", "anchor": [0, 1], "position": [10, -20], "size": [200, 40]},
            {"type": "Text", "text": "Go", "size": 30, "color": [1, 1, 0, 0.5]}]},
          {"name": "Back", "components": [{"type": "Image", "enabled": false, "color": [0, 0, 0, 0.8]}]},
          {"name": "Bar", "components": [{"type": "Slider", "value": 7, "max": 5, "min": 2}]},
          {"name": "Press", "components": [{"type": "Button", "interactable": false,
            "click": [{"set_active": "/Cam", "value": true}], "release": [{"call": "Lamp.On"}]}]}]},
        {"name": "L", "components": [{"type": "Lamp"}]}]})");
    ASSERT_TRUE(result.scene) << *result.error;
    Scene& scene = *result.scene;
    // Dereferences what find_path() returns, so it may be used just with paths that the scene text
    // above really builds.
    auto get = [&](const char* path) -> GameObject& { return *scene.find_path(path); };

    const Camera& cam = *get("/Cam").get_component<Camera>();
    EXPECT_EQ(cam.field_of_view, 45.0f);
    EXPECT_FALSE(cam.enabled());
    const Mesh& mesh = *get("/Body").get_component<Mesh>();
    EXPECT_EQ(mesh.shape, Mesh::Shape::capsule);
    EXPECT_EQ(mesh.size, glm::vec3(1, 2, 3));
    EXPECT_EQ(mesh.color, glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
    // The component has to hold the very material the scene keeps under that name, so the two are
    // compared with each other and not by colour.
    EXPECT_EQ(get("/Body").get_component<SkinnedMesh>()->material, scene.material("Skin"));
    EXPECT_EQ(scene.material("Skin")->color, glm::vec4(0.5f, 0.25f, 1.0f, 1.0f));
    const Animator& anim = *get("/Body").get_component<Animator>();
    // Whether a parameter is a bool or a trigger depends on which of the two lists names it. The
    // assertion comes first because the lines after it dereference the pointers param() returns.
    ASSERT_TRUE(anim.param("fly") && anim.param("kick"));
    EXPECT_EQ(anim.param("fly")->type, Animator::ParamType::boolean);
    EXPECT_EQ(anim.param("kick")->type, Animator::ParamType::trigger);
    const AudioSource& audio = *get("/Body").get_component<AudioSource>();
    EXPECT_EQ(audio.clip, "whoosh");
    EXPECT_EQ(audio.volume, 0.5f);
    EXPECT_TRUE(audio.loop);
    EXPECT_EQ(get("/UI").get_component<Canvas>()->sort_order, 3);
    const RectTransform& rect = *get("/UI/Label").get_component<RectTransform>();
    EXPECT_EQ(rect.anchor, glm::vec2(0, 1));
    EXPECT_EQ(rect.anchored_position, glm::vec2(10, -20));
    EXPECT_EQ(rect.size, glm::vec2(200, 40));
    const Text& text = *get("/UI/Label").get_component<Text>();
    EXPECT_EQ(text.text, "Go");
    EXPECT_EQ(text.font_size, 30);
    EXPECT_EQ(text.color, glm::vec4(1, 1, 0, 0.5f));
    EXPECT_FALSE(get("/UI/Back").get_component<Image>()->enabled());
    // The bounds are set before the value, whatever the file's order: 7 is kept within 2..5.
    EXPECT_EQ(get("/UI/Bar").get_component<Slider>()->value(), 5.0f);
    const Button& button = *get("/UI/Press").get_component<Button>();
    // A button that cannot be pressed at the start still gets its bindings, which the assertions
    // below read.
    EXPECT_FALSE(button.interactable);
    // Checked with ASSERT so that a missing binding ends the test before on_click[0] is indexed.
    ASSERT_EQ(button.on_click.size(), 1u);
    EXPECT_EQ(button.on_click[0].text(), "set_active(/Cam, true)");
    ASSERT_EQ(button.on_release.size(), 1u);
    // The file gives "Lamp.On" no target. The scene has a single Lamp, on /L, so the loader can
    // fill it in.
    EXPECT_EQ(button.on_release[0].target.get(), get("/L").get_component<Lamp>());
}

// Each row of the table is a whole scene with one planted mistake. The test asks that the load
// gives no scene and that one error line carries both the expected JSON path and the expected
// words.
TEST_F(SceneLoaderTest, EachMistakeIsReportedWithFileAndJsonPath) {
    struct Case {
        const char* what;
        std::string body; // the file after "scene"
        // Either a full JSON path or a short form beginning with "/fields" or "/click", which the
        // loop below expands to the place where door() and button() put their text.
        const char* path;
        // A part of the message is enough, so a row need not repeat the whole wording.
        const char* message;
    };
    // Puts the given fields on the Door of /D, at objects/0/components/0, and adds /T with a Text.
    // /T is a good target for "sign" and "signs", while /D has no Text and so serves as the object
    // without the component.
    auto door = [](const std::string& fields) {
        return R"("objects": [{"name": "D", "components": [{"type": "Door", "fields": {)" + fields +
               R"(}}]}, {"name": "T", "components": [{"type": "Text"}]}])";
    };
    // Puts one click binding on /B and adds /D with the only Door, so that "Door.Open" without a
    // target is unambiguous. The second argument adds further objects and must begin with a comma;
    // the ambiguous case uses it to bring in a second Door on /E.
    auto button = [](const std::string& binding, const std::string& more = "") {
        return R"("objects": [{"name": "B", "components": [{"type": "Button", "click": [)" + binding +
               R"(]}]}, {"name": "D", "components": [{"type": "Door"}]})" + more + "]";
    };
    // One object with one component, for the built-in types. The caller writes the inside of the
    // component's braces, "type" included.
    auto widget = [](const std::string& component) {
        return R"("objects": [{"name": "W", "components": [{)" + component + "}]}]";
    };
    const std::string fields = "/objects/0/components/0/fields";
    const std::string click = "/objects/0/components/0/click/0";
    // The number rows sit on edges: 2147483648 is 2^31, one more than a 32-bit signed integer
    // holds, and 18446744073709551615 is 2^64 - 1, which does not fit a signed 64-bit integer
    // either. A bad list entry is reported at the list's path with its index, counted from 0. A
    // value out of range for the component, such as a variant of 4, is reported at the component
    // and not at the key.
    const Case cases[] = {
        {"unknown class", R"("objects": [{"name": "X", "components": [{"type": "Dor"}]}])",
         "/objects/0/components/0/type", "unknown component type \"Dor\""},
        {"unknown field", door(R"("sped": 1)"), "/fields/sped", "unknown field of Door"},
        {"private field", door(R"("opened": 1)"), "/fields/opened", "is not set by scenes"},
        {"text for a number", door(R"("speed": "fast")"), "/fields/speed",
         "expected a number, found \"fast\""},
        {"fraction for a whole number", door(R"("count": 1.5)"), "/fields/count", "expected a whole number"},
        {"whole number too large", door(R"("count": 2147483648)"), "/fields/count",
         "expected a whole number"},
        {"whole number past 2^63", door(R"("count": 18446744073709551615)"), "/fields/count",
         "expected a whole number"},
        {"number for a bool", door(R"("open": 1)"), "/fields/open", "expected true or false, found 1"},
        {"number for a text", door(R"("label": 3)"), "/fields/label", "expected a text, found 3"},
        {"dangling object path", door(R"("target": "/Nowhere")"), "/fields/target", "which names no object"},
        {"object without the component", door(R"("sign": "/D")"), "/fields/sign",
         "expected the path of an object with a Text, found \"/D\", which has none"},
        {"unknown material", door(R"("paint": "Blue")"), "/fields/paint",
         "material name of the scene's materials"},
        {"unknown template", door(R"("spawn": "Box")"), "/fields/spawn",
         "template name of the scene's templates"},
        {"bad list entry", door(R"("stops": ["/T", "/Gone"])"), "/fields/stops",
         "entry 1: expected an object path"},
        {"list of objects not a list", door(R"("stops": "/T")"), "/fields/stops",
         "expected a list of object paths, found \"/T\""},
        {"list of components not a list", door(R"("signs": "/T")"), "/fields/signs",
         "expected a list, each entry the path of an object with a Text, found \"/T\""},
        {"bad list entry of components", door(R"("signs": ["/T", "/D"])"), "/fields/signs",
         "entry 1: expected the path of an object with a Text, found \"/D\", which has none"},
        {"class check fails", door(R"("count": -1)"), "/fields", "count must not be negative"},
        {"duplicate top-level names",
         R"("objects": [{"name": "Twin"}, {"name": "Twin", "components": [{"type": "Door", "fields": {"count": 1}}]}])",
         "/objects/1/name", "another top-level object is named \"Twin\""},
        {"duplicate children",
         R"("objects": [{"name": "P", "children": [{"name": "K"}, {"name": "K", "components": [
              {"type": "Button", "click": [{"call": "Door.Open"}]},
              {"type": "Door", "fields": {"target": "/P"}}]}]}])",
         "/objects/0/children/1/name", "another child of P is named \"K\""},
        {"unknown key on an object", R"("objects": [{"name": "X", "colour": 1}])", "/objects/0/colour",
         "unknown key"},
        {"object without a name", R"("objects": [{"tag": "X"}])", "/objects/0/name", "expected a name"},
        {"name with a slash", R"("objects": [{"name": "a/b"}])", "/objects/0/name", "without '/'"},
        {"short position", R"("objects": [{"name": "X", "position": [1, 2]}])", "/objects/0/position",
         "expected a list of 3 numbers"},
        {"whole number too large for a component", R"("objects": [{"name": "X", "components": [
              {"type": "Text", "size": 3000000000}]}])",
         "/objects/0/components/0/size", "expected a whole number"},
        {"unknown handler", button(R"({"call": "Door.Shut"})"), "/click/0/call",
         "Door has no handler \"Shut\""},
        {"handler of an unknown class", button(R"({"call": "Dor.Open"})"), "/click/0/call",
         "expected Class.Handler of a known behaviour class"},
        {"missing argument", button(R"({"call": "Door.SetCount"})"), "/click/0/arg",
         "expected a whole number for Door.SetCount, found null"},
        {"ill-typed argument", button(R"({"call": "Door.SetCount", "arg": "three"})"), "/click/0/arg",
         "expected a whole number for Door.SetCount, found \"three\""},
        {"argument for a handler without one", button(R"({"call": "Door.Open", "arg": 1})"), "/click/0/arg",
         "expected no argument"},
        {"ambiguous target",
         button(R"({"call": "Door.Open"})", R"(, {"name": "E", "components": [{"type": "Door"}]})"),
         "/click/0", "the scene has 2 Door behaviours, so the binding must name one"},
        {"no behaviour of the class", button(R"({"call": "Lamp.On"})"), "/click/0", "the scene has 0 Lamp"},
        {"target without the class", button(R"({"call": "Door.Open", "target": "/B"})"), "/click/0/target",
         "which has none"},
        {"switch of a dangling path", button(R"({"set_active": "/Gone", "value": true})"),
         "/click/0/set_active", "which names no object"},
        {"mistake inside a template",
         R"("templates": {"Crate": {"name": "Crate", "components": [{"type": "Door", "fields": {"speed": "x"}}]}},
            "objects": [])",
         "/templates/Crate/components/0/fields/speed", "expected a number"},
        {"unknown top-level key", R"("object": [], "objects": [])", "/object", "unknown key"},
        // Built-in components are read through their tables too.
        {"unknown key on a component", widget(R"("type": "Text", "colour": [1, 1, 1])"),
         "/objects/0/components/0/colour", "unknown key; expected one of type, enabled, text, size, color"},
        {"enabled not a bool", widget(R"("type": "Camera", "enabled": "yes")"),
         "/objects/0/components/0/enabled", "expected true or false"},
        {"colour of two numbers", widget(R"("type": "Image", "color": [1, 0])"),
         "/objects/0/components/0/color",
         "expected a colour: [r, g, b] or [r, g, b, a], each from 0 to 1, found [1,0]"},
        {"colour past 1", widget(R"("type": "Text", "color": [1, 2, 0])"), "/objects/0/components/0/color",
         "expected a colour"},
        {"material colour", R"("materials": {"M": {"color": "red"}}, "objects": [])", "/materials/M/color",
         "expected a colour"},
        {"unknown key on a material", R"("materials": {"M": {"colour": [1, 0, 0]}}, "objects": [])",
         "/materials/M/colour", "unknown key; expected one of color"},
        {"unknown enum name", widget(R"("type": "Mesh", "shape": "cube")"), "/objects/0/components/0/shape",
         "expected one of box, sphere, capsule, cylinder, plane, person, car, bus, truck, tanker, aircraft, "
         "building, tree, ring, hero, taxi, coupe, interceptor, marker, drop_marker, found \"cube\""},
        {"figure look out of range", widget(R"("type": "Mesh", "shape": "hero", "variant": 4)"),
         "/objects/0/components/0", "Mesh variant 4 is out of range 0 to 3"},
        {"figure look below range", widget(R"("type": "Mesh", "shape": "hero", "variant": -1)"),
         "/objects/0/components/0", "Mesh variant -1 is out of range 0 to 3"},
        {"lighting past its range", widget(R"("type": "Lighting", "ambient": 9)"), "/objects/0/components/0",
         "ambient must be 0 to 4"},
        {"lighting's fill below 0", widget(R"("type": "Lighting", "fill": -0.5)"), "/objects/0/components/0",
         "fill must be 0 to 1"},
        {"unknown pose", widget(R"("type": "Mesh", "shape": "person", "pose": "sit")"),
         "/objects/0/components/0/pose", "expected one of stand, wave, injured, drowning, found \"sit\""},
        {"vector of the wrong length", widget(R"("type": "Rect", "anchor": [0.5, 0.5, 0])"),
         "/objects/0/components/0/anchor", "expected a list of 2 numbers"},
        {"rotation with a text", R"("objects": [{"name": "X", "rotation": [0, "up", 0]}])",
         "/objects/0/rotation", "expected a list of 3 angles in degrees"},
        {"animator parameter not a name", widget(R"("type": "Animator", "bools": ["fly", 3])"),
         "/objects/0/components/0/bools", "entry 1: expected a parameter name, found 3"},
        {"animator parameter of both types",
         widget(R"("type": "Animator", "bools": ["hit"], "triggers": ["kick", "hit"])"),
         "/objects/0/components/0/triggers", "entry 1: \"hit\" is declared both as a bool and as a trigger"},
        {"slider value not a number", widget(R"("type": "Slider", "value": "full")"),
         "/objects/0/components/0/value", "expected a number"},
        {"unknown key in a binding", button(R"({"call": "Door.Open", "targte": "/D"})"), "/click/0/targte",
         "unknown key; expected one of call, target, arg"},
        {"switch value not a bool", button(R"({"set_active": "/D", "value": 1})"), "/click/0/value",
         "expected true or false, found 1"},
        {"switch without a path", button(R"({"set_active": null})"), "/click/0/set_active",
         "expected an object path"},
        {"bindings not a list",
         R"("objects": [{"name": "B", "components": [{"type": "Button", "press": {}}]}])",
         "/objects/0/components/0/press", "expected a list of bindings"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure reported inside the loop body, which would otherwise
        // not tell which of the many rows it came from.
        SCOPED_TRACE(c.what);
        // Supplies the opening brace, the right scene name and the closing brace, so that a row's
        // body holds just what follows them and a wrong scene name adds no error of its own.
        const auto result = load(R"({"scene": "Test", )" + c.body + "}");
        EXPECT_FALSE(result.scene);
        // ASSERT, because the error is dereferenced below. If it fails, the whole test function
        // returns and the remaining rows are not run.
        ASSERT_TRUE(result.error);
        std::string path = c.path;
        // "/fields" is 7 characters long, so "/fields/sped" keeps "/sped" and becomes
        // "/objects/0/components/0/fields/sped". A bare "/fields" keeps nothing and becomes the
        // path of the fields object itself.
        if (path.starts_with("/fields")) path = fields + path.substr(7);
        // Here 8 characters are dropped, because the prefix to replace is "/click/0":
        // "/click/0/arg" keeps "/arg" and becomes "/objects/0/components/0/click/0/arg". Full
        // paths in the table begin with "/objects", "/templates" and the like and are left as they
        // stand.
        if (path.starts_with("/click")) path = click + path.substr(8);
        // Other error lines may stand beside the expected one. The ": " after the path makes the
        // match end there, so a row that expects ".../fields" is not satisfied by an error at
        // ".../fields/count".
        EXPECT_THAT(lines_of(*result.error),
                    Contains(AllOf(StartsWith("test.json: " + path + ": "), HasSubstr(c.message))))
            << *result.error;
    }
}

// Four mistakes in one file: the scene's name, an unknown material, a bool for a number and an
// unknown class. The loader has to go on after each of them and give them together, still without
// a scene.
TEST_F(SceneLoaderTest, AllMistakesOfAFileAreReportedAndNothingIsLoaded) {
    const auto result = load(R"({
      "scene": "Elsewhere",
      "objects": [
        {"name": "A", "components": [{"type": "Door", "fields": {"speed": true, "paint": "None"}}]},
        {"name": "B", "components": [{"type": "Nope"}]}
      ]})");
    EXPECT_FALSE(result.scene);
    ASSERT_TRUE(result.error);
    // ElementsAre fixes both the number of lines and their order. The unknown type on the second
    // object comes before the field errors of the first, so fields are read after the components
    // have been gone through. Of the two field errors "paint" comes before "speed", although the
    // file writes "speed" first.
    EXPECT_THAT(lines_of(*result.error),
                ElementsAre(StartsWith("test.json: /scene: expected \"Test\""),
                            StartsWith("test.json: /objects/1/components/0/type:"),
                            StartsWith("test.json: /objects/0/components/0/fields/paint:"),
                            StartsWith("test.json: /objects/0/components/0/fields/speed:")));
}

// When the text is not JSON there is no path to give, so the error names the line and column
// instead, both counted from 1.
TEST_F(SceneLoaderTest, SyntaxErrorNamesLineAndColumn) {
    struct Case {
        const char* what;
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"stray comma", "{\"scene\": \"Test\",, \"objects\": []}", "line 1, column 18"},
        {"after comment lines",
         "// first\n/* second\n   third */\n{\n  \"scene\": \"Test\",\n  \"objects\": [1 2]\n}",
         "line 6, column 17"},
        {"unclosed", "{\"scene\": \"Test\",\n \"objects\": [\n", "line 3, column 1"},
        {"empty file", "", "line 1, column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = load(c.text);
        EXPECT_FALSE(result.scene);
        ASSERT_TRUE(result.error);
        EXPECT_THAT(*result.error, StartsWith(std::string("test.json: ") + c.where + ": not valid JSON"));
    }
}

// A number can be too large at two stages. One that no double can hold fails while the text is
// parsed and is reported by line and column; one that fits a double but not a float fails when the
// field is read and is reported by JSON path.
TEST_F(SceneLoaderTest, NumbersOutOfRangeAreLoadErrors) {
    struct Case {
        const char* what;
        const char* text;
        const char* message; // after "test.json: "
    };
    // The column is that of the number's first character, the minus sign included: -2e999 begins
    // at column 64. The parser's message quotes the number as the file spells it, while the
    // field's message prints the parsed value, so 1e300 appears as 1e+300.
    const Case cases[] = {
        {"past the largest double",
         "{\"scene\": \"Test\",\n \"objects\": [{\"name\": \"X\", \"position\": [1e400, 0, 0]}]}",
         "line 2, column 41: number out of range (1e400)"},
        {"past the smallest double",
         "{\"scene\": \"Test\", \"objects\": [], \"materials\": {\"M\": {\"color\": [-2e999]}}}",
         "line 1, column 64: number out of range (-2e999)"},
        {"a double past the largest float", R"({"scene": "Test", "objects": [{"name": "D", "components": [
            {"type": "Door", "fields": {"speed": 1e300}}]}]})",
         "/objects/0/components/0/fields/speed: expected a number, found 1e+300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = load(c.text);
        EXPECT_FALSE(result.scene);
        ASSERT_TRUE(result.error);
        EXPECT_THAT(*result.error, StartsWith(std::string("test.json: ") + c.message));
    }
}

// The depth has to be stopped by a limit of the loader's own. Code that calls itself once per
// level could run out of stack on a text like this before it reported anything.
TEST_F(SceneLoaderTest, NestingFarTooDeepIsRefused) {
    // The brackets are balanced, so the text is well-formed JSON and the depth is the reason it
    // must fail.
    const std::string deep = std::string(300000, '[') + std::string(300000, ']');
    const auto result = load("{\"scene\": \"Test\", \"materials\": " + deep + ", \"objects\": []}");
    EXPECT_FALSE(result.scene);
    ASSERT_TRUE(result.error);
    // Compares the whole text: one line, without a path or a position, and no further complaint
    // about "materials" being a list.
    EXPECT_EQ(*result.error, "test.json: nested deeper than 256 levels");
}

// Two Doors and one Lamp show both ways to find a target. "Door.SetCount" needs its "target" to
// choose between /D1 and /D2, while "Lamp.On" does without one because /D2 has the only Lamp.
TEST_F(SceneLoaderTest, ButtonBindingsResolveTheirTargets) {
    const auto result = load(R"({"scene": "Test", "objects": [
        {"name": "B", "components": [{"type": "Button",
          "press": [{"call": "Door.SetCount", "arg": 4, "target": "/D2"}],
          "click": [{"call": "Lamp.On"}, {"set_active": "/D1", "value": false}]}]},
        {"name": "D1", "components": [{"type": "Door"}]},
        {"name": "D2", "components": [{"type": "Door"}, {"type": "Lamp"}]}]})");
    ASSERT_TRUE(result.scene) << *result.error;
    const Button& b = *result.scene->find_path("/B")->get_component<Button>();
    ASSERT_EQ(b.on_press.size(), 1u);
    EXPECT_EQ(b.on_press[0].target.get(), result.scene->find_path("/D2")->get_component<Door>());
    // The text of a call gives the class, the handler and the argument but not the target, which
    // is why the target is compared separately above.
    EXPECT_EQ(b.on_press[0].text(), "Door.SetCount(4)");
    ASSERT_EQ(b.on_click.size(), 2u);
    EXPECT_EQ(b.on_click[0].target.get(), result.scene->find_path("/D2")->get_component<Lamp>());
    // A switch of an object has no behaviour to call; its text shows the path and the value it
    // will set.
    EXPECT_EQ(b.on_click[1].text(), "set_active(/D1, false)");
}

// Templates for the instance tests: a goon with a body, a wheel, a car with two wheels, a red car that
// is an instance of the car itself.
const std::string instance_templates = R"("templates": {
    "Goon": {"name": "Goon", "tag": "Enemy",
             "components": [{"type": "Door", "fields": {"speed": 1, "count": 2, "target": "/Goon/Body", "label": "goon"}}],
             "children": [{"name": "Body", "position": [0, 1, 0],
                           "components": [{"type": "Mesh", "shape": "capsule", "color": [0.5, 0.5, 0.5]},
                                          {"type": "Text", "text": "hi"}, {"type": "Lamp"}]},
                          {"name": "Twin", "components": [{"type": "Text"}, {"type": "Text"}]}]},
    "Wheel": {"name": "Wheel", "components": [{"type": "Door", "fields": {"target": "/Wheel/Hub"}}],
              "children": [{"name": "Hub", "components": [{"type": "Mesh", "shape": "cylinder", "color": [0.1, 0.1, 0.1]}]}]},
    "Car": {"name": "Car", "components": [{"type": "Door", "fields": {"target": "/Car/Wheel_FL/Hub", "count": 1}}],
            "children": [{"use": "Wheel", "name": "Wheel_FL", "position": [1, 0, 1], "set": {"Hub/Mesh.color": [0, 1, 0]}},
                         {"use": "Wheel", "name": "Wheel_FR", "position": [-1, 0, 1]}]},
    "RedCar": {"use": "Car", "name": "RedCar", "set": {"Wheel_FR/Hub/Mesh.color": [1, 0, 0], "Door.count": 4}}
  },
)";

// Every object of the scene in scene order: "PATH tag on|off x,y,z".
std::vector<std::string> scene_outline(const Scene& scene) {
    // The entries show local positions and each object's own active flag. A child of an inactive
    // object therefore still reads "on", and moving a parent leaves its children's entries
    // unchanged. Inactive objects are listed too.
    std::vector<std::string> out;
    scene.for_each([&](GameObject& o) {
        // Converting to int drops the fraction, so 0.9 would read as 0. The outlines compared with
        // written values use whole coordinates for that reason; -1 comes out as "-1".
        const glm::vec3 p = o.transform().local_position();
        out.push_back(o.path() + " " + o.tag() + (o.active_self() ? " on " : " off ") +
                      std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + "," +
                      std::to_string(int(p.z)));
        return true;
    });
    return out;
}

// Goon_3 overrides as much as an instance can, while Goon_4 changes nothing but its name, so that
// a value leaking from one into the other or into the template would show. "Hat/Text.text" is set
// on a child that the instance itself adds, so the set values have to be applied after the
// additions: "cap" replaces "hat".
TEST_F(SceneLoaderTest, AnInstanceIsItsTemplateWithItsOwnNamePlaceAndValues) {
    const auto result = load(R"({"scene": "Test", )" + instance_templates + R"("objects": [
        {"name": "Other", "components": [{"type": "Door"}]},
        {"use": "Goon", "name": "Goon_3", "position": [1, 2, 3], "rotation": [0, 90, 0], "active": false, "tag": "Boss",
         "set": {"Door.speed": 3, "Door.partner": "/Enemies/Goon_4", "Body/Mesh.color": [1, 0, 0], "Body/Text.enabled": false,
                 "Body/position": [0, 5, 0], "Twin/active": false, "Hat/Text.text": "cap"},
         "components": [{"type": "Lamp"}],
         "children": [{"name": "Hat", "components": [{"type": "Text", "text": "hat"}]}]},
        {"name": "Enemies", "children": [{"use": "Goon", "name": "Goon_4"}]}]})");
    ASSERT_TRUE(result.scene) << *result.error;
    Scene& scene = *result.scene;
    // Scene order: the template's tree, then what the instance adds, depth first.
    EXPECT_THAT(scene_outline(scene),
                ElementsAre("/Other Untagged on 0,0,0", "/Goon_3 Boss off 1,2,3",
                            "/Goon_3/Body Untagged on 0,5,0", "/Goon_3/Twin Untagged off 0,0,0",
                            "/Goon_3/Hat Untagged on 0,0,0", "/Enemies Untagged on 0,0,0",
                            "/Enemies/Goon_4 Enemy on 0,0,0", "/Enemies/Goon_4/Body Untagged on 0,1,0",
                            "/Enemies/Goon_4/Twin Untagged on 0,0,0"));
    GameObject& goon = *scene.find_path("/Goon_3");
    // The rotation written on the instance applies to the root of its copy, just as on a plain
    // object.
    EXPECT_TRUE(near(goon.transform().forward(), {1, 0, 0}));
    const Door& door = *goon.get_component<Door>();
    EXPECT_EQ(door.speed, 3.0f); // set by the instance
    EXPECT_EQ(door.count, 2);    // the template's
    EXPECT_EQ(door.label, "goon");
    EXPECT_EQ(door.target.get(), scene.find_path("/Goon_3/Body")); // the template's path, in the copy
    // A path given in the instance's "set" names an object of the scene, unlike the template's own
    // "/Goon/Body" above. Goon_4 stands later in the file, so this reference too must wait until
    // the scene's objects exist.
    EXPECT_EQ(door.partner.get(), scene.find_path("/Enemies/Goon_4")->get_component<Door>());
    const Mesh& mesh = *scene.find_path("/Goon_3/Body")->get_component<Mesh>();
    // "set" replaces the single field it names: the colour changes, while the shape on the next
    // line is still the template's.
    EXPECT_EQ(mesh.color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mesh.shape, Mesh::Shape::capsule);
    EXPECT_FALSE(scene.find_path("/Goon_3/Body")->get_component<Text>()->enabled());
    EXPECT_EQ(scene.find_path("/Goon_3/Body")->get_component<Text>()->text, "hi");
    EXPECT_EQ(scene.find_path("/Goon_3/Hat")->get_component<Text>()->text, "cap");
    // Two components, the template's Door and then the Lamp added by the instance. The Lamp on
    // Body belongs to another object and is not counted here.
    ASSERT_EQ(goon.components().size(), 2u);
    EXPECT_EQ(goon.components()[1]->type_name(), "Lamp");

    // The other instance is the template as written; the template itself still makes run-time copies.
    const Door& plain = *scene.find_path("/Enemies/Goon_4")->get_component<Door>();
    // Still the template's 1, although Goon_3 set 3: the values of one instance must not be
    // written back into what the next is built from.
    EXPECT_EQ(plain.speed, 1.0f);
    EXPECT_EQ(plain.target.get(), scene.find_path("/Enemies/Goon_4/Body"));
    EXPECT_EQ(scene.find_path("/Enemies/Goon_4/Body")->get_component<Mesh>()->color,
              glm::vec4(0.5f, 0.5f, 0.5f, 1));
    ASSERT_TRUE(scene.find_template("Goon"));
    GameObject* copy = scene.instantiate(*scene.find_template("Goon"));
    ASSERT_TRUE(copy);
    // A run-time copy has no instance to give it a name, so it takes the one written in the
    // template.
    EXPECT_EQ(copy->name(), "Goon");
    EXPECT_EQ(copy->get_component<Door>()->target.get(), copy->find_child("Body"));
}

// Follows values through three layers. The left hub starts dark grey in Wheel, becomes green in
// Car and blue in the scene; the right hub goes from grey to red in RedCar; the Door's count goes
// from Car's 1 to RedCar's 4. In each case the layer farthest out that sets the value wins.
TEST_F(SceneLoaderTest, TemplatesUseTemplatesAndTheOutermostInstanceHasTheLastWord) {
    const auto result = load(R"({"scene": "Test", )" + instance_templates + R"("objects": [
        {"use": "RedCar", "name": "Mine", "position": [0, 0, 9], "set": {"Wheel_FL/Hub/Mesh.color": [0, 0, 1]}}]})");
    ASSERT_TRUE(result.scene) << *result.error;
    Scene& scene = *result.scene;
    // Using a template adds no level of its own. RedCar's root is the Car's root, renamed by the
    // scene, so the wheel is /Mine/Wheel_FL and not /Mine/Car/Wheel_FL.
    EXPECT_THAT(scene_outline(scene),
                ElementsAre("/Mine Untagged on 0,0,9", "/Mine/Wheel_FL Untagged on 1,0,1",
                            "/Mine/Wheel_FL/Hub Untagged on 0,0,0", "/Mine/Wheel_FR Untagged on -1,0,1",
                            "/Mine/Wheel_FR/Hub Untagged on 0,0,0"));
    // Needs a path to an object that has a Mesh, as both hubs do.
    auto color = [&](const char* path) { return scene.find_path(path)->get_component<Mesh>()->color; };
    EXPECT_EQ(color("/Mine/Wheel_FL/Hub"), glm::vec4(0, 0, 1, 1)); // the scene's, over the car's green
    EXPECT_EQ(color("/Mine/Wheel_FR/Hub"), glm::vec4(1, 0, 0, 1)); // the red car's
    const Door& car = *scene.find_path("/Mine")->get_component<Door>();
    EXPECT_EQ(car.count, 4);
    // Each template's paths name its own copy: the car's the whole car, the wheel's its wheel.
    EXPECT_EQ(car.target.get(), scene.find_path("/Mine/Wheel_FL/Hub"));
    EXPECT_EQ(scene.find_path("/Mine/Wheel_FR")->get_component<Door>()->target.get(),
              scene.find_path("/Mine/Wheel_FR/Hub"));

    // A run-time copy of a template that uses templates is built the same way.
    GameObject* red = scene.instantiate(*scene.find_template("RedCar"));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->name(), "RedCar");
    // Green and not blue: the blue was set by the scene's instance "Mine" and must not have
    // reached the RedCar template.
    EXPECT_EQ(red->find_child("Wheel_FL")->find_child("Hub")->get_component<Mesh>()->color,
              glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(red->find_child("Wheel_FR")->find_child("Hub")->get_component<Mesh>()->color,
              glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(red->get_component<Door>()->target.get(), red->find_child("Wheel_FL")->find_child("Hub"));
    EXPECT_EQ(red->get_component<Door>()->count, 4);
}

// "without" reaches through the whole tree of the instance, nested instances included. Naming Door
// once removes the one on the car and the one on each of its two wheels.
TEST_F(SceneLoaderTest, AnInstanceCanLeaveComponentClassesOut) {
    const auto result = load(R"({"scene": "Test", )" + instance_templates + R"("objects": [
        {"use": "Car", "name": "Backdrop", "without": ["Door"]}]})");
    ASSERT_TRUE(result.scene) << *result.error;
    Scene& scene = *result.scene;
    // Counts objects that have at least one such component, which is enough here: no object may
    // have a Door, and each of the two hubs must have its Mesh.
    std::size_t doors = 0, meshes = 0;
    scene.for_each([&](GameObject& o) {
        doors += o.get_component<Door>() ? 1 : 0;
        meshes += o.get_component<Mesh>() ? 1 : 0;
        return true;
    });
    EXPECT_EQ(doors, 0u); // the car's and its wheels'
    EXPECT_EQ(meshes, 2u);
    // Leaving a class out does not disturb the rest: the colour Car sets on its left wheel's hub
    // is still applied.
    EXPECT_EQ(scene.find_path("/Backdrop/Wheel_FL/Hub")->get_component<Mesh>()->color, glm::vec4(0, 1, 0, 1));
    // The template itself keeps them.
    GameObject* copy = scene.instantiate(*scene.find_template("Car"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->get_component<Door>());
}

TEST_F(SceneLoaderTest, TheSameFileBuildsTheSameObjectsEveryTimeFromOneParse) {
    const std::string text = R"({"scene": "Test", )" + instance_templates + R"("objects": [
        {"use": "RedCar", "name": "A"}, {"use": "Goon", "name": "B", "set": {"Door.speed": 2}}, {"use": "Car", "name": "C"}]})";
    // Both results stay alive to the end of the test, so the pointers compared at the end belong
    // to two scenes that exist side by side.
    const auto first = load(text);
    const auto second = load(text);
    ASSERT_TRUE(first.scene && second.scene);
    EXPECT_EQ(scene_outline(*first.scene), scene_outline(*second.scene));
    // 5 objects for the red car (root, two wheels, two hubs), 3 for the goon (root, Body, Twin)
    // and 5 for the car, which makes 13. The number guards against two outlines that are equal
    // merely because both are too short.
    EXPECT_EQ(scene_outline(*first.scene).size(), 13u);
    // The templates of both loads point into the one parsed document the cache keeps by the text.
    EXPECT_EQ(first.scene->find_template("Car")->data.get(), second.scene->find_template("Car")->data.get());
}

// A reload of unchanged files does not check their templates again; a file changed in between, or
// classes that changed, are checked in full: a template gone bad in an included file is reported.
TEST_F(SceneLoaderTest, AReloadChecksTemplatesAgainOnlyWhenAFileOrTheClassesChanged) {
    // No object of the scene uses Spare, so an error about it can come only from checking the
    // templates themselves.
    write_scene("Kit", R"({"templates": {"Spare": {"name": "Spare", "components": [{"type": "Door"}]}}})");
    const std::string scene = R"({"scene": "Test", "include": ["Kit"], "objects": [{"name": "A"}]})";
    ASSERT_TRUE(load(scene).scene);
    // The second load of unchanged files is the one that may rely on the first. Having it succeed
    // before the file is changed shows that a later load does not simply repeat an earlier good
    // answer.
    ASSERT_TRUE(load(scene).scene);
    // The scene's own text stays the same; what differs is the included file, so the loader has to
    // notice a change in a file other than the one it was given.
    write_scene("Kit", R"({"templates": {"Spare": {"name": "Spare", "components": [{"type": "Nope"}]}}})");
    const auto changed = load(scene);
    ASSERT_FALSE(changed.scene);
    EXPECT_NE(changed.error->find("Nope"), std::string::npos) << *changed.error;

    // Good again, then checked against classes without Door: the same files are checked anew.
    write_scene("Kit", R"({"templates": {"Spare": {"name": "Spare", "components": [{"type": "Door"}]}}})");
    // A good load with the fixture's classes comes first, so that the failure below can be put
    // down to the classes alone.
    ASSERT_TRUE(load(scene).scene);
    // Left empty on purpose. It is declared before the engine made from it and is therefore
    // destroyed after it.
    ClassRegistry fewer;
    Engine other(fewer, engine.scenes_dir());
    // Called directly because load() always uses the fixture's engine. The folder and the text are
    // the same as before; only the registry differs.
    const auto without_door = load_scene_text(other, "Test", scene, "test.json");
    ASSERT_FALSE(without_door.scene);
    EXPECT_NE(without_door.error->find("Door"), std::string::npos) << *without_door.error;
}

// A load of the same text in another scenes folder, on the same classes, reads that folder's files:
// what a load in the first folder wrote down for its next load is not used there.
TEST_F(SceneLoaderTest, TheSameTextInAnotherFolderIncludesThatFoldersFiles) {
    write_scene(
        "Kit",
        R"({"templates": {"Spare": {"name": "Spare", "components": [{"type": "Door", "fields": {"count": 1}}]}}})");
    const std::string scene =
        R"({"scene": "Test", "include": ["Kit"], "objects": [{"use": "Spare", "name": "A"}]})";
    // Loaded twice, so that the reload has run in the first folder, with whatever the loader keeps
    // from one load to the next, before the second folder comes into play.
    ASSERT_TRUE(load(scene).scene);
    const auto here = load(scene);
    ASSERT_TRUE(here.scene);
    EXPECT_EQ(here.scene->find_path("/A")->get_component<Door>()->count, 1);

    const auto other_dir = temp_dir("platform-SceneLoaderTest-other-folder");
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before the load below reads it.
    std::ofstream(other_dir / "Kit.json", std::ios::binary | std::ios::trunc)
        << R"({"templates": {"Spare": {"name": "Spare", "components": [{"type": "Door", "fields": {"count": 2}}]}}})";
    // Shares the fixture's registry, so the folder is the one thing that differs from the loads
    // above.
    Engine other(registry, other_dir);
    const auto there = load_scene_text(other, "Test", scene, "test.json");
    // Removed before the assertions, because a failing ASSERT returns at once and would leave the
    // folder behind. The load has already finished by then.
    remove_temp_dir(other_dir);
    ASSERT_TRUE(there.scene) << *there.error;
    // The two Kit files differ just in this number: 1 would mean that the first folder's file had
    // been used.
    EXPECT_EQ(there.scene->find_path("/A")->get_component<Door>()->count, 2);
}

// Unlike the table for plain objects, this one gives complete error lines, so a change of wording
// in the loader has to be repeated here.
TEST_F(SceneLoaderTest, EachMistakeOfAnInstanceNamesItsPathAndTemplate) {
    struct Case {
        const char* what;
        std::string objects; // the scene's objects
        std::string line;    // one of the error lines, exactly
        // A row that leaves this out gets the shared templates. The rows about nested mistakes and
        // cycles bring their own, which must end with a comma because "objects" follows directly.
        std::string templates = instance_templates;
    };
    // Writes an instance of Goon named G with further keys after the name. With nothing to add it
    // leaves the comma out, since a trailing one would make the JSON invalid.
    auto goon = [](const std::string& more) {
        return R"({"use": "Goon", "name": "G")" + (more.empty() ? "" : ", " + more) + "}";
    };
    // The start of the lines about "set". They are placed at the instance as a whole, with the
    // template's name, and the message itself then says which value is meant; a mistake in a key
    // written on the instance, such as "position", has that key's own JSON path.
    const std::string at = R"(test.json: /objects/0 (use "Goon"): )";
    // Paths count what the file writes and not what gets built: an added child is
    // /objects/0/children/0, although the finished object already has the template's Body and Twin
    // before it. For cycles the line stands at the "use" that closes the ring, and the message
    // spells out the way round, such as A -> B -> A.
    const Case cases[] = {
        {"unknown template", R"({"use": "Gooon", "name": "G"})",
         R"(test.json: /objects/0/use: unknown template "Gooon")"},
        {"template name not a text", R"({"use": 3, "name": "G"})",
         "test.json: /objects/0/use: expected a template's name, found 3"},
        {"instance without a name", R"({"use": "Goon"})",
         "test.json: /objects/0/name: expected the instance's name, without '/', found nothing"},
        {"unknown key", goon(R"("colour": 1)"),
         "test.json: /objects/0/colour: unknown key; expected one of use, name, tag, active, set, without, "
         "components, children, position, rotation, scale"},
        {"short position", goon(R"("position": [1, 2])"),
         "test.json: /objects/0/position: expected a list of 3 numbers, found [1,2]"},
        {"active not a bool", goon(R"("active": "no")"),
         R"(test.json: /objects/0/active: expected true or false, found "no")"},
        {"unknown field", goon(R"("set": {"Door.sped": 1})"), at + R"(Door has no field "sped")"},
        {"private field", goon(R"("set": {"Door.opened": 1})"),
         at + R"(field "opened" of Door is not set by scenes)"},
        {"ill-typed value", goon(R"("set": {"Door.speed": "fast"})"),
         at + R"(Door.speed: expected a number, found "fast")"},
        {"dangling path", goon(R"("set": {"Door.target": "/Nowhere"})"),
         at + R"(Door.target: expected an object path, found "/Nowhere", which names no object)"},
        {"class check of the values together", goon(R"("set": {"Door.count": -1})"),
         at + "Door.count: count must not be negative"},
        {"bad list entry", goon(R"("set": {"Door.stops": ["/G", "/Gone"]})"),
         at + R"(Door.stops: entry 1: expected an object path, found "/Gone", which names no object)"},
        {"enabled not a bool", goon(R"("set": {"Door.enabled": 1})"),
         at + "Door.enabled: expected true or false, found 1"},
        {"unknown object", goon(R"("set": {"Bdy/Text.text": "x"})"), at + R"(G has no object "Bdy")"},
        {"path with an empty part", goon(R"("set": {"/Text.text": "x"})"), at + R"(G has no object "")"},
        {"unknown class", goon(R"("set": {"Body/Txt.text": "x"})"),
         at + R"(Body/Txt.text: unknown component type "Txt")"},
        {"object without the class", goon(R"("set": {"Body/Door.speed": 1})"), at + "G/Body has no Door"},
        {"two components of the class", goon(R"("set": {"Twin/Text.text": "x"})"),
         at + R"(G/Twin has 2 Text components; "set" cannot tell which one)"},
        {"key of no known form", goon(R"("set": {"Body/colour": 1})"),
         at +
             R"("Body/colour": expected CLASS.FIELD, PATH/CLASS.FIELD or PATH/KEY (KEY one of position, rotation, scale, active, tag))"},
        {"root's own key in set", goon(R"("set": {"active": false})"),
         at + R"("active" is written on the instance itself, not in "set")"},
        {"object key with a bad value", goon(R"("set": {"Body/position": [1]})"),
         at + "Body/position: expected a list of 3 numbers, found [1]"},
        {"set not an object", goon(R"("set": [1])"),
         R"(test.json: /objects/0/set: expected an object of values by "CLASS.FIELD" or "PATH/CLASS.FIELD", found [1])"},
        {"without not a list", goon(R"("without": "Text")"),
         R"(test.json: /objects/0/without: expected a list of component classes, found "Text")"},
        {"without an unknown class", goon(R"("without": ["Txt"])"),
         R"(test.json: /objects/0/without/0: expected a component class, found "Txt")"},
        {"set of a class left out", goon(R"("without": ["Lamp"], "set": {"Body/Lamp.enabled": false})"),
         at + "G/Body has no Lamp (the instance leaves Lamp out)"},
        {"added child of a taken name", goon(R"("children": [{"name": "Body"}])"),
         R"(test.json: /objects/0/children/0/name: another child of G is named "Body"; siblings need different names so that paths are unique)"},
        {"mistake in an added child",
         goon(R"("children": [{"name": "Hat", "components": [{"type": "Dor"}]}])"),
         R"(test.json: /objects/0/children/0/components/0/type: unknown component type "Dor")"},
        {"mistake in an added component", goon(R"("components": [{"type": "Text", "size": "big"}])"),
         R"(test.json: /objects/0/components/0/size: expected a whole number (32-bit), found "big")"},
        {"two instances of one name", goon("") + ", " + goon(""),
         R"(test.json: /objects/1/name: another top-level object is named "G"; siblings need different names so that paths are unique)"},
        {"nested instance's mistake in a template", "",
         R"(test.json: /templates/Car/children/0 (use "Wheel"): Mesh has no field "colour")",
         R"("templates": {"Wheel": {"name": "Wheel", "children": [{"name": "Hub", "components": [{"type": "Mesh"}]}]},
                          "Car": {"name": "Car", "children": [{"use": "Wheel", "name": "W", "set": {"Hub/Mesh.colour": 1}}]}},)"},
        {"a template that uses itself", "",
         R"(test.json: /templates/Loop/children/0 (use "Loop"): template "Loop" uses itself: Loop -> Loop)",
         R"("templates": {"Loop": {"name": "Loop", "children": [{"use": "Loop", "name": "Again"}]}},)"},
        {"a template whose root uses itself", "",
         R"(test.json: /templates/Me (use "Me"): template "Me" uses itself: Me -> Me)",
         R"("templates": {"Me": {"use": "Me", "name": "Me"}},)"},
        {"templates that use each other", R"({"use": "A", "name": "X"})",
         R"(test.json: /templates/B/children/1 (use "A"): template "A" uses itself: A -> B -> A)",
         R"("templates": {"A": {"name": "A", "children": [{"use": "B", "name": "b"}]},
                          "B": {"name": "B", "children": [{"name": "deep", "children": []}, {"use": "A", "name": "a"}]}},)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result =
            load(R"({"scene": "Test", )" + c.templates + R"("objects": [)" + c.objects + "]}");
        EXPECT_FALSE(result.scene);
        ASSERT_TRUE(result.error);
        // Looks for one line equal to the expected one from end to end; further lines may stand
        // beside it.
        EXPECT_THAT(lines_of(*result.error), Contains(c.line)) << *result.error;
    }
}

// Five files that could make a careless loader recurse or build for far too long: a ring, a long
// chain, tall nesting, and a tree that multiplies. Each is built to run into one particular limit
// while staying within the others, so that the message shows which limit stopped it.
TEST_F(SceneLoaderTest, TemplatesThatUseEachOtherEndlesslyAreErrorsNotHangs) {
    // A cycle through two templates is reported once from each side, whatever uses them.
    const auto cycle = load(R"({"scene": "Test",
        "templates": {"A": {"name": "A", "children": [{"use": "B", "name": "b"}]},
                      "B": {"name": "B", "children": [{"use": "A", "name": "a"}]}},
        "objects": [{"use": "A", "name": "X"}, {"use": "B", "name": "Y"}]})");
    EXPECT_FALSE(cycle.scene);
    ASSERT_TRUE(cycle.error);
    // Exactly two lines, although the scene's two objects use both templates as well: those uses
    // add no lines of their own.
    EXPECT_THAT(
        lines_of(*cycle.error),
        ElementsAre(
            R"(test.json: /templates/B/children/0 (use "A"): template "A" uses itself: A -> B -> A)",
            R"(test.json: /templates/A/children/0 (use "B"): template "B" uses itself: B -> A -> B)"));

    // A chain of 21 templates, each using the next: deeper than 16 is refused.
    std::string chain = R"({"scene": "Test", "templates": {)";
    // T0 uses T1 and so on up to T20, which uses nothing. There is no ring here, so the limit on
    // depth is what must refuse it. T0 to T15 are the 16 templates allowed inside each other, and
    // the line is expected where T15 asks for T16.
    for (int i = 0; i < 21; ++i) {
        const std::string name = "T" + std::to_string(i);
        // The parentheses around the second part make it a std::string, so the + has a string on
        // one side; the separator alone is a plain character pointer. For i = 0 the result is "T0"
        // with one child that uses T1.
        chain += (i ? ", " : "") + ("\"" + name + "\": {\"name\": \"" + name + "\"") +
                 (i < 20 ? R"(, "children": [{"use": "T)" + std::to_string(i + 1) + R"(", "name": "next"}])"
                         : "") +
                 "}";
    }
    const auto deep = load(chain + R"(}, "objects": [{"use": "T0", "name": "Top"}]})");
    EXPECT_FALSE(deep.scene);
    ASSERT_TRUE(deep.error);
    EXPECT_THAT(
        lines_of(*deep.error),
        Contains(
            R"(test.json: /templates/T15/children/0 (use "T16"): templates used inside each other more than 16 deep)"));

    // Objects nested deep inside each template add up through the instances.
    std::string tall = R"({"scene": "Test", "templates": {)";
    for (int i = 0; i < 8; ++i) {
        // Each template ends in a use of the next one, and the last in a plain object. Eight
        // templates are within the 16 allowed.
        std::string inner =
            i < 7 ? R"({"use": "H)" + std::to_string(i + 1) + R"(", "name": "next"})" : R"({"name": "end"})";
        // Wraps the text from the inside out, 20 objects per template. Eight times 20 is 160
        // levels of objects, past the limit of 128, while the JSON itself is nested about 40 deep
        // and so stays under the 256 levels the parser allows.
        for (int level = 0; level < 20; ++level)
            inner = R"({"name": "L", "children": [)" + inner + "]}";
        tall += (i ? ", " : "") + ("\"H" + std::to_string(i) + "\": ") + inner;
    }
    const auto high = load(tall + R"(}, "objects": [{"use": "H0", "name": "Top"}]})");
    EXPECT_FALSE(high.scene);
    ASSERT_TRUE(high.error);
    // Searches the whole text because the place where the limit is passed is not fixed by this
    // test.
    EXPECT_THAT(*high.error, HasSubstr("objects nested deeper than 128 levels"));

    // Ten uses of the next template on each of eight levels would be 10^8 objects: the load stops at
    // its bound, and soon.
    std::string wide = R"({"scene": "Test", "templates": {)";
    // Eight templates deep and one object per template, so neither depth limit applies; what grows
    // is the number of objects, by a factor of ten at each step.
    for (int i = 0; i < 8; ++i) {
        std::string children;
        // The test on i keeps the loop from running for the last template, W7, whose list of
        // children stays empty.
        for (int k = 0; i < 7 && k < 10; ++k)
            children += (k ? ", " : "") + (R"({"use": "W)" + std::to_string(i + 1) + R"(", "name": "c)" +
                                           std::to_string(k) + "\"}");
        wide += (i ? ", " : "") +
                ("\"W" + std::to_string(i) + "\": {\"name\": \"W\", \"children\": [" + children + "]}");
    }
    const auto many = load(wide + R"(}, "objects": [{"use": "W0", "name": "Top"}]})");
    EXPECT_FALSE(many.scene);
    ASSERT_TRUE(many.error);
    // The bound covers objects, components and set values together, so a file cannot get round it
    // by putting its bulk into one of the three.
    EXPECT_THAT(
        lines_of(*many.error),
        Contains(StartsWith("test.json: /templates/W7: the file builds more than 100000 objects, components "
                            "and set values")));
}

TEST_F(SceneLoaderTest, IncludedFilesBringTheirTemplates) {
    // A file of templates only, and a scene whose templates another file may use.
    write_scene("Props", R"({"templates": {
        "Crate": {"name": "Crate", "components": [{"type": "Mesh", "shape": "box"}], "children": [{"use": "Lid", "name": "Top"}]},
        "Lid": {"name": "Lid", "components": [{"type": "Door", "fields": {"target": "/Lid", "paint": "Red"}}]},
        "Barrel": {"name": "Barrel"}}})");
    // Town's own object has an unknown component type, yet the load below must succeed: an
    // included file gives its templates, and its objects are neither built nor checked.
    write_scene("Town", R"({"scene": "Town", "include": ["Props"], "templates": {"House": {"name": "House"}},
        "objects": [{"name": "Not_Used_Here", "components": [{"type": "Nope"}]}]})");
    // Asks Town for Crate, which Town itself has only through including Props. Crate has a child
    // that uses Lid, so Lid has to come along without being asked for.
    const auto result = load(R"({"scene": "Test", "materials": {"Red": {"color": [1, 0, 0]}},
        "include": [{"file": "Town", "templates": ["Crate"]}],
        "objects": [{"use": "Crate", "name": "C1", "set": {"Top/Door.count": 3}}]})");
    ASSERT_TRUE(result.scene) << *result.error;
    Scene& scene = *result.scene;
    // The chosen template and the one it uses come through Town's include of Props; the others do not.
    EXPECT_TRUE(scene.find_template("Crate"));
    EXPECT_TRUE(scene.find_template("Lid"));
    EXPECT_FALSE(scene.find_template("Barrel"));
    EXPECT_FALSE(scene.find_template("House"));
    const Door& lid = *scene.find_path("/C1/Top")->get_component<Door>();
    EXPECT_EQ(lid.count, 3);
    // The template's path "/Lid" means its own root, which here has been renamed Top and stands
    // below /C1.
    EXPECT_EQ(lid.target.get(), scene.find_path("/C1/Top"));
    EXPECT_EQ(lid.paint, scene.material("Red")); // an included template names the scene's materials

    // A plain name in "include" brings in the file's whole set of templates, used or not. The Red
    // material is given again because Lid's paint names it, even though this scene has no objects.
    const auto all =
        load(R"({"scene": "Test", "materials": {"Red": {"color": [1, 0, 0]}}, "include": ["Props"],
        "objects": []})");
    ASSERT_TRUE(all.scene) << *all.error;
    EXPECT_TRUE(all.scene->find_template("Barrel"));
    // Each template remembers the file it was read from, given as the full path in the scenes
    // folder.
    EXPECT_EQ(all.scene->find_template("Crate")->file, (engine.scenes_dir() / "Props.json").string());
}

// A file in a folder of the scenes folder is named by the folder and its name, and its templates name
// the scene's objects as its own would.
TEST_F(SceneLoaderTest, IncludedFilesMayStandInFolders) {
    // The folders are made first so that they exist when the two files are written into them.
    std::filesystem::create_directories(engine.scenes_dir() / "levels" / "old");
    // The include names its file from the scenes folder and not from the folder of the including
    // file: "levels/old/props", though level3 already stands in levels. The Door's target does not
    // begin with "/Level3", so it is a path of the scene and fits an instance at /Missions/L3.
    write_scene("levels/level3", R"({"include": ["levels/old/props"], "templates": {
        "Level3": {"name": "Level3", "children": [{"use": "Crate", "name": "Box"}],
                   "components": [{"type": "Door", "fields": {"target": "/Missions/L3/Box"}}]}}})");
    write_scene("levels/old/props", R"({"templates": {"Crate": {"name": "Crate"}}})");
    const auto result = load(R"({"scene": "Test", "include": ["levels/level3"],
        "objects": [{"name": "Missions", "children": [{"use": "Level3", "name": "L3"}]}]})");
    ASSERT_TRUE(result.scene) << *result.error;
    const GameObject* box = result.scene->find_path("/Missions/L3/Box");
    ASSERT_TRUE(box);
    // The same box is reached in two ways: by its path in the scene, and through the reference
    // that the included template wrote.
    EXPECT_EQ(result.scene->find_path("/Missions/L3")->get_component<Door>()->target.get(), box);
    EXPECT_EQ(result.scene->find_template("Crate")->file,
              (engine.scenes_dir() / "levels/old/props.json").string());
}

// Tests where an error is placed once more than one file is involved: at the scene's include entry
// when the entry is wrong, and in the included file when the fault lies inside it.
TEST_F(SceneLoaderTest, MistakesOfIncludesNameTheirFiles) {
    // Lines about an included file begin with its full path, while lines about the scene itself
    // begin with "test.json".
    const std::string dir = engine.scenes_dir().string() + "/";
    // Holds two mistakes for two rows: Crate clashes with the Crate that the loop below defines in
    // the scene, and Bad has an unknown class. Both rows include the whole file and look for
    // different lines of the same error text.
    write_scene(
        "Props",
        R"({"templates": {"Crate": {"name": "Crate"}, "Bad": {"name": "Bad", "components": [{"type": "Dor"}]}}})");
    // "Test" is the name load() gives the scene, so this include leads back to the file being
    // loaded.
    write_scene("Loop", R"({"include": ["Test"]})");
    // The text breaks off after 14 characters, so the error is expected at column 15, where a
    // value should begin.
    write_scene("Broken", "{\"templates\": ");
    write_scene("Odd", R"({"templates": {}, "colour": 1})");
    struct Case {
        const char* what;
        const char* include;
        std::string line;
    };
    // Names with "..", a leading slash or an empty folder part are refused by their form, at the
    // include entry. A well-formed name without a file gets a different error, which gives the
    // full path that was tried and who included it.
    const Case cases[] = {
        {"not a list", R"("Props")",
         R"(test.json: /include: expected a list of included files, found "Props")"},
        {"not a file name", R"(["../Props"])",
         R"(test.json: /include/0: expected the name of a file in the scenes folder (letters, digits and '_', without ".json"; in a folder of it, FOLDER/NAME), or {"file": NAME, "templates": [...]}, found "../Props")"},
        {"a folder out of the scenes folder", R"(["levels/../../Props"])",
         R"(test.json: /include/0: expected the name of a file in the scenes folder)"},
        {"an absolute path", R"(["/Props"])", R"(test.json: /include/0: expected the name of a file in the scenes folder)"},
        {"an empty folder name", R"(["levels//Props"])",
         R"(test.json: /include/0: expected the name of a file in the scenes folder)"},
        {"a folder without a file", R"([{"file": "levels/"}])",
         R"(test.json: /include/0/file: expected the name of a file in the scenes folder)"},
        {"a missing file in a folder", R"(["levels/Gone"])", dir + "levels/Gone.json: cannot be read (included by Test)"},
        {"entry without a file", R"([{"templates": ["Crate"]}])",
         "test.json: /include/0/file: expected the included file's name"},
        {"unknown key of an entry", R"([{"file": "Props", "template": ["Crate"]}])",
         "test.json: /include/0/template: unknown key; expected one of file, templates"},
        {"missing file", R"(["Gone"])", dir + "Gone.json: cannot be read (included by Test)"},
        {"a file that is not JSON", R"(["Broken"])", dir + "Broken.json: line 1, column 15: not valid JSON"},
        {"unknown key in the included file", R"(["Odd"])",
         dir +
             "Odd.json: /colour: unknown key; expected one of scene, include, materials, templates, objects"},
        {"files that include each other", R"(["Loop"])",
         dir + "Loop.json: /include/0: the files include each other: Test -> Loop -> Test"},
        {"a template the file has not", R"([{"file": "Props", "templates": ["Crat"]}])",
         R"(test.json: /include/0/templates/0: Props.json has no template "Crat")"},
        {"a name defined twice", R"(["Props"])",
         R"(test.json: /include/0: template "Crate" is defined twice: at test.json: /templates/Crate and at )" +
             dir + "Props.json: /templates/Crate"},
        {"mistake inside an included template", R"(["Props"])",
         dir + R"(Props.json: /templates/Bad/components/0/type: unknown component type "Dor")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene has a Crate of its own in every row, which the "defined twice" row needs.
        const auto result =
            load(std::string(R"({"scene": "Test", "templates": {"Crate": {"name": "Crate"}}, "include": )") +
                 c.include + R"(, "objects": []})");
        EXPECT_FALSE(result.scene);
        ASSERT_TRUE(result.error);
        // StartsWith allows a row to stop before the end of a long message, as the rows about bad
        // file names do.
        EXPECT_THAT(lines_of(*result.error), Contains(StartsWith(c.line))) << *result.error;
    }
}

} // namespace
} // namespace vantor::test
