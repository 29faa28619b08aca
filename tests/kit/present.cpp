/*
 * Builds matching inputs for the presenter: colours, a scene with its copy in video memory, and a
 * frame. The palette writer and its 8-bit counterpart share the same component formulas, so
 * expected colours follow the DAC. A scene can be filled into storage that fresh_enhanced_module
 * allocates.
 */
#include "kit/present.h"

#include <memory>

#include "machine/memory.h"
#include "machine/video.h"

namespace kit {

namespace {
int red(int i) { return i & 63; }
int green(int i) { return i >> 2; }
int blue(int i) { return 63 - (i & 63); }
// Repeating the top bits at the bottom makes the range full: 63 becomes 255 and 0 stays 0.
uint32_t widen(int v) { return static_cast<uint32_t>(v << 2 | v >> 4); }
}  // namespace

void present_palette() {
    for (int i = 0; i < 256; ++i)
        kn::vga_dac_write(static_cast<uint8_t>(i), static_cast<uint8_t>(red(i)), static_cast<uint8_t>(green(i)),
                          static_cast<uint8_t>(blue(i)));
}

uint32_t present_palette_colour(int i) { return widen(red(i)) << 16 | widen(green(i)) << 8 | widen(blue(i)); }

void present_scene(kn::Scene& scene, uint64_t time) {
    // Every entry is first set to -1, so only the window filled below maps to view pixels.
    for (auto& row : scene.screen_map)
        for (auto& e : row) e = -1;
    for (int vy = 0; vy < 64; ++vy)
        for (int vx = 0; vx < 256; ++vx) {
            const uint8_t v = static_cast<uint8_t>(16 + (vx + 3 * vy) % 200);
            scene.view[vy][vx] = v;
            // The entry packs the view row above the column: (vx 5, vy 2) is stored as 0205h.
            scene.screen_map[64 + vy][40 + vx] = static_cast<int16_t>(vy << 8 | vx);
            kn::mem[0xA0000 + (64 + vy) * 320 + 40 + vx] = v;
        }
    scene.valid = true;
    scene.time = time;
}

uint32_t present_frame_colour(int x, int y) { return static_cast<uint32_t>(0x200000 + (x << 8) + y) & 0xFFFFFF; }

std::vector<uint32_t> present_frame() {
    std::vector<uint32_t> frame(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame[y * 320 + x] = present_frame_colour(x, y);
    return frame;
}

kn::EnhancedModule& fresh_enhanced_module() {
    kn::enhanced_module_reset();
    kn::EnhancedModule& m = kn::enhanced_module();
    m.scene_storage[0] = std::make_unique<kn::Scene>();
    m.scene_storage[1] = std::make_unique<kn::Scene>();
    m.current_scene = m.scene_storage[0].get();
    m.previous_scene = m.scene_storage[1].get();
    return m;
}

}  // namespace kit
