/*
 * Turns the bound framebuffer into a PNG file in two separate steps. read_pixels returns tightly
 * packed RGB rows from the bottom up, and write_png expects just that layout, turns the rows over,
 * encodes them in memory and only then opens the file. No state is shared between the two but the
 * size, which must be the same for both.
 */
#include "screenshot.hpp"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vantor {

std::vector<std::uint8_t> read_pixels(glm::ivec2 size) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 3);
    // GL pads rows to 4 bytes by default: a row 5 pixels wide would take 16 bytes instead of 15
    // and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (epoxy_is_desktop_gl()) {
        glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }
    // ES reads RGBA only: read that, then keep three bytes of every four.
    std::vector<std::uint8_t> rgba(rgb.size() / 3 * 4);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i)
        for (std::size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
    return rgb;
}

namespace {

// The encoder may hand over the PNG in several pieces; `context` is the string that write_png
// passes in.
void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

} // namespace

std::optional<std::string> write_png(const std::filesystem::path& file, glm::ivec2 size,
                                     const std::vector<std::uint8_t>& rgb) {
    if (file.empty()) return "expected a file name, found none";
    if (size.x <= 0 || size.y <= 0 || rgb.size() < static_cast<std::size_t>(size.x * size.y * 3))
        return "the window has no picture";
    // Encoded in memory first, so that a file that cannot be written says why.
    std::string png;
    const std::size_t stride = static_cast<std::size_t>(size.x) * 3;
    std::vector<std::uint8_t> top_down(stride * static_cast<std::size_t>(size.y));
    // With 3 rows, output rows 0, 1, 2 come from input rows 2, 1, 0.
    for (int row = 0; row < size.y; ++row)
        std::memcpy(top_down.data() + stride * static_cast<std::size_t>(row),
                    rgb.data() + stride * static_cast<std::size_t>(size.y - 1 - row), stride);
    if (!stbi_write_png_to_func(append, &png, size.x, size.y, 3, top_down.data(), static_cast<int>(stride)))
        return "the picture could not be encoded";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + file.string() + ": " + std::strerror(errno);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Closing flushes what is still buffered, so a full disk may show only in the test after it.
    out.close();
    if (!out) return "cannot write " + file.string() + ": " + std::strerror(errno);
    return std::nullopt;
}

} // namespace vantor
