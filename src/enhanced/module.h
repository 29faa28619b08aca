// The state the enhancements share for the whole run: the settings copy, the two scenes, the
// overlays' flags and buttons, the palette and the presentation counters, the sprite scale
// factors and the view check; and the two questions every part asks (an enhancement on, a
// variable of the environment on).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enhanced/scene.h"
#include "enhanced/view3d.h"
#include "host/settings.h"

namespace kn {

// Four floats; a point is inside when x <= px < x + width and y <= py < y + height.
struct FloatRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return x <= px && px < x + width && y <= py && py < y + height; }
};

struct EnhancedModule {
    Settings enhanced_settings;             // the subsystem's copy of the settings
    std::unique_ptr<Scene> scene_storage[2];
    Scene* current_scene = nullptr;         // swapped with previous_scene before each capture
    Scene* previous_scene = nullptr;
    bool enhanced_picture = true;           // F11 toggles it
    bool keyboard_overlay_shown = false;    // the keyboard list is shown (and the host paused)
    bool screenshot_requested = false;      // F12; taken at the next present
    char note_text[96] = {};
    uint64_t note_until = 0;                // host clock (ns) until which the note shows; 0 none
    uint64_t title_until = 0;               // until which the window title names the last screenshot
    FloatRect resume_button, not_now_button;
    FloatRect quicksave_button, quickload_button;
    uint32_t palette_argb[256] = {};        // the DAC as 0xFFRRGGBB
    uint32_t frame_hook_calls = 0;
    uint64_t capture_ns = 0;
    // The sprite scale factors of the loaded image's scaler records, built at the first render.
    bool sprite_factors_built = false;
    SpriteScaleFactors sprite_factors = {};

    // The view check (KN_VIEW_CHECK).
    bool view_check = false;
    bool has_view_check_dir = false;
    std::string view_check_dir;
    uint32_t check_frames = 0;
    uint64_t check_pixels = 0;
    uint64_t check_equal = 0;
    double check_worst = 1.0;
    uint32_t check_changed = 0;
    uint32_t check_dumps = 0;
    std::vector<uint8_t> check_memory;
    std::vector<uint8_t> check_view_1x;
    std::vector<uint8_t> check_view_4x;
};

// The one module state of the run.
EnhancedModule& enhanced_module();
// Back to the state before the install (tests).
void enhanced_module_reset();

// Whether the settings ask for any of the view's enhancements: the high-resolution view, smooth
// motion, a widescreen mode, the far view or the debris.
bool any_enhancement(const Settings& settings);
// Whether the environment variable is set to something that does not start with '0'.
bool env_on(const char* name);

}  // namespace kn
