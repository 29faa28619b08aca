// The window icon's pictures: the built-in picture, the icon shrunk from the game's title picture,
// and the icon file title_icon.bmp.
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
// Shrinks the square x 40-239, y 0-199 of a 320 x 200 frame of 0x00RRGGBB pixels to 64 x 64 box
// means (0xFFRRGGBB, rows from the top).
std::array<uint32_t, ICON_SIZE * ICON_SIZE> icon_from_title(const uint32_t* pixels);
// The icon of a 320 x 200 title frame becomes the window icon (when a window exists) and
// title_icon.bmp (when icon_path is not empty; a failed save is of no matter).
void icon_use_title(const uint32_t* pixels);

}  // namespace kn
