// Named places of the DOS game's data segment (ds_...) and code segments (cs_...), sorted by address.
//
// Each name carries its width, so translated code reads `ds_station.get()` rather than a raw
// offset. Code-segment places are given with the segment as the game runs here (the link map's
// segment + 1000h). Unknown bytes keep their address in their name until they are understood.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kn {

// A byte of the data segment.
struct DsByte {
    uint16_t off;
    uint8_t get() const { return ds_rd8(off); }
    void set(uint8_t v) const { ds_wr8(off, v); }
};

// A little-endian word of the data segment.
struct DsWord {
    uint16_t off;
    uint16_t get() const { return ds_rd16(off); }
    int16_t gets() const { return static_cast<int16_t>(ds_rd16(off)); }
    void set(uint16_t v) const { ds_wr16(off, v); }
};

// A little-endian double word of the data segment (low word first).
struct DsDword {
    uint16_t off;
    uint32_t get() const { return ds_rd32(off); }
    void set(uint32_t v) const { ds_wr32(off, v); }
};

// A far pointer (offset word, then segment word) stored in the data segment.
struct DsFar {
    uint16_t off;
    FarPtr get() const { return ds_rdfar(off); }
    void set(FarPtr p) const { ds_wr32(off, p.raw); }
};

// A table or string of `size` bytes in the data segment, read in place.
struct DsBlock {
    uint16_t off;
    uint16_t size;
    uint8_t byte(uint16_t i) const { return ds_rd8(static_cast<uint16_t>(off + i)); }
    uint16_t word(uint16_t i) const { return ds_rd16(static_cast<uint16_t>(off + 2 * i)); }
    void set_byte(uint16_t i, uint8_t v) const { ds_wr8(static_cast<uint16_t>(off + i), v); }
    void set_word(uint16_t i, uint16_t v) const { ds_wr16(static_cast<uint16_t>(off + 2 * i), v); }
    char* str() const { return ds_str(off); }
};

// An array of `count` bytes in the data segment, element i read and written in place (the offset
// wraps inside the segment, so an index just outside the array reads its neighbour, as the 8086 did).
struct DsByteArray {
    uint16_t off;
    uint16_t count;
    uint16_t at(uint16_t i) const { return static_cast<uint16_t>(off + i); }
    uint8_t get(uint16_t i) const { return ds_rd8(at(i)); }
    void set(uint16_t i, uint8_t v) const { ds_wr8(at(i), v); }
};

// An array of `count` little-endian words in the data segment, element i at off + 2i.
struct DsWordArray {
    uint16_t off;
    uint16_t count;
    uint16_t at(uint16_t i) const { return static_cast<uint16_t>(off + 2 * i); }
    uint16_t get(uint16_t i) const { return ds_rd16(at(i)); }
    int16_t gets(uint16_t i) const { return static_cast<int16_t>(ds_rd16(at(i))); }
    void set(uint16_t i, uint16_t v) const { ds_wr16(at(i), v); }
};

// A place in a code segment (a routine's entry, or a table kept with the code).
struct CsAddr {
    uint16_t seg;
    uint16_t off;
    FarPtr far() const { return FarPtr(seg, off); }
};

// A far pointer (offset word, then segment word) kept in a code segment.
struct CsFar {
    uint16_t seg;
    uint16_t off;
    FarPtr get() const { return FarPtr(seg_rd32(seg, off)); }
    void set(FarPtr p) const { seg_wr32(seg, off, p.raw); }
};

// A table of `size` bytes kept in a code segment, read in place.
struct CsTable {
    uint16_t seg;
    uint16_t off;
    uint16_t size;
    uint8_t byte(uint16_t i) const { return seg_rd8(seg, static_cast<uint16_t>(off + i)); }
    uint16_t word(uint16_t i) const { return seg_rd16(seg, static_cast<uint16_t>(off + 2 * i)); }
};

// A byte, word or far pointer at a fixed segment:offset outside DGROUP (the AdLib driver's image).
struct SegByte {
    uint16_t seg;
    uint16_t off;
    uint8_t get() const { return seg_rd8(seg, off); }
    void set(uint8_t v) const { seg_wr8(seg, off, v); }
};

struct SegWord {
    uint16_t seg;
    uint16_t off;
    uint16_t get() const { return seg_rd16(seg, off); }
    int16_t gets() const { return static_cast<int16_t>(seg_rd16(seg, off)); }
    void set(uint16_t v) const { seg_wr16(seg, off, v); }
};

struct SegFar {
    uint16_t seg;
    uint16_t off;
    FarPtr get() const { return FarPtr(seg_rd32(seg, off)); }
    void set(FarPtr p) const { seg_wr32(seg, off, p.raw); }
};

// A table at a fixed segment:offset outside DGROUP, read and written in place; byte i or word i,
// the offset wrapping inside the segment.
struct SegTable {
    uint16_t seg;
    uint16_t off;
    uint16_t size;
    uint16_t at(uint16_t delta) const { return static_cast<uint16_t>(off + delta); }
    uint8_t byte(uint16_t i) const { return seg_rd8(seg, at(i)); }
    void set_byte(uint16_t i, uint8_t v) const { seg_wr8(seg, at(i), v); }
    uint16_t word(uint16_t i) const { return seg_rd16(seg, at(static_cast<uint16_t>(2 * i))); }
    int16_t words(uint16_t i) const { return static_cast<int16_t>(word(i)); }
    void set_word(uint16_t i, uint16_t v) const { seg_wr16(seg, at(static_cast<uint16_t>(2 * i)), v); }
    FarPtr far(uint16_t delta = 0) const { return FarPtr(seg, at(delta)); }
};

// ---- Interrupt vector table (segment 0000).
inline constexpr uint32_t ivt_int08 = 0x08 * 4;  // timer
inline constexpr uint32_t ivt_int09 = 0x09 * 4;  // keyboard
inline constexpr uint32_t ivt_int43 = 0x43 * 4;  // the graphics character table (8 x 8 glyphs)
inline constexpr uint32_t ivt_int65 = 0x65 * 4;  // the AdLib driver's entry

// Reads and writes an interrupt vector (offset word, then segment word) at its linear address.
inline FarPtr ivt_get(uint32_t vector) { return FarPtr(rd16(vector + 2), rd16(vector)); }
inline void ivt_set(uint32_t vector, FarPtr p) {
    wr16(vector, p.off());
    wr16(vector + 2, p.seg());
}

// ---- BIOS data area and ROM (linear addresses), sorted by address.
inline constexpr uint32_t bda_equipment = 0x410;      // word: equipment list
inline constexpr uint32_t bda_shift_flags = 0x417;    // 1 right Shift, 2 left Shift, 10h Scroll, 20h Num, 40h Caps on
inline constexpr uint32_t bda_lock_keys = 0x418;      // lock keys held: 10h Scroll, 20h Num, 40h Caps
inline constexpr uint32_t bda_video_mode = 0x449;     // byte: the current video mode
inline constexpr uint32_t bda_columns = 0x44A;        // word: text columns
inline constexpr uint32_t bda_page_size = 0x44C;      // word: bytes per display page
inline constexpr uint32_t bda_page_offset = 0x44E;    // word: the active page's offset
inline constexpr uint32_t bda_cursors = 0x450;        // 8 words: cursor position per page
inline constexpr uint32_t bda_cursor_type = 0x460;    // word
inline constexpr uint32_t bda_active_page = 0x462;    // byte
inline constexpr uint32_t bda_crtc_port = 0x463;      // word: 3D4h, or 3B4h on Hercules
inline constexpr uint32_t bda_mode_control = 0x465;   // byte: the mode control port's value
inline constexpr uint32_t bda_cga_palette = 0x466;    // byte: the colour select port's value
inline constexpr uint32_t bda_timer_ticks = 0x46C;    // dword: BIOS ticks since midnight
inline constexpr uint32_t bda_midnight = 0x470;       // byte: set when the tick count wraps
inline constexpr uint32_t bda_ega_info = 0x487;       // 2 bytes: EGA info, switches and features
inline constexpr uint32_t bda_kbd_leds = 0x497;       // keyboard LEDs, bits 0-2: Scroll, Num, Caps
inline constexpr uint32_t bios_machine_id = 0xFC000;  // F000:C000: BIOS_MACHINE_TANDY on the Tandy, else 0
inline constexpr uint8_t BIOS_MACHINE_TANDY = 0x21;    // the value of bios_machine_id on the Tandy

// ---- Data segment (DGROUP), sorted by offset.
inline constexpr DsBlock ds_directory_name{0x0042, 36};  // file name of the data archive's directory
inline constexpr DsBlock ds_prompt_before_mode{0x004C, 3};   // open mode of the file checked before a practice run
inline constexpr DsBlock ds_prompt_before_name{0x004F, 10};  // name of that file
inline constexpr DsBlock ds_prompt_after_mode{0x0059, 3};    // open mode of the file checked after a practice run
inline constexpr DsBlock ds_prompt_after_name{0x005C, 10};   // name of that file
inline constexpr DsBlock ds_archive_name{0x0066, 4};  // file name of the data archive
inline constexpr DsByte ds_archive_flag{0x006A};      // flag byte of the last archive entry found
inline constexpr DsWord ds_demo_mode{0x0070};         // 1 while the recorded demonstration plays
inline constexpr DsByte ds_prompt_wait{0x0072};       // 1 while a game-file prompt waits for a key
inline constexpr DsWord ds_spare_page{0x0074};        // page the full-screen mission screens are composed on (2 or 0)
inline constexpr DsByte ds_hercules{0x0076};          // 1 = Hercules card, run in the game's mode 4
inline constexpr DsWord ds_no_third_page{0x0078};     // non-zero: no third display page
inline constexpr DsWord ds_draw_page{0x007A};         // the game's draw page number (0-2)
inline constexpr DsWord ds_menu_debounce{0x007C};     // passes the choice menu still ignores moves after one
inline constexpr DsWord ds_sound_off{0x007E};         // 1 = sound off; the S key toggles its low byte
inline constexpr DsWord ds_engine_noise_off{0x0080};  // non-zero = the boat's engine noise is off
inline constexpr DsWord ds_phase{0x0082};             // 255 start-up, 0 title, 1 career start, 2 front end, 3 mission
inline constexpr DsWord ds_hq_state{0x0084};          // the front end's state 0-12; kept from one front end to the next
inline constexpr DsWord ds_station{0x0086};           // the mission screen; 9 ends the mission loop
inline constexpr DsDword ds_random_seed{0x0088};      // the run-time's random seed
inline constexpr DsBlock ds_random_bytes{0x0088, 4};   // the random seed's four bytes, read one by one
inline constexpr DsBlock ds_card_video_modes{0x008C, 6};  // per card index 0-5: the game's video mode
inline constexpr DsBlock ds_card_of_mode{0x0092, 20};     // per graphics mode 0-19: the card index (5: unusable)
inline constexpr DsBlock ds_text_no_memory{0x00A6, 36};   // fatal exit 1: not enough memory
inline constexpr DsBlock ds_text_file_error{0x00CA, 42};  // fatal exit 2: a file could not be loaded
inline constexpr DsBlock ds_text_roster_error{0x00F4, 44};  // fatal exit 3: the roster file could not be written
inline constexpr DsBlock ds_cfg_mode{0x0120, 3};      // open mode of KESTRUN.CFG
inline constexpr DsBlock ds_cfg_name{0x0123, 12};     // "KESTRUN.CFG"
inline constexpr uint16_t ds_archive_directory = 0x027C;  // 14-byte entries up to one with both hashes 0
// File names of the title sequence.
inline constexpr DsBlock ds_title_world_name{0x0722, 9};      // the title's world file (texts, tick path)
inline constexpr DsBlock ds_title_palette_name{0x072B, 13};   // palette of the first title screen
inline constexpr DsBlock ds_title_picture_name{0x0738, 8};    // the first title picture
inline constexpr DsBlock ds_title_second_name{0x0740, 8};     // the second title picture
inline constexpr DsBlock ds_title_vga_strip_names{0x0748, 44};  // VGA: the next screen's 4 strips, 11 bytes each
inline constexpr DsBlock ds_title_card_strip_names{0x0774, 24}; // other cards: its 2 parts, 12 bytes each
inline constexpr DsBlock ds_menu_picture_names{0x078C, 33};     // the menu screen's 3 parts, 11 bytes each
inline constexpr DsBlock ds_title_strip_palette_name{0x07AD, 13};  // palette of the strip screen
inline constexpr DsBlock ds_title_third_names{0x07BA, 44};      // the third screen's 4 strips, 11 bytes each
inline constexpr DsBlock ds_title_third_palette_name{0x07E6, 13};  // palette of the third screen
inline constexpr DsBlock ds_menu_picture_names_2{0x07F3, 33};   // the menu screen's 3 parts after the credits
inline constexpr DsBlock ds_menu_palette_name{0x0814, 13};      // palette of the menu screen
inline constexpr DsBlock ds_timbre_0822{0x0822, 52};  // AdLib timbre the title music gives voice 8
inline constexpr DsBlock ds_timbre_0856{0x0856, 52};  // AdLib timbre the title music gives voices 5-7
inline constexpr DsBlock ds_timbre_088A{0x088A, 52};  // AdLib timbre the title music gives voice 4
inline constexpr DsWord ds_music_on{0x08BE};          // 1 while the title music plays
inline constexpr DsWord ds_tick_count{0x08C0};        // the game's tick
inline constexpr DsWord ds_title_speed{0x08C2};       // the credits' speed factor (1 from the title)
inline constexpr DsBlock ds_game_palette{0x08C4, 96}; // 32 x {red, green, blue}, 6-bit: the VGA palette
inline constexpr DsBlock ds_ega_palette{0x0924, 32};  // 16 words: EGA palette registers 0-15 (palette file)
inline constexpr DsBlock ds_colour_table{0x0944, 32}; // 16 words: logical colours 16-31 on EGA and Tandy
inline constexpr DsBlock ds_cga_colour_table{0x0964, 64};  // 32 words: logical colours 0-31 on CGA and Hercules
inline constexpr DsBlock ds_music_file_speaker{0x09A4, 11};  // title music file for the speaker
inline constexpr DsBlock ds_music_file_fm{0x09AF, 11};       // title music file for the AdLib and MT-32
inline constexpr DsBlock ds_music_file_tandy{0x09BA, 11};    // title music file for the Tandy and CMS
inline constexpr DsWord ds_tick_mark_colour{0x09FE};  // colour of the menus' tick mark
inline constexpr DsBlock ds_cursor_picture_name{0x0A00, 14};  // the cursor picture, stored as runs
inline constexpr DsBlock ds_roster_read_mode{0x0A0B, 3};   // open mode of the roster file's load
inline constexpr DsBlock ds_roster_name{0x0A0E, 13};  // "KNROSTER.DAT"
inline constexpr DsBlock ds_roster_write_mode{0x0A1B, 4};  // open mode of the roster file's save
inline constexpr DsBlock ds_roster_save_name{0x0A1F, 13};  // the roster file's name for the save
inline constexpr DsBlock ds_hq_world_name{0x0A2C, 9};      // the front end's world file (texts and tables)
inline constexpr DsBlock ds_hq_palette_name{0x0A35, 12};   // the front end's palette file
inline constexpr DsBlock ds_hq_office_middle_name{0x0A41, 8};   // the office's middle strip (block F5D0)
inline constexpr DsBlock ds_hq_office_bottom_name{0x0A49, 8};   // the office's bottom strip (block F5D4)
inline constexpr DsBlock ds_hq_folder_name{0x0A51, 10};    // the folder picture (block F102)
inline constexpr DsBlock ds_spec_name_0{0x0A5B, 9};        // specification picture of page 0 (block F5E4)
inline constexpr DsBlock ds_spec_name_2{0x0A64, 9};        // specification picture of page 2 (block F280)
inline constexpr DsBlock ds_spec_name_4{0x0A6D, 9};        // specification picture of page 4 (block F5BE)
inline constexpr DsBlock ds_hq_start_picture_name{0x0A76, 10};  // the picture drawn at (240, 67) at the front end's start
inline constexpr DsBlock ds_spec_name_6{0x0A80, 9};        // specification picture of page 6 (block F5BA)
inline constexpr DsBlock ds_spec_name_8{0x0A89, 9};        // specification picture of page 8 (block F612)
inline constexpr DsBlock ds_spec_name_11{0x0A92, 9};       // specification picture of page 11 (block F5C2)
inline constexpr DsBlock ds_outfit_picture_name{0x0A9B, 9};  // the boat of the outfitting folder (block F63C)
inline constexpr DsBlock ds_hq_sheet_name{0x0AA4, 18};     // the sheet of insignia and medals drawn on page 1
inline constexpr DsWord ds_face_state{0x0AAE};        // the office face 0-7: bits 0-1 its row, bit 2 its column
inline constexpr DsWord ds_office_quiet{0x0AB0};      // quiet office steps; the face calms every 32nd
inline constexpr DsWord ds_office_mouth_timer{0x0AB2};  // office steps before the mouth moves again
inline constexpr DsWord ds_office_eye_timer{0x0AB4};  // office steps before the eyes open again
inline constexpr DsBlock ds_overview_map_upper_name{0x0AB6, 8};  // the overview map's upper half (block F5C6)
inline constexpr DsBlock ds_overview_map_lower_name{0x0ABE, 8};  // the overview map's lower half (block F622)
inline constexpr uint16_t ds_map_picture_names = 0x0AC6;  // per theatre 16 bytes: the file names of its two map pictures
inline constexpr DsBlock ds_folder_label_template{0x0B06, 4};  // the folder label's four characters
inline constexpr DsBlock ds_special_name{0x0B0B, 17};      // the name that sets the commander's special flag
inline constexpr DsBlock ds_office_picture_name{0x0B1D, 9};    // the office picture (top strip)
inline constexpr uint16_t ds_theatre_file_names = 0x0B26;  // per theatre 9 bytes: the theatre data's file name
inline constexpr DsBlock ds_window_cracks{0x0B49, 5};  // byte s (stations 1-4): bit n set = crack n of the windscreen shown
inline constexpr uint16_t ds_panel_name_career = 0x0B4E;    // file name of the panel in a career
inline constexpr uint16_t ds_panel_name_practice = 0x0B58;  // file name of the panel in practice
inline constexpr uint16_t ds_world_a_names = 0x0B62;  // per theatre 20 bytes: world A's file name, then world B's at +10
inline constexpr uint16_t ds_tiles_name = 0x0BB2;     // file name of the terrain tiles
inline constexpr uint16_t ds_file_name_0BBB = 0x0BBB; // station and gun pictures: file names, one per far block loaded
inline constexpr uint16_t ds_file_name_0BC2 = 0x0BC2;
inline constexpr uint16_t ds_file_name_0BC9 = 0x0BC9;
inline constexpr uint16_t ds_file_name_0BD0 = 0x0BD0;
inline constexpr uint16_t ds_file_name_0BD7 = 0x0BD7;
inline constexpr uint16_t ds_file_name_0BDE = 0x0BDE;
inline constexpr uint16_t ds_file_name_0BE6 = 0x0BE6;  // bow gun 0
inline constexpr uint16_t ds_file_name_0BED = 0x0BED;  // bow gun 0
inline constexpr uint16_t ds_file_name_0BF4 = 0x0BF4;  // other bow guns
inline constexpr uint16_t ds_file_name_0BFB = 0x0BFB;  // other bow guns
inline constexpr uint16_t ds_file_name_0C02 = 0x0C02;  // stern weapon 1
inline constexpr uint16_t ds_file_name_0C09 = 0x0C09;  // stern weapon 1
inline constexpr uint16_t ds_file_name_0C10 = 0x0C10;  // other stern weapons
inline constexpr uint16_t ds_file_name_0C18 = 0x0C18;  // other stern weapons
inline constexpr uint16_t ds_file_name_0C20 = 0x0C20;  // midship weapon 1
inline constexpr uint16_t ds_file_name_0C27 = 0x0C27;  // midship weapon 1
inline constexpr uint16_t ds_file_name_0C2E = 0x0C2E;  // midship weapon 0
inline constexpr uint16_t ds_file_name_0C35 = 0x0C35;  // midship weapon 0
inline constexpr uint16_t ds_file_name_0C3C = 0x0C3C;  // other midship weapons
inline constexpr uint16_t ds_file_name_0C43 = 0x0C43;  // other midship weapons
inline constexpr uint16_t ds_palette_file_name = 0x0C4A;  // file name of the mission palette
inline constexpr uint16_t ds_file_name_0C57 = 0x0C57;  // the picture drawn on page 1 at mission load
inline constexpr uint16_t ds_file_name_0C61 = 0x0C61;  // the picture left in block F5BA after it
inline constexpr DsWord ds_demo_pos{0x0C68};          // position in the demonstration stream
inline constexpr DsByte ds_demo_delay{0x0C6A};        // passes before the demonstration's next key
inline constexpr DsByte ds_demo_key{0x0C6B};          // the demonstration's next key
// The picture decoder's state (DS:0C6C-1093); every picture starts from lzw_decode_picture's reset.
inline constexpr DsBlock ds_lzw_state{0x0C6C, 0x0428};
inline constexpr DsFar ds_lzw_source{0x0C6C};         // next byte of the compressed stream to take
inline constexpr DsFar ds_lzw_dest{0x0C70};           // next byte of decoded output
inline constexpr DsBlock ds_lzw_window{0x0C74, 1024}; // input window, refilled in place
inline constexpr DsFar ds_lzw_window_ptr{0x1074};     // far address of the window (initial data)
inline constexpr DsWord ds_lzw_dict_seg{0x1078};      // dictionary segment, or the DOS error of its allocation
inline constexpr DsWord ds_lzw_code{0x107A};          // current code
inline constexpr DsWord ds_lzw_previous{0x107C};      // previous code
inline constexpr DsWord ds_lzw_incoming{0x107E};      // code as read; becomes the previous code
inline constexpr DsWord ds_lzw_next{0x1080};          // next free dictionary code
inline constexpr DsWord ds_lzw_stack_count{0x1082};   // bytes on the string stack
inline constexpr DsWord ds_lzw_width{0x1084};         // code width in bits, 9-12
inline constexpr DsWord ds_lzw_limit{0x1086};         // next free code at which the width grows
inline constexpr DsByte ds_lzw_final{0x1088};         // final byte of the last string
inline constexpr DsByte ds_lzw_first{0x1089};         // first byte of the current string
inline constexpr DsBlock ds_lzw_masks{0x108A, 8};     // code masks for widths 9-12 (initial data)
inline constexpr DsWord ds_lzw_bit_pos{0x1092};       // bit position of the next code in the window
inline constexpr uint16_t ds_picture_buffer = 0x1094; // decoded picture runs (shared with the renderer's arrays)
// The terrain vertices of the loaded cells, two halves: half A vertices 0-511 (terrain drawn in
// depth order among the objects), half B 512-1023 (the background band, drawn first).
inline constexpr DsByteArray ds_vertex_attr{0x1096, 1024};     // bits 0-5 colour (0: none starts here), 6-7 type
inline constexpr DsWordArray ds_vertex_height{0x1496, 1024};   // the tile's height byte, zero-extended
inline constexpr DsWordArray ds_vertex_x{0x1C96, 1024};        // world x
inline constexpr DsWordArray ds_vertex_z{0x2496, 1024};        // world z
// The projection of each vertex.
inline constexpr DsWordArray ds_vertex_screen_x{0x2C96, 1024}; // 9.7 fixed point, 512 columns a turn; bit 15: outside
inline constexpr DsWordArray ds_vertex_screen_row{0x3496, 1024};  // page row, 1-256
inline constexpr DsWordArray ds_primitive_order{0x3C96, 512};  // half A's vertex numbers, nearest primitive first
inline constexpr DsWordArray ds_primitive_keys{0x4096, 512};   // depth key of the primitive at each order position
inline constexpr DsWordArray ds_vertex_depth{0x4496, 1024};    // 0-255, larger is nearer
// The visible list: at most 181 entries in parallel arrays (entry e at + e, or + 2e for words).
inline constexpr DsBlock ds_visible_distance{0x4C96, 362};  // words: distance from the camera, 7FFFh far
inline constexpr DsBlock ds_visible_column{0x4E00, 181};    // screen column in heading steps
inline constexpr DsBlock ds_visible_sector{0x4EB5, 181};    // the column's fraction, eighths of a step
inline constexpr DsBlock ds_visible_depth{0x4F6A, 181};     // 255 near, else FFFFh / distance
inline constexpr DsBlock ds_visible_scale{0x501F, 181};     // scale step of the sprite as last prepared
inline constexpr DsBlock ds_visible_bearing{0x50D4, 181};   // 0 - bearing
inline constexpr DsBlock ds_visible_sprite_slot{0x5189, 181};  // sprite-cache slot, 0 = none
inline constexpr DsBlock ds_visible_objects{0x523E, 362};   // words: object number x 2
inline constexpr uint16_t ds_world_b = 0x53A8;        // sprite source pixel rows; row pointers count from here
inline constexpr DsBlock ds_sprite_kinds{0x53AC, 256}; // per object type: bits 0-1 largest size class, (kind AND FCh) x 8 its size
inline constexpr DsByteArray ds_type_score{0x5401, 48};  // per object type: the mission counter its kill counts (0 none)
inline constexpr uint16_t ds_type_behaviour = 0x541A;  // per object type t: behaviour byte B(t) at + 2t (world B)
// Per object type 0-47, a word: low byte its behaviour, high byte its damage byte (bits 0-2 what a
// destroyed object becomes, bits 3-4 its armour class; 0 indestructible).
inline constexpr DsWordArray ds_type_traits{0x541A, 48};
inline constexpr uint16_t ds_type_damage = 0x541B;     // per object type t: damage byte D(t) at + 2t (world B)
inline constexpr uint16_t ds_type_names = 0x547A;     // words: per object type, its name's offset from DS:6E54
inline constexpr uint16_t ds_world_a = 0x6E54;        // the world data block; offsets inside are relative to it
inline constexpr uint16_t ds_title_tick_path = 0x6E9F;  // world file: 9 (dx, dy) byte pairs of the tick mark
inline constexpr uint16_t ds_title_credits = 0x6EB1;    // world file: the credits pages
inline constexpr uint16_t ds_title_menu_texts = 0x6FB1; // world file: the four menu items, plain texts
inline constexpr uint16_t ds_text_name_entry = 0x73B4;    // speech: the name entry's question
inline constexpr uint16_t ds_text_hq_start = 0x741A;      // records shown at the front end's start
inline constexpr uint16_t ds_text_special = 0x743F;       // records for the special name
inline constexpr uint16_t ds_text_known = 0x747A;         // records: a known commander
inline constexpr uint16_t ds_text_theatres = 0x749D;      // records: the theatre question
inline constexpr uint16_t ds_text_theatres_2 = 0x74C0;    // records: two theatres open
inline constexpr uint16_t ds_text_theatres_3 = 0x74D7;    // records: three theatres open
inline constexpr uint16_t ds_text_briefing = 0x7668;      // speech: the briefing's open missions
inline constexpr DsByte ds_open_digit{0x769C};            // the digit of the open-mission count inside that text
inline constexpr uint16_t ds_text_new_commander = 0x76C1;  // speech: a new commander
inline constexpr uint16_t ds_text_departure_calm = 0x777B;  // speech: before departure when the face is calm
inline constexpr uint16_t ds_prompt_text_over = 0x7835;  // records of the prompt shown over the screen
inline constexpr uint16_t ds_text_departure = 0x7858;     // speech: the departure
inline constexpr uint16_t ds_text_personnel = 0x7942;     // speech: the personnel folder
inline constexpr uint16_t ds_text_roster = 0x7A82;        // speech: the roster folder
inline constexpr uint16_t ds_rank_names = 0x7B1C;         // 10 characters per rank
inline constexpr DsByteArray ds_open_digits{0x7BA7, 13};  // per rank: the digit of the open-mission count
inline constexpr DsByteArray ds_open_counts{0x7BB4, 13};  // per rank: missions open, page 0 included
inline constexpr uint16_t ds_text_map_heading = 0x7BC2;   // records: the map folder's heading before the tick
inline constexpr uint16_t ds_roster_menu_positions = 0x7BED;  // the roster folder's three items
inline constexpr uint16_t ds_roster_record_positions = 0x7BF9;  // the roster's 13 records
inline constexpr uint16_t ds_menu_steps = 0x7EC1;         // keypad steps of the two-column menus
inline constexpr uint16_t ds_roster_steps = 0x7ECA;       // keypad steps of the record list
inline constexpr uint16_t ds_theatre_positions = 0x7ED3;  // the theatre menu's items
inline constexpr uint16_t ds_personnel_positions = 0x7EDF;  // cells of the personnel statistics
inline constexpr DsWord ds_last_personnel{0x7EF9};        // the personnel record shown last
inline constexpr uint16_t ds_text_outfitting = 0x9ED3;    // records: the outfitting folder's heading
inline constexpr uint16_t ds_text_mission_folder = 0x9EFE;  // speech: the mission folder
inline constexpr DsByte ds_mark_char{0x9F34};             // the mark character of a ticked item
inline constexpr uint16_t ds_text_page0_exit = 0x9F3D;    // records: the exit from mission page 0
inline constexpr uint16_t ds_text_specs = 0x9F54;         // two-part records: the specification folder
inline constexpr DsByteArray ds_medal_pictures{0xAD7F, 24};  // per theatre x 8 + mission: its medal picture, 0 none
inline constexpr DsByteArray ds_outfit_top{0xAD97, 4};    // per outfitting row: its cursor's top line
inline constexpr DsByteArray ds_outfit_bottom{0xAD9B, 4}; // per outfitting row: its cursor's bottom line
inline constexpr uint16_t ds_text_outfit_night = 0xAD9F;  // records: the outfitting at night
inline constexpr uint16_t ds_text_outfit_day = 0xADB0;    // records: the outfitting by day
inline constexpr uint16_t ds_text_mission_night = 0xADBF;  // records: a mission at night
inline constexpr uint16_t ds_text_mission_day = 0xADD0;   // records: a mission by day
inline constexpr uint16_t ds_text_outfit_rows = 0xADDF;   // records: the outfitting's four rows
inline constexpr uint16_t ds_text_folder_heading = 0xAEC5;  // records: the heading after the tick
inline constexpr uint16_t ds_text_hq_heading = 0xAEF0;    // records: the briefing's and debriefing's heading
inline constexpr uint16_t ds_text_boat_lost = 0xAF2E;     // records: the boat was lost
inline constexpr uint16_t ds_text_dismissed = 0xAFE0;     // records: the commander is dismissed
inline constexpr uint16_t ds_text_promotion = 0xB012;     // speech: a promotion
inline constexpr uint16_t ds_text_medal = 0xB135;         // speech: a medal
inline constexpr uint16_t ds_text_mission_stats = 0xB1A4;  // speech: the mission's statistics
inline constexpr uint16_t ds_mission_stat_positions = 0xB27F;  // cells of the mission statistics
inline constexpr DsWordArray ds_medal_bits{0xB293, 24};   // per mission id: the medal bits it earns
inline constexpr DsByteArray ds_promotion_rank{0xB2C3, 24};  // per mission id: the rank it promotes to
inline constexpr uint16_t ds_assignment_offsets = 0xB2DB;  // words, 16 bytes per theatre: assignment text offsets in world A
inline constexpr DsWordArray ds_briefing_texts{0xB311, 3};  // per theatre: world-A offset of its briefing
inline constexpr DsWordArray ds_briefing_texts_2{0xB317, 3};  // per theatre: world-A offset of its second text
inline constexpr uint16_t ds_text_B31E = 0xB31E;       // records added to the assignment of a career's mission 1
inline constexpr uint16_t ds_clock_records = 0xB354;  // 4 bytes per mission id: hours (BCD), minutes, deadline hour, minute
inline constexpr uint16_t ds_mission_markers = 0xB3C0;  // 2 bytes per career mission: map marker x, y + 24
inline constexpr DsByteArray ds_alert_masks{0xB3F4, 4};   // per theatre: mask of the enemies' look and fire phases
inline constexpr DsByteArray ds_weapon_masks{0xB3F8, 4};  // per weapon class: mask of random byte DS:008A that stops a shot
inline constexpr DsByteArray ds_unit_steps{0xB3FC, 32};   // 16 pairs (x, z signed bytes): an enemy unit's step by table half and direction
inline constexpr DsByteArray ds_fire_range{0xB41C, 4};    // per theatre: units fire while half their distance class is below this
inline constexpr DsBlock ds_daylight_colours{0xB420, 32};  // 4 bytes per phase (day, night, twilight 1, 2), +16 on CGA: sky, water, two terrain colours
inline constexpr DsWord ds_overview_pairs_upper{0xB440};  // run pairs of the overview map's upper half
inline constexpr DsWord ds_overview_pairs_lower{0xB442};  //   and lower half
inline constexpr uint16_t ds_map_pair_counts = 0xB444;  // 4 bytes per theatre: run-pair counts of its two map pictures
inline constexpr DsWordArray ds_promotion_texts{0xB456, 14};  // per rank: offset of its promotion text
inline constexpr DsWordArray ds_result_texts{0xB472, 6};  // per mission result: offset of its text
inline constexpr DsWordArray ds_spec_texts{0xB47E, 17};   // per specification page: offset of its text, 0 a picture page
inline constexpr DsWordArray ds_sea_state_texts{0xB4A0, 4};  // per sea state: offset of its records
inline constexpr uint16_t ds_personnel_stats = 0xB4A8;    // words: offsets of the BCD statistics shown, ended by 0
inline constexpr uint16_t ds_mission_stats = 0xB4C4;      // words: offsets of the mission statistics shown, ended by 0
inline constexpr DsByte ds_outfit_row{0xB4DA};            // the outfitting row being chosen, 0-3
inline constexpr DsByte ds_outfit_started{0xB4DB};        // the outfitting defaults have been applied
inline constexpr uint16_t ds_prompt_text_band = 0xB4DC;  // records of the prompt shown on a cleared top band
inline constexpr DsWord ds_sea_state{0xB4FF};         // sea state of the mission
inline constexpr DsWord ds_missions_open{0xB501};         // mission pages open in the theatre, page 0 included
inline constexpr DsWord ds_theatre{0xB503};           // theatre: 0-2 career, 3 practice
inline constexpr DsWord ds_mission{0xB505};           // the mission number within the theatre
inline constexpr DsByte ds_personnel_rank{0xB507};        // the rank of the personnel record shown
inline constexpr DsByte ds_spec_page{0xB508};             // specification page 0-12, 14 or 16
inline constexpr DsWord ds_mission_id{0xB509};        // theatre x 8 + mission; 24, 25, 26 in practice
inline constexpr DsByte ds_roster_mark{0xB50B};           // a replacement is in progress in the roster folder
inline constexpr DsByte ds_mission_ticked{0xB50C};        // the mission has been chosen
inline constexpr DsBlock ds_commander{0xB50D, 30};        // the commander: a copy of his record's bytes 20-49
inline constexpr DsByte ds_commander_rank{0xB50D};        //   rank
inline constexpr DsWord ds_commander_medals{0xB50E};      //   medals, one bit each
inline constexpr DsWord ds_commander_successes{0xB510};   //   successful missions (BCD)
inline constexpr DsBlock ds_career_counters{0xB512, 24};  //   12 career counters (BCD words)
inline constexpr DsWord ds_career_hours{0xB516};    // the commander's career hours (BCD)
inline constexpr DsBlock ds_mission_counters{0xB52A, 24};  // 12 BCD words: the mission's statistics
inline constexpr DsWord ds_mission_returns{0xB52C};   // mission counter 1 (BCD): returned to base
inline constexpr DsWord ds_mission_hours{0xB52E};         // mission counter 2 (BCD): hours, counted by the mission clock
inline constexpr DsByte ds_unknown_B542{0xB542};      // cleared at mission start
inline constexpr DsByte ds_mission_result{0xB544};    // the mission's result, 0 at start
inline constexpr DsByte ds_end_reason{0xB545};        // 3 at start, 1 boat lost, 2 returned to base
inline constexpr DsByte ds_friendly_hits{0xB546};     // friendly objects hit in the mission
inline constexpr DsByte ds_deadline_minute{0xB547};   // when the time-limit message comes: minute
inline constexpr DsByte ds_deadline_hour{0xB548};     //   and hour (BCD)
inline constexpr DsByte ds_clock_seconds{0xB549};     // the mission clock: seconds
inline constexpr DsByte ds_clock_minutes{0xB54A};     //   minutes
inline constexpr DsByte ds_clock_hours{0xB54B};       //   hours (BCD)
inline constexpr DsWord ds_roster_current{0xB54C};        // the current commander's record
inline constexpr DsBlock ds_roster{0xB54E, 703};          // the roster as KNROSTER.DAT holds it: count, 13 records of 50, state, check
inline constexpr DsWord ds_scratch_B7DC{0xB7DC};      // scratch: a needle's old end point (FFh low byte: none); the crew gunner's sweep byte offset
inline constexpr DsWord ds_scratch_B7DE{0xB7DE};      // scratch: the pilot's look x 12 (gauge positions); the crew gunner's heading byte offset
inline constexpr DsWord ds_scratch_B7E0{0xB7E0};      // scratch: a needle gauge's x
// Scratch bytes that routine after routine takes for its own values; among them:
// B7E2: the dissolve's count of cells across; the crew gunner's gun (0 bow, 1 stern, 2 midship); the
// radar's range for its echoes.
// B7E3: the dissolve's count of cell rows; the crew gunner's heading sub-step; a needle gauge's base
// row; the radar sweep's angle for its echoes.
inline constexpr DsByte ds_scratch_B7E2{0xB7E2};
inline constexpr DsByte ds_scratch_B7E3{0xB7E3};
// Scratch: the arctangent table byte of the last bearing. Port: where the game kept this byte is not
// known; the port keeps it in this scratch byte, which no other routine uses.
inline constexpr DsByte ds_atan_raw{0xB7E4};
inline constexpr DsByte ds_scratch_B7E5{0xB7E5};      // scratch: a needle's centre x offset
inline constexpr DsByte ds_scratch_B7E6{0xB7E6};      // scratch: a needle's centre y offset
inline constexpr DsByte ds_scratch_B7E9{0xB7E9};      // scratch: the chase camera's first angle; the crew gunner's elevation; the needles' erase colour
// The kind of the landed shot being resolved (2 grenade, 3 mortar). A scratch byte between shots:
// the sprite copier keeps a sprite's base row here, the needles and the radar sweep their colour.
inline constexpr DsByte ds_shot{0xB7EA};
// The shot kinds that burst: the values of ds_shot, of a landed shot's kind and of a fired shell's weapon.
inline constexpr uint8_t SHOT_GRENADE = 2;
inline constexpr uint8_t SHOT_MORTAR = 3;
// Port: where the game kept the move's heading and its two sine factors is not known; the port
// keeps them in these three scratch bytes, which no other routine uses.
inline constexpr DsBlock ds_move_vector{0xB7EB, 3};  // the move's heading, its |sin| and |cos| high bytes
inline constexpr DsByte ds_joystick_bits{0xB7F0};     // joystick directions and fire: 1 up, 2 down, 4 left, 8 right, 10h fire
inline constexpr DsByte ds_time_compression{0xB7F1};  // 0, 1 or 2: 1, 2 or 4 simulation steps a frame
inline constexpr DsByte ds_shake_counter{0xB7F2};     // screen-shake steps left
inline constexpr DsByte ds_scratch_B7F5{0xB7F5};      // scratch: octant of the last bearing, quadrant of a small offset
inline constexpr DsByte ds_scratch_B7F7{0xB7F7};      // scratch: a sprite part's left edge in heading steps
// The elevation of the shot being fired; during a hit the object's damage level. A scratch byte
// between shots: the sprite drawer keeps a sprite part's stored width here.
inline constexpr DsByte ds_shot_elevation{0xB7F8};
inline constexpr DsByte ds_scratch_B7F9{0xB7F9};      // scratch: a sprite part's rows (source, or displayed)
inline constexpr DsByte ds_daylight{0xB7FC};          // 1 day, 0 night, FFh not yet known
inline constexpr DsByte ds_twilight{0xB7FD};          // twilight step 0-2
inline constexpr DsByte ds_leaks{0xB7FE};             // leak rate
inline constexpr DsByte ds_flooding{0xB7FF};          // water taken in
inline constexpr DsByte ds_message_state{0xB800};     // message line: 0 idle, 1 a reply may follow, 2 the mission ends
inline constexpr DsByte ds_message_delay{0xB801};     // steps before the message line's next step
inline constexpr DsByte ds_reply{0xB802};             // the message queued as the crew's reply, 0 none
inline constexpr DsByte ds_special_flag{0xB803};      // the commander's special flag
inline constexpr DsBlock ds_loadout{0xB804, 4};       // loadouts: +0 bow gun, +2 stern weapon, +3 midship weapon
inline constexpr DsByte ds_loadout_bow{0xB804};       // loadout: bow gun
inline constexpr DsByte ds_loadout_engines{0xB805};   //   engines
inline constexpr DsByte ds_loadout_stern{0xB806};     //   stern weapon
inline constexpr DsByte ds_loadout_midship{0xB807};   //   midship weapon
inline constexpr DsBlock ds_engine_state{0xB808, 2};  // engine 1 and 2 state bytes; 0 not running
inline constexpr DsWord ds_engine_reserve_1{0xB80A};  // engine 1's reserve
inline constexpr DsWord ds_engine_reserve_2{0xB80C};  // engine 2's reserve
inline constexpr DsBlock ds_needle_cache{0xB80E, 8};  // last needle end points (reserves, throttles); FFh low byte = nothing to erase
inline constexpr DsBlock ds_throttle{0xB816, 2};      // throttles: port, then starboard; 8 = idle
inline constexpr DsByte ds_jet_steering{0xB818};      // jet steering, 40h centred
inline constexpr DsByte ds_speed_eighth{0xB819};     // |speed| / 8 as propulsion last stored it
inline constexpr DsBlock ds_lever_cache{0xB81A, 2};   // with ds_needle_cache: the lever pictures last drawn
inline constexpr DsBlock ds_throttle_limits{0xB81C, 2};  // throttle limits of engines 1 and 2
inline constexpr DsBlock ds_heading{0xB81E, 4};       // byte headings of the boat, bow, midship and stern guns
inline constexpr DsBlock ds_heading_step{0xB822, 4};  // their sub-steps
inline constexpr DsByteArray ds_boat_fraction{0xB826, 2};  // the boat's x, z below one object unit, in bits 6-7
inline constexpr DsByte ds_speed{0xB828};             // boat speed, signed; negative astern
inline constexpr DsByte ds_mark_offset_fraction{0xB829};  // fraction of the water-mark offset
inline constexpr DsByte ds_bob_rate{0xB82A};          // wave bob rate
inline constexpr DsWord ds_bob_position{0xB82B};    // wave bob position, 0-65535
inline constexpr DsByte ds_bob_high{0xB82C};          // high byte of the bob accumulator
inline constexpr DsByte ds_view_pitch{0xB82D};        // view pitch, 128 = level
inline constexpr DsWord ds_fire_at_will{0xB82E};      // crew gunners fire at will
inline constexpr DsByte ds_reload_launcher{0xB830};   // reload counter of the stern launcher
inline constexpr DsByte ds_reload_mortar{0xB831};     // reload counter of the midship mortar
inline constexpr DsBlock ds_pilot_masks{0xB832, 4};  // per pilot-lamp state: the mask that lets the crew pilot skip a step
inline constexpr DsBlock ds_gun_elevation{0xB836, 3}; // elevations of the three guns
inline constexpr DsByte ds_flash_midship{0xB839};     // muzzle-flash timer of the midship gun
inline constexpr DsBlock ds_muzzle_flash{0xB839, 4}; // muzzle-flash timers: midship, bow barrels 1 and 2, stern
inline constexpr DsByte ds_flash_bow_1{0xB83A};       // muzzle-flash timer of the bow gun's first barrel
inline constexpr DsByte ds_flash_bow_2{0xB83B};       // muzzle-flash timer of the bow gun's second barrel
inline constexpr DsByte ds_flash_stern{0xB83C};       // muzzle-flash timer of the stern gun
inline constexpr DsWord ds_visible_count{0xB83D};     // entries of the visible list
inline constexpr DsWord ds_visible_first{0xB83F};     // first entry drawn: 1, or 0 in the chase view
inline constexpr DsBlock ds_mission_targets{0xB841, 10};  // the object numbers of the mission's five targets
inline constexpr uint16_t ds_theatre_data = 0xB84C;   // the theatre file: cell map, object table and tables up to D18E
inline constexpr DsByteArray ds_cell_map{0xB84E, 187};  // 11 rows of 17 tile bytes (bits 0-5 tile, 6-7 rotation)
inline constexpr uint16_t ds_target_table = 0xB909;   // 10 bytes per mission: its targets
inline constexpr DsWord ds_scenery_base{0xB959};      // object number of the first scenery object of the loaded cells
inline constexpr DsWord ds_far_count{0xB95B};         // far objects from object 296 on, thinned by ds_scenery_mask
// The object table: 1000 objects as three word arrays, object n at + 2n.
inline constexpr DsBlock ds_object_type{0xB95D, 2000};  // low byte the type, high byte the state
inline constexpr DsBlock ds_object_x{0xC12D, 2000};     // object units
inline constexpr DsBlock ds_object_z{0xC8FD, 2000};
// Structures loaded on top of a cell's own tile: a count, then per entry its tile word (low byte
// the tile number + 67, bits 8-9 the rotation) and its position in object units.
inline constexpr DsWord ds_structures{0xD0CD};        // number of structures, at most 32
inline constexpr DsWordArray ds_structure_tile{0xD0CF, 32};
inline constexpr DsWordArray ds_structure_x{0xD10F, 32};
inline constexpr DsWordArray ds_structure_z{0xD14F, 32};
// The structure entries to walk: the count word, taken at most as the 32 entries the arrays
// hold. A larger count would walk the x and z arrays and the bytes after them as further entries.
inline uint16_t structures_in_use() {
    const uint16_t n = ds_structures.get();
    return n < ds_structure_tile.count ? n : ds_structure_tile.count;
}
inline constexpr DsBlock ds_view_heading{0xD190, 4};  // sub-step << 5, view angle, sub-step, pitch row
inline constexpr DsByte ds_view_angle{0xD191};        //   the view heading's angle byte
inline constexpr DsByte ds_view_substep{0xD192};      //   the view heading's sub-step
inline constexpr DsByte ds_pitch_row{0xD193};         // the view's pitch row, 68-129
inline constexpr DsByte ds_hit_component{0xD194};     // the boat component hit last
inline constexpr DsByteArray ds_hit_chance{0xD194, 8};  // byte c (1-7): the chance in 16 that a hit of class c damages a component
inline constexpr DsByteArray ds_component_second_lamps{0xD19C, 16};  // per boat component: a second lamp, 0 none
inline constexpr DsByteArray ds_component_lamps{0xD1AC, 16};  // per boat component: its panel lamp
inline constexpr DsBlock ds_projectile_timers{0xD1BC, 32};  // flight timers of the 32 projectile slots
// The 32 projectile slots, 8 bytes each: kind, impact x and z (words), heading sub-step and angle,
// range byte.
inline constexpr DsBlock ds_projectiles{0xD1DC, 256};
inline constexpr uint16_t ds_chase_texts = 0xD2DC;    // records: the chase-view screen's titles, then its texts
inline constexpr uint16_t ds_chase_stats = 0xD35F;    // words: the BCD statistics the chase-view screen shows, 0 ended
inline constexpr uint16_t ds_chase_stats_cells = 0xD373;  // (column, row) of each of those statistics
// The damage report and the assignment: record lists, plain texts and their pointers.
inline constexpr uint16_t ds_assignment_title = 0xD385;  // records: the assignment's title
inline constexpr DsWord ds_report_text{0xD390};       // offset of the damage report's record list
inline constexpr DsWord ds_report_status{0xD392};     // offset of the status records (column, row, lamp), ended by (0, 0)
inline constexpr DsBlock ds_report_status_texts{0xD394, 16};  // 8 words: plain-text offsets by lamp state, +8 bytes for lamps 0-15
inline constexpr uint16_t ds_report_leaks_many = 0xD3BE;  // records: leaks other than 0 and 1
inline constexpr uint16_t ds_report_leaks_none = 0xD3D1;  // records: no leak
inline constexpr uint16_t ds_report_leaks_one = 0xD3E5;   // records: leak rate 1
inline constexpr uint16_t ds_report_lamp3_out = 0xD3F8;   // records: lamp 3 knocked out
inline constexpr uint16_t ds_report_lamp3_ok = 0xD40B;    // records: lamp 3 not knocked out
inline constexpr uint16_t ds_report_title = 0xD41E;       // records: the damage report's title
inline constexpr DsBlock ds_lamps{0xD502, 30};        // panel lamps: bits 0-1 state (2 knocked out), bit 7 blink
inline constexpr DsByte ds_lamp_engine_1{0xD503};     // engine 1's lamp (engine 2's follows)
inline constexpr DsByte ds_lamp_pair_D506{0xD506};    // engine lamp pairs: D506 with D508 (engine 1),
inline constexpr DsByte ds_lamp_pair_D507{0xD507};    //   D507 with D509 (engine 2)
inline constexpr DsByte ds_lamp_pair_D508{0xD508};
inline constexpr DsByte ds_lamp_pair_D509{0xD509};
inline constexpr DsByte ds_lamp_stern_gun{0xD50C};    // lamp 10: the stern gun (its gun panel)
inline constexpr DsByte ds_lamp_radar{0xD50D};        // lamp 11: the radar
inline constexpr DsByte ds_lamp_bow_gun{0xD50E};      // lamp 12: the bow gun (its gun panel)
inline constexpr DsByte ds_lamp_midship_gun{0xD50F};  // lamp 13: the midship gun (its gun panel)
inline constexpr DsByte ds_lamp_midship{0xD512};      // station lamps: midship gun
inline constexpr DsByte ds_lamp_bow{0xD513};          //   bow gun
inline constexpr DsByte ds_lamp_pilot{0xD514};        //   pilot station
inline constexpr DsByte ds_lamp_stern{0xD515};        //   stern gun
inline constexpr DsBlock ds_switches{0xD520, 17};     // panel switches: bit 0 set
inline constexpr DsByte ds_switch_main{0xD520};       // the main switch
inline constexpr DsByte ds_switch_engine_1{0xD521};   // engine 1's switch (engine 2's follows)
inline constexpr DsByte ds_switch_range{0xD523};      // the radar's range switch (bits 0-1)
inline constexpr DsByte ds_switch_radar{0xD524};      // the radar switch
// Each gun has three switches. Its gun switch, set, stops its fire and its beam and shows its lamps
// (bow 20-23, midship 24-26, stern 27-29) in their state-0 pictures; its fire switch, set, stops
// its fire; its light switch, set, puts its beam out.
inline constexpr DsByte ds_switch_bow_gun{0xD525};
inline constexpr DsByte ds_switch_bow_fire{0xD526};
inline constexpr DsByte ds_switch_bow_light{0xD528};
inline constexpr DsByte ds_switch_midship_gun{0xD529};
inline constexpr DsByte ds_switch_midship_fire{0xD52A};
inline constexpr DsByte ds_switch_compression{0xD52B};  // the time-compression switch
inline constexpr DsByte ds_switch_control_rate{0xD52C}; // the control-rate switch
inline constexpr DsByte ds_switch_midship_light{0xD52D};
inline constexpr DsByte ds_switch_stern_gun{0xD52E};
inline constexpr DsByte ds_switch_stern_fire{0xD52F};
inline constexpr DsByte ds_switch_stern_light{0xD530};
inline constexpr DsBlock ds_lamp_positions{0xD531, 60};    // per lamp: row, column (text cells) of its picture; column 0 hidden
inline constexpr DsBlock ds_lamp_types{0xD56D, 30};        // per lamp: its picture type
inline constexpr DsBlock ds_switch_positions{0xD58B, 34};  // per switch: row, column; column 0 hidden
inline constexpr DsBlock ds_switch_types{0xD5AD, 17};      // per switch: its picture type
inline constexpr DsByte ds_blink_timer{0xD5BE};       // steps before the blinking lamps toggle; stays at 1
inline constexpr DsBlock ds_lamp_sizes{0xD5BF, 8};    // per lamp type: width, height
inline constexpr DsBlock ds_lamp_pictures{0xD5C7, 32};    // per lamp type and state: page-1 x, y of its picture
inline constexpr DsBlock ds_switch_pictures{0xD5E7, 32};  // per switch type and state: page-1 x, y of its picture
inline constexpr DsBlock ds_switch_sizes{0xD607, 8};  // per switch type: width, height
inline constexpr DsWord ds_identified{0xD60F};        // object number x 2 of the object identified last
inline constexpr DsBlock ds_fkey_handlers{0xD615, 20};  // code offsets of the handlers of F1-F10
inline constexpr DsBlock ds_step_sizes{0xD629, 8};  // step sizes by step code: 0-2 aim rates, 4 the boat's turning step, 5-7 jet steps
inline constexpr DsByte ds_turn_rate{0xD62D};        // step size 4: the boat's turning rate, 0-55
inline constexpr DsByte ds_helm{0xD632};             // helm picture 0-2
inline constexpr DsBlock ds_helm_piece_x{0xD633, 3};  // per helm picture: page-1 x of its extra piece
inline constexpr DsBlock ds_helm_x{0xD636, 3};        // per helm picture: page-1 x of the helm
inline constexpr DsBlock ds_helm_piece_at{0xD639, 3}; // per look: x the extra piece goes to, 0 none
inline constexpr DsBlock ds_helm_at{0xD63C, 3};       // per look: x the helm goes to
inline constexpr DsByteArray ds_elevation_max{0xD63E, 6};  // byte k (projectile kinds 1-5): the highest elevation it is fired at
inline constexpr DsByte ds_bow_barrel{0xD644};       // bow twin .50: barrel alternation counter
inline constexpr DsBlock ds_readout_cache{0xD645, 5}; // last drawn readouts (dword, then a byte); FFh forces a redraw
inline constexpr DsWord ds_readout_heading{0xD647};   //   the heading word last drawn
inline constexpr DsByte ds_readout_minutes{0xD649};   // the clock's minutes last drawn
inline constexpr DsByte ds_message_row{0xD64A};       // pixel row of the message line
inline constexpr DsBlock ds_readout_digits{0xD64B, 3};  // readout characters: hundreds, tens, units
inline constexpr DsByte ds_separator{0xD64E};         // the readouts' separator character
inline constexpr DsBlock ds_compass_points{0xD64F, 16};  // eight two-letter compass points
inline constexpr uint16_t ds_blank_line = 0xD65F;     // the blank message text
inline constexpr DsBlock ds_gunner_sweeps{0xD67D, 3}; // sweep directions of the bow, stern and midship crew gunners
inline constexpr DsByte ds_ordered_speed{0xD680};     // speed ordered to the crew pilot, 8 idle
inline constexpr DsByte ds_route_mode{0xD681};        // crew pilot: route state
inline constexpr DsByte ds_route_controls{0xD682};   // crew pilot: control bits for the pilot controls (1 faster, 2 slower, 4 left, 8 right)
inline constexpr DsByte ds_route_step_code{0xD683};  // crew pilot: step code (0 far off the heading, 1 within 55, 2 within 16)
inline constexpr DsByte ds_route_direction{0xD684};   // crew pilot: bit 0 the direction along the route
inline constexpr DsByte ds_branch{0xD685};            // branch ordered at the next fork: 1 left, 2 right
inline constexpr DsByte ds_route_point{0xD686};       // crew pilot: the current route point
inline constexpr DsByte ds_route_previous{0xD687};    // crew pilot: the previous route point
inline constexpr DsByte ds_route_link{0xD688};        // crew pilot: the link byte of the point
inline constexpr DsWord ds_route_cell{0xD689};        // crew pilot: the route's cell
inline constexpr DsDword ds_route_target{0xD68B};     // crew pilot: the target point's record
inline constexpr DsWord ds_route_target_x{0xD68B};   //   the target's x
inline constexpr DsWord ds_route_target_z{0xD68D};   //   and z
inline constexpr DsWordArray ds_route_exit_cells{0xD68F, 4};  // per exit direction: the change of cell number
inline constexpr DsWordArray ds_route_entries{0xD697, 4};     // per exit direction: the entry coordinate (low x, high z)
inline constexpr DsByte ds_clock_steps{0xD69F};       // simulation steps within the mission clock's second
inline constexpr DsWord ds_missile_object{0xD6A0};    // the homing missile's object x 2
inline constexpr DsWordArray ds_move_steps{0xD6A2, 2};  // x and z steps of a move toward a point
inline constexpr DsWord ds_launcher_object{0xD6A6};   // the missile launcher's object x 2
inline constexpr DsByte ds_missile_age{0xD6A8};       // the homing missile's age, 0 = no missile; 0 at mission set-up
inline constexpr DsWord ds_missile_target_x{0xD6A9}; // the homing missile's target: x
inline constexpr DsWord ds_missile_target_z{0xD6AB}; //   z
inline constexpr DsByte ds_missile_setting{0xD6AD};   // the theatre's missile setting
inline constexpr DsBlock ds_theatre_missiles{0xD6AE, 4};  // per theatre: its missile setting
inline constexpr DsWord ds_launcher_entry{0xD6B2};   // the missile launcher's visible entry x 2, kept between steps
inline constexpr DsBlock ds_transfer{0xD6B4, 2};      // transfer running, and its counter
inline constexpr DsBlock ds_engine_angles{0xD6B6, 2};  // per engine: the angle added to the jet angle
inline constexpr DsByte ds_radar_sweep{0xD6B8};       // the radar's sweep 0-127
inline constexpr DsByte ds_jet_marker_cache{0xD6B9};  // jet marker last drawn
inline constexpr DsByte ds_wake_timer{0xD6BA};       // steps to the next wake object
inline constexpr DsBlock ds_jet_marker_bitmap{0xD6BB, 4};  // the jet marker, 1 x 4
inline constexpr DsBlock ds_detail{0xD6BF, 2};        // reduced-detail flag, then the sprite distance-class limit
inline constexpr DsByte ds_detail_limit{0xD6C0};      // the sprites' distance-class limit: 22 reduced, FFh full
inline constexpr DsBlock ds_gauge_positions{0xD6C1, 36};   // per look six words: x of the throttle, reserve and lever gauges, 0 none
// The explosion flash of palette colour 8 (initial data but the first byte).
inline constexpr DsByte ds_flash_applied{0xD6E5};     // the flash value last applied, 0-3
inline constexpr DsBlock ds_flash_palette{0xD6E6, 4}; // per value: palette register 8 (EGA, Tandy)
inline constexpr DsBlock ds_flash_dac{0xD6EA, 12};    // per value: DAC entry 8 (VGA), red, green, blue
inline constexpr DsWord ds_alert_value{0xD6F6};       // the value handed to the last shot landing
inline constexpr DsByte ds_salvo_heading{0xD6F8};    // the boat's heading at the launch of the salvo
inline constexpr DsByte ds_salvo_speed{0xD6F9};      // the boat's speed at the launch of the salvo
inline constexpr DsByteArray ds_detect_chance{0xD6FA, 18};  // by v 0-17: an enemy detects the boat when random byte DS:0088 is below
inline constexpr DsWord ds_step_counter{0xD70C};      // simulation steps
inline constexpr DsByte ds_unknown_D70D{0xD70D};      // cleared at mission set-up
inline constexpr DsByteArray ds_incoming_shots{0xD70E, 16};  // incoming shot descriptors: 0-7 single shots (bits 5-7 kind, 0-4 aim), 8-15 salvo rockets
inline constexpr DsBlock ds_incoming_fire{0xD71F, 8}; // timers of the 16 incoming slots (0-7 single shots, 8-15 a salvo), steps to arrival, 0 free
inline constexpr DsBlock ds_salvo{0xD727, 8};         // salvo state
// Per octant of a bearing (initial data): whether the angle runs backwards inside it, the heading
// at which it starts, and that heading as the projection takes it.
inline constexpr DsByteArray ds_octant_mirror{0xD731, 8};
inline constexpr DsByteArray ds_octant_base{0xD739, 8};
inline constexpr DsByteArray ds_octant_base_view{0xD741, 8};
inline constexpr DsWord ds_shot_heading{0xD749};      // the landed shot: heading word (angle x 256 + sub-step)
inline constexpr DsByte ds_shot_range{0xD74B};        //   its range byte
inline constexpr DsByte ds_shot_hit_type{0xD74C};     //   the type of the object it hit last
// The offset of window row k (page row 64 + k, column 40) in the render page, per card.
inline constexpr DsWordArray ds_window_rows{0xD74D, 64};
// The card routines' fill and mask tables (initial data). CGA bytes hold 4 pixels (the leftmost
// in bits 7-6), Tandy bytes 2 (the left one in the high nibble), EGA bytes 8 (bit 7 leftmost).
inline constexpr DsBlock ds_cga_pixel_shifts{0xD7CD, 4};  // per pixel position 0-3 in a CGA byte: its shift
inline constexpr DsBlock ds_cga_pixel_masks{0xD7D1, 4};   // per pixel position 0-3: the mask keeping the others
inline constexpr DsBlock ds_beam_cga_left{0xD7D5, 4};    // beam: by 3 - (x AND 3), the bits 1 of pixels x AND 3 on
inline constexpr DsBlock ds_beam_cga_right{0xD7D9, 4};   // beam: by end AND 3, the bits 1 of the pixels before the end
inline constexpr DsBlock ds_cga_dot_masks{0xD7DD, 4};    // by x AND 3: the pixel in colour 3
inline constexpr DsBlock ds_cga_left_masks{0xD7E1, 4};   // by x AND 3: the pixels from x on
inline constexpr DsBlock ds_cga_right_masks{0xD7E5, 4};  // by x AND 3: the pixels up to x
inline constexpr DsBlock ds_cga_fill{0xD7E9, 4};         // by colour AND 3: the colour in all four pixels
inline constexpr DsBlock ds_ega_left_masks{0xD7ED, 8};   // by x AND 7: the pixels from x on
inline constexpr DsBlock ds_ega_right_masks{0xD7F5, 8};  // by x AND 7: the pixels up to x
inline constexpr DsBlock ds_ega_dot_masks{0xD80E, 8};    // by x AND 7: the pixel
// The water marks' shapes: 5 classes of five word offsets, in pixels of a 320-wide row (320 one
// row down, negative values up).
inline constexpr DsWordArray ds_mark_shapes{0xD816, 25};
inline constexpr DsBlock ds_beam_tandy_left{0xD84C, 2};  // beam: by 1 - (x AND 1), bit 3 of the pixels from x on
inline constexpr DsBlock ds_beam_tandy_right{0xD84E, 2}; // beam: by end AND 1, bit 3 of the pixel before an odd end
inline constexpr DsBlock ds_tandy_dot_masks{0xD850, 2};  // by x AND 1: the pixel in colour 15
inline constexpr DsBlock ds_tandy_fill{0xD852, 16};      // by colour AND 15: the colour in both pixels
// The sprite blit's working values and the sprite builder's state (ds_sprite_params, D863-D886).
inline constexpr DsByte ds_blit_drawn_width{0xD862};  // a part's drawn width after clipping
inline constexpr DsByte ds_sprite_slot{0xD863};       // the slot being built or drawn
inline constexpr DsByte ds_sprite_step{0xD864};       // scale step 0-64
inline constexpr DsByte ds_sprite_mag{0xD865};        // magnification 0-2
inline constexpr DsWord ds_sprite_def6{0xD866};       // word +6 of the type's definition: K, part-2 index
inline constexpr DsByte ds_sprite_type{0xD868};       // the object type
inline constexpr DsByte ds_sprite_angle{0xD86A};      // view angle, then the rotation index 0-63
inline constexpr DsByte ds_sprite_rows{0xD86B};       // displayed rows of the part being scaled
inline constexpr DsByte ds_blit_side{0xD86C};         // a part's sideways offset in pixels
inline constexpr DsByte ds_blit_stacked{0xD86D};      // rows stacked so far
inline constexpr DsByte ds_blit_repeats{0xD86F};      // repeats left of the current stored row
inline constexpr DsWord ds_sprite_part2_size{0xD870}; // part 2: width (low), rows (high)
inline constexpr DsByte ds_sprite_part2_value{0xD872};  // part 2's offset value
inline constexpr DsByte ds_blit_odd{0xD873};          // the odd-pixel flag
inline constexpr DsByte ds_blit_cut{0xD875};          // pixels cut at the window's left edge, 0 = none
inline constexpr DsWord ds_sprite_part2_codes{0xD877};     // part 2's row-code list (from ds_world_a)
inline constexpr DsWord ds_sprite_part2_pointers{0xD879};  // part 2's row-pointer list (from ds_world_a)
inline constexpr DsWord ds_sprite_count_pos{0xD87B};  // the next repeat-count byte of the record
inline constexpr DsWord ds_sprite_header_pos{0xD87D}; // the next header pair of the record
inline constexpr DsWord ds_sprite_slot_end{0xD87F};   // the end of the slot (the next slot's offset)
inline constexpr DsWord ds_sprite_record{0xD881};     // the record's offset + 2
inline constexpr DsWord ds_sprite_seg_high{0xD883};   // far segment of slots 105-184
inline constexpr DsWord ds_sprite_seg_low{0xD885};    // far segment of slots 1-104
inline constexpr DsWord ds_blit_seg{0xD887};          // cache segment of the record being drawn
inline constexpr DsBlock ds_scale_patterns{0xD889, 30};  // the horizontal pattern four times (7-byte stride), the vertical at D8A4
inline constexpr DsBlock ds_box_patterns{0xD8A7, 16}; // per (rotation + 1) AND 0Eh: the two faces' patterns
inline constexpr DsByte ds_view_rebuild{0xD8BC};      // 1: the visible list and the depth order start again
inline constexpr DsWord ds_scenery_mask{0xD8BD};      // random word with 4-8 bits set, chosen at mission set-up
inline constexpr DsWord ds_visible_previous{0xD8BF};  // the visible count at the last rebuild
// Slot s in use: bit (s - 1) AND 7 of byte (s - 1) >> 3; 23 bytes for slots 1-184, and a spare
// byte the invalidation clears too.
inline constexpr DsBlock ds_slot_bitmap{0xD8D1, 24};
// Per size class 1, 2: the first slot of its search (D8E9 + class), its mask in its first bitmap
// byte and 8 - its first bit (word D8EC + 2 x class), that byte's address (word D8F2 + 2 x class).
inline constexpr DsBlock ds_slot_classes{0xD8E9, 15};
// The primitive rasteriser's span routines (SpanRoutine words set by video_mode_setup) and edges.
inline constexpr DsWord ds_span_triangle{0xD8F8};     // the triangle span routine
inline constexpr DsWord ds_span_line{0xD8FA};         // the line span routine
inline constexpr DsByte ds_edge_row{0xD8FC};          // the page row being drawn
inline constexpr DsByte ds_crashed{0xD8FD};           // 1: the boat ran aground and is lost
// The shore watch of the projection (ds_shore, D8FE-D904).
inline constexpr DsBlock ds_shore{0xD8FE, 7};
inline constexpr DsByte ds_shore_attr{0xD8FE};        //   attribute of the vertex last tested
inline constexpr DsByte ds_shore_contact{0xD8FF};     //   1: a terrain edge lies across the course this frame
inline constexpr DsByte ds_shore_contact_last{0xD900};  //   the contact of the projection before
inline constexpr DsWord ds_shore_near{0xD901};        //   2v of the first near vertex, FFFFh when none
inline constexpr DsWord ds_shore_near_2{0xD903};      //   2v of the last further near vertex, FFFFh when none
inline constexpr DsByte ds_spotlight_lit{0xD905};     // 1: a spotlight beam was drawn this frame
inline constexpr DsBlock ds_view_saved{0xD906, 7};    // the view that was projected last:
inline constexpr DsWord ds_view_saved_x{0xD906};      //   camera x
inline constexpr DsWord ds_view_saved_z{0xD908};      //   camera z
inline constexpr DsWord ds_view_saved_angle{0xD90A};  //   view angle byte << 8 | sub-step byte
inline constexpr DsByte ds_view_saved_horizon{0xD90C};  //   horizon
inline constexpr DsBlock ds_water_marks{0xD90D, 64};  // the 32 water marks:
inline constexpr DsByteArray ds_water_mark_pos{0xD90D, 32};  //   column byte of each
inline constexpr DsByteArray ds_water_mark_age{0xD92D, 32};  //   age of each, renewed at 32
inline constexpr DsByte ds_water_mark_offset{0xD94D}; // moved with the boat; >> 2 gives the first mark drawn
inline constexpr DsByte ds_water_mark_angle{0xD94E};  // the view angle byte at the last frame
// The four colour bytes in use: sky, water, and the terrain colours given for codes 14 and 10.
inline constexpr DsByteArray ds_sky_colours{0xD94F, 4};
inline constexpr DsByte ds_horizon{0xD953};           // horizon row of the 3D window, 0-61; 1 less once the sky is drawn
inline constexpr DsWord ds_colour_word{0xD954};       // the primitive's colour in both bytes
inline constexpr DsWord ds_edge_left_x{0xD956};       // left edge x, 9.7 fixed point
inline constexpr DsWord ds_edge_right_x{0xD958};      // right edge x
inline constexpr DsWord ds_edge_left_step{0xD95A};    // subtracted from the left x once a row
inline constexpr DsWord ds_edge_right_step{0xD95C};   // subtracted from the right x once a row
inline constexpr DsWord ds_edge_apex_x{0xD95E};       // x of the apex of a flat part
inline constexpr DsWordArray ds_vertex_count{0xD960, 2};  // vertices loaded in half A, half B (at most 512 each)
inline constexpr DsByte ds_edge_from_apex{0xD964};    // 1: the edges start at the apex (flat bottom)
inline constexpr DsByte ds_view_band_top{0xD965};     // top view row drawn this frame
inline constexpr DsByte ds_view_band_previous{0xD966};  // ds_view_band_top of the previous frame
inline constexpr DsBlock ds_bob_timers{0xD967, 2};    // wave bob timers
inline constexpr DsByte ds_bob_phase{0xD969};        // wave bob phase 0-3 (D967 steps left, D968 phase length)
// The chase view's four bytes, and each by its name: the block for the one word the terrain writes
// over the first two when it gives the view up.
inline constexpr DsBlock ds_chase{0xD96A, 4};         // chase view: +0 dropped, +1 on, +2 heading, +3 distance
inline constexpr DsByte ds_chase_dropped{0xD96A};     //   1: the chase view was given up
inline constexpr DsByte ds_chase_on{0xD96B};          //   the chase flag
inline constexpr DsByte ds_chase_heading{0xD96C};     // the chase camera's bearing from the boat
inline constexpr DsByte ds_chase_distance{0xD96D};    // the chase camera's distance
inline constexpr DsBlock ds_camera_try{0xD96E, 4};   // the camera position tried last, object units:
inline constexpr DsWord ds_camera_try_x{0xD96E};      //   x
inline constexpr DsWord ds_camera_try_z{0xD970};      //   z
inline constexpr DsBlock ds_camera{0xD972, 4};        // the camera, world units:
inline constexpr DsWord ds_camera_x{0xD972};          //   x
inline constexpr DsWord ds_camera_z{0xD974};          //   z
inline constexpr DsBlock ds_boat_last_good{0xD976, 4};  // the boat's last position clear of the terrain:
inline constexpr DsWord ds_boat_last_good_x{0xD976};  //   x
inline constexpr DsWord ds_boat_last_good_z{0xD978};  //   z
inline constexpr DsWordArray ds_bob_masks{0xD97A, 8};  // per sea state: the mask of the random word that sets a bob phase
inline constexpr DsWord ds_view_bob{0xD982};        // pitch impulse of the view, signed
inline constexpr DsByteArray ds_mark_fractions{0xD984, 32};  // fractions of the water-mark positions
inline constexpr DsBlock ds_terrain_cells{0xD9A4, 15};  // the loaded cells:
inline constexpr DsByte ds_scenery_count{0xD9A4};     //   scenery objects loaded for the nine cells, at most 96
inline constexpr DsByte ds_cells_quadrant{0xD9A5};    //   quadrant of the boat in its cell at the last load
inline constexpr DsByte ds_cells_overflow{0xD9A6};    //   a vertex half or the scenery was full at the last load
inline constexpr DsWord ds_tile_offset{0xD9A7};       //   offset of the tile being loaded
inline constexpr DsWord ds_cell_origin_x{0xD9A9};     //   origin of the cell being loaded, object units
inline constexpr DsWord ds_cell_origin_z{0xD9AB};     //     z
inline constexpr DsWord ds_cells_index{0xD9AD};       //   the boat's cell index at the last load; FFFFh forces a load
inline constexpr DsByte ds_colour_toggle{0xD9AF};     //   alternates 0 / 1Fh from vertex to vertex
inline constexpr DsByteArray ds_colour_alternation{0xD9B0, 2};  //   masks of the alternating colour codes 2 and 6
inline constexpr DsByte ds_cell_mask{0xD9B2};         //   the centre cell's direction mask: bit k, neighbour k seen
inline constexpr DsWord ds_frame_counter{0xD9B3};     // mission frames
inline constexpr DsByte ds_flash_counter{0xD9B5};     // frames of the sky flash left
inline constexpr DsBlock ds_page_segments{0xD9B6, 6}; // the game's segments of its pages 0, 1, 2
inline constexpr DsByte ds_text_off{0xD9BC};          // non-zero: text leaves the cell's background
inline constexpr DsWord ds_text_colours_back{0xD9BD}; // text background colour in the high byte
inline constexpr DsWord ds_text_colours_fore{0xD9BF}; // text foreground colour in the high byte
inline constexpr DsByte ds_text_cursor_column{0xD9C1};  // text column, in 8-pixel cells
inline constexpr DsByte ds_text_cursor_row{0xD9C2};   // pixel row of the text cell's top
inline constexpr DsBlock ds_text_glyph{0xD9C3, 8};    // the glyph being drawn, bottom row first
inline constexpr uint16_t ds_spec_colours = 0xD9CB;       // 4 bytes: codes of logical colours 16-19 on Tandy and EGA
// The dissolve's steps (initial data): step i copies pixel column columns[i] of cell row
// rows[i AND 7] / 40 in every 8 x 8 cell; the masks select that column's pixel in a byte.
inline constexpr DsBlock ds_dissolve_columns{0xD9CF, 64};  // per step: the column 0-7
inline constexpr DsBlock ds_dissolve_ega_masks{0xDA0F, 8}; // per column: its bit (planar)
inline constexpr DsBlock ds_dissolve_cga_masks{0xDA17, 4}; // per column AND 3: its two bits
inline constexpr DsBlock ds_dissolve_tandy_masks{0xDA1B, 2};  // per column AND 1: its nibble
inline constexpr DsBlock ds_dissolve_rows{0xDA1D, 16};     // 8 words: cell row r as r x 40
inline constexpr DsBlock ds_herc_crtc{0xDA2D, 12};    // Hercules CRTC registers 0-11 for the game's graphics set-up
inline constexpr DsBlock ds_keyboard{0xDA39, 11};     // the keyboard routine's state, DA39-DA43:
inline constexpr DsByte ds_kbd_backspace{0xDA39};     //   1 while Backspace is held
inline constexpr DsByte ds_kbd_ctrl{0xDA3A};          //   1 while Ctrl is held
inline constexpr DsFar ds_kbd_saved_int09{0xDA3B};    //   the INT 09h vector the keyboard routine replaced
inline constexpr DsByte ds_kbd_prefix{0xDA3F};        //   pending prefix E0h/E1h, or EDh while an LED update is pending
inline constexpr DsByte ds_kbd_last_make{0xDA40};     //   last make code (its break byte once released)
inline constexpr DsByte ds_kbd_last_byte{0xDA41};     //   last scancode byte processed
inline constexpr DsByte ds_kbd_char{0xDA42};          //   character of the last key pressed
inline constexpr DsByte ds_kbd_directions{0xDA43};    //   held directions: 1 up, 2 down, 4 left, 8 right, 10h Enter
inline constexpr DsByte ds_timer_chain_count{0xDA44}; // game timer interrupts since the saved INT 08h ran
// The sound-effect engine. Per-channel arrays hold a word per channel, indexed by 2 x channel.
inline constexpr DsByte ds_sfx_on{0xDA46};            // 1 while the effect engine is installed
inline constexpr DsByte ds_sfx_device{0xDA47};        // effect device: 0 the PC speaker
inline constexpr DsBlock ds_sfx_state{0xDA48, 214};   // the engine's whole working state, DA48-DB1D
inline constexpr DsBlock ds_sfx_loop_count{0xDA48, 8};     // per channel: passes left of a counted loop
inline constexpr DsWord ds_sfx_tick_divider{0xDA52};       // 0..12: interrupts since the last chain
inline constexpr DsFar ds_sfx_saved_vector{0xDA54};        // the timer vector the engine replaced
inline constexpr DsBlock ds_sfx_speaker_notes{0xDA58, 24}; // PIT divisors of the 12 notes of octave 0
inline constexpr DsWord ds_sfx_note_table{0xDA88};         // offset of the note table in use
inline constexpr DsByte ds_sfx_raw_shift{0xDA8A};          // how far a raw-pitch value is shifted left
inline constexpr DsWord ds_sfx_channel_count{0xDA8B};      // 1 on the speaker
inline constexpr DsWord ds_sfx_last_channel{0xDA8D};       // 2 x the highest channel number
inline constexpr DsByte ds_sfx_int_number{0xDA8F};         // the interrupt the engine takes over
inline constexpr DsBlock ds_sfx_data{0xDAD2, 10};          // per channel: offset of the next command
inline constexpr DsWord ds_sfx_pos{0xDADC};                // position of the channel being stepped
inline constexpr DsWord ds_sfx_tempo{0xDADE};              // base duration in ticks
inline constexpr DsWord ds_sfx_secondary_tempo{0xDAE0};    // the secondary effect's base duration
inline constexpr DsWord ds_sfx_tempo_work{0xDAE2};         // the tempo while a tick runs
inline constexpr DsBlock ds_sfx_remaining{0xDAE4, 10};     // per channel: ticks left of the current note
inline constexpr DsWord ds_sfx_length_work{0xDAEE};        // length of the command just read, 0 = none
inline constexpr DsWord ds_sfx_request{0xDAF0};            // 0 idle, 1 start requested, 2 playing
inline constexpr DsBlock ds_sfx_channel_state{0xDAF2, 10}; // per channel: 0 ended, 1 starting, 2 running
inline constexpr DsWord ds_sfx_secondary_request{0xDAFC};  // the secondary effect: 0 idle, 1 start, 2 playing; only cleared
inline constexpr DsBlock ds_sfx_legato{0xDAFE, 10};        // per channel: 1 = notes are not cut short
inline constexpr DsWord ds_sfx_legato_work{0xDB08};
inline constexpr DsBlock ds_sfx_gap{0xDB0A, 10};           // per channel: silent ticks ending each note
inline constexpr DsWord ds_sfx_gap_work{0xDB14};
inline constexpr DsWord ds_sfx_tempo_shift{0xDB16};        // signed, added to the tempo for durations
inline constexpr DsWord ds_sfx_secondary_tempo_shift{0xDB18};  // the secondary effect's tempo shift
inline constexpr DsWord ds_sfx_tempo_shift_work{0xDB1A};
inline constexpr DsWord ds_sfx_raw_length{0xDB1C};         // ticks a raw-pitch command lasts
inline constexpr DsBlock ds_sfx_programs{0xDB1E, 26};      // command offsets of effects 0-12
inline constexpr DsByte ds_engine_sfx_DBA0{0xDBA0};        // Engine effect: value set from the throttles
inline constexpr DsByte ds_engine_sfx_DBA2{0xDBA2};        // Engine effect: 1 at rest, 0 running
inline constexpr DsBlock ds_engine_sfx_notes{0xDBA5, 11};  // Engine effect: its six note commands, every other byte
// The graphics library's state (valid after the first gfx_set_mode).
inline constexpr DsByte ds_gfx_draw_page{0xDCF4};         // number of the draw page
inline constexpr DsByte ds_gfx_colour{0xDCF5};            // current colour as the card needs it
inline constexpr DsByte ds_gfx_logical_colour{0xDCF6};    // current logical colour 0-31
inline constexpr DsByte ds_gfx_copy_page{0xDCF7};         // number of the copy page
inline constexpr DsWord ds_gfx_mode_index{0xDCF8};        // current mode x 2; the bodies dispatch on it
inline constexpr DsByte ds_gfx_mode{0xDCFC};              // current mode; bit 7: no mode set since start
inline constexpr DsByte ds_gfx_visible_page{0xDCFD};      // number of the page on display
inline constexpr DsWord ds_gfx_pen_x{0xDCFF};             // the pen: x
inline constexpr DsWord ds_gfx_pen_y{0xDD01};             //   and y
inline constexpr DsWord ds_gfx_clip_x_max{0xDD03};        // the clip rectangle (signed, inclusive): x max
inline constexpr DsWord ds_gfx_clip_x_min{0xDD05};        //   x min
inline constexpr DsWord ds_gfx_clip_y_max{0xDD07};        //   y max
inline constexpr DsWord ds_gfx_clip_y_min{0xDD09};        //   y min
inline constexpr DsWord ds_joy_high_y{0xDD13};        // joystick thresholds of stick 1 (stick 2: the word above each)
inline constexpr DsWord ds_joy_low_x{0xDD17};         //   0xFFFF while the stick is not calibrated
inline constexpr DsWord ds_joy_high_x{0xDD1B};
inline constexpr DsWord ds_joy_low_y{0xDD1F};
inline constexpr DsWord ds_gfx_rect_x2{0xDD23};           // rectangle routines: x2 while they run
inline constexpr DsWord ds_gfx_rect_dy{0xDD25};           // general copy: destination y
inline constexpr DsWord ds_gfx_rect_x1{0xDD27};           // x1, or the general copy's destination x
inline constexpr DsWord ds_gfx_rect_y1{0xDD29};           // rectangle routines: y1 while they run
inline constexpr DsWord ds_gfx_copy_seg{0xDD2B};          // segment of the copy page
inline constexpr DsWord ds_gfx_draw_seg{0xDD2D};          // segment of the draw page
inline constexpr DsWord ds_gfx_visible_seg{0xDD2F};       // segment of the page on display (modes 11-16)
inline constexpr DsBlock ds_gfx_page_segments{0xDD31, 16};  // 8 words: segment of each page 0-7
inline constexpr DsBlock ds_gfx_colour_map{0xDD41, 32};   // logical colour -> card colour
inline constexpr DsBlock ds_gfx_map_2colour{0xDD61, 32};  // colour map of modes 6, 11, 12, 17 (its first
                                                          //   17 bytes: mode 17's palette and overscan)
inline constexpr DsBlock ds_gfx_map_4colour{0xDD81, 32};  // colour map of modes 4, 5
inline constexpr DsBlock ds_gfx_map_16colour{0xDDA1, 32}; // colour map of modes 8-10, 13-16, 18 (its first
                                                          //   17 bytes: mode 18's palette and overscan)
inline constexpr DsBlock ds_gfx_dither_pairs{0xDDC1, 64}; // per logical colour: even-row, odd-row value
inline constexpr DsBlock ds_gfx_dither_2colour{0xDE01, 64};   // dither pairs of modes 6, 11, 12, 17
inline constexpr DsBlock ds_gfx_dither_4colour{0xDE41, 64};   // dither pairs of modes 4, 5
inline constexpr DsBlock ds_gfx_dither_16colour{0xDE81, 64};  // dither pairs of modes 8-10, 13-16, 18
inline constexpr DsBlock ds_gfx_dac_16colour{0xDEC1, 48};     // mode 18's DAC entries 0-15
inline constexpr DsWord ds_gfx_bank_top{0xDEF1};          // offset of the last 8 KB bank of the layout
inline constexpr DsBlock ds_gfx_bank_top_table{0xDEF3, 40};   // per mode 0-19: bank top
inline constexpr DsWord ds_gfx_page_size{0xDF1B};         // bytes of one page
inline constexpr DsBlock ds_gfx_page_size_table{0xDF1D, 40};  // per mode 0-19: page size
inline constexpr DsWord ds_gfx_row_bytes{0xDF45};         // bytes per pixel row
inline constexpr DsBlock ds_gfx_row_bytes_table{0xDF47, 40};  // per mode 0-19: row bytes
inline constexpr DsWord ds_gfx_base_seg{0xDF99};          // segment of page 0 (video memory)
inline constexpr DsBlock ds_gfx_base_seg_table{0xDF9B, 40};   // per mode 0-19: base segment
inline constexpr DsWord ds_gfx_width{0xDFC3};             // pixels per row; 0 in the text modes
inline constexpr DsBlock ds_gfx_width_table{0xDFC5, 40};      // per mode 0-19: width
inline constexpr DsWord ds_gfx_height{0xDFED};            // pixel rows
inline constexpr DsBlock ds_gfx_height_table{0xDFEF, 40};     // per mode 0-19: height
inline constexpr DsWord ds_line_diag_dx{0xE065};          // line: x step of a diagonal step (+-1)
inline constexpr DsWord ds_line_diag_dy{0xE067};          // line: y step of a diagonal step (+-1)
inline constexpr DsWord ds_line_straight_dx{0xE069};      // line: x step of a straight step
inline constexpr DsWord ds_line_straight_dy{0xE06B};      // line: y step of a straight step
inline constexpr DsWord ds_line_diag_error{0xE06D};       // line: error change of a diagonal step
inline constexpr DsWord ds_line_straight_error{0xE06F};   // line: error change of a straight step
inline constexpr DsBlock ds_cga_border_bits{0xE0D1, 6};   // per CGA palette: bits ORed into the background
inline constexpr DsBlock ds_cga_mono_bits{0xE0D7, 6};     // per CGA palette: mode-control bit 2 (colour burst off)
inline constexpr DsBlock ds_cga_palette_select{0xE0DD, 6};    // per CGA palette: palette 0 or 1
inline constexpr DsBlock ds_dac_levels{0xE0E3, 4};        // DAC level by secondary bit x 2 + primary bit
inline constexpr DsBlock ds_herc_bios_area{0xE0F4, 16};   // Hercules: BIOS data area 449h-458h
inline constexpr DsBlock ds_herc_crtc_pairs{0xE112, 18};  // Hercules: 9 words, CRTC register (low), value (high)
inline constexpr DsWord ds_gfx_colour_word{0xE126};       // the colour repeated over a word (bitmaps)
inline constexpr uint16_t ds_char_classes = 0xE21D;       // the run-time's character classes: bits 0-2 upper, lower, digit
inline constexpr uint16_t ds_stream_table = 0xE324;   // the run-time's streams, 8-byte entries
inline constexpr DsWord ds_stream_last{0xE43C};       // offset of the stream table's last entry
// The music player and its sound-card detection.
inline constexpr DsWord ds_card_port{0xE56E};          // base port of the card the CMS probe tests
inline constexpr DsFar ds_music_loop{0xE570};          // loop point of the music stream; 0:0 = none
inline constexpr DsBlock ds_cms_driver_name{0xE574, 24};   // file name of the CMS driver
inline constexpr DsBlock ds_timbre_bank_name{0xE58C, 10};  // file name of the AdLib timbre bank
inline constexpr DsFar ds_timbre_bank{0xE596};         // the timbre bank buffer: 16 timbres of 52 bytes
inline constexpr DsBlock ds_program_map{0xE59A, 128};  // program number -> timbre index
inline constexpr DsBlock ds_adlib_signature{0xE61A, 19};  // the game's copy of the AdLib driver's signature
inline constexpr DsBlock ds_spk_note_table{0xE636, 24};   // PIT divisors of the 12 semitones, lowest octave
inline constexpr uint16_t ds_spk_note_off_script = 0xE67D;  // the script a speaker note-off starts
inline constexpr DsBlock ds_spk_note_scripts{0xE67E, 6};  // the note script of speaker voices 0, 1, 2
// The speaker music voices.
inline constexpr DsBlock ds_spk_voices{0xE684, 66};        // three voice records of 22 bytes
inline constexpr DsWord ds_spk_last_divisor{0xE6C6};       // the divisor last sent to PIT channel 2
inline constexpr DsByte ds_spk_tandy{0xE6C8};              // 1 on a Tandy: the output step does nothing
inline constexpr DsByte ds_spk_music_out{0xE6C9};          // speaker-music output enable
inline constexpr DsBlock ds_spk_cond_values{0xE6CA, 6};    // per condition: value the flags are compared with
inline constexpr DsBlock ds_spk_cond_masks{0xE6D0, 6};     // per condition: the flag bits that take part
inline constexpr DsBlock ds_spk_op_table{0xE6D6, 16};      // handler offset of each script operation 0-7
inline constexpr DsBlock ds_r6003_text{0xE72E, 5};    // "R6003", the run-time's divide-error text
inline constexpr uint16_t ds_image_end = 0xE9E0;      // DS bytes from here on start at zero
inline constexpr DsWord ds_cursor_colour_1{0xE9E0};   // colour of the menu cursor's first layer
inline constexpr uint16_t ds_sight_E9E2 = 0xE9E2;     // sight bitmaps captured from the station pictures (E9E2-F5FD)
inline constexpr uint16_t ds_sight_E9FD = 0xE9FD;
inline constexpr uint16_t ds_sight_EA14 = 0xEA14;
inline constexpr uint16_t ds_sight_EA18 = 0xEA18;
inline constexpr uint16_t ds_sight_EA2A = 0xEA2A;
inline constexpr DsWord ds_map_shown{0xEA84};             // the mission page whose map the map folder holds
inline constexpr DsByte ds_flash_latch_stern_old{0xEA86};  // stern muzzle flash of the previous frame
inline constexpr DsBlock ds_gun_frame_bitmap_EA88{0xEA88, 32};  // the gun window's right pillar, 1 x 32
inline constexpr DsByte ds_flash_latch_midship_old{0xECA8};  // midship muzzle flash of the previous frame
inline constexpr uint16_t ds_sight_ECA9 = 0xECA9;
inline constexpr DsByte ds_gun_colour_ECAE{0xECAE};   // gun stations' screen colours, per card
inline constexpr DsByte ds_gun_colour_ECAF{0xECAF};
inline constexpr DsWord ds_idle_count{0xECB0};        // title menu passes without a key
inline constexpr DsByte ds_gun_colour_ECB2{0xECB2};
inline constexpr DsBlock ds_assignment_text{0xECB4, 480};  // the mission's assignment records
inline constexpr uint16_t ds_sight_EE94 = 0xEE94;
inline constexpr DsWord ds_pairs_EE9A{0xEE9A};        // run-pair counts of the mission's pictures
inline constexpr DsByte ds_key{0xEE9C};               // the key the last input_read_key returned
inline constexpr DsWord ds_pairs_EE9E{0xEE9E};
inline constexpr DsByte ds_sight_capture_colour{0xEEA0};  // colour the frame edges are captured in
inline constexpr DsByte ds_midship_sight_colour{0xEEA1};  // capture and draw colour of a midship sight
inline constexpr DsWord ds_report_pairs{0xEEA2};      // run pairs of the report and assignment background
inline constexpr DsWord ds_pairs_EEA4{0xEEA4};
inline constexpr uint16_t ds_sight_EEA6 = 0xEEA6;
inline constexpr uint16_t ds_sight_EEBB = 0xEEBB;
inline constexpr DsWord ds_pairs_EED0{0xEED0};
inline constexpr DsWord ds_video_mode{0xEED2};        // the game's video mode: 4, 9, 13 or 19
inline constexpr DsWord ds_pairs_EED4{0xEED4};
inline constexpr DsWord ds_pairs_EED8{0xEED8};
inline constexpr DsFar ds_far_block_F0DA{0xF0DA};     // far block of 62,480 bytes
inline constexpr DsWord ds_map_pairs{0xF0DE};         // run pairs of the map picture
inline constexpr DsFar ds_far_block_F0E0{0xF0E0};     // far block of 53,264 bytes
inline constexpr DsWord ds_map_pairs_F0E6{0xF0E6};    // run pairs of the theatre's upper map strip
inline constexpr DsFar ds_cms_buffer{0xF0E8};         // the CMS driver's buffer
inline constexpr DsWord ds_map_pairs_F0EC{0xF0EC};    // run pairs of the theatre's lower map strip
inline constexpr uint16_t ds_sight_F0F0 = 0xF0F0;
inline constexpr uint16_t ds_sight_F0F4 = 0xF0F4;
inline constexpr DsWord ds_pairs_F0F8{0xF0F8};
inline constexpr DsWord ds_pairs_F0FA{0xF0FA};
inline constexpr DsFar ds_far_block_F0FC{0xF0FC};     // far block of 6,020 bytes
inline constexpr DsWord ds_pairs_F100{0xF100};
inline constexpr DsFar ds_far_block_F102{0xF102};     // far block of 3,270 bytes
inline constexpr DsBlock ds_station_colours{0xF106, 5};  // overlay colours: +1 large sights, +2 second sight, +3 pillars and bars, +4 small sights
inline constexpr DsByte ds_flash_latch_stern{0xF10B}; // stern muzzle flash of this frame
inline constexpr DsWord ds_stream{0xF10C};            // the stream last opened by the shell (configuration, prompts)
inline constexpr DsWord ds_practice_mode{0xF110};     // the title menu's item 0-3; 128 + item once chosen
inline constexpr DsBlock ds_gun_frame_bitmaps{0xF112, 32};  // the gun window's left pillar, 1 x 32
inline constexpr DsByte ds_flash_latch_midship{0xF132};  // midship muzzle flash of this frame
inline constexpr DsWord ds_capture_colour_1{0xF134};  // title sprite and cursor: first capture colour; the menu text colour
inline constexpr DsWord ds_pairs_F136{0xF136};
inline constexpr DsWord ds_pairs_F138{0xF138};
inline constexpr DsWord ds_temp_index{0xF13A};        // running index of the far/near copies
inline constexpr DsBlock ds_folder_label{0xF13C, 4};  // the folder label: template, letter at +1, digit at +3
inline constexpr DsWord ds_tile_length{0xF142};       // length of the terrain tile file
inline constexpr DsWord ds_capture_colour_2{0xF144};  // title sprite and cursor: second capture and drawing colour
inline constexpr DsByte ds_pillar_capture_colour{0xF146};  // colour the pillars are captured in
inline constexpr DsWord ds_map_blink{0xF148};         // counter that blinks the map markers
inline constexpr DsBlock ds_cursor_bitmap_1{0xF14A, 63};  // cursor layers, 3 bytes x 21 rows each
inline constexpr uint16_t ds_title_sprite_1 = 0xF14A;  // the title sprite's layers over the cursor's: 1 x 4,
inline constexpr uint16_t ds_title_sprite_2 = 0xF152;  //   2 x 4 and 2 x 4 bytes
inline constexpr uint16_t ds_title_sprite_3 = 0xF15A;
inline constexpr DsBlock ds_cursor_bitmap_2{0xF189, 63};
inline constexpr DsBlock ds_cursor_bitmap_3{0xF1C8, 63};
inline constexpr DsBlock ds_marker_mission{0xF207, 8};  // map marker of the mission, 1 x 8
inline constexpr uint16_t ds_mission_marker_bitmap = 0xF207;  // 1 x 8 bitmap: the mission's place on the map
inline constexpr DsBlock ds_marker_boat{0xF210, 7};     // map marker of the boat, 1 x 7
inline constexpr uint16_t ds_boat_marker_bitmap = 0xF210;     // 1 x 7 bitmap: the boat on the map
inline constexpr DsWord ds_shown_station{0xF21C};     // the station the screen on display was drawn for
inline constexpr DsBlock ds_frame_edge_right{0xF21E, 45};  // the gun window's right frame edge, 1 x 45
inline constexpr DsBlock ds_frame_upper_right{0xF24B, 30}; // its right upper edge, 1 x 30
inline constexpr DsWord ds_capture_colour_3{0xF26A};  // title sprite and cursor: third capture and drawing colour
inline constexpr DsWord ds_hq_running{0xF26C};            // 1 while the front end's states run
inline constexpr DsWord ds_menu_colour_F26E{0xF26E};  // a menu colour: 0 on CGA, 1 on the others
inline constexpr DsBlock ds_music_name{0xF270, 12};   // the title music's file name; its first byte is also the joystick probe's flag
inline constexpr DsWord ds_marker_colour{0xF27C};     // colour the map markers are captured in
inline constexpr DsWord ds_folder_open{0xF27E};       // 1 while a folder covers the office
inline constexpr DsFar ds_tile_block{0xF280};         // far block of 14,900 bytes: terrain tiles
inline constexpr DsWord ds_spec_pairs{0xF284};            // run pairs of the specification picture, 0 none
inline constexpr DsWord ds_shown_look{0xF286};        // the pilot look it was drawn for
inline constexpr DsFar ds_music_pos{0xF288};          // read position of the music stream
inline constexpr DsWord ds_music_delay{0xF28E};       // ticks left before the next events are read
inline constexpr DsByte ds_music_playing{0xF290};     // 1 while the music player runs
inline constexpr DsByte ds_music_status{0xF291};      // running status: the last status byte read
// The music back-end table F292-F2A1: voices, far addresses of note on, note off and program
// change (offsets in the music segment 2AF5h name the back end's routines), the device.
inline constexpr DsBlock ds_music_backend{0xF292, 16};
inline constexpr DsWord ds_music_voices{0xF292};      // voices the back end has
inline constexpr DsFar ds_music_note_on{0xF294};
inline constexpr DsFar ds_music_note_off{0xF298};
inline constexpr DsFar ds_music_program{0xF29C};
inline constexpr DsWord ds_music_device{0xF2A0};      // 0 speaker, 1 Tandy, 2 CMS, 4 AdLib, 8 MT-32
inline constexpr DsWord ds_music_repeat{0xF2A2};      // the repeat argument of music_play
inline constexpr uint16_t ds_sight_F2A4 = 0xF2A4;
inline constexpr uint16_t ds_sight_F2BF = 0xF2BF;
inline constexpr uint16_t ds_sight_F2C0 = 0xF2C0;
inline constexpr uint16_t ds_sight_F2DA = 0xF2DA;
inline constexpr DsWord ds_pilot_look{0xF346};        // the pilot's look: 0 left, 1 ahead, 2 right
inline constexpr DsBlock ds_frame_edge_left{0xF348, 45};   // the gun window's left frame edge, 1 x 45
inline constexpr DsBlock ds_frame_upper_left{0xF375, 30};  // its left upper edge, 1 x 30
inline constexpr DsWord ds_joystick_on{0xF394};       // joystick in use
inline constexpr DsWord ds_world_b_length{0xF396};    // length of world B
inline constexpr DsByte ds_title_full{0xF398};        // 1: the next title shows the whole title sequence
inline constexpr DsWord ds_pass_key{0xF39A};          // the key word of a mission-loop pass
inline constexpr DsWord ds_start_mode{0xF39C};        // the graphics mode found at start, put back on every exit
inline constexpr DsDword ds_file_length{0xF39E};      // length of the last archive lookup or far load
inline constexpr uint16_t ds_sight_F3A2 = 0xF3A2;
inline constexpr uint16_t ds_sight_F3A6 = 0xF3A6;
inline constexpr uint16_t ds_sight_F3A8 = 0xF3A8;
inline constexpr uint16_t ds_sight_F5AE = 0xF5AE;
inline constexpr uint16_t ds_sight_F5B3 = 0xF5B3;
inline constexpr uint16_t ds_sight_F5B4 = 0xF5B4;
inline constexpr DsFar ds_far_block_F5BA{0xF5BA};     // far block of 9,290 bytes
inline constexpr DsFar ds_far_block_F5BE{0xF5BE};     // far block of 8,690 bytes
inline constexpr DsFar ds_far_block_F5C2{0xF5C2};     // far block of 9,090 bytes
inline constexpr DsFar ds_far_block_F5C6{0xF5C6};     // far block of 9,500 bytes
inline constexpr DsByte ds_shown_chase{0xF5CA};       // the chase flag the screen on display was drawn for
inline constexpr DsFar ds_far_block_F5CC{0xF5CC};     // F5C6's block at offset 2,900
inline constexpr DsFar ds_far_block_F5D0{0xF5D0};     // far block of 6,890 bytes
inline constexpr DsFar ds_far_block_F5D4{0xF5D4};     // far block of 6,780 bytes
inline constexpr uint16_t ds_sight_F5DC = 0xF5DC;
inline constexpr uint16_t ds_sight_F5DF = 0xF5DF;
inline constexpr uint16_t ds_sight_F5E0 = 0xF5E0;
inline constexpr DsFar ds_far_block_F5E4{0xF5E4};     // far block of 10,960 bytes
inline constexpr uint16_t ds_sight_F5E8 = 0xF5E8;
inline constexpr uint16_t ds_sight_F5FC = 0xF5FC;
inline constexpr uint16_t ds_sight_F5FD = 0xF5FD;
inline constexpr DsFar ds_far_block_F612{0xF612};     // F5E4's block at offset 6,200
inline constexpr DsFar ds_far_block_F616{0xF616};     // F5E4's block at offset 3,100
inline constexpr DsFar ds_far_block_F61A{0xF61A};     // far block of 4,880 bytes
inline constexpr DsFar ds_far_block_F61E{0xF61E};     // F0FC's block at offset 2,770
inline constexpr DsFar ds_far_block_F622{0xF622};     // far block of 3,340 bytes
inline constexpr DsBlock ds_typed_name{0xF626, 17};       // the name being typed
inline constexpr DsFar ds_far_block_F63C{0xF63C};     // F5C6's block at offset 5,900
inline constexpr uint16_t ds_variables_end = 0xF640;  // the emulated stack lies above

// ---- Code segments, sorted by segment and offset.
// The hit routine's damage table: 32 bytes, byte (armour class bits 3-4 of the damage byte) OR
// projectile kind. Its place is not known yet: one word of the hit routine of a real KN.EXE gives
// it. Until it is known the game reads a provisional table (game/damage.h: damage_table_byte).
inline constexpr bool cs_damage_table_known = false;
// The recorded demonstration: (delay, key) byte pairs; a key of E0h or more is a set of direction bits.
inline constexpr CsAddr cs_demo_stream{0x18E1, 0x0008};
// Tables of the mission's key commands and messages; their words are offsets in segment 1919h.
inline constexpr uint16_t cs_tables_seg = 0x1919;
inline constexpr CsTable cs_switch_records{cs_tables_seg, 0x0270, 30};  // 2-byte panel switch records: switch (bit 7 two lamps), lamp
inline constexpr CsTable cs_key_handlers{cs_tables_seg, 0x028E, 256};   // per key code 0-127: its handler's code offset
inline constexpr CsTable cs_messages{cs_tables_seg, 0x0FEB, 512};       // per message 0-255: its record (kind, then text)
inline constexpr CsTable cs_component_names{cs_tables_seg, 0x1457, 64}; // per boat component: its name's text
// The instruments' points, (x low byte, y high byte) words: +0 the reserve gauges' centre; entry k
// at +2 + 2k a needle end point: 26 the centre of the throttle gauges and the radar, 27 + n the
// 128 points of a circle.
inline constexpr CsTable cs_needle_points{cs_tables_seg, 0x213B, 312};
inline constexpr CsTable cs_salvo_spread{cs_tables_seg, 0x2E88, 32};    // per rocket aim 0-31: the angle offset of its impact
// The windscreen cracks: 3-byte records, eight per station and loadout (packed as crack_table_entry reads them).
inline constexpr CsTable cs_crack_table{0x18E1, 0x00DF, 144};
// The renderer's tables in the main code segment.
// The screen shake: (y, x) display offsets of each step, the step counted down to 0.
inline constexpr CsTable cs_shake_offsets{0x1919, 0x2E47, 32};
inline constexpr CsTable cs_sine_table{0x1919, 0x3502, 258};   // 129 words: sine of j/512 of a turn, 1.0 = FFFFh
// Per n: the angle whose tangent is n / 256, in eighths of a heading step; 255 serves equal legs.
inline constexpr CsTable cs_arctangent{0x1919, 0x3606, 256};
// The offset of every sprite slot's record: word s - 1 for slot s; word 184 bounds slot 184.
inline constexpr CsTable cs_sprite_offsets{0x1919, 0x583D, 370};
// 24 records of 10 bytes, the one of pattern step p at 10 x (23 - p): 7 bytes of horizontal pattern,
// 3 of vertical pattern.
inline constexpr CsTable cs_sprite_scale_records{0x1919, 0x59AF, 240};
inline constexpr CsTable cs_slot_class{0x1919, 0x6F5E, 185};  // byte s: the size class 0-2 of slot s
// The spotlight beam: 19 rows of 10 bytes, one byte d per beam row: the run starts at column
// d + t - 32 and is 2 x (160 - d) wide; 160 draws nothing.
inline constexpr CsTable cs_beam_table{0x1919, 0x709A, 190};
inline constexpr CsTable cs_mark_steps{0x1919, 0x7DBF, 166};  // sideways water-mark steps: row k at 10k, column |sin| x speed >> 11
// 9 records of 5 bytes: direction mask bit, x and z deltas of the cell's high bytes, cell-index
// delta word; then one direction-mask byte per tile number, then the nine records to load per quadrant.
inline constexpr CsTable cs_tile_records{0x1919, 0x8399, 45};
inline constexpr CsTable cs_tile_masks{0x1919, 0x83C6, 30};
inline constexpr CsTable cs_neighbour_cells{0x1919, 0x83E4, 36};  // 4 rows of 9 record numbers
inline constexpr CsTable cs_palette_work{0x221B, 0x000E, 96};  // DAC entries 0-31 as last loaded (faded)
// The font: 8 bytes per character code from 32 on, bottom row first, bit 7 the leftmost pixel.
inline constexpr CsAddr cs_font{0x221B, 0x006E};
// The keyboard routine's tables: +0 the codes of extended (E0h/E1h) keys, 20 bytes; +20 the
// character of each scancode 00h-6Fh without Shift; +132 with Shift; +244 and +252 the masks that
// set and clear a direction bit (8 bytes each); +260 the slot numbers of the keypad keys 47h-51h.
inline constexpr CsTable cs_keyboard_tables{0x221B, 0x093E, 271};
inline constexpr CsAddr cs_kbd_isr{0x221B, 0x0A9C};         // the game's INT 09h routine
inline constexpr CsFar cs_saved_int08{0x221B, 0x0C96};      // the INT 08h vector the game timer replaced
inline constexpr CsAddr cs_menu_timer_isr{0x221B, 0x0CE2};  // the game's INT 08h routine
inline constexpr CsAddr cs_sfx_timer_isr{0x22ED, 0x00A3};  // the sound-effect engine's timer routine
inline constexpr CsTable cs_palette_regs_buffer{0x248C, 0x00F3, 17};  // 16 palette registers, overscan
inline constexpr CsTable cs_dac_block_buffer{0x248C, 0x0104, 48};     // 16 DAC triples
// The music back ends' routines in the music segment; the player's table names them.
inline constexpr uint16_t cs_music_seg = 0x2AF5;
inline constexpr CsAddr cs_mt32_program{cs_music_seg, 0x0125};
inline constexpr CsAddr cs_mt32_note_on{cs_music_seg, 0x013F};
inline constexpr CsAddr cs_mt32_note_off{cs_music_seg, 0x0163};
inline constexpr CsAddr cs_adlib_note_on{cs_music_seg, 0x01E5};
inline constexpr CsAddr cs_adlib_note_off{cs_music_seg, 0x01FE};
inline constexpr CsAddr cs_adlib_program{cs_music_seg, 0x0213};
inline constexpr CsAddr cs_cms_note_on{cs_music_seg, 0x02CE};
inline constexpr CsAddr cs_cms_note_off{cs_music_seg, 0x02F0};
inline constexpr CsAddr cs_cms_program{cs_music_seg, 0x030C};
inline constexpr CsAddr cs_spk_note_on{cs_music_seg, 0x033F};
inline constexpr CsAddr cs_spk_note_off{cs_music_seg, 0x0394};
inline constexpr CsAddr cs_spk_program{cs_music_seg, 0x03B8};

// ---- The AdLib driver's image (segment 0B00h: the program segment prefix, ADLIB.COM from 0100h,
// the driver's data segment 0D5Ch from 25C0h), sorted by offset. "Driver data" comes from the
// user's file; the rest is built or kept by the driver's routines.
inline constexpr uint16_t drv_seg = 0x0B00;
inline constexpr uint16_t drv_data_seg = 0x0D5C;     // driver data offset x lies at 0B00:25C0 + x
inline constexpr SegTable drv_psp{drv_seg, 0x0000, 0x100};        // program segment prefix built by the load
inline constexpr SegWord drv_psp_top{drv_seg, 0x0006};            // size of the program's segment (FEF0h)
inline constexpr SegByte drv_tail_length{drv_seg, 0x0080};        // command-tail length
inline constexpr SegTable drv_image{drv_seg, 0x0100, 13280};      // the bytes of ADLIB.COM
inline constexpr SegFar drv_data_far{drv_seg, 0x020F};            // far pointer to the driver's data
inline constexpr SegTable drv_fn_targets{drv_seg, 0x0213, 48};    // code offset of each INT 65h function (driver data)
inline constexpr SegTable drv_fn_arg_counts{drv_seg, 0x0243, 48}; // argument words of each function (driver data)
inline constexpr SegWord drv_version{drv_seg, 0x02D7};            // version word (driver data)
inline constexpr SegTable drv_signature{drv_seg, 0x02D9, 19};     // signature before the INT 65h entry (driver data)
inline constexpr CsAddr drv_int65_entry{drv_seg, 0x02EF};         // INT 65h entry
inline constexpr SegWord drv_clock_chain{drv_seg, 0x0568};        // clock: chain flag
inline constexpr SegWord drv_clock_increment{drv_seg, 0x056A};    // clock: increment
inline constexpr SegWord drv_clock_accum{drv_seg, 0x056C};        // clock: accumulator
inline constexpr SegFar drv_clock_saved_int08{drv_seg, 0x056E};   // INT 08h vector found at install
inline constexpr SegWord drv_seq_countdown{drv_seg, 0x0576};      // countdown to the sequencer tick
inline constexpr SegWord drv_ticks_low{drv_seg, 0x0578};          // tick counter, low word
inline constexpr SegWord drv_ticks_high{drv_seg, 0x057A};         // tick counter, high word (0-7FFFh)
inline constexpr SegByte drv_seq_guard{drv_seg, 0x057C};          // sequencer-tick guard
inline constexpr CsAddr drv_clock_isr{drv_seg, 0x0621};           // the clock's INT 08h routine
inline constexpr uint16_t drv_data_base = 0x25C0;                 // driver data offset 0 in segment 0B00h
inline constexpr SegWord drv_layout_25C2{drv_seg, 0x25C2};        // resident buffer layout words
inline constexpr SegWord drv_layout_25C6{drv_seg, 0x25C6};
inline constexpr SegWord drv_layout_25C8{drv_seg, 0x25C8};
inline constexpr SegWord drv_layout_25CA{drv_seg, 0x25CA};
inline constexpr SegWord drv_layout_base{drv_seg, 0x25CC};        // base of the buffers (driver data)
inline constexpr SegWord drv_layout_free{drv_seg, 0x25CE};        // bytes free above the buffers
inline constexpr SegWord drv_layout_25D0{drv_seg, 0x25D0};
inline constexpr SegWord drv_layout_25D2{drv_seg, 0x25D2};
inline constexpr SegTable drv_event_list{drv_seg, 0x28DE, 540};   // 54 event entries of 10 bytes
inline constexpr SegWord drv_event_list_end{drv_seg, 0x2AFA};     // link word after the last entry
inline constexpr SegWord drv_event_2B04{drv_seg, 0x2B04};
inline constexpr SegWord drv_event_list_head{drv_seg, 0x2B06};
inline constexpr SegTable drv_voice_states{drv_seg, 0x2B08, 55};  // 11 voice states of 5 bytes
inline constexpr SegWord drv_pool_free_head{drv_seg, 0x2BFB};     // first free record of the event pool
inline constexpr SegTable drv_voice_flags{drv_seg, 0x2BFD, 77};
inline constexpr SegWord drv_tempo_clocks{drv_seg, 0x2C76};       // tempo in clock steps
inline constexpr SegWord drv_tempo{drv_seg, 0x2C78};
inline constexpr SegWord drv_fn0a_value{drv_seg, 0x2C7A};
inline constexpr SegWord drv_seq_state_a{drv_seg, 0x2C7C};        // sequencer runs when a and b are non-zero
inline constexpr SegWord drv_seq_state_b{drv_seg, 0x2C7E};
inline constexpr SegTable drv_seq_2C80{drv_seg, 0x2C80, 6};
inline constexpr SegWord drv_perc_mode{drv_seg, 0x2C86};          // percussion-mode word
inline constexpr SegTable drv_event_types{drv_seg, 0x2C88, 12};   // six event type words (driver data)
inline constexpr SegWord drv_pool_start{drv_seg, 0x2C94};         // event pool start (driver data offset)
inline constexpr SegWord drv_pool_count{drv_seg, 0x2C96};         // event pool records
inline constexpr SegWord drv_clock_rate{drv_seg, 0x2C98};
inline constexpr SegTable drv_drum_bit{drv_seg, 0x2CB3, 11};      // drum bit of percussion voices 6-10 (driver data)
inline constexpr SegWord drv_card_port{drv_seg, 0x2CB6};
inline constexpr SegByte drv_drum_bits{drv_seg, 0x2CB8};          // drum bits in use
inline constexpr SegTable drv_voice_note{drv_seg, 0x2CBE, 11};    // note of each voice as last played
inline constexpr SegTable drv_voice_key{drv_seg, 0x2CC9, 11};     // 20h sounding, 0 released
inline constexpr SegTable drv_note_block{drv_seg, 0x2CD4, 96};    // block of note n
inline constexpr SegTable drv_note_semitone{drv_seg, 0x2D34, 96}; // semitone of note n
inline constexpr SegTable drv_slot_volume{drv_seg, 0x2D94, 36};   // per slot: numerator, denominator
inline constexpr SegByte drv_am_depth{drv_seg, 0x2DB8};
inline constexpr SegByte drv_vib_depth{drv_seg, 0x2DB9};
inline constexpr SegByte drv_note_select{drv_seg, 0x2DBA};
inline constexpr SegByte drv_percussion{drv_seg, 0x2DBB};
inline constexpr SegTable drv_default_mod{drv_seg, 0x2DBC, 26};   // default modulator parameters (driver data)
inline constexpr SegTable drv_default_car{drv_seg, 0x2DD8, 26};   // default carrier parameters (driver data)
inline constexpr SegTable drv_slot_params{drv_seg, 0x2DF4, 252};  // 18 slot records of 14 bytes
inline constexpr SegTable drv_voice_slots{drv_seg, 0x2EF0, 18};   // modulator, carrier slot of voices 0-8 (driver data)
inline constexpr SegTable drv_perc_slots{drv_seg, 0x2EF6, 22};    // slot of percussion voice v at 2v (driver data)
inline constexpr SegTable drv_bd_slots{drv_seg, 0x2F02, 2};       // slots of percussion voice 6 (driver data)
inline constexpr SegTable drv_slot_offset{drv_seg, 0x2F0C, 18};   // register offset of each slot (driver data)
inline constexpr SegTable drv_slot_carrier{drv_seg, 0x2F1E, 18};  // non-zero for carrier slots (driver data)
inline constexpr SegTable drv_slot_channel{drv_seg, 0x2F30, 18};  // channel of each slot (driver data)
inline constexpr SegTable drv_fnum_tables{drv_seg, 0x2F42, 600};  // 25 rows of 12 f-numbers
inline constexpr SegTable drv_transpose{drv_seg, 0x319A, 22};     // transpose of voices 0-10
inline constexpr SegTable drv_fnum_row{drv_seg, 0x31B0, 22};      // driver data offset of each voice's row
inline constexpr SegWord drv_pitch_range{drv_seg, 0x31C6};
inline constexpr SegWord drv_pitch_range_steps{drv_seg, 0x31C8};
inline constexpr SegWord drv_wave_select{drv_seg, 0x31CA};

// ---- Video memory.
// The VGA window at A000:0000: the 320 x 200 picture of mode 13h, one byte a pixel, row by row.
inline constexpr SegTable mem_vga_window{0xA000, 0x0000, 64000};

}  // namespace kn
