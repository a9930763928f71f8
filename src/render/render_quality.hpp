#pragma once
// What the 3D view spends on a frame: multisampling, the sun's shadow map, the internal resolution
// (the view drawn smaller and scaled up to the window, the interface always at the window's own) and
// the draw distance (the far plane, with the fog closing in before it). A ladder of steps runs from
// the full picture (step 0, "High") down to the cheapest; a software GL driver climbs down it until
// the frame fits its time (desktop/adaptive_quality.hpp).

#include <array>
#include <cstddef>

namespace vantor {

struct RenderQuality {
    int samples = 4;               // multisampling (0: none); the driver's most at most
    int shadow_size = 2048;        // shadow map texels a side (256 to 4096; 0: no shadow drawn)
    float scale = 1.0f;            // internal resolution, a fraction of the window's (0.25 to 1)
    float draw_distance = 1500.0f; // metres to the far plane
    bool soft_shadow = true;       // the shadow's edge from nine samples of the map, else from one

    bool operator==(const RenderQuality&) const = default;
};

// Step 0 is the picture as it always was; each step after it costs less than the one before. Below
// High the round shapes have fewer faces where they are small on screen and in the shadow map; the
// last steps draw no shadow (on a software driver its pass is a third of the vertex work and a
// wait for the rasteriser before the view can sample it).
inline constexpr std::array<RenderQuality, 10> quality_steps{{
    {4, 2048, 1.0f, 1500.0f, true},
    {2, 2048, 1.0f, 1500.0f, true},
    {0, 2048, 1.0f, 1500.0f, true},
    {0, 1024, 0.85f, 1000.0f, true},
    {0, 1024, 0.7f, 800.0f, false},
    {0, 1024, 0.55f, 650.0f, false},
    {0, 512, 0.45f, 550.0f, false},
    {0, 512, 0.35f, 450.0f, false},
    {0, 0, 0.35f, 450.0f, false},
    {0, 0, 0.3f, 350.0f, false},
}};

// The steps the fixed choices use.
inline constexpr std::size_t high_step = 0;
inline constexpr std::size_t medium_step = 3;
inline constexpr std::size_t low_step = 5;

} // namespace vantor
