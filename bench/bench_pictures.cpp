// The picture decoder: one compressed 320 x 200 picture (made by the test kit's encoder) decoded
// from its arena block into the picture buffer, per picture; "bytes_per_second" counts the decoded
// runs, "stream_B/s" the compressed stream read.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/pictures.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/memory.h"

namespace {

constexpr uint16_t PICTURE_BUFFER = 0x1094;

// A landscape of 320 x 200 pixels in 16 colours (banded sky, a wavy horizon, a river, speckles of
// detail) as the decoder's runs: colour then length, rows from the bottom upward, a run never
// longer than 255 or past its row. About 10,000 runs, as many as the game's full-screen pictures.
kit::Bytes landscape_runs() {
    uint32_t seed = 12345;
    auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    auto colour_at = [&](int x, int y) -> uint8_t {
        const int horizon = 90 + static_cast<int>(12.0 * std::sin(x / 23.0) + 5.0 * std::sin(x / 7.0));
        if (y < horizon) return static_cast<uint8_t>(1 + y / 15 + ((x + y) % 3 == 0 && y % 15 == 14));
        if (std::abs(y - 150 - static_cast<int>(8.0 * std::sin(x / 31.0))) < 9) return 9;
        return static_cast<uint8_t>(random() % 4 == 0 ? 2 + random() % 14 : 10 + (x / 40 + y / 25) % 4);
    };
    kit::Bytes runs;
    for (int y = 199; y >= 0; --y) {
        int x = 0;
        while (x < 320) {
            const uint8_t c = colour_at(x, y);
            int length = 1;
            while (x + length < 320 && length < 255 && colour_at(x + length, y) == c) ++length;
            runs.push_back(c);
            runs.push_back(static_cast<uint8_t>(length));
            x += length;
        }
    }
    return runs;
}

void BM_LzwDecodePicture(benchmark::State& state) {
    const kit::Bytes runs = landscape_runs();
    const kit::Bytes stream = kit::lzw_encode(runs);
    kn::dos_heap_init();
    if (!kn::lzw_alloc()) {
        state.SkipWithError("no room for the dictionary");
        return;
    }
    kit::plant_lzw_data();
    const uint16_t seg = kn::dos_alloc(static_cast<uint16_t>((stream.size() + 15) / 16), nullptr);
    if (seg == 0) {
        state.SkipWithError("no room for the stream");
        return;
    }
    const kn::FarPtr source(seg, 0);
    for (size_t i = 0; i < stream.size(); ++i) kn::far_wr8(source, static_cast<uint16_t>(i), stream[i]);
    const kn::FarPtr destination(kn::DGROUP, PICTURE_BUFFER);

    kn::lzw_decode_picture(source, destination);
    if (kit::read_ds(PICTURE_BUFFER, runs.size()) != runs) {
        state.SkipWithError("the picture did not decode to its runs");
        return;
    }
    for (auto _ : state) kn::lzw_decode_picture(source, destination);

    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(runs.size()));
    state.counters["stream_B/s"] = benchmark::Counter(static_cast<double>(stream.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate,
                                                      benchmark::Counter::kIs1024);
    state.counters["runs"] = static_cast<double>(runs.size() / 2);
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    kn::lzw_free();
}
BENCHMARK(BM_LzwDecodePicture)->Unit(benchmark::kMicrosecond);

}  // namespace
