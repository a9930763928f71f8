// The interface drawn into an offscreen GL 3.3 core context (SDL's offscreen video driver, no screen
// needed) and read back pixel by pixel: panels fill their rectangles, texts draw in their colour,
// buttons show their hover and press looks, and higher canvases cover lower ones. The real scenes'
// main menu, level selection, HUD and completion panel are drawn too; with VANTOR_UI_PICTURES=DIR
// set, each is written there as a PNG.

#include "platform/test_support.hpp"

#include "app/session.hpp"
#include "core/levels.hpp"
#include "render/ui_renderer.hpp"
#include "support/offscreen_gl.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <glm/gtx/string_cast.hpp>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace vantor::test {
namespace {

glm::ivec4 bytes(glm::vec4 c) {
    return glm::ivec4(glm::round(c * 255.0f));
}

bool near(glm::ivec4 a, glm::ivec4 b, int tolerance = 3) {
    const glm::ivec4 d = glm::abs(a - b);
    return d.x <= tolerance && d.y <= tolerance && d.z <= tolerance && d.w <= tolerance;
}

class UiRendererTest : public EngineTest {
protected:
    // One GL context for the suite, and the framebuffer drawn into last.
    struct Gl {
        OffscreenGl context{{.title = "ui test"}};
        std::optional<GlTarget> frame;
    };
    static void SetUpTestSuite() { gl = new Gl; }
    static void TearDownTestSuite() {
        delete gl;
        gl = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(gl->context.error(), "");
        std::string error;
        ASSERT_TRUE(ui.init(error)) << error;
    }
    void draw(glm::ivec2 size = {320, 180}) {
        target(size);
        ui.draw(*engine.scene(), size, engine.input());
    }
    // Counts the pixels inside `r` (x0, y0, x1, y1) whose colour is close to `c` (alpha aside).
    int count_colour(glm::ivec4 r, glm::ivec3 c, int tolerance = 40) const {
        int n = 0;
        for (int y = r.y; y < r.w; ++y)
            for (int x = r.x; x < r.z; ++x) {
                const glm::ivec3 d = glm::abs(glm::ivec3(pixel(x, y)) - c);
                n += d.x <= tolerance && d.y <= tolerance && d.z <= tolerance && pixel(x, y).w > 0;
            }
        return n;
    }

    // Makes a `size` framebuffer current, cleared to `clear`.
    static void target(glm::ivec2 size, glm::vec4 clear = {0, 0, 0, 0}) {
        gl->frame.reset();
        gl->frame.emplace(size);
        glClearColor(clear.x, clear.y, clear.z, clear.w);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static glm::ivec4 pixel(int x, int y) { return gl->frame->pixel(x, y); }
    static bool write_png(const std::string& path) {
        const glm::ivec2 size = gl->frame->size();
        stbi_flip_vertically_on_write(1);
        return stbi_write_png(path.c_str(), size.x, size.y, 4, gl->frame->pixels().data(), size.x * 4) != 0;
    }

    static Gl* gl;
    UiRenderer ui;
};
UiRendererTest::Gl* UiRendererTest::gl = nullptr;

TEST_F(UiRendererTest, APanelFillsItsRectangleAndNothingFarOutside) {
    // On a 320x180 window the layout is a quarter of the reference size: 400x240 becomes 100x60.
    run_scene("Panel",
              R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "Rect"}], "children": [
        {"name": "Panel", "components": [{"type": "Rect", "size": [400, 240]},
          {"type": "Image", "color": [0.114, 0.133, 0.188, 0.878], "radius": 0}]}]})");
    draw();
    const glm::vec4 fill{0.114f, 0.133f, 0.188f, 0.878f};
    // Blended over nothing: the colour times its alpha (its soft shadow under it adds to the alpha).
    const glm::ivec4 centre = pixel(160, 90);
    EXPECT_TRUE(near(glm::ivec4(glm::ivec3(centre), 0), bytes(glm::vec4(glm::vec3(fill) * fill.w, 0.0f))))
        << glm::to_string(centre);
    EXPECT_GE(centre.w, bytes(fill).w);
    EXPECT_TRUE(near(pixel(112, 62), pixel(160, 90))); // just inside the corner
    for (glm::ivec2 p : {glm::ivec2{95, 90}, {225, 90}, {160, 20}, {160, 150}, {5, 5}})
        EXPECT_EQ(pixel(p.x, p.y), glm::ivec4(0)) << p.x << "," << p.y;
}

TEST_F(UiRendererTest, ATextDrawsPixelsOfItsColourInsideItsRectangle) {
    run_scene("Label", R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Label", "components": [{"type": "Rect", "size": [600, 200]},
          {"type": "Text", "text": "Rescue", "size": 120, "color": [1, 0.2, 0.1], "bold": true}]}]})");
    draw();
    EXPECT_GT(count_colour({85, 65, 235, 115}, {255, 51, 25}), 100);
    EXPECT_EQ(count_colour({0, 0, 320, 60}, {255, 51, 25}, 255), 0); // below the rectangle: nothing
    const auto first = ui.stats();
    draw(); // a steady frame: every text is in the cache, one draw call
    EXPECT_EQ(ui.stats().text_renders, first.text_renders);
    EXPECT_EQ(ui.stats().draw_calls, 1);
}

TEST_F(UiRendererTest, AButtonLooksBrighterUnderTheMouseAndDarkerWhilePressed) {
    run_scene("Buttons", R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Go", "components": [{"type": "Rect", "size": [400, 200]},
          {"type": "Image", "color": [0.95, 0.61, 0.07]}, {"type": "Button"}]}]})");
    draw();
    const glm::ivec4 plain = pixel(160, 90);
    ui.set_hover_point(glm::vec2{160, 90});
    draw();
    const glm::ivec4 hovered = pixel(160, 90);
    EXPECT_GT(hovered.z, plain.z + 20) << glm::to_string(plain) << " " << glm::to_string(hovered);
    ui.set_hover_point(std::nullopt);
    engine.input().pointer_down(0, {640, 360}); // the engine's screen is 1280x720
    frames(1);
    ASSERT_TRUE(component<Button>("/Canvas/Go").pressed());
    draw();
    const glm::ivec4 pressed = pixel(160, 90);
    EXPECT_LT(pressed.x, plain.x - 20) << glm::to_string(pressed);
    // Pressed, it shrinks a little: its edge shows what is behind it (its shadow, no colour).
    EXPECT_EQ(glm::ivec3(pixel(111, 90)), glm::ivec3(0));
    EXPECT_TRUE(near(plain, bytes({0.95f, 0.61f, 0.07f, 1.0f}))) << glm::to_string(plain);
}

TEST_F(UiRendererTest, APanelOnAHigherCanvasCoversOneBelowWrittenLater) {
    run_scene("Layers", R"({"name": "Top", "components": [{"type": "Canvas", "sort": 3}], "children": [
          {"name": "Red", "components": [{"type": "Rect", "size": [400, 240]}, {"type": "Image", "color": [1, 0, 0]}]}]},
        {"name": "Bottom", "components": [{"type": "Canvas", "sort": 0}], "children": [
          {"name": "Green", "components": [{"type": "Rect", "size": [800, 400]}, {"type": "Image", "color": [0, 1, 0]}]}]})");
    draw();
    EXPECT_EQ(pixel(160, 90), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(pixel(160 - 90, 90), glm::ivec4(0, 255, 0, 255));
    object("/Top").set_active(false);
    draw();
    EXPECT_EQ(pixel(160, 90), glm::ivec4(0, 255, 0, 255));
}

TEST_F(UiRendererTest, TheOverlayPrimitivesDrawAtOnce) {
    target({320, 180});
    ui.fill_rect({10, 10, 100, 50}, {0, 0, 1, 1});
    ui.text("Ad", {200, 100}, 40, {1, 1, 0, 1}, true);
    EXPECT_EQ(pixel(60, 35), glm::ivec4(0, 0, 255, 255));
    EXPECT_EQ(pixel(150, 35), glm::ivec4(0));
    EXPECT_GT(count_colour({170, 80, 230, 120}, {255, 255, 0}), 20);
}

// The real scenes, drawn over a plain sky colour at the reference size.
class UiScenesTest : public UiRendererTest {
protected:
    void SetUp() override {
        UiRendererTest::SetUp();
        SessionOptions options;
        options.scenes_dir = std::filesystem::path(VANTOR_SOURCE_DIR) / "scenes";
        session = std::make_unique<Session>(options);
        ASSERT_EQ(session->start(), std::nullopt);
        session->frame(1.0 / 60);
    }
    Engine& eng() { return session->engine(); }
    GameObject& find(std::string_view path) {
        GameObject* o = eng().scene()->find_path(path);
        if (!o) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }
    void click(std::string_view path) {
        const glm::vec2 c = *Input::centre_of(find(path), eng().ui_screen());
        eng().input().pointer_down(0, c);
        session->frame(1.0 / 60);
        eng().input().pointer_up(0, c);
        session->frame(1.0 / 60);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            session->frame(1.0 / 60);
    }
    // Draws the running scene at `size` and writes it as NAME.png when pictures are asked for.
    void picture(const std::string& name, glm::ivec2 size = {1280, 720}) {
        eng().set_screen_size(glm::vec2(size));
        target(size, {0.53f, 0.7f, 0.84f, 1.0f});
        ui.draw(*eng().scene(), eng().ui_screen(), eng().input());
        if (const char* dir = std::getenv("VANTOR_UI_PICTURES")) {
            EXPECT_TRUE(write_png(std::string(dir) + "/" + name + ".png"));
        }
    }
    // A pixel of the object's rectangle beside its label: a tenth of its width in from the left.
    glm::ivec4 inside(std::string_view path) {
        const glm::vec4 r = find(path).get_component<RectTransform>()->screen_rect(eng().ui_screen());
        return pixel(static_cast<int>(r.x + r.z * 0.1f), static_cast<int>(r.y + r.w * 0.5f));
    }
    std::unique_ptr<Session> session;
};

TEST_F(UiScenesTest, TheMenuAndLevelSelectionDrawTheirButtonsWhereTheyAreHit) {
    picture("privacy");
    click("/Canvas/Privicy_Penal/Box/Accept");
    frames(60);
    picture("main_menu");
    EXPECT_TRUE(near(inside("/Canvas/Exit"), bytes({0.753f, 0.224f, 0.169f, 1.0f}), 40));
    ui.set_key_hints({{"Main_Menu", "Play", "Enter"}});
    ui.set_hover_point(*Input::centre_of(find("/Canvas/Main_Penal/Play"), eng().ui_screen()));
    picture("main_menu_hover");
    ui.set_hover_point(std::nullopt);
    picture("main_menu_1080p", {1920, 1080});
    picture("main_menu_4x3", {1024, 768});
    EXPECT_TRUE(near(inside("/Canvas/Exit"), bytes({0.753f, 0.224f, 0.169f, 1.0f}), 40));
    eng().set_screen_size({1280, 720});
    click("/Canvas/Main_Penal/Sound");
    frames(90);
    picture("sound");                         // the volume slider: track, fill and knob
    eng().store().set_int("UnlockStatus", 2); // levels 1 to 3 open, the locks read at menu start
    ASSERT_EQ(eng().load_scene_now("Main_Menu"), std::nullopt);
    frames(60);
    click("/Canvas/Main_Penal/Play");
    frames(2);
    ASSERT_TRUE(find("/Canvas/Level_Selection").active_self());
    picture("level_selection");
    click("/Canvas/Level_Selection/Level2");
    click("/Canvas/Level_Selection/Select");
    frames(2);
    ASSERT_TRUE(find("/GarageCanvas/Charecterslection_pnl").active_self());
    picture("characters");
    ASSERT_EQ(eng().load_scene_now("Main_Menu"), std::nullopt);
    frames(60);
    click("/Canvas/GarageButton");
    frames(2);
    ASSERT_TRUE(find("/GarageCanvas/CarSelection_pnl").active_self());
    picture("garage");
}

TEST_F(UiScenesTest, TheHudAndTheCompletionPanel) {
    eng().store().set_int("Levels", 3);
    ASSERT_EQ(eng().load_scene_now("Gameplay"), std::nullopt);
    frames(1);
    if (GameObject* skip = eng().scene()->find_path("/CutScenes/CutScene3/SkipCanvas/Skip"))
        if (skip->active_in_hierarchy()) click("/CutScenes/CutScene3/SkipCanvas/Skip");
    frames(600); // the briefing types itself out
    picture("briefing");
    if (find("/BriefingCanvas/Instruction_Panel").active_self())
        click("/BriefingCanvas/Instruction_Panel/OK");
    frames(60);
    ASSERT_TRUE(find("/HUD").active_self());
    // A key hint sits on the top-left corner of each button bound to its handler (outside the
    // round button, over the city), and only there.
    const auto corner = [&](std::string_view path) {
        const glm::vec4 r = find(path).get_component<RectTransform>()->screen_rect(eng().ui_screen());
        return pixel(static_cast<int>(r.x - 5), static_cast<int>(r.y + r.w - 2)); // beside its letter
    };
    const char* kick = "/HUD/ThirdPersonControls/ActionButtons/Kick";
    const char* run = "/HUD/ThirdPersonControls/ActionButtons/Run";
    picture("hud_no_hints");
    const glm::ivec4 sky = corner(kick);
    EXPECT_TRUE(near(sky, bytes({0.53f, 0.7f, 0.84f, 1.0f}), 8)) << glm::to_string(sky);
    ui.set_key_hints({{"Game_Play", "kick", "\u24b6"},
                      {"Game_Play", "Run", "Shift"},
                      {"Game_Play", "Elactric", "K"},
                      {"Game_Play", "LazerOn", "L"},
                      {"Game_Play", "OnClickFunction(Pause)", "Esc"}});
    picture("hud");
    EXPECT_LT(corner(kick).x, sky.x / 2) << glm::to_string(corner(kick)); // the dark chip
    ui.set_key_hints({{"Game_Play", "OnClickFunction(Resume)", "Esc"}});
    picture("hud_other_hint");
    EXPECT_EQ(corner(kick), sky);
    EXPECT_EQ(corner(run), sky);
    EXPECT_TRUE(near(corner("/HUD/PauseButton"), sky, 8)); // the pause passes "Pause", not "Resume"
    picture("hud_ultrawide", {2560, 1080});
    eng().set_screen_size({1280, 720});
    // Behind each panel the whole HUD is shaded: the pause, kick and run buttons and the city at the
    // far corner are all darker, the panel's own fill is as it is without a shade.
    ui.set_key_hints({});
    picture("hud_lit");
    const auto centre = [&](std::string_view path) {
        const glm::vec2 c = *Input::centre_of(find(path), eng().ui_screen());
        return pixel(static_cast<int>(c.x), static_cast<int>(c.y));
    };
    const char* lit_parts[] = {"/HUD/PauseButton", kick, run};
    std::vector<glm::ivec4> lit;
    for (const char* part : lit_parts)
        lit.push_back(centre(part));
    lit.push_back(pixel(4, 4));
    const auto darker = [](glm::ivec4 shaded, glm::ivec4 bright) {
        return shaded.x + shaded.y + shaded.z < (bright.x + bright.y + bright.z) * 6 / 10;
    };
    const struct {
        const char* panel;
        const char* picture;
    } panels[] = {{"/PauseCanvas/Pause_Penal", "pause"},
                  {"/FailCanvas/Level_Fail", "fail"},
                  {"/CompleteCanvas/Level_Complete", "complete"}};
    for (const auto& p : panels) {
        find(p.panel).set_active(true);
        picture(p.picture);
        for (std::size_t i = 0; i < lit.size(); ++i) {
            const glm::ivec4 now = i < 3 ? centre(lit_parts[i]) : pixel(4, 4);
            EXPECT_TRUE(darker(now, lit[i])) << p.panel << " part " << i << ": " << glm::to_string(now)
                                             << " against " << glm::to_string(lit[i]);
        }
        EXPECT_TRUE(near(inside(p.panel), bytes({0.11f, 0.13f, 0.19f, 1.0f}), 40))
            << p.panel << ": " << glm::to_string(inside(p.panel));
        if (std::string_view(p.picture) != "complete") find(p.panel).set_active(false);
    }
}

// The briefing as it types, drawn: every pixel of a typed prefix is a pixel of the whole text as it
// stands when typed out (within a pixel), so no word jumps to the next line and no line slides
// sideways while the text grows. At 1280x720 and 1920x1080.
TEST_F(UiScenesTest, ABriefingBeingTypedDrawsOnTheLinesOfTheWholeText) {
    eng().store().set_int("Levels", 9);
    ASSERT_EQ(eng().load_scene_now("Gameplay"), std::nullopt);
    frames(1);
    click("/CutScenes/CutScene9/SkipCanvas/Skip");
    ASSERT_TRUE(find("/BriefingCanvas/Instruction_Panel").active_self());
    Text* bar = find("/BriefingCanvas/Instruction_Panel/TextBar").get_component<Text>();
    ASSERT_NE(bar, nullptr);
    const std::string whole(levels::table(eng()).level(9)->briefing);
    for (const glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(1920, 1080)}) {
        eng().set_screen_size(glm::vec2(size));
        const glm::vec4 r = bar->game_object().get_component<RectTransform>()->screen_rect(eng().ui_screen());
        const glm::ivec4 box{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.z), static_cast<int>(r.w)};
        // The bright (text) pixels of the bar's rectangle with `shown` typed so far.
        const auto ink = [&](std::string_view shown) {
            bar->text = shown; // what the typing shows at that step (no frame runs: it stays)
            target(size, {0.53f, 0.7f, 0.84f, 1.0f});
            ui.draw(*eng().scene(), eng().ui_screen(), eng().input());
            std::vector<unsigned char> rgba(static_cast<std::size_t>(box.z * box.w * 4));
            glReadPixels(box.x, box.y, box.z, box.w, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            std::vector<char> bright(static_cast<std::size_t>(box.z * box.w));
            for (std::size_t i = 0; i < bright.size(); ++i)
                bright[i] = rgba[i * 4] > 150 && rgba[i * 4 + 1] > 150 && rgba[i * 4 + 2] > 150;
            return bright;
        };
        const std::vector<char> full = ink(whole);
        ASSERT_GT(std::count(full.begin(), full.end(), 1), 1000);
        for (std::size_t typed = 3; typed < whole.size(); typed += 4) {
            const std::vector<char> part = ink(std::string_view(whole).substr(0, typed));
            int strays = 0;
            for (int y = 0; y < box.w; ++y)
                for (int x = 0; x < box.z; ++x) {
                    if (!part[static_cast<std::size_t>(y * box.z + x)]) continue;
                    bool near_whole = false;
                    for (int dy = -1; dy <= 1 && !near_whole; ++dy)
                        for (int dx = -1; dx <= 1 && !near_whole; ++dx) {
                            const int xx = x + dx, yy = y + dy;
                            near_whole = xx >= 0 && yy >= 0 && xx < box.z && yy < box.w &&
                                         full[static_cast<std::size_t>(yy * box.z + xx)];
                        }
                    strays += !near_whole;
                }
            EXPECT_EQ(strays, 0) << size.x << "x" << size.y << ", " << typed << " characters typed: \""
                                 << whole.substr(0, typed) << '"';
        }
    }
    eng().set_screen_size({1280, 720});
}

} // namespace
} // namespace vantor::test
