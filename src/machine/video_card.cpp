// The video card model: its ports, the EGA planes with latches and read/write modes, video-memory
// access, and the card side of the BIOS video services.
#include <cstring>

#include "machine/video.h"

namespace kn {

namespace {

// Only Machine::ega sends the A0000h window through the planes. The port handlers never look at
// this value, so register writes are stored for every machine, and card_reset leaves it as it is.
Machine g_machine = Machine::vga;
CardState g_card{};

constexpr uint32_t EGA_WINDOW = 0xA0000;
// The end is exclusive. The window spans 64 KiB, so an address inside it less EGA_WINDOW fits the
// 16-bit plane offset.
constexpr uint32_t EGA_WINDOW_END = 0xB0000;

// Status ports answer "retrace" and "no retrace" in turn, so that the game's wait loops (retrace
// on, then off) always finish.
uint8_t read_status(uint8_t retrace_value) {
    // After a reset the toggle is 0, so the first read gives the retrace value and the second
    // gives 0. Ports 3DAh and 3BAh share the toggle, so reading one also advances the other.
    const uint8_t was = g_card.status_toggle;
    g_card.status_toggle = static_cast<uint8_t>(was ^ 1);
    return was ? 0 : retrace_value;
}

uint8_t rotate_right(uint8_t v, unsigned r) {
    r &= 7;
    if (r == 0) return v;
    // The cast drops the bits shifted above the byte: 81h rotated by 1 is 40h | 80h = C0h.
    return static_cast<uint8_t>((v >> r) | (v << (8 - r)));
}

void set_crtc_start(uint8_t high, uint8_t low) {
    g_card.crtc[CRTC_START_HIGH] = high;
    g_card.crtc[CRTC_START_LOW] = low;
}

void ega_bios_set_mode(uint8_t mode, bool clear) {
    // Any other mode leaves registers, latches and planes alone, even when a clear is asked for.
    if (mode != 0x0D && mode != 0x0E) return;
    CardState& c = g_card;
    c.seq[SEQ_MAP_MASK] = 0x0F;
    c.seq[SEQ_MEMORY_MODE] = 0x06;
    // Clears the graphics registers from set/reset up to the mode register, which gives write mode
    // 0 and read mode 0 without rotation. The loop relies on these constants being consecutive.
    for (uint8_t r = GC_SET_RESET; r <= GC_MODE; ++r) c.gc[r] = 0;
    // The default EGA palette: colours 0-7 as they are, 8-15 with the intensity bit (10h).
    for (uint8_t i = 0; i < 16; ++i) c.attr[i] = static_cast<uint8_t>(i < 8 ? i : i + 8);
    c.attr[ATTR_MODE] = 0x01;
    c.attr[ATTR_OVERSCAN] = 0;
    c.attr[ATTR_PLANE_ENABLE] = 0x0F;
    c.attr[ATTR_PEL_PANNING] = 0;
    c.gc[GC_MISC] = 0x05;
    c.gc[GC_DONT_CARE] = 0x0F;
    c.gc[GC_BIT_MASK] = 0xFF;
    // The next write to 3C0h is then taken as an index.
    c.attr_flip = 0;
    set_crtc_start(0, 0);
    // The offset register counts words: 20 is 40 bytes a row, or 320 pixels at 8 per byte, and 40
    // is 640 pixels.
    c.crtc[CRTC_OFFSET] = mode == 0x0D ? 20 : 40;
    if (clear) std::memset(c.planes, 0, sizeof c.planes);
    std::memset(c.latch, 0, sizeof c.latch);
}

void tandy_bios_set_mode(uint8_t mode) {
    CardState& c = g_card;
    if (mode >= 8 && mode <= 0x0A) {
        c.cga_mode = mode == 9 ? 0x0B : 0x0A;
        // Each palette entry maps to itself, so colour n shows as n until a palette call changes
        // it.
        for (uint8_t i = 0; i < 16; ++i) c.tandy[TANDY_PALETTE + i] = i;
        c.tandy[TANDY_MODE2] = mode == 9 ? 0x10 : 0;
        c.tandy_page = 0xF6;
        set_crtc_start(0, 0);
    } else if (mode >= 4 && mode <= 6) {
        c.cga_mode = mode == 6 ? 0x1E : 0x0A;
        c.cga_colour = 0x30;
    }
}

void cga_bios_set_mode(uint8_t mode) {
    if (mode < 4 || mode > 6) return;
    CardState& c = g_card;
    // Mode 5 differs from mode 4 only in bit 2, which turns the colour burst off.
    c.cga_mode = mode == 6 ? 0x1E : mode == 5 ? 0x0E : 0x0A;
    c.cga_colour = mode == 6 ? 0x3F : 0x30;
    set_crtc_start(0, 0);
}

}  // namespace

void card_set_machine(Machine machine) { g_machine = machine; }
Machine card_machine() { return g_machine; }
CardState& card() { return g_card; }

void card_reset() {
    std::memset(&g_card, 0, sizeof g_card);
    // These masks must not stay 0: ega_write would skip every plane with an empty map mask and
    // write back only latches with an empty bit mask.
    g_card.seq[SEQ_MAP_MASK] = 0x0F;
    g_card.gc[GC_DONT_CARE] = 0x0F;
    g_card.gc[GC_BIT_MASK] = 0xFF;
    g_card.attr[ATTR_PLANE_ENABLE] = 0x0F;
}

void card_out(uint16_t port, uint8_t value) {
    CardState& c = g_card;
    switch (port) {
    case 0x3B4: c.herc_index = value & 0x1F; break;
    case 0x3B5:
        // The index mask lets through more numbers than there are registers kept, so data for the
        // others is dropped. The other index and data pairs below do the same.
        if (c.herc_index < sizeof c.herc_crtc) c.herc_crtc[c.herc_index] = value;
        break;
    case 0x3B8: c.herc_mode = value; break;
    case 0x3BF: c.herc_config = value; break;
    case 0x3C0:
        // Port 3C0h takes an index and a data byte in turn; attr_flip tells which one comes next.
        if (c.attr_flip == 0) {
            c.attr_index = value & 0x3F;
        } else {
            // Bit 5 of the index (palette address source) is not part of the register number.
            const uint8_t reg = c.attr_index & 0x1F;
            if (reg < sizeof c.attr) c.attr[reg] = value;
        }
        c.attr_flip ^= 1;
        break;
    case 0x3C4: c.seq_index = value & 0x07; break;
    case 0x3C5:
        if (c.seq_index < sizeof c.seq) c.seq[c.seq_index] = value;
        break;
    case 0x3CE: c.gc_index = value & 0x0F; break;
    case 0x3CF:
        if (c.gc_index < sizeof c.gc) c.gc[c.gc_index] = value;
        break;
    case 0x3D4: c.crtc_index = value & 0x1F; break;
    case 0x3D5:
        if (c.crtc_index < sizeof c.crtc) c.crtc[c.crtc_index] = value;
        break;
    case 0x3D8: c.cga_mode = value; break;
    case 0x3D9: c.cga_colour = value; break;
    // Writing 3DAh selects a Tandy register, while reading the same port gives the status.
    case 0x3DA: c.tandy_index = value & 0x1F; break;
    case 0x3DE: c.tandy[c.tandy_index & 0x1F] = value; break;
    case 0x3DF: c.tandy_page = value; break;
    default: break;
    }
}

uint8_t card_in(uint16_t port) {
    switch (port) {
    case 0x3DA:
        // Reading the status makes the next 3C0h write an index, so a program can start a pair
        // from a known state. Port 3BAh has no such effect.
        g_card.attr_flip = 0;
        return read_status(0x08);
    case 0x3BA: return read_status(0x88);
    default: return 0xFF;  // also how the sound cards that are not there look
    }
}

uint8_t ega_read(uint16_t offset) {
    CardState& c = g_card;
    // Every read fills all four latches, whatever the read mode. A later ega_write merges with
    // them, so a masked write needs a read of the same offset first.
    for (int p = 0; p < 4; ++p) c.latch[p] = c.planes[p][offset];
    if ((c.gc[GC_MODE] & 0x08) == 0) return c.latch[c.gc[GC_READ_MAP] & 3];
    // Read mode 1: a 1 bit where the pixel's colour matches the compare colour on every plane
    // that is not "don't care".
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
        if ((c.gc[GC_DONT_CARE] >> p & 1) == 0) continue;
        const bool want_set = c.gc[GC_COLOUR_COMPARE] >> p & 1;
        // With compare colour 5 and all planes compared, planes 0 and 2 are taken as they are and
        // planes 1 and 3 inverted; the AND leaves 1 bits only at pixels of colour 5.
        result &= want_set ? c.latch[p] : static_cast<uint8_t>(~c.latch[p]);
    }
    return result;
}

void ega_write(uint16_t offset, uint8_t value) {
    CardState& c = g_card;
    uint8_t mode = c.gc[GC_MODE] & 3;
    // Write mode 3 belongs to the VGA; here it acts as mode 0.
    if (mode == 3) mode = 0;
    const uint8_t function = (c.gc[GC_ROTATE] >> 3) & 3;
    const uint8_t mask = c.gc[GC_BIT_MASK];
    const uint8_t rotated = rotate_right(value, c.gc[GC_ROTATE] & 7);
    for (int p = 0; p < 4; ++p) {
        if ((c.seq[SEQ_MAP_MASK] >> p & 1) == 0) continue;
        const uint8_t latch = c.latch[p];
        if (mode == 1) {
            // Mode 1 ignores the value, function and bit mask, so a read followed by a write
            // copies 8 pixels in all enabled planes.
            c.planes[p][offset] = latch;
            continue;
        }
        uint8_t source;
        if (mode == 2) {
            // Bit p of the unrotated value fills the whole plane byte: value 5 gives FFh in planes
            // 0 and 2, and 0 in the others.
            source = (value >> p & 1) ? 0xFF : 0x00;
        } else if (c.gc[GC_ENABLE_SET_RESET] >> p & 1) {
            source = (c.gc[GC_SET_RESET] >> p & 1) ? 0xFF : 0x00;
        } else {
            source = rotated;
        }
        uint8_t result = source;
        switch (function) {
        case 1: result = source & latch; break;
        case 2: result = source | latch; break;
        case 3: result = source ^ latch; break;
        default: break;
        }
        // Bits outside the mask come from the latch: result A5h, latch 3Ch and mask F0h store ACh.
        c.planes[p][offset] = static_cast<uint8_t>((result & mask) | (latch & ~mask));
    }
}

uint8_t vmem_read(uint16_t segment, uint16_t offset) {
    // The test is on the linear address, so the window is found whichever segment reaches it.
    const uint32_t lin = linear(segment, offset);
    if (g_machine == Machine::ega && lin >= EGA_WINDOW && lin < EGA_WINDOW_END)
        return ega_read(static_cast<uint16_t>(lin - EGA_WINDOW));
    return mem[lin];
}

void vmem_write(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t lin = linear(segment, offset);
    if (g_machine == Machine::ega && lin >= EGA_WINDOW && lin < EGA_WINDOW_END) {
        ega_write(static_cast<uint16_t>(lin - EGA_WINDOW), value);
        return;
    }
    mem[lin] = value;
}

// The clear flag reaches only the EGA.
void card_bios_set_mode(uint8_t mode, bool clear) {
    switch (g_machine) {
    case Machine::ega: ega_bios_set_mode(mode, clear); break;
    case Machine::tandy: tandy_bios_set_mode(mode); break;
    case Machine::cga:
    case Machine::hercules: cga_bios_set_mode(mode); break;
    case Machine::vga: break;
    }
}

void card_bios_cga_palette(uint8_t id, uint8_t value) {
    CardState& c = g_card;
    // Id 0 replaces the low five bits, any other id only bit 5: from 30h, id 0 with value 4 gives
    // 24h, and id 1 with value 0 gives 10h.
    if (id != 0)
        c.cga_colour = static_cast<uint8_t>((c.cga_colour & ~0x20) | ((value & 1) << 5));
    else
        c.cga_colour = static_cast<uint8_t>((c.cga_colour & ~0x1F) | (value & 0x1F));
}

void card_bios_palette_reg(uint8_t index, uint8_t value) {
    // The attribute registers hold more than the 16 colours, so a larger index must not reach them
    // from here.
    if (index > 15) return;
    if (g_machine == Machine::tandy)
        g_card.tandy[TANDY_PALETTE + index] = value & 0x0F;
    else
        g_card.attr[index] = value;
}

void card_bios_overscan(uint8_t value) {
    if (g_machine == Machine::tandy)
        g_card.tandy[TANDY_BORDER] = value & 0x0F;
    else
        g_card.attr[ATTR_OVERSCAN] = value;
}

}  // namespace kn
