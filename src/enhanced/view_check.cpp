// The frame hook: a scene capture after every 3D frame of a mission, and the view check
// (KN_VIEW_CHECK), which renders each capture again at 1x and compares it with the game's own view.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "enhanced/overlays.h"
#include "enhanced/view3d.h"
#include "host/host.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr int VIEW_WIDTH = 256;
constexpr int VIEW_HEIGHT = 64;
// Counts sets of pictures, not single files. With a set at every fifteenth checked frame from the
// first, a count that starts at zero reaches 40 at frame 586 (1 + 39 * 15).
constexpr uint32_t MAX_DUMPS = 40;

// The game's view rectangle (picture columns 40-295, rows 64-127) at `scale` target pixels per
// picture pixel.
ViewTarget view_target(std::vector<uint8_t>& pixels, int scale, bool far) {
    // The target draws straight into the vector's storage, so the caller must size it to at least
    // 256 * 64 * scale * scale bytes beforehand and not resize it while the target is in use.
    return make_view_target(pixels.data(), VIEW_WIDTH * scale, VIEW_HEIGHT * scale, 40, 64, scale, scale, far);
}

void fill_palette(EnhancedModule& m) {
    for (int i = 0; i < 256; ++i) m.palette_argb[i] = vga_dac_argb(static_cast<uint8_t>(i));
}

// Writes width x height palette indices, each repeated `repeat` x `repeat` times, as a picture.
void dump_indices(const EnhancedModule& m, const uint8_t* indices, int width, int height, int repeat,
                  const char* suffix) {
    char name[512];
    // The number is the set's, raised only once dump_pictures has written the whole set, so
    // pictures of one frame share it and differ by suffix.
    std::snprintf(name, sizeof name, "%s/view%03u_%s.bmp", m.view_check_dir.c_str(), m.check_dumps, suffix);
    const int ow = width * repeat, oh = height * repeat;
    std::vector<uint32_t> xrgb(static_cast<size_t>(ow) * oh);
    // Integer division does the enlarging: with repeat 4, output columns 0-3 read source column 0
    // and columns 4-7 read column 1.
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x)
            xrgb[static_cast<size_t>(y) * ow + x] = m.palette_argb[indices[(y / repeat) * width + x / repeat]];
    picture_file_save(xrgb.data(), ow, oh, name);
}

void dump_pictures(EnhancedModule& m, const Scene& scene) {
    fill_palette(m);
    dump_indices(m, &scene.view[0][0], VIEW_WIDTH, VIEW_HEIGHT, 4, "orig");
    dump_indices(m, m.check_view_1x.data(), VIEW_WIDTH, VIEW_HEIGHT, 4, "1x");
    if (m.check_view_4x.empty()) m.check_view_4x.assign(static_cast<size_t>(VIEW_WIDTH) * 4 * VIEW_HEIGHT * 4, 0);
    const ViewTarget four = view_target(m.check_view_4x, 4, false);
    view3d_render(scene, nullptr, 1.0, four);
    gun_frame_hires(four, scene, nullptr, 1.0);
    dump_indices(m, m.check_view_4x.data(), four.width, four.height, 1, "4x");
    if (scene.far) {
        // Reuses the 4x buffer, so the picture without the far world must already be written out.
        // No clearing is needed, as the render's sky, band and water fills cover the target first.
        const ViewTarget far = view_target(m.check_view_4x, 4, true);
        view3d_render(scene, nullptr, 1.0, far);
        dump_indices(m, m.check_view_4x.data(), far.width, far.height, 1, "4x_far");
    }
    ++m.check_dumps;
}

void check_view(EnhancedModule& m, const Scene& scene) {
    // Compares with the copy enhanced_on_frame took just before the capture. Doing it ahead of the
    // render keeps the count to changes made during the capture.
    if (std::memcmp(mem, m.check_memory.data(), MEM_SIZE) != 0) ++m.check_changed;
    if (m.check_view_1x.empty()) m.check_view_1x.assign(static_cast<size_t>(VIEW_WIDTH) * VIEW_HEIGHT, 0);
    const ViewTarget one = view_target(m.check_view_1x, 1, false);
    // With no previous scene, objects are drawn at their captured positions instead of being
    // blended between two frames, as a comparison with this frame's view requires.
    view3d_render(scene, nullptr, 1.0, one);
    gun_frame_hires(one, scene, nullptr, 1.0);

    uint64_t pixels = 0, equal = 0;
    for (int y = 0; y < VIEW_HEIGHT; ++y) {
        for (int x = 0; x < VIEW_WIDTH; ++x) {
            // Touched pixels count neither as compared nor as equal, so they cannot lower the
            // share.
            if (scene.view_touched[y][x]) continue;
            ++pixels;
            if (m.check_view_1x[static_cast<size_t>(y) * VIEW_WIDTH + x] == scene.view[y][x]) ++equal;
        }
    }
    m.check_pixels += pixels;
    m.check_equal += equal;
    ++m.check_frames;
    // A frame whose pixels were all touched has no share and would divide zero by zero. The worst
    // share is kept as a fraction and becomes a percentage in view_check_line.
    if (pixels > 0) m.check_worst = std::min(m.check_worst, static_cast<double>(equal) / static_cast<double>(pixels));
    if (m.check_frames % 60 == 0) {
        std::fputs(view_check_line().c_str(), stdout);
        std::fflush(stdout);
    }
    if (m.has_view_check_dir && m.check_frames % 15 == 1 && m.check_dumps < MAX_DUMPS) dump_pictures(m, scene);
}

}  // namespace

std::string view_check_line() {
    const EnhancedModule& m = enhanced_module();
    // Pools the pixels of all checked frames, so a frame with many touched pixels weighs less than
    // a full one.
    const double share =
        m.check_pixels ? 100.0 * static_cast<double>(m.check_equal) / static_cast<double>(m.check_pixels) : 0.0;
    char line[256];
    std::snprintf(line, sizeof line,
                  "view check: %u frames, %llu pixels, %.3f%% equal (worst frame %.3f%%), memory changed by %u "
                  "captures\n",
                  m.check_frames, static_cast<unsigned long long>(m.check_pixels), share, 100.0 * m.check_worst,
                  m.check_changed);
    return line;
}

void enhanced_report() {
    if (!enhanced_module().view_check) return;
    std::fputs(view_check_line().c_str(), stdout);
    std::fflush(stdout);
}

void enhanced_on_frame() {
    EnhancedModule& m = enhanced_module();
    ++m.frame_hook_calls;
    const bool wanted =
        m.enhanced_picture && any_enhancement(m.enhanced_settings) && card_machine() == Machine::vga;
    if (!(wanted || m.view_check) || !m.current_scene || !m.previous_scene) return;

    const uint64_t t0 = host_work_clock_ns();
    // The last capture becomes the previous scene, and the older scene's storage is overwritten by
    // the new capture.
    std::swap(m.current_scene, m.previous_scene);
    if (m.view_check) {
        if (m.check_memory.size() != MEM_SIZE) m.check_memory.resize(MEM_SIZE);
        std::memcpy(m.check_memory.data(), mem, MEM_SIZE);
    }
    scene_capture(*m.current_scene, m.enhanced_settings.far_view ? 5 : 0, m.previous_scene);
    // Added before check_view runs, so rendering and comparing stay out of the capture time.
    m.capture_ns += host_work_clock_ns() - t0;
    if (m.view_check) check_view(m, *m.current_scene);
}

}  // namespace kn
