// The game's icon, drawn at build time: a rounded tile of the menu's sky with the hero's shield and a
// bold V on it, in the interface's colours. Shapes are filled with 4x4 samples a pixel, so edges stay
// smooth at every size; the picture is written as an RGBA PNG (stored deflate blocks, no compressor
// needed) through the same durable replacement as the game's saves.
//
// usage: vantor_icon SIZE FILE   (SIZE 16 to 1024 pixels a side)

#include "platform/core/durable_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Colour {
    float r, g, b, a;
};

constexpr Colour rgb(std::uint32_t hex, float a = 1.0f) {
    return {static_cast<float>((hex >> 16) & 0xff) / 255.0f, static_cast<float>((hex >> 8) & 0xff) / 255.0f,
            static_cast<float>(hex & 0xff) / 255.0f, a};
}

struct Point {
    float x, y;
};

using Outline = std::vector<Point>;

// Even-odd rule: inside when a ray to the right crosses the outline an odd number of times.
bool inside(const Outline& poly, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[i];
        const Point b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// A quadratic curve from a to b bent towards c, as `steps` points after a.
void curve(Outline& out, Point a, Point c, Point b, int steps) {
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float u = 1.0f - t;
        out.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
}

// The shield: a flat top with cut corners, straight sides, then curves that meet in a point below.
Outline shield(float grow) {
    const float cx = 0.5f;
    const float cy = 0.52f;
    Outline s = {{0.27f, 0.22f}, {0.5f, 0.17f}, {0.73f, 0.22f}, {0.76f, 0.26f}, {0.76f, 0.50f}};
    curve(s, {0.76f, 0.50f}, {0.74f, 0.70f}, {0.5f, 0.86f}, 12);
    curve(s, {0.5f, 0.86f}, {0.26f, 0.70f}, {0.24f, 0.50f}, 12);
    s.push_back({0.24f, 0.26f});
    for (Point& p : s) p = {cx + (p.x - cx) * grow, cy + (p.y - cy) * grow};
    return s;
}

// The V across the shield.
Outline letter_v() {
    return {{0.33f, 0.29f}, {0.44f, 0.29f}, {0.5f, 0.55f}, {0.56f, 0.29f}, {0.67f, 0.29f}, {0.555f, 0.71f},
            {0.445f, 0.71f}};
}

// Inside the tile, a square with rounded corners a little in from the picture's edge.
bool in_tile(Point p) {
    constexpr float margin = 0.04f;
    constexpr float radius = 0.18f;
    const float dx = std::max(std::abs(p.x - 0.5f) - (0.5f - margin - radius), 0.0f);
    const float dy = std::max(std::abs(p.y - 0.5f) - (0.5f - margin - radius), 0.0f);
    return dx * dx + dy * dy <= radius * radius;
}

// The colour of one sample, the shapes laid from the back to the front; transparent outside the tile.
Colour sample(Point p, const Outline& rim, const Outline& body, const Outline& v) {
    if (!in_tile(p)) return {0, 0, 0, 0};
    // The sky: deeper blue above, a pale horizon below.
    const Colour top = rgb(0x2e86de);
    const Colour horizon = rgb(0xbfe3f5);
    const float t = std::clamp(p.y, 0.0f, 1.0f);
    Colour c = {top.r + (horizon.r - top.r) * t, top.g + (horizon.g - top.g) * t,
                top.b + (horizon.b - top.b) * t, 1.0f};
    if (inside(rim, p)) c = rgb(0x1d2230);
    if (inside(body, p)) c = p.y < 0.5f ? rgb(0xf5a93a) : rgb(0xf39c12); // lit above, as by the sun
    if (inside(v, p)) c = rgb(0xffffff);
    return c;
}

std::vector<std::uint8_t> draw(int size) {
    const Outline rim = shield(1.1f);
    const Outline body = shield(1.0f);
    const Outline v = letter_v();
    constexpr int n = 4; // samples a side of a pixel
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    const Point p = {(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / n) / static_cast<float>(size),
                                     (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / n) / static_cast<float>(size)};
                    const Colour c = sample(p, rim, body, v);
                    r += c.r * c.a; // premultiplied while averaging, so the edge does not darken
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            const auto out = [](float v01) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v01, 0.0f, 1.0f) * 255.0f));
            };
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
            rgba[at + 0] = a > 0 ? out(r / a) : 0;
            rgba[at + 1] = a > 0 ? out(g / a) : 0;
            rgba[at + 2] = a > 0 ? out(b / a) : 0;
            rgba[at + 3] = out(a / (n * n));
        }
    }
    return rgba;
}

// PNG: its chunks with their CRC-32, the pixels as a zlib stream of stored (uncompressed) blocks.
class Png {
public:
    static std::string encode(int size, const std::vector<std::uint8_t>& rgba) {
        std::string raw; // each row after its filter byte 0 (none)
        const std::size_t row = static_cast<std::size_t>(size) * 4;
        for (std::size_t y = 0; y < static_cast<std::size_t>(size); ++y) {
            raw.push_back('\0');
            raw.append(reinterpret_cast<const char*>(rgba.data() + y * row), row);
        }
        std::string png = "\x89PNG\r\n\x1a\n";
        std::string header;
        put32(header, static_cast<std::uint32_t>(size));
        put32(header, static_cast<std::uint32_t>(size));
        header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter choice, no interlace
        chunk(png, "IHDR", header);
        chunk(png, "IDAT", zlib_stored(raw));
        chunk(png, "IEND", "");
        return png;
    }

private:
    static void put32(std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
    }

    static std::uint32_t crc32(const std::string& bytes) {
        static const std::array<std::uint32_t, 256> table = [] {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t n = 0; n < 256; ++n) {
                std::uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        std::uint32_t c = 0xffffffffu;
        for (const char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xff] ^ (c >> 8);
        return c ^ 0xffffffffu;
    }

    static void chunk(std::string& png, const char* type, const std::string& data) {
        put32(png, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type) + data;
        png += body;
        put32(png, crc32(body));
    }

    static std::string zlib_stored(const std::string& raw) {
        std::string z = "\x78\x01"; // deflate, 32 KB window, no dictionary
        std::size_t at = 0;
        do {
            const std::size_t len = std::min<std::size_t>(raw.size() - at, 65535);
            const bool last = at + len == raw.size();
            z.push_back(last ? '\x01' : '\x00');
            z.push_back(static_cast<char>(len & 0xff));
            z.push_back(static_cast<char>(len >> 8));
            z.push_back(static_cast<char>(~len & 0xff));
            z.push_back(static_cast<char>((~len >> 8) & 0xff));
            z.append(raw, at, len);
            at += len;
        } while (at < raw.size());
        std::uint32_t s1 = 1, s2 = 0; // Adler-32
        for (const char ch : raw) {
            s1 = (s1 + static_cast<std::uint8_t>(ch)) % 65521;
            s2 = (s2 + s1) % 65521;
        }
        put32(z, (s2 << 16) | s1);
        return z;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vantor_icon SIZE FILE\n";
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || size < 16 || size > 1024) {
        std::cerr << "vantor_icon: SIZE must be 16 to 1024, found \"" << argv[1] << "\"\n";
        return 2;
    }
    const int px = static_cast<int>(size);
    if (auto error = vantor::durable::replace_file(argv[2], Png::encode(px, draw(px)))) {
        std::cerr << "vantor_icon: " << error.message() << '\n';
        return 1;
    }
    return 0;
}
