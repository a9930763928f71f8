// Checks the window journey's pictures: none of them may be blank (almost one colour), and the HUD's
// timer at the top centre must differ between the two pictures of the level in play. With --notice: the
// picture shows the window's notice strip along the bottom (its red-brown fill, white text on it). With
// --size: the picture is W x H pixels and not blank.
//
//   picture_check --changed FIRST SECOND PICTURE...
//   picture_check --notice PICTURE
//   picture_check --size W H PICTURE
//
// Exit 0 when every check holds, 1 naming each one that does not, 2 when a picture cannot be read.

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // rows from the top
    const unsigned char* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    }
};

bool load(const std::string& file, Picture& out) {
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &out.width, &out.height, &channels, 3);
    if (!data) {
        std::fprintf(stderr, "%s: cannot read the picture (%s)\n", file.c_str(), stbi_failure_reason());
        return false;
    }
    out.rgb.assign(data, data + static_cast<std::size_t>(out.width) * out.height * 3);
    stbi_image_free(data);
    return true;
}

// The share of pixels in the most common colour (each channel in steps of 16).
double commonest_share(const Picture& p) {
    std::map<int, long> counts;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* c = p.at(x, y);
            ++counts[(c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4)];
        }
    long most = 0;
    for (const auto& [colour, n] : counts)
        most = std::max(most, n);
    return static_cast<double>(most) / (static_cast<double>(p.width) * p.height);
}

// Pixels of the top-centre band (the middle fifth across, the top fifth down: the timer sits below
// the banner's strip when one is up) that differ clearly.
long changed_in_timer(const Picture& a, const Picture& b) {
    long changed = 0;
    for (int y = 0; y < a.height / 5; ++y)
        for (int x = a.width * 2 / 5; x < a.width * 3 / 5; ++x) {
            const unsigned char* p = a.at(x, y);
            const unsigned char* q = b.at(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > 24) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

// The notice strip: its fill (desktop_window.cpp) across the bottom rows, and text above them.
int check_notice(const char* file) {
    Picture p;
    if (!load(file, p)) return 2;
    const auto is_fill = [](const unsigned char* c) {
        return std::abs(c[0] - 140) < 24 && std::abs(c[1] - 31) < 24 && std::abs(c[2] - 20) < 24;
    };
    long fill = 0, bottom = 0, light = 0;
    for (int y = p.height - 4; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x, ++bottom)
            fill += is_fill(p.at(x, y));
    for (int y = p.height * 7 / 8; y < p.height - 4; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* c = p.at(x, y);
            light += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    if (fill < bottom * 9 / 10 || light < 50) {
        std::fprintf(stderr, "%s: no notice strip at the bottom (%ld of %ld pixels its colour, %ld light)\n",
                     file, fill, bottom, light);
        return 1;
    }
    return 0;
}

// The picture's size, and more than one colour in it.
int check_size(const char* file, int width, int height) {
    Picture p;
    if (!load(file, p)) return 2;
    if (p.width != width || p.height != height) {
        std::fprintf(stderr, "%s: %d x %d pixels, not %d x %d\n", file, p.width, p.height, width, height);
        return 1;
    }
    if (commonest_share(p) > 0.98) {
        std::fprintf(stderr, "%s: blank\n", file);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--notice") return check_notice(argv[2]);
    if (argc == 5 && std::string(argv[1]) == "--size") return check_size(argv[4], std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc < 4 || std::string(argv[1]) != "--changed") {
        std::fprintf(stderr, "usage: picture_check --changed FIRST SECOND PICTURE...\n"
                             "       picture_check --notice PICTURE\n"
                             "       picture_check --size W H PICTURE\n");
        return 2;
    }
    constexpr double blank_share = 0.98;
    constexpr long least_timer_change = 20;
    int failures = 0;
    std::map<std::string, Picture> pictures;
    for (int i = 2; i < argc; ++i) {
        Picture p;
        if (!load(argv[i], p)) return 2;
        const double share = commonest_share(p);
        if (share > blank_share) {
            std::fprintf(stderr, "%s: blank: %.1f%% of it is one colour\n", argv[i], share * 100.0);
            ++failures;
        }
        pictures[argv[i]] = std::move(p);
    }
    const Picture& first = pictures[argv[2]];
    const Picture& second = pictures[argv[3]];
    if (first.width != second.width || first.height != second.height) {
        std::fprintf(stderr, "%s and %s differ in size\n", argv[2], argv[3]);
        ++failures;
    } else if (const long n = changed_in_timer(first, second); n < least_timer_change) {
        std::fprintf(stderr, "%s, %s: the timer at the top centre did not change (%ld pixels differ)\n",
                     argv[2], argv[3], n);
        ++failures;
    }
    return failures ? 1 : 0;
}
