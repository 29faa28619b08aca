// The window icon: the built-in picture, the icon file made from the game's title picture, and
// its rebuild when the title is shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kn {

// The built-in icon: 64 x 64 opaque pixels, 4 bytes each (R, G, B, A), rows from the top.
inline constexpr int ICON_SIZE = 64;
extern const std::array<uint8_t, ICON_SIZE * ICON_SIZE * 4> ICON_RGBA;

// title_icon.bmp in the per-user preferences folder; empty when the platform has none.
std::string icon_path();
// Sets the window icon from title_icon.bmp when it loads, else from ICON_RGBA (only when a window
// exists). The first call registers icon_on_title_shown.
void icon_install();
// The title-shown observer: asks for a rebuild from the next shown frame.
void icon_on_title_shown();
// Called with every frame the enhanced presenter shows: after the title was shown, a 320 x 200
// frame on VGA becomes the window icon and title_icon.bmp; any other frame drops the rebuild.
void icon_frame(const uint32_t* pixels, int width, int height);
// Shrinks the square x 40-239, y 0-199 of a 320 x 200 frame of 0x00RRGGBB pixels to 64 x 64 box
// means (0xFFRRGGBB, rows from the top).
std::array<uint32_t, ICON_SIZE * ICON_SIZE> icon_from_title(const uint32_t* pixels);

}  // namespace kn
