#pragma once
// Selectors of play scripts: they name an object of the running scene.
//   Class  Class#k  Class.field  Class.field[i]  Class#k.field[i]   a component or behaviour, or what
//                                                                  its field holds
//   /Root/Child                                                    an object by path
//   name:N  tag:T                                                  the first active object so named / tagged
//   button:Class.Handler  button:Class.Handler(ARG)                the first active button bound to it
// and any of them followed by /N: its N-th child, from 0.

#include "platform/core/engine.hpp"

#include <string>
#include <string_view>

namespace vantor {

class Selectors {
public:
    explicit Selectors(Engine& engine) : engine_(engine) {}

    // The object, or nullptr with `error` saying why.
    GameObject* object(std::string_view selector, std::string& error) const;
    // "Class" or "Class#k": the component (built in or a behaviour) of that class in the running
    // scene, on or off; k counts in scene order.
    Component* component(std::string_view selector, std::string& error) const;
    // As component(), for behaviour classes only.
    Behaviour* behaviour(std::string_view selector, std::string& error) const;
    // "Class.field" or "Class#k.field": the component and the field of its table.
    bool field(std::string_view selector, Component*& owner, const FieldInfo*& info,
               std::string& error) const;

private:
    GameObject* base(std::string_view selector, std::string& error) const;
    GameObject* by_path(std::string_view path, std::string& error) const;
    GameObject* by_button(std::string_view text, std::string& error) const;
    GameObject* by_class(std::string_view text, std::string& error) const;

    Engine& engine_;
};

} // namespace vantor
