#pragma once
// Scene assets that behaviours refer to: materials (by name, from the scene's table) and object
// templates (copied into the scene at run time).

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace vantor {

struct Material {
    std::string name;
    glm::vec4 color{1.0f};
};
using MaterialRef = std::shared_ptr<const Material>;

struct Template {
    std::string name;
    // The object tree as written in the scene file (checked when the scene loads).
    std::shared_ptr<const nlohmann::json> data;
    std::string location; // JSON path in its file, for messages
    std::string file;     // the file it is written in (the scene's own, or one it includes)
};
using TemplateRef = std::shared_ptr<const Template>;

} // namespace vantor
