// The copies of the rendered 3D view (page 1, x 40-295, y 64-127) into the shaped station windows
// of the displayed page: eight fixed shapes, each once per card family.
//
// The station composition copies the rectangular upper part of each window itself and then calls
// one of these for the rest: the slanted and stepped lower edges, and the pilot's side windows whose
// picture is sheared (each 16-pixel column one row higher than its neighbour). Every edge falls on a
// multiple of 8 pixels, so each card moves whole bytes. The four variants of a shape move exactly the
// same pixels.
//
// Shapes: 1 pilot looking left, 2 pilot ahead, 3 pilot looking right, 4 bow gun with bow loadout 0,
// 5 midship gun with midship loadout 1, 6 midship or stern gun with other loadouts, 7 bow gun with
// other loadouts, 8 stern gun with stern loadout 0.
#pragma once

#include <cstdint>

namespace kn {

// The dispatchers: (source page, destination page, pass word). The segments come from the game's
// page table; the variant from the low byte m of the game's video mode: m > 13 VGA, 13 EGA, 9-12
// Tandy, below 9 CGA (and the game's Hercules mode). The result replaces the pass word: the source
// page's offset, in the card's layout, of one fixed pixel of the shape (the argument is unused).
uint16_t view_copy_1(uint16_t src_page, uint16_t dst_page, uint16_t pass);
uint16_t view_copy_2(uint16_t src_page, uint16_t dst_page, uint16_t pass);
uint16_t view_copy_3(uint16_t src_page, uint16_t dst_page, uint16_t pass);
uint16_t view_copy_4(uint16_t src_page, uint16_t dst_page, uint16_t pass);
uint16_t view_copy_5(uint16_t src_page, uint16_t dst_page, uint16_t pass);
uint16_t view_copy_6(uint16_t src_page, uint16_t dst_page, uint16_t pass);
uint16_t view_copy_7(uint16_t src_page, uint16_t dst_page, uint16_t pass);
uint16_t view_copy_8(uint16_t src_page, uint16_t dst_page, uint16_t pass);

// The variants: (destination segment, source segment), the same result as their dispatcher.
uint16_t view_copy_1_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_1_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_1_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_1_tandy(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_2_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_2_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_2_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_2_tandy(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_3_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_3_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_3_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_3_tandy(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_4_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_4_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_4_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_4_tandy(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_5_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_5_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_5_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_5_tandy(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_6_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_6_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_6_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_6_tandy(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_7_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_7_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_7_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_7_tandy(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_8_vga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_8_ega(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_8_cga(uint16_t dst_seg, uint16_t src_seg);
uint16_t view_copy_8_tandy(uint16_t dst_seg, uint16_t src_seg);

// Shapes 5-8 share a head (nine rows of 208 pixels: source x 64-271, rows 109-117 to destination
// x 56, rows 57-65) and a tail: `full_rows` rows of the 48 pixels x 136-183, then `pair_rows` rows
// of two runs of `width` pixels at both ends of those 48.
void view_copy_head_vga(uint16_t dst_seg, uint16_t src_seg);
void view_copy_head_ega(uint16_t dst_seg, uint16_t src_seg);
void view_copy_head_cga(uint16_t dst_seg, uint16_t src_seg);
void view_copy_head_tandy(uint16_t dst_seg, uint16_t src_seg);
// The whole of shapes 5-8, head included.
void view_copy_tail_vga(uint16_t dst_seg, uint16_t src_seg, uint16_t full_rows, uint16_t pair_rows,
                        uint16_t width);
void view_copy_tail_ega(uint16_t dst_seg, uint16_t src_seg, uint16_t full_rows, uint16_t pair_rows,
                        uint16_t width);
void view_copy_tail_cga(uint16_t dst_seg, uint16_t src_seg, uint16_t full_rows, uint16_t pair_rows,
                        uint16_t width);
void view_copy_tail_tandy(uint16_t dst_seg, uint16_t src_seg, uint16_t full_rows, uint16_t pair_rows,
                          uint16_t width);

// The EGA for latch copies: all four planes written, write mode 0, bit mask 0 (every written byte
// takes the latches the read before it loaded), no rotation or function.
void ega_gc_setup();

}  // namespace kn
