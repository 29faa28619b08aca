// Test builders for the enhanced presenter: a DAC of distinct colours, a scene whose view shows at
// its home place with video memory showing the same, and a cockpit frame around it.
#pragma once

#include <cstdint>
#include <vector>

#include "enhanced/module.h"
#include "enhanced/scene.h"

namespace kit {

// DAC entry i = (i & 63, i >> 2, 63 - (i & 63)).
void present_palette();
// That entry widened to 8 bits a component (v << 2 | v >> 4), as 0x00RRGGBB.
uint32_t present_palette_colour(int i);
// The scene: valid, taken at `time`, its view pixel (vx, vy) = 16 + (vx + 3 vy) mod 200 shown at
// picture (40 + vx, 64 + vy) and nowhere else; video memory at A000 shows the same there.
void present_scene(kn::Scene& scene, uint64_t time);
// The cockpit frame: a distinct 0x00RRGGBB colour per picture pixel.
uint32_t present_frame_colour(int x, int y);
std::vector<uint32_t> present_frame();
// The enhancement module reset, with two new scenes (all zero, not valid) as its current and
// previous one.
kn::EnhancedModule& fresh_enhanced_module();

}  // namespace kit
