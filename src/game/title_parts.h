// What the title, the menus and the office share: the slots their files load into, the far
// blocks their pictures are kept in, and the drawing of a picture from a block.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/helpers.h"
#include "graphics/gfx.h"
#include "graphics/pictures.h"
#include "machine/addresses.h"
#include "machine/archive.h"

namespace kn::title_parts {

// Port: the DOS game read every file whole, over whatever followed its place; each file now
// loads only up to its slot, and a longer one ends the game with its file error.
// A palette file fills the VGA palette and the three colour tables, DS:08C4-09A3.
inline constexpr uint16_t PALETTE_SLOT = 224;
// A world file lies from DS:6E54 up to the sea state.
inline constexpr uint16_t WORLD_SLOT = 18091;
// A picture already in run form fills the picture buffer up to the world file, DS:1094-6E53.
inline constexpr uint16_t RUNS_SLOT = 24000;

// A far block with the bytes set aside for it at start.
struct FarBlock {
    DsFar ptr;
    uint16_t bytes;
};
inline constexpr FarBlock BLOCK_F5BA{ds_far_block_F5BA, 9290};
inline constexpr FarBlock BLOCK_F5C2{ds_far_block_F5C2, 9090};
inline constexpr FarBlock BLOCK_F5D0{ds_far_block_F5D0, 6890};
inline constexpr FarBlock BLOCK_F5D4{ds_far_block_F5D4, 6780};
inline constexpr FarBlock BLOCK_F5E4{ds_far_block_F5E4, 10960};
inline constexpr FarBlock BLOCK_F102{ds_far_block_F102, 3270};

inline void load_palette(uint16_t name) { file_load_near_max(name, ds_game_palette.off, PALETTE_SLOT); }
inline void load_block(uint16_t name, const FarBlock& block) {
    file_load_far_max(name, block.ptr.get(), block.bytes);
}
// Decodes the block's picture into the picture buffer.
inline void decode(const FarBlock& block) {
    lzw_decode_picture(block.ptr.get(), ds_far(ds_picture_buffer));
}
// Draws the decoded runs with the bottom-left corner at (x, y).
inline void draw_runs(uint16_t x, uint16_t y, int16_t runs, uint16_t width) {
    gfx_move_to(x, y);
    picture_draw(ds_picture_buffer, runs, width);
}
// A full-width picture strip with its bottom row at y: on VGA straight into the game's draw
// page, elsewhere as 320-wide runs.
inline void draw_strip(uint16_t y, uint16_t runs) {
    if (on_vga()) {
        picture_draw_vga(ds_picture_buffer, runs, y);
    } else {
        draw_runs(0, y, static_cast<int16_t>(runs), 320);
    }
}

// A logical colour's value set before a picture is drawn.
struct CardColour {
    uint16_t colour;
    uint16_t value;
};
inline void set_colours(std::initializer_list<CardColour> colours) {
    for (const CardColour& c : colours) ega_pal_entry(c.colour, c.value);
}

}  // namespace kn::title_parts
