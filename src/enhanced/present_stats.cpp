// The presenter's statistics (KN_PRESENT_STATS): every 5 s a line with the output size, the
// presents a second with and without the view and between frames, their cost and the capture's.
#include <algorithm>
#include <cstdio>

#include "enhanced/module.h"
#include "enhanced/presenter_internal.h"
#include "host/host.h"

namespace kn {

namespace {

// Sums presents, their kinds and their cost in the presenter's state and prints one line once a
// drawn frame comes at least 5 s after the window began. The enhanced path calls it for each frame
// it draws, before that frame is presented. Game frames and capture time are counted in the shared
// module and zeroed here with the rest, so every figure covers the same window.
constexpr uint64_t STATS_PERIOD = 5000 * MS;

}  // namespace

void present_statistics(PresenterState& s, SDL_Renderer* renderer, uint64_t start, uint64_t cost_start,
                        bool mask_valid, bool interpolating) {
    EnhancedModule& module = enhanced_module();
    // Negative means the environment is still unread; this frame then opens the first window.
    if (s.stats_enabled < 0) {
        s.stats_enabled = env_on("KN_PRESENT_STATS") ? 1 : 0;
        s.stats_start = start;
    }
    if (s.stats_enabled != 1) return;
    s.stats_ns += host_work_clock_ns() - cost_start;
    ++s.stats_presents;
    if (mask_valid) ++s.stats_with_view;
    if (interpolating) ++s.stats_between;
    const uint64_t elapsed = start - s.stats_start;
    if (elapsed < STATS_PERIOD) return;
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(renderer, &ow, &oh);
    const double e = static_cast<double>(elapsed);
    // Counts times 1e9 over nanoseconds give rates: 300 presents in 5e9 ns print 60.0/s.
    std::printf(
        "present: %dx%d, %.1f/s (%d with the view, %d between frames), %.2f ms each; game %.1f frames/s, capture "
        "%.2f ms each\n",
        ow, oh, s.stats_presents * 1e9 / e, static_cast<int>(s.stats_with_view), static_cast<int>(s.stats_between),
        static_cast<double>(s.stats_ns) / 1e6 / std::max<uint32_t>(s.stats_presents, 1),
        module.frame_hook_calls * 1e9 / e,
        static_cast<double>(module.capture_ns) / 1e6 / std::max<uint32_t>(module.frame_hook_calls, 1));
    std::fflush(stdout);
    module.frame_hook_calls = 0;
    module.capture_ns = 0;
    s.stats_ns = 0;
    s.stats_presents = s.stats_with_view = s.stats_between = 0;
    s.stats_start = start;
}

}  // namespace kn
