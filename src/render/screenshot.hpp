#pragma once
// Pictures of the window: the bound framebuffer read back and saved as PNG (stb_image_write).

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantor {

// RGB rows from the bottom up, as GL reads them, of the framebuffer's `size` pixels.
std::vector<std::uint8_t> read_pixels(glm::ivec2 size);
// Writes RGB rows from the bottom up as a PNG file the right way up; the error says why not.
std::optional<std::string> write_png(const std::filesystem::path& file, glm::ivec2 size,
                                     const std::vector<std::uint8_t>& rgb);

} // namespace vantor
