// The built-in window icon: a patrol boat on a river at dusk, drawn once at compile time.
#include "host/icon.h"

namespace kn {

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb mix(Rgb a, Rgb b, int t, int range) {
    return {a.r + (b.r - a.r) * t / range, a.g + (b.g - a.g) * t / range, a.b + (b.b - a.b) * t / range};
}

constexpr int HORIZON = 34;

// The top row of the far shore's tree line at column x.
constexpr int treeline(int x) {
    const int bump = x % 11;
    return 27 + (bump < 6 ? 5 - bump : bump - 5) / 2 + (x % 3 == 0 ? 1 : 0);
}

constexpr Rgb pixel(int x, int y) {
    // Sky and water.
    Rgb c = y < HORIZON ? mix(Rgb{20, 24, 62}, Rgb{232, 128, 58}, y, HORIZON)
                        : mix(Rgb{34, 78, 88}, Rgb{8, 30, 40}, y - HORIZON, 64 - HORIZON);
    const int sx = x - 45, sy = y - 24;
    if (y < HORIZON && sx * sx + sy * sy <= 36) c = {255, 206, 96};
    // The sun's glitter on the water, narrowing towards the viewer.
    const int half = 5 - (y - HORIZON) / 7, shift = (y / 3) % 2 * 2 - 1;
    if (y > HORIZON && y % 3 == 0 && x >= 45 + shift - half && x <= 45 + shift + half)
        c = mix(c, Rgb{240, 170, 80}, 2, 3);
    if (y < HORIZON + 1 && y >= treeline(x)) c = {16, 40, 26};
    // Wake behind the stern.
    if ((y == 47 && x >= 2 && x <= 12 && x % 3 != 0) || (y == 49 && x >= 4 && x <= 9 && x % 2 == 0))
        c = {196, 218, 222};
    // Mast and aerial.
    if (x == 29 && y >= 20 && y < 31) c = {44, 46, 44};
    if (y == 23 && x >= 27 && x <= 31) c = {44, 46, 44};
    // Cabin with two windows.
    if (x >= 22 && x <= 36 && y >= 31 && y <= 39) {
        c = {88, 96, 74};
        if (y >= 33 && y <= 35 && ((x >= 25 && x <= 27) || (x >= 31 && x <= 33))) c = {28, 34, 40};
    }
    // Bow gun on its mount.
    if (y == 37 && x >= 44 && x <= 53) c = {36, 38, 36};
    if (y >= 38 && y <= 39 && x >= 43 && x <= 46) c = {52, 56, 48};
    // Hull: the deck line, then the sides narrowing to the bow.
    if (y >= 40 && y <= 46 && x >= 8 + (y - 40) && x <= 57 - 2 * (y - 40)) {
        c = y == 40 ? Rgb{120, 128, 98} : Rgb{68, 76, 58};
        if (y == 45) c = {150, 40, 36};  // the boot stripe at the water line
    }
    return c;
}

constexpr std::array<uint8_t, ICON_SIZE * ICON_SIZE * 4> draw_icon() {
    std::array<uint8_t, ICON_SIZE * ICON_SIZE * 4> out{};
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            const Rgb c = pixel(x, y);
            const size_t at = static_cast<size_t>((y * ICON_SIZE + x) * 4);
            out[at] = static_cast<uint8_t>(c.r);
            out[at + 1] = static_cast<uint8_t>(c.g);
            out[at + 2] = static_cast<uint8_t>(c.b);
            out[at + 3] = 0xFF;
        }
    }
    return out;
}

}  // namespace

constinit const std::array<uint8_t, ICON_SIZE * ICON_SIZE * 4> ICON_RGBA = draw_icon();

}  // namespace kn
