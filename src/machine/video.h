// The emulated video hardware: the card model and its ports, EGA planes, the BIOS video and tick
// services, the VGA DAC and display start, and the frame source that turns it all into pixels.
//
// One card is chosen for the whole run (`card_set_machine`). On VGA the game's mode 13h lives
// directly in kn::mem at 0xA0000 and only the DAC and the display start matter; EGA, CGA, Tandy and
// Hercules keep their register files in the card model, and EGA keeps its four bit planes there
// too (reached through `vmem_read` / `vmem_write` at 0xA0000). The card model, the DAC and the
// display start live outside kn::mem.
//
// Start-up order: card_set_machine, card_reset, (the DOS heap), bios_init; vga_init once the host
// is up.
#pragma once

#include <cstdint>

#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

// ---- The card model.

// The video card of the run; chosen once at start and never changed.
enum class Machine : uint8_t {
    vga = 0,       // no card model: mode 13h in kn::mem at 0xA0000 through the DAC
    ega = 1,       // EGA with 256 KB: planes, latches, graphics controller, attribute palette
    cga = 2,       // CGA
    tandy = 3,     // Tandy 1000 video
    hercules = 4,  // Hercules monochrome graphics
};

// Graphics controller register numbers (gc[]).
inline constexpr uint8_t GC_SET_RESET = 0;
inline constexpr uint8_t GC_ENABLE_SET_RESET = 1;
inline constexpr uint8_t GC_COLOUR_COMPARE = 2;
inline constexpr uint8_t GC_ROTATE = 3;      // bits 0-2 rotate count, bits 3-4 function
inline constexpr uint8_t GC_READ_MAP = 4;
inline constexpr uint8_t GC_MODE = 5;        // bits 0-1 write mode, bit 3 read mode
inline constexpr uint8_t GC_MISC = 6;
inline constexpr uint8_t GC_DONT_CARE = 7;
inline constexpr uint8_t GC_BIT_MASK = 8;
// Sequencer register numbers (seq[]).
inline constexpr uint8_t SEQ_MAP_MASK = 2;
inline constexpr uint8_t SEQ_MEMORY_MODE = 4;
// Attribute controller register numbers (attr[]); 00h-0Fh are the palette.
inline constexpr uint8_t ATTR_MODE = 0x10;
inline constexpr uint8_t ATTR_OVERSCAN = 0x11;
inline constexpr uint8_t ATTR_PLANE_ENABLE = 0x12;
inline constexpr uint8_t ATTR_PEL_PANNING = 0x13;
inline constexpr uint8_t ATTR_COLOUR_SELECT = 0x14;
// CRTC register numbers (crtc[] and herc_crtc[]).
inline constexpr uint8_t CRTC_START_HIGH = 0x0C;
inline constexpr uint8_t CRTC_START_LOW = 0x0D;
inline constexpr uint8_t CRTC_OFFSET = 0x13;  // words per row
// Tandy video array register numbers (tandy[]); 10h-1Fh are the palette.
inline constexpr uint8_t TANDY_BORDER = 2;
inline constexpr uint8_t TANDY_MODE2 = 3;
inline constexpr uint8_t TANDY_PALETTE = 0x10;

// The one card model (all fields unsigned bytes, in this order).
struct CardState {
    uint8_t planes[4][65536];  // EGA bit planes 0-3
    uint8_t latch[4];          // EGA latches, loaded by every read of the EGA window
    uint8_t seq_index;         // sequencer index (port 3C4h, 3 bits)
    uint8_t seq[5];            // sequencer registers; 2 map mask, 4 memory mode
    uint8_t gc_index;          // graphics controller index (port 3CEh, 4 bits)
    uint8_t gc[9];             // graphics controller registers (GC_...)
    uint8_t attr_flip;         // attribute flip-flop: 0 = the next write to 3C0h is an index
    uint8_t attr_index;        // attribute index (6 bits kept)
    uint8_t attr[21];          // attribute registers (palette 00h-0Fh, then ATTR_...)
    uint8_t crtc_index;        // CRTC index (port 3D4h, 5 bits)
    uint8_t crtc[25];          // CRTC registers; 0Ch/0Dh start address, 13h offset
    uint8_t cga_mode;          // CGA/Tandy mode control (port 3D8h)
    uint8_t cga_colour;        // CGA colour select (port 3D9h): bits 0-4 background, bit 5 palette
    uint8_t tandy_index;       // Tandy video array index (port 3DAh, 5 bits)
    uint8_t tandy[32];         // Tandy video array: 2 border, 3 mode control 2, 10h-1Fh palette
    uint8_t tandy_page;        // Tandy CRT/processor page register (port 3DFh)
    uint8_t herc_index;        // Hercules CRTC index (port 3B4h, 5 bits)
    uint8_t herc_crtc[18];     // Hercules CRTC registers
    uint8_t herc_mode;         // port 3B8h: bit 1 graphics, bit 3 video on, bit 7 second page
    uint8_t herc_config;       // port 3BFh: bit 0 allows graphics, bit 1 allows the second page
    uint8_t status_toggle;     // alternates on every read of a status port (3DAh, 3BAh)
};

void card_set_machine(Machine machine);
Machine card_machine();
CardState& card();

// Zeroes the whole card model, then map mask 0Fh, colour don't care 0Fh, bit mask FFh and colour
// plane enable 0Fh.
void card_reset();

// An OUT to a video port; ports the card does not know are ignored.
void card_out(uint16_t port, uint8_t value);
// An IN from a video port. 3DAh and 3BAh are the status ports (3DAh also resets the attribute
// flip-flop): they alternate between showing retrace (08h / 88h) and not (00h), starting with
// retrace after a reset. Every other port reads FFh.
uint8_t card_in(uint16_t port);

// One byte of video memory at segment:offset. On EGA the window 0xA0000-0xAFFFF goes through the
// planes (ega_read / ega_write); everything else is a plain byte of kn::mem.
uint8_t vmem_read(uint16_t segment, uint16_t offset);
void vmem_write(uint16_t segment, uint16_t offset, uint8_t value);

// The EGA planes at an offset of the 64 KB window. A read loads the four latches and answers by
// the read mode; a write goes through the write mode, rotate, function, set/reset, bit mask and
// map mask, and leaves the latches alone.
uint8_t ega_read(uint16_t offset);
void ega_write(uint16_t offset, uint8_t value);

// Card side of the BIOS services below (no-ops on the machines and modes they do not concern).
void card_bios_set_mode(uint8_t mode, bool clear);
void card_bios_cga_palette(uint8_t id, uint8_t value);
void card_bios_palette_reg(uint8_t index, uint8_t value);
void card_bios_overscan(uint8_t value);

// ---- The BIOS's own timer and keyboard interrupt routines, stored in the vectors at start
// (the BIOS data area's places are in machine/addresses.h).
inline constexpr FarPtr BIOS_INT08_HANDLER{0xF000, 0xFEA5};
inline constexpr FarPtr BIOS_INT09_HANDLER{0xF000, 0xE987};
// Ticks in one day at 18.2 Hz; the count wraps to 0 here and sets the midnight flag.
inline constexpr uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;

// ---- BIOS services (INT 10h and the timer tick).

// The BIOS data area at start: text mode 3, the equipment word, the CRTC port, the machine byte,
// the EGA information, zero ticks, and the BIOS timer and keyboard vectors.
void bios_init();
// Function 00h: set mode (bit 7 set keeps video memory).
void bios_set_mode(uint8_t mode);
// Function 0Fh: the mode in the low byte, the column count's low byte in the high byte; the
// active page through `page` when it is not null.
uint16_t bios_get_mode(uint8_t* page);
// The cursor word of page (page & 7).
uint16_t bios_get_cursor(uint8_t page);
// Function 05h: the active page and its page offset.
void bios_set_active_page(uint8_t page);
// Function 1Ah: 1A1Ah with display code 8 on VGA; 1A00h (unsupported, `code` untouched) elsewhere.
uint16_t bios_display_combination(uint16_t* code);
// Function 12h, BL = 10h: the EGA information on VGA and EGA; both outputs untouched elsewhere.
void bios_ega_info(uint16_t* bx, uint16_t* cx);
// Function 0Bh: id 0 sets the background (bits 0-4), any other id the palette (bit 5).
void bios_cga_palette(uint8_t id, uint8_t value);
// Function 10h/00h, 10h/01h, 10h/02h: palette registers and overscan (attribute controller, or
// the Tandy video array on the Tandy).
void bios_palette_reg(uint8_t index, uint8_t value);
void bios_overscan(uint8_t value);
void bios_palette_all(FarPtr table);  // 16 palette registers, then the overscan byte
// Function 10h/10h and 10h/12h: DAC entries (indices modulo 256, table offsets wrap in the segment).
void bios_dac_set(uint16_t index, uint8_t red, uint8_t green, uint8_t blue);
void bios_dac_set_block(uint16_t first, uint16_t count, FarPtr table);
// The BIOS tick count, and the BIOS timer interrupt's work (one tick, with the midnight wrap).
uint32_t bios_ticks();
void bios_tick();

// ---- The VGA DAC, display start and the frame source.

using DacTrace = void (*)(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Zeroes the DAC, sets the start to 0, forgets the previous frame and registers vga_frame_source
// with the host at 320 x 200. Called once the host is up, on every machine.
void vga_init();
// vga_init without registering the frame source (for a fresh start of the picture state).
void vga_reset();
// The frame source the host pulls: the picture in 0x00RRGGBB (320 x 200 on VGA, up to 720 x 348
// on the other cards); false when nothing changed since the last call (the buffer then holds
// whatever it held).
bool vga_frame_source(uint32_t* pixels, int* width, int* height);
// A DAC entry, each component masked to 6 bits; the trace hook sees the stored values.
void vga_dac_write(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Copies a DAC entry into each pointer that is not null.
void vga_dac_read(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue);
// A DAC entry as an opaque 0xFFRRGGBB colour, each 6-bit component widened to 8 bits (c << 2 | c >> 4).
uint32_t vga_dac_argb(uint8_t index);
// The VGA display start: a byte offset into the 64 KB at 0xA0000.
void vga_set_start(uint16_t start);
uint16_t vga_start();
void vga_set_dac_trace(DacTrace hook);

// The picture of the card model for the one graphics mode of each card the game uses (EGA mode
// 0Dh, CGA modes 4/5, Tandy mode 9, Hercules graphics); any other state gives 320 x 200 black.
// False only on VGA, where it sets 320 x 200 and writes nothing. `pixels` has room for 720 x 348.
bool card_compose(uint32_t* pixels, int* width, int* height);
inline constexpr int FRAME_MAX_WIDTH = 720;
inline constexpr int FRAME_MAX_HEIGHT = 348;

// The 16 colours of the RGBI cards, indexed by intensity * 8 + red * 4 + green * 2 + blue.
extern const uint32_t RGBI_COLOURS[16];

// Ends the program: a renderer path of EGA, Tandy or CGA that the game never reaches.
[[noreturn]] void render_parked(const char* name);

}  // namespace kn
