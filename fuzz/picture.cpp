// Compressed pictures: the LZW stream decoded into the picture buffer and its runs drawn as the
// game draws a full-screen picture, on every card.
//
// The input: the card (its first byte, modulo 5: VGA, EGA, CGA, Tandy, Hercules), the count of
// runs (a little-endian word, as the game keeps it beside the file), then the compressed stream.
#include <algorithm>

#include "harness.h"
#include "graphics/gfx.h"
#include "graphics/pictures.h"
#include "kit/gfx.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"
#include "machine/video.h"

namespace {

// The picture block the game decodes from, and its size.
constexpr uint16_t BLOCK_BYTES = 9290;

struct Card {
    kn::Machine machine;
    uint8_t mode;
};
constexpr Card CARDS[] = {{kn::Machine::vga, kn::GFX_MODE_VGA},
                           {kn::Machine::ega, kn::GFX_MODE_EGA},
                           {kn::Machine::cga, kn::GFX_MODE_CGA},
                           {kn::Machine::tandy, kn::GFX_MODE_TANDY},
                           {kn::Machine::hercules, kn::GFX_MODE_CGA}};

void setup() {
    kit::load_synthetic();
    fuzz::snapshot_memory();
}

void run(const uint8_t* data, size_t size) {
    if (size < 3) return;
    fuzz::restore_memory();
    const Card& card = CARDS[data[0] % 5];
    const uint16_t pairs = static_cast<uint16_t>(data[1] | data[2] << 8);
    kit::fresh_gfx(card.machine, card.mode);
    if (card.machine == kn::Machine::hercules) kn::hercules_setup();
    kn::dos_heap_init();
    kn::mem_alloc_all();
    kit::plant_lzw_data();
    const kn::FarPtr block = kn::ds_far_block_F5BA.get();
    const size_t n = std::min<size_t>(size - 3, BLOCK_BYTES);
    for (size_t i = 0; i < n; ++i) kn::far_wr8(block, static_cast<uint16_t>(i), data[3 + i]);

    kn::gfx_set_draw_page(0);
    kn::lzw_decode_picture(block, kn::ds_far(kn::ds_picture_buffer));
    kn::gfx_move_to(0, 199);
    if (card.machine == kn::Machine::vga) {
        kn::picture_draw_vga(kn::ds_picture_buffer, pairs, 199);
    } else {
        kn::picture_draw(kn::ds_picture_buffer, static_cast<int16_t>(pairs), 320);
    }
}

fuzz::Bytes input(uint8_t card, uint16_t pairs, const kit::Bytes& stream) {
    fuzz::Bytes out{card, static_cast<uint8_t>(pairs), static_cast<uint8_t>(pairs >> 8)};
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<fuzz::Seed> seeds() {
    // A picture of horizontal bands: runs of 160 pixels in changing colours.
    std::vector<std::pair<uint8_t, uint8_t>> runs;
    for (int i = 0; i < 400; ++i) runs.push_back({static_cast<uint8_t>(i / 10 % 16), 160});
    const kit::Bytes stream = kit::lzw_encode(kit::picture_runs(runs));
    std::vector<fuzz::Seed> out;
    for (uint8_t c = 0; c < 5; ++c) {
        out.push_back({"bands-" + std::to_string(c), input(c, 400, stream)});
    }
    kit::Bytes cut = stream;
    cut.resize(cut.size() / 2);
    out.push_back({"cut", input(0, 400, cut)});
    out.push_back({"more-runs", input(1, 0x7FFF, stream)});
    out.push_back({"bad-code", input(2, 10, kit::lzw_pack({256, 65, 700, 257}))});
    out.push_back({"no-end", input(3, 20, kit::lzw_pack({256, 1, 2, 258, 259, 260, 261}))});
    return out;
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
