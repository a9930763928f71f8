#pragma once
// A share button: starts the system's share dialogue with a subject and a text (the game's store
// link), as a plain-text send intent.

#include "platform/core/behaviour.hpp"
#include "platform/core/reflection.hpp"

#include <string>

namespace vantor {

class SocialMedia_Sharing : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    std::string AppstoreLink; // the text shared
    std::string name;         // the subject

    void ShareOnAllAppsInstalled();
};

} // namespace vantor
