// Planting bytes, words, strings and text records in kn::mem.
#include "kit/kit.h"

namespace kit {

// Offsets wrap at 64 KB, so bytes planted past FFFFh continue at offset 0 of the data segment.
void plant_ds(uint16_t off, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) kn::ds_wr8(static_cast<uint16_t>(off + i), bytes[i]);
}

void plant_ds_word(uint16_t off, uint16_t value) { kn::ds_wr16(off, value); }

void plant_ds_string(uint16_t off, const std::string& text) {
    Bytes b(text.begin(), text.end());
    // The closing zero takes a byte too: a text of n characters overwrites n + 1 bytes.
    b.push_back(0);
    plant_ds(off, b);
}

void plant_cs(uint16_t seg, uint16_t off, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) kn::seg_wr8(seg, static_cast<uint16_t>(off + i), bytes[i]);
}

void plant_far(kn::FarPtr p, const Bytes& bytes) { plant_cs(p.seg(), p.off(), bytes); }

Bytes read_ds(uint16_t off, size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = kn::ds_rd8(static_cast<uint16_t>(off + i));
    return out;
}

Bytes read_far(kn::FarPtr p, size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = kn::far_rd8(p, static_cast<uint16_t>(i));
    return out;
}

// Column 5, row 2, text "AB" and end 0 give the bytes 05 02 41 42 00. The end byte is the caller's
// choice, and the text is not searched for it, so it should not occur inside.
Bytes text_record(uint8_t column, uint8_t row, const std::string& text, uint8_t end) {
    Bytes b;
    b.reserve(text.size() + 3);
    b.push_back(column);
    b.push_back(row);
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(end);
    return b;
}

std::string numbered(const std::string& prefix, long long n, const std::string& suffix) {
    std::string text = prefix;
    text += std::to_string(n);
    text += suffix;
    return text;
}

}  // namespace kit
