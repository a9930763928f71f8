// Fuzz target: the scene loader's text entry point with the game's own behaviour classes, and the
// level table's reader. A text either builds a scene (a table) or comes back with errors; it never
// crashes nor hangs. Its includes are read from the scene seeds' folder, so that a text may include
// the seeds (a file of templates among them); the seeds hold a level table too.

#include "app/game_classes.hpp"
#include "core/levels.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene_loader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

namespace {

// Each object's path and its components' classes and switches, in scene order.
std::string outline(vantor::Scene& scene) {
    std::string out;
    scene.for_each([&](vantor::GameObject& o) {
        out += o.path() + (o.active_self() ? " on" : " off") + "\n";
        for (const auto& c : o.components())
            out += " " + c->class_info().name + (c->enabled() ? " on" : " off") + "\n";
        return true;
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vantor::Engine engine(vantor::game_classes(), VANTOR_FUZZ_SCENES_DIR);
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto result = vantor::load_scene_text(engine, "Fuzz", text, "fuzz.json");
    if (!result.scene && (!result.error || result.error->empty())) {
        std::fputs("refused without a reason\n", stderr);
        std::abort();
    }
    // A good text loaded again is built from the first build's plan: the same objects and components.
    if (result.scene) {
        auto again = vantor::load_scene_text(engine, "Fuzz", text, "fuzz.json");
        if (!again.scene || outline(*again.scene) != outline(*result.scene)) {
            std::fputs("a second load of a good text did not build the same scene\n", stderr);
            std::abort();
        }
    }
    auto table = vantor::levels::Table::parse(text, "levels.json");
    if (auto* problem = std::get_if<std::string>(&table); problem && problem->empty()) {
        std::fputs("level table refused without a reason\n", stderr);
        std::abort();
    }
    return 0;
}
