// The DOS game's C run-time: streams in the data segment, far allocation, strings, random, exit.
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace kn {

namespace {

// A stream is named by its entry's offset: inside the table, on an entry boundary.
bool stream_valid(uint16_t stream) {
    return stream >= ds_stream_table && stream <= ds_stream_last.get() && stream % 8 == 4;
}

bool stream_in_use(uint16_t stream) {
    return (ds_rd8(static_cast<uint16_t>(stream + STREAM_FLAGS)) & STREAM_IN_USE) != 0;
}

// The stream's DOS handle when the stream is valid, in use and its handle open; else -1.
int16_t stream_handle(uint16_t stream) {
    if (!stream_valid(stream) || !stream_in_use(stream)) return -1;
    const int16_t handle = ds_rd8(static_cast<uint16_t>(stream + STREAM_HANDLE));
    return dos_handle_open(handle) ? handle : -1;
}

}  // namespace

uint16_t crt_getstream() {
    // Port: the run-time steps a 16-bit pointer up to the last entry, and a last-entry word of
    // FFFCh or more would let it wrap and scan for ever; the scan stops at the segment's end.
    const uint32_t last = ds_stream_last.get();
    for (uint32_t off = ds_stream_table; off <= last; off += STREAM_ENTRY_BYTES) {
        const uint16_t stream = static_cast<uint16_t>(off);
        if (stream_in_use(stream)) continue;
        ds_wr16(stream, 0);
        ds_wr16(static_cast<uint16_t>(stream + 2), 0);
        ds_wr16(static_cast<uint16_t>(stream + 4), 0);
        ds_wr8(static_cast<uint16_t>(stream + STREAM_FLAGS), 0);
        ds_wr8(static_cast<uint16_t>(stream + STREAM_HANDLE), 0xFF);
        return stream;
    }
    return 0;
}

uint16_t crt_fopen(uint16_t name, uint16_t mode) {
    const std::string m = ds_string(mode);
    if (m.empty()) return 0;
    const bool both = m.find('+') != std::string::npos;
    const char* host_mode = nullptr;
    uint8_t flags = 0;
    switch (m[0]) {
        case 'r':
            host_mode = both ? "r+b" : "rb";
            flags = STREAM_READ;
            break;
        case 'w':
            host_mode = both ? "w+b" : "wb";
            flags = STREAM_WRITE;
            break;
        case 'a':
            host_mode = both ? "a+b" : "ab";
            flags = STREAM_WRITE;
            break;
        default:
            return 0;
    }
    if (both) flags = STREAM_BOTH;
    const uint16_t stream = crt_getstream();
    if (stream == 0) {
        dos_note_failure("cannot open " + ds_string(name) + ": all the run-time's streams are in use");
        return 0;
    }
    const int16_t handle = dos_open_name(ds_string(name).c_str(), host_mode, m[0] != 'r');
    if (handle < 0) return 0;
    ds_wr8(static_cast<uint16_t>(stream + STREAM_FLAGS), flags);
    ds_wr8(static_cast<uint16_t>(stream + STREAM_HANDLE), static_cast<uint8_t>(handle));
    return stream;
}

uint16_t crt_stream_transfer(uint16_t buffer, uint16_t size, uint16_t count, uint16_t stream,
                             bool write) {
    const int16_t handle = stream_handle(stream);
    if (handle < 0 || size == 0 || count == 0) return 0;
    // The buffer runs on linearly from DS:buffer, past the end of the data segment if need be.
    const uint32_t start = DS_BASE + buffer;
    const uint32_t total = uint32_t{size} * count;
    uint32_t done = 0;
    while (done < total && start + done < MEM_SIZE) {
        uint32_t step = total - done;
        if (step > MEM_SIZE - (start + done)) step = MEM_SIZE - (start + done);
        if (step > 0x8000) step = 0x8000;
        const uint32_t moved = dos_transfer(handle, start + done, step, write);
        done += moved;
        if (moved < step) break;
    }
    return static_cast<uint16_t>(done / size);
}

uint16_t crt_fread(uint16_t buffer, uint16_t size, uint16_t count, uint16_t stream) {
    return crt_stream_transfer(buffer, size, count, stream, false);
}

uint16_t crt_fwrite(uint16_t buffer, uint16_t size, uint16_t count, uint16_t stream) {
    return crt_stream_transfer(buffer, size, count, stream, true);
}

int16_t crt_fclose(uint16_t stream) {
    const int16_t handle = stream_handle(stream);
    if (handle < 0) return -1;
    const bool closed = dos_close_handle(handle);
    ds_wr8(static_cast<uint16_t>(stream + STREAM_FLAGS), 0);
    ds_wr8(static_cast<uint16_t>(stream + STREAM_HANDLE), 0xFF);
    return closed ? 0 : -1;
}

FarPtr crt_fmalloc(uint16_t bytes) {
    if (bytes > 65520) return FarPtr();
    const uint16_t segment = dos_alloc(static_cast<uint16_t>((bytes + 15u) / 16u), nullptr);
    return segment ? FarPtr(segment, 0) : FarPtr();
}

void crt_ffree(FarPtr p) {
    // dos_free ignores segments outside the arena and blocks without a valid MCB, as the
    // run-time does; the offset plays no part.
    if (!p.null()) dos_free(p.seg());
}

uint16_t crt_strcpy(uint16_t destination, uint16_t source) {
    // Port: a source without a terminator in its whole segment, or one that the copy itself
    // overwrites, would copy for ever; at most one segment's worth of bytes is copied.
    for (uint32_t i = 0; i < 0x10000; ++i) {
        const uint8_t c = ds_rd8(static_cast<uint16_t>(source + i));
        ds_wr8(static_cast<uint16_t>(destination + i), c);
        if (c == 0) break;
    }
    return destination;
}

int16_t crt_strncmp(uint16_t left, uint16_t right, uint16_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t a = ds_rd8(static_cast<uint16_t>(left + i));
        const uint8_t b = ds_rd8(static_cast<uint16_t>(right + i));
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) break;
    }
    return 0;
}

void crt_exit(int16_t code) {
    dos_close_all();
    host_exit(code);
}

uint16_t random() {
    const uint32_t seed = ds_random_seed.get() * 1103515245u + 12345u;
    ds_random_seed.set(seed);
    return static_cast<uint16_t>((seed >> 16) & 0x7FFF);
}

uint16_t world_a_base() { return ds_world_a; }

}  // namespace kn
