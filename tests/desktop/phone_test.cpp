// The phone window's table and input, without a window: the names --phone takes (and the ones it
// refuses), the scale that fits a desktop, each phone's size and insets as held, and the desktop's
// input as the phone has it (the left mouse button as one finger, nothing of the keyboard, the
// other buttons, the wheel or a pad, no hover).

#include "desktop/phone.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

TEST(PhoneTest, NamesAndOrientationsAreReadAndUnknownOnesRefusedWithTheList) {
    struct Case {
        const char* text;
        const char* model; // nullptr: refused
        PhoneOrientation orientation;
    };
    const Case cases[] = {
        {"pixel-7", "pixel-7", PhoneOrientation::landscape},
        {"pixel-7-portrait", "pixel-7", PhoneOrientation::portrait},
        {"pixel-7-landscape", "pixel-7", PhoneOrientation::landscape},
        {"iphone-15-pro-portrait", "iphone-15-pro", PhoneOrientation::portrait},
        {"iphone-14", "iphone-14", PhoneOrientation::landscape},
        {"galaxy-s23-landscape", "galaxy-s23", PhoneOrientation::landscape},
        {"", nullptr, {}},
        {"-portrait", nullptr, {}},
        {"pixel-7-sideways", nullptr, {}},
        {"pixel-7-portrait-portrait", nullptr, {}},
        {"Pixel-7", nullptr, {}},
        {"pixel", nullptr, {}},
        {"pixel-7 ", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto phone = parse_phone(c.text, error);
        if (!c.model) {
            EXPECT_FALSE(phone);
            EXPECT_NE(error.find(std::string("no phone \"") + c.text + "\""), std::string::npos) << error;
            for (const PhoneModel& m : phone_models())
                EXPECT_NE(error.find(m.name), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(phone) << error;
        EXPECT_STREQ(phone->model->name, c.model);
        EXPECT_EQ(phone->orientation, c.orientation);
        EXPECT_EQ(phone->scale, 1.0f);
    }
}

TEST(PhoneTest, EachPhoneIsItsLogicalSizeTurnedAsHeldWithItsInsetsScaled) {
    std::string error;
    const PhoneScreen portrait = *parse_phone("iphone-14-portrait", error);
    EXPECT_EQ(portrait.points(), glm::vec2(390, 844));
    EXPECT_EQ(portrait.window_size(), glm::ivec2(390, 844));
    EXPECT_EQ(portrait.label(), "iPhone 14, portrait");
    PhoneScreen landscape = *parse_phone("iphone-14", error);
    landscape.scale = 1.5f;
    EXPECT_EQ(landscape.window_size(), glm::ivec2(1266, 585));
    // The notch at the left, the home bar at the bottom: in the window's pixels.
    EXPECT_EQ(landscape.insets({1266, 585}), (SafeInsets{70.5f, 70.5f, 31.5f, 0.0f}));
    EXPECT_EQ(portrait.insets({390, 844}), (SafeInsets{0, 0, 34, 47}));
    for (const PhoneModel& m : phone_models()) {
        SCOPED_TRACE(m.name);
        EXPECT_LT(m.points.x, m.points.y); // written in portrait
        EXPECT_GT(m.portrait_insets.top, 0.0f);
        EXPECT_GT(m.landscape_insets.left, 0.0f);
    }
}

TEST(PhoneTest, TheScaleIsTheLargestStepThatFitsTheDesktop) {
    struct Case {
        glm::vec2 points;
        glm::ivec2 desktop;
        float scale;
    };
    const Case cases[] = {
        {{844, 390}, {1920, 1080}, 2.0f},  // 1688 x 780 in 1728 x 972
        {{390, 844}, {1920, 1080}, 1.0f},  // 1.25 would be 1055 high
        {{390, 844}, {1280, 720}, 0.75f},  // 633 high in 648
        {{915, 412}, {1280, 720}, 1.25f},  // 1144 across in 1152
        {{915, 412}, {1000, 1000}, 0.75f}, // 915 across is more than 900
        {{390, 844}, {100, 100}, 0.25f},   // nothing fits: the smallest
    };
    for (const Case& c : cases)
        EXPECT_EQ(phone_scale(c.points, c.desktop), c.scale) << c.points.x << "x" << c.points.y;
}

SDL_Event mouse_button(Uint32 type, Uint8 button, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = 10;
    e.button.y = 20;
    return e;
}

SDL_Event mouse_motion(Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = 30;
    e.motion.y = 40;
    return e;
}

SDL_Event of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

TEST(PhoneTest, TheLeftButtonIsOneFingerAndNothingElseOfTheDesktopReachesTheGame) {
    PhoneTouch touch;
    SDL_Event e = mouse_motion();
    EXPECT_FALSE(touch.filter(e)) << "a mouse over the window with no button is no finger: no hover";
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTINPUT, SDL_MOUSEWHEEL, SDL_CONTROLLERBUTTONDOWN,
                        SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERDEVICEADDED, SDL_JOYBUTTONDOWN}) {
        e = of_type(type);
        EXPECT_FALSE(touch.filter(e)) << type;
    }
    e = mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(touch.filter(e));
    e = mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    EXPECT_FALSE(touch.filter(e)) << "an up with no finger down";

    e = mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    ASSERT_TRUE(touch.filter(e));
    EXPECT_EQ(e.type, SDL_FINGERDOWN);
    EXPECT_EQ(e.tfinger.touchId, PhoneTouch::touch_id);
    EXPECT_NE(e.tfinger.touchId, SDL_MOUSE_TOUCHID);
    const SDL_FingerID finger = e.tfinger.fingerId;
    e = mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    EXPECT_FALSE(touch.filter(e)) << "one finger: a second down while it is down is none";
    e = mouse_motion();
    ASSERT_TRUE(touch.filter(e));
    EXPECT_EQ(e.type, SDL_FINGERMOTION);
    EXPECT_EQ(e.tfinger.fingerId, finger);
    e = mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(touch.filter(e));
    e = mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    ASSERT_TRUE(touch.filter(e));
    EXPECT_EQ(e.type, SDL_FINGERUP);
    EXPECT_EQ(e.tfinger.fingerId, finger);
    e = mouse_motion();
    EXPECT_FALSE(touch.filter(e));

    // Lifted (the window lost the player): the button's own up is then no finger's.
    e = mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    ASSERT_TRUE(touch.filter(e));
    touch.lift();
    e = mouse_motion();
    EXPECT_FALSE(touch.filter(e));
    e = mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    EXPECT_FALSE(touch.filter(e));

    // What SDL makes up from real touches is dropped (the fingers themselves come); real fingers,
    // window events and the close box pass as they are.
    e = mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    EXPECT_FALSE(touch.filter(e));
    e = mouse_motion(SDL_TOUCH_MOUSEID);
    EXPECT_FALSE(touch.filter(e));
    SDL_Event f = of_type(SDL_FINGERDOWN);
    f.tfinger.touchId = 3;
    f.tfinger.fingerId = 9;
    f.tfinger.x = 0.25f;
    e = f;
    ASSERT_TRUE(touch.filter(e));
    EXPECT_EQ(e.tfinger.touchId, 3);
    EXPECT_EQ(e.tfinger.fingerId, 9);
    EXPECT_EQ(e.tfinger.x, 0.25f);
    for (Uint32 type : {SDL_WINDOWEVENT, SDL_QUIT, SDL_APP_WILLENTERBACKGROUND}) {
        e = of_type(type);
        EXPECT_TRUE(touch.filter(e)) << type;
        EXPECT_EQ(e.type, type);
    }
}

} // namespace
} // namespace vantor
