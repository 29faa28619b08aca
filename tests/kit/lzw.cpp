// The LZW encoder and code packers of the test kit, written from the picture format alone, and the
// dissolve's tables.
#include "kit/lzw.h"

#include <map>

namespace kit {

namespace {

// Turns bytes into an LZW stream in two stages, and plants the tables of the decoder and the
// dissolve. lzw_codes chooses the codes with a growing dictionary, and lzw_pack then writes them
// at the widths a decoder would use, which it works out from the codes alone. Because the stages
// share no state, a test can hand lzw_pack a damaged code list, or set the widths itself through
// lzw_pack_widths.
constexpr uint16_t CLEAR = 256;
constexpr uint16_t END = 257;
constexpr uint16_t FIRST_FREE = 258;
constexpr uint16_t FULL = 4096;

// Appends codes least significant bit first.
class BitWriter {
public:
    void put(uint16_t code, int width) {
        for (int b = 0; b < width; ++b) {
            // A new byte starts when the last one is full, so the final byte is padded with zero
            // bits.
            if (bit_ % 8 == 0) out_.push_back(0);
            if ((code >> b) & 1) out_.back() = static_cast<uint8_t>(out_.back() | (1 << (bit_ % 8)));
            ++bit_;
        }
    }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
    size_t bit_ = 0;
};

}  // namespace

Bytes lzw_pack_widths(const std::vector<std::pair<uint16_t, int>>& codes) {
    BitWriter w;
    for (const auto& [code, width] : codes) w.put(code, width);
    return w.take();
}

Bytes lzw_pack(const Codes& codes) {
    BitWriter w;
    int width = 9;
    uint32_t next = FIRST_FREE;
    bool first_after_clear = true;
    for (uint16_t code : codes) {
        // The code goes out at the old width; a change of width takes effect from the next code
        // on.
        w.put(code, width);
        if (code == CLEAR) {
            width = 9;
            next = FIRST_FREE;
            first_after_clear = true;
            continue;
        }
        if (code == END) continue;
        if (first_after_clear) {
            first_after_clear = false;
            continue;
        }
        // Mirrors the decoder's entry count. The 255th code after a clear brings it to 512, so the
        // 256th is written with 10 bits.
        if (next < FULL) ++next;
        if (width < 12 && next >= (1u << width)) ++width;
    }
    return w.take();
}

// Empty data gives just the clear and, if asked for, the end code. The bytes 5, 5, 5 give 256, 5,
// 258, 257: code 258 is used as soon as it is made.
Codes lzw_codes(const Bytes& data, bool end) {
    Codes codes{CLEAR};
    std::map<std::pair<uint16_t, uint8_t>, uint16_t> dict;
    uint32_t next = FIRST_FREE;
    bool have = false;
    uint16_t w = 0;
    for (uint8_t c : data) {
        if (!have) {
            w = c;
            have = true;
            continue;
        }
        const auto found = dict.find({w, c});
        if (found != dict.end()) {
            w = found->second;
            continue;
        }
        codes.push_back(w);
        // The encoder runs one entry ahead of the decoder, so w goes out first and fills the
        // decoder's entry 4095 before the clear. The pair is not stored; c starts the next string.
        if (next < FULL) {
            dict[{w, c}] = static_cast<uint16_t>(next++);
        } else {
            codes.push_back(CLEAR);
            dict.clear();
            next = FIRST_FREE;
        }
        w = c;
    }
    if (have) codes.push_back(w);
    if (end) codes.push_back(END);
    return codes;
}

Bytes lzw_encode(const Bytes& data) { return lzw_pack(lzw_codes(data)); }

void plant_lzw_data() {
    plant_ds_word(0x1074, 0x0C74);
    plant_ds_word(0x1076, kn::DGROUP);
    plant_ds_word(0x108A, 0x01FF);
    plant_ds_word(0x108C, 0x03FF);
    plant_ds_word(0x108E, 0x07FF);
    plant_ds_word(0x1090, 0x0FFF);
}

Bytes picture_runs(const std::vector<std::pair<uint8_t, uint8_t>>& runs) {
    Bytes out;
    for (const auto& [colour, length] : runs) {
        out.push_back(colour);
        out.push_back(length);
    }
    return out;
}

void plant_dissolve_tables() {
    for (uint16_t i = 0; i < 64; ++i) kn::ds_wr8(static_cast<uint16_t>(0xD9CF + i), dissolve_column(i));
    for (uint16_t col = 0; col < 8; ++col) kn::ds_wr8(static_cast<uint16_t>(0xDA0F + col), static_cast<uint8_t>(0x80 >> col));
    // Two bits a pixel: column 1 gives 30h.
    for (uint16_t col = 0; col < 4; ++col) kn::ds_wr8(static_cast<uint16_t>(0xDA17 + col), static_cast<uint8_t>(0xC0 >> (2 * col)));
    kn::ds_wr8(0xDA1B, 0xF0);
    kn::ds_wr8(0xDA1C, 0x0F);
    for (uint16_t r = 0; r < 8; ++r) kn::ds_wr16(static_cast<uint16_t>(0xDA1D + 2 * r), static_cast<uint16_t>(DISSOLVE_CELL_ROWS[r] * 40));
}

}  // namespace kit
