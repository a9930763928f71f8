#include "inspector.hpp"

namespace vantor {

struct Inspector::Impl {
    bool open = false;
};

Inspector::Inspector() : impl_(std::make_unique<Impl>()) {}
Inspector::~Inspector() = default;
bool Inspector::init(SDL_Window* /*window*/, SDL_GLContext /*context*/) {
    return true;
}
bool Inspector::open() const {
    return impl_->open;
}
void Inspector::toggle() {
    impl_->open = !impl_->open;
}
bool Inspector::handle(const SDL_Event& /*event*/) {
    return false;
}
void Inspector::draw(Engine& /*engine*/, float /*frame_ms*/) {}

} // namespace vantor
