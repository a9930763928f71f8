#pragma once
// The inspector (F1): the object tree, each object's components and fields read and edited through
// the class tables, the store's keys, the running delayed actions and a frame-time graph (Dear ImGui).

#include <SDL.h>

#include <memory>

namespace vantor {

class Engine;
class GameObject;

class Inspector {
public:
    Inspector();
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // After the GL context is made current on `window`.
    bool init(SDL_Window* window, SDL_GLContext context);
    bool open() const;
    void toggle();
    // Shows `object` in the components panel (as a click in the tree does); null clears it.
    void select(GameObject* object);
    // True when the inspector took the event (it is open and the pointer or keyboard is its).
    bool handle(const SDL_Event& event);
    // Between frames: edits are applied here. `frame_ms` is the last frame's CPU time.
    void draw(Engine& engine, float frame_ms);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vantor
