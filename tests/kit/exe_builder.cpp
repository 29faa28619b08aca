// Synthetic KN.EXE files: the load image, a plain MZ file and an EXEPACK-packed one.
#include <algorithm>
#include <cstring>

#include "kit/kit.h"

namespace kit {

namespace {

// Makes a program image with known content, wraps it as an executable either plain or compressed,
// and works out the bytes that loading should leave in memory. A test that patches the image with
// image_put or image_put_cs must do so before wrapping, since the wrappers copy it. exepack_mz
// compresses first and hands mz_wrap the module with its start segment; plain_mz goes there
// directly.
constexpr uint32_t DS_IMAGE_OFFSET = kn::DS_BASE - kn::KN_IMAGE_LINEAR;  // 1B730h

void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void push16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

SyntheticExe synthetic_exe() {
    SyntheticExe exe;
    exe.image.assign(kn::KN_IMAGE_BYTES, 0);
    // Code-like bytes in short bursts with zero gaps between them.
    uint32_t seed = 0x1234567u;
    // The fixed seed gives the same image on every run. Only the first 24 bytes of each 64 take a
    // value, so the packer meets both mixed bytes and runs of zeros.
    for (uint32_t i = 0; i < DS_IMAGE_OFFSET; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (i % 64 < 24) exe.image[i] = static_cast<uint8_t>(seed >> 16);
    }
    image_put(exe, 0x0123, Bytes{'K', 'E', 'S', 'T', 'R', 'U', 'N', '.', 'C', 'F', 'G', 0});
    image_put(exe, 0x0A0E, Bytes{'K', 'N', 'R', 'O', 'S', 'T', 'E', 'R', '.', 'D', 'A', 'T', 0});
    image_put(exe, 0xE72E, Bytes{'R', '6', '0', '0', '3'});
    for (uint32_t k = 0; k < kn::KN_RELOCATIONS; ++k) {
        const uint32_t p = 0x100 + k * 100;
        // Segments come out as multiples of 1000h, the only ones exepack_module's table can hold:
        // position 11270h becomes 1000:1270.
        exe.relocations.push_back({static_cast<uint16_t>((p >> 16) << 12), static_cast<uint16_t>(p)});
    }
    return exe;
}

void image_put(SyntheticExe& exe, uint16_t ds_offset, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The offset wraps within 64 KB, so the byte after DS:FFFF lands at DS:0000.
        const uint32_t at = DS_IMAGE_OFFSET + static_cast<uint16_t>(ds_offset + i);
        if (at < exe.image.size()) exe.image[at] = bytes[i];
    }
}

void image_put_cs(SyntheticExe& exe, uint16_t seg, uint16_t off, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t at = kn::linear(seg, static_cast<uint16_t>(off + i)) - kn::KN_IMAGE_LINEAR;
        if (at < exe.image.size()) exe.image[at] = bytes[i];
    }
}

Bytes relocated_image(const SyntheticExe& exe) {
    Bytes out = exe.image;
    for (const auto& r : exe.relocations) {
        const uint32_t at = uint32_t{r.segment} * 16 + r.offset;
        // Adding 10h to the high byte adds 1000h to the little-endian word: 0234h becomes 1234h.
        if (at <= kn::KN_IMAGE_BYTES - 2) out[at + 1] = static_cast<uint8_t>(out[at + 1] + 0x10);
    }
    return out;
}

Bytes mz_wrap(const Bytes& module, uint16_t initial_cs, const std::vector<kn::Relocation>& relocs) {
    size_t header = 0x1C + relocs.size() * 4;
    header = (header + 15) / 16 * 16;
    Bytes file(header, 0);
    file[0] = 'M';
    file[1] = 'Z';
    const size_t total = header + module.size();
    // The size is split into 512-byte pages: 1000 bytes give 2 pages with 488 in the last, and 0
    // here means a full last page.
    put16(file, 2, static_cast<uint16_t>(total % 512));
    put16(file, 4, static_cast<uint16_t>((total + 511) / 512));
    put16(file, 6, static_cast<uint16_t>(relocs.size()));
    put16(file, 8, static_cast<uint16_t>(header / 16));
    put16(file, 0x0A, 0x0100);
    put16(file, 0x0C, 0xFFFF);
    put16(file, 0x16, initial_cs);
    put16(file, 0x18, 0x1C);
    for (size_t i = 0; i < relocs.size(); ++i) {
        put16(file, 0x1C + i * 4, relocs[i].offset);
        put16(file, 0x1C + i * 4 + 2, relocs[i].segment);
    }
    file.insert(file.end(), module.begin(), module.end());
    return file;
}

Bytes plain_mz(const SyntheticExe& exe) { return mz_wrap(exe.image, 0, exe.relocations); }

Bytes exepack_module(const Bytes& image, const std::vector<kn::Relocation>& relocations,
                     uint16_t& initial_cs) {
    // Split the image into fill blocks (runs of 8 or more equal bytes) and copy blocks.
    struct Block {
        size_t start, len;
        bool fill;
    };
    std::vector<Block> blocks;
    const size_t d = image.size();
    size_t i = 0;
    while (i < d) {
        size_t run = 1;
        while (i + run < d && image[i + run] == image[i] && run < 0xFFFF) ++run;
        // A fill costs 4 bytes and a copy block 3 besides its data, so cutting a run of 8 out of a
        // copy still pays.
        if (run >= 8) {
            blocks.push_back({i, run, true});
            i += run;
            continue;
        }
        size_t j = i;
        while (j < d && j - i < 0xFFFF) {
            size_t r = 1;
            while (j + r < d && image[j + r] == image[j] && r < 8) ++r;
            if (r >= 8) break;
            ++j;
        }
        blocks.push_back({i, j - i, false});
        i = j;
    }
    // Unpacking runs backwards over the stream in place: a block may be written only where the
    // stream below it has already been read. Start the encoded part at the first block from
    // which the encoding never runs ahead of the output; the bytes below it stay literal.
    const size_t k = blocks.size();
    std::vector<long long> slack(k + 1);
    long long cost = 0;
    for (size_t m = 0; m <= k; ++m) {
        const size_t start = m < k ? blocks[m].start : d;
        // Slack is a block's place in the output less the encoded size of the blocks before it.
        // Encoding may start at a block when no later slack, the end's included, is smaller. With
        // 24 mixed bytes and then 40 zeros the slacks are 0, 24 - 27 = -3 and 64 - 31 = 33, so the
        // mixed bytes stay literal and encoding starts at the fill.
        slack[m] = static_cast<long long>(start) - cost;
        if (m < k) cost += blocks[m].fill ? 4 : static_cast<long long>(blocks[m].len) + 3;
    }
    std::vector<long long> suffix_min(k + 1);
    suffix_min[k] = slack[k];
    for (size_t m = k; m-- > 0;) suffix_min[m] = std::min(slack[m], suffix_min[m + 1]);
    size_t first = k;
    for (size_t m = 0; m < k; ++m) {
        if (slack[m] <= suffix_min[m]) {
            first = m;
            break;
        }
    }
    const size_t literal = first < k ? blocks[first].start : d;
    Bytes packed(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(literal));
    // No block qualifies, so the whole image stays literal and an empty copy block marked last
    // ends the stream.
    if (first == k) {
        push16(packed, 0);
        packed.push_back(0xB3);
    }
    for (size_t m = first; m < k; ++m) {
        const Block& b = blocks[m];
        // Reading backwards, the unpacker meets the first block last, so that one carries the end
        // bit; for the same reason the command byte follows the data and length.
        const uint8_t last = m == first ? 1 : 0;
        if (b.fill) {
            packed.push_back(image[b.start]);
            push16(packed, static_cast<uint16_t>(b.len));
            packed.push_back(static_cast<uint8_t>(0xB0 | last));
        } else {
            packed.insert(packed.end(), image.begin() + static_cast<std::ptrdiff_t>(b.start),
                          image.begin() + static_cast<std::ptrdiff_t>(b.start + b.len));
            push16(packed, static_cast<uint16_t>(b.len));
            packed.push_back(static_cast<uint8_t>(0xB2 | last));
        }
    }
    while (packed.size() % 16) packed.push_back(0xFF);
    // The padding makes this division exact: 28 bytes become 32, and the block starts at segment
    // 2.
    initial_cs = static_cast<uint16_t>(packed.size() / 16);

    // The EXEPACK block: 18-byte header, an unpacker stub, the corrupt-file text, the table.
    Bytes block(18, 0);
    put16(block, 0, 0x0010);
    put16(block, 12, static_cast<uint16_t>((d + 15) / 16));
    put16(block, 14, 1);
    block[16] = 'R';
    block[17] = 'B';
    block.insert(block.end(), 0x40, 0x90);
    static const char TEXT[] = "Packed file is corrupt";
    block.insert(block.end(), TEXT, TEXT + sizeof TEXT - 1);
    for (uint16_t section = 0; section < 16; ++section) {
        std::vector<uint16_t> offsets;
        for (const auto& r : relocations)
            if (r.segment == section * 0x1000) offsets.push_back(r.offset);
        // A section without relocations still writes its zero count, as sections are told apart
        // only by position.
        push16(block, static_cast<uint16_t>(offsets.size()));
        for (uint16_t o : offsets) push16(block, o);
    }
    put16(block, 6, static_cast<uint16_t>(block.size()));
    packed.insert(packed.end(), block.begin(), block.end());
    return packed;
}

Bytes exepack_mz(const SyntheticExe& exe) {
    uint16_t cs = 0;
    // This call sets cs, so it must come before mz_wrap; the relocations travel in the packed
    // table and are not passed on.
    const Bytes module = exepack_module(exe.image, exe.relocations, cs);
    return mz_wrap(module, cs);
}

}  // namespace kit
