#include "ui_renderer.hpp"

namespace vantor {

struct UiRenderer::Impl {
    std::vector<KeyHint> hints;
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
UiRenderer::~UiRenderer() = default;
bool UiRenderer::init(std::string& /*error*/) {
    return true;
}
void UiRenderer::set_key_hints(std::vector<KeyHint> hints) {
    impl_->hints = std::move(hints);
}
void UiRenderer::draw(const Scene& /*scene*/, glm::ivec2 /*size*/, const Input& /*input*/) {}
void UiRenderer::fill_rect(glm::vec4 /*rect*/, glm::vec4 /*colour*/, float /*corner_radius*/) {}
void UiRenderer::text(std::string_view /*utf8*/, glm::vec2 /*centre*/, float /*pixel_size*/,
                      glm::vec4 /*colour*/, bool /*bold*/) {}

} // namespace vantor
