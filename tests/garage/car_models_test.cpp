// What the player picks before a level shows in it. The car picked in the garage is the car the hero
// finds in the level: each of the showroom's cars and the level's car of the player object with the
// same index (the car it parks at the level's start) are the same model in the same colour, and none of them is built of boxes. The hero
// picked in the character panel is dressed in his skin's look: suit, emblem colour and variant.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "garage/car_selection.hpp"
#include "hero/car_park.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantor {
namespace {

struct CarLook {
    Mesh::Shape shape;
    glm::vec4 color;
};

// The one mesh of a car: the object's own, with no meshes below it (a car is one model).
CarLook look_of(const GameObject& car) {
    const Mesh* mesh = car.get_component<Mesh>();
    EXPECT_TRUE(mesh) << car.path();
    EXPECT_TRUE(car.children().empty()) << car.path() << " is one model, not parts";
    return mesh ? CarLook{mesh->shape, mesh->color} : CarLook{Mesh::Shape::box, glm::vec4(0.0f)};
}

TEST(CarModels, TheGaragesCarsAreTheLevelsCars) {
    Engine menu(game_classes(), VANTOR_SOURCE_DIR "/scenes");
    menu.program_start();
    ASSERT_FALSE(menu.load_scene_now("Main_Menu"));
    const GameObject* selection = menu.scene()->find_path("/GarageCanvas/CarSelection_pnl");
    ASSERT_TRUE(selection);
    const auto* cars = selection->get_component<CarSelection>();
    ASSERT_TRUE(cars);

    Engine game(game_classes(), VANTOR_SOURCE_DIR "/scenes");
    game.program_start();
    ASSERT_FALSE(game.load_scene_now("Gameplay"));
    const GameObject* manager = game.scene()->find_by_name("Level_Manager");
    ASSERT_TRUE(manager);
    const auto* levels = manager->get_component<Level_Manager>();
    ASSERT_TRUE(levels);

    ASSERT_EQ(cars->_vehicles.size(), levels->SelectCharacter.size());
    const std::vector<Mesh::Shape> models{Mesh::Shape::taxi, Mesh::Shape::coupe, Mesh::Shape::interceptor};
    for (std::size_t i = 0; i < cars->_vehicles.size(); ++i) {
        const GameObject* shown = cars->_vehicles[i].get();
        const GameObject* player = levels->SelectCharacter[i].get();
        ASSERT_TRUE(shown && player);
        const auto* park = player->get_component<CarPark>();
        ASSERT_TRUE(park && park->car.get()) << player->path();
        const GameObject* parked = park->car.get()->find_child("Body");
        ASSERT_TRUE(parked) << park->car.get()->path();
        const CarLook garage = look_of(*shown);
        const CarLook level = look_of(*parked);
        EXPECT_EQ(garage.shape, models[i]) << shown->path();
        EXPECT_EQ(level.shape, garage.shape) << parked->path();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(level.color[c], garage.color[c], 0.01f) << parked->path() << " colour " << c;
    }
}

TEST(HeroLooks, TheChosenSkinDressesTheHerosFigure) {
    for (int skin = 0; skin < Mesh::variants; ++skin) {
        Engine game(game_classes(), VANTOR_SOURCE_DIR "/scenes");
        game.program_start();
        game.store().set_int(keys::Levels, 3);
        game.store().set_int(keys::SelectedCar, 1); // the other players dress as the first
        game.store().set_int(keys::CurrentDriver, skin);
        ASSERT_FALSE(game.load_scene_now("Gameplay"));
        game.frame(1.0 / 60);
        if (Instruction::instance) Instruction::instance->InstructionOk();
        for (int i = 0; i < 10; ++i)
            game.frame(1.0 / 60);
        const GameObject* body = game.scene()->find_path("/Players/Player_Car1/Hero/Body");
        ASSERT_TRUE(body);
        const Mesh* figure = body->get_component<Mesh>();
        const SkinnedMesh* suit = body->get_component<SkinnedMesh>();
        ASSERT_TRUE(figure && suit && suit->material);
        const std::string n = std::to_string(skin);
        EXPECT_EQ(figure->shape, Mesh::Shape::hero);
        EXPECT_EQ(suit->material->name, "Hero" + n + "_Body");
        EXPECT_EQ(figure->variant, skin);
        const MaterialRef logo = game.scene()->material("Hero" + n + "_Logo");
        ASSERT_TRUE(logo);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(figure->accent[c], logo->color[c], 1e-4f) << "skin " << skin << " emblem colour " << c;
    }
}

} // namespace
} // namespace vantor
