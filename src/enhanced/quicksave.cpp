// The quicksave: the whole emulated PC copied at the top of a mission-loop pass, kept in memory
// and in quicksave.sav, put back on a quickload or, after a restart, when the player resumes.
#include "enhanced/quicksave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "enhanced/debris.h"
#include "enhanced/enhanced.h"
#include "host/host.h"
#include "host/settings.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"
#include "sound/sfx_fm.h"
#include "sound/speaker_port.h"

namespace kn {

namespace {

constexpr char MAGIC[4] = {'K', 'N', 'Q', 'S'};
constexpr uint32_t VERSION = 1;
constexpr uint16_t VGA_MODE = 0x13;
constexpr uint16_t KIND_PRACTICE = 1;
constexpr uint16_t KIND_CAREER = 2;
constexpr int SAVES_PER_MISSION = 2;
constexpr size_t HEADER_BYTES = sizeof(QuicksaveHeader);
constexpr size_t DAC_BYTES = sizeof(QuicksaveRecord::dac);
constexpr uint8_t DAC_MAX = 63;
constexpr uint32_t FNV_BASIS = 0x811C9DC5u;
constexpr uint32_t FNV_PRIME = 16777619u;

enum Request : int32_t { NONE = 0, SAVE = 1, LOAD = 2 };

struct Quicksave {
    QuicksaveRecord current;
    bool in_mission = false;
    bool have = false;
    int32_t saves_left = SAVES_PER_MISSION;
    int32_t request = NONE;
    void (*note_hook)(const char*) = nullptr;
    void (*after_load_hook)() = nullptr;
    bool prompt_open = false;
    std::string prompt_text;
    int32_t prompt_answer = -1;
    bool exe_hash_known = false;
    uint32_t exe_hash = 0;
};

Quicksave& qs() {
    static Quicksave state;
    return state;
}

void note(const char* text) {
    if (qs().note_hook) qs().note_hook(text);
}

void note(const std::string& text) { note(text.c_str()); }

uint32_t fnv1a(uint32_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
    return hash;
}

// The FNV-1a of the game folder's KN.EXE, read once per run; a file that cannot be found or read
// (a pipe or a device at the name included, which is never waited on) hashes as no bytes.
uint32_t exe_hash() {
    Quicksave& q = qs();
    if (q.exe_hash_known) return q.exe_hash;
    uint32_t hash = FNV_BASIS;
    if (char* path = host_game_path("KN.EXE", false)) {
        if (std::FILE* f = host_open_file(path)) {
            uint8_t buffer[65536];
            uint32_t running = FNV_BASIS;
            bool ok = true;
            for (;;) {
                const size_t n = std::fread(buffer, 1, sizeof buffer, f);
                running = fnv1a(running, buffer, n);
                if (n < sizeof buffer) {
                    ok = std::ferror(f) == 0;
                    break;
                }
            }
            std::fclose(f);
            if (ok) hash = running;
        }
        host_free(path);
    }
    q.exe_hash = hash;
    q.exe_hash_known = true;
    return hash;
}

size_t state_bytes() { return host_machine_save().size(); }

uint8_t bcd_value(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 15)); }

std::string mission_time(const QuicksaveRecord& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{bcd_value(r.hours)}, unsigned{r.minutes},
                  unsigned{r.seconds});
    return text;
}

// ---- The header as bytes, little-endian.
void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t get32(const uint8_t* at) { return get16(at) | static_cast<uint32_t>(get16(at + 2)) << 16; }

void header_to_bytes(const QuicksaveHeader& h, uint8_t* b) {
    std::memcpy(b + 0, h.magic, 4);
    put32(b + 4, h.version);
    put32(b + 8, h.exe_hash);
    put32(b + 12, h.memory_size);
    put32(b + 16, h.state_size);
    put16(b + 20, h.kind);
    put16(b + 22, h.key);
    put16(b + 24, h.theatre);
    put16(b + 26, h.mission);
    put16(b + 28, h.practice);
    put16(b + 30, h.video_mode);
    put16(b + 32, h.vga_start);
    put16(b + 34, h.speaker_divisor);
    b[36] = h.saves_left;
    b[37] = h.hours;
    b[38] = h.minutes;
    b[39] = h.seconds;
    b[40] = h.adlib_music;
    b[41] = h.speaker_gate;
    put16(b + 42, h.reserved);
}

void header_from_bytes(const uint8_t* b, QuicksaveHeader& h) {
    std::memcpy(h.magic, b + 0, 4);
    h.version = get32(b + 4);
    h.exe_hash = get32(b + 8);
    h.memory_size = get32(b + 12);
    h.state_size = get32(b + 16);
    h.kind = get16(b + 20);
    h.key = get16(b + 22);
    h.theatre = get16(b + 24);
    h.mission = get16(b + 26);
    h.practice = get16(b + 28);
    h.video_mode = get16(b + 30);
    h.vga_start = get16(b + 32);
    h.speaker_divisor = get16(b + 34);
    h.saves_left = b[36];
    h.hours = b[37];
    h.minutes = b[38];
    h.seconds = b[39];
    h.adlib_music = b[40];
    h.speaker_gate = b[41];
    h.reserved = get16(b + 42);
}

bool adlib_vector_set() { return !ivt_get(ivt_int65).null(); }

// ---- Saving.
void take_save(uint16_t key) {
    Quicksave& q = qs();
    QuicksaveRecord& r = q.current;
    if (!r.memory) r.memory = std::make_unique<uint8_t[]>(MEM_SIZE);
    std::memcpy(r.memory.get(), mem, MEM_SIZE);
    r.key = key;
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = r.dac + 3 * i;
        vga_dac_read(static_cast<uint8_t>(i), e, e + 1, e + 2);
    }
    r.vga_start = vga_start();
    spk_hw_state(&r.speaker_divisor, &r.speaker_gate);
    r.state = host_machine_save();
    r.hours = ds_clock_hours.get();
    r.minutes = ds_clock_minutes.get();
    r.seconds = ds_clock_seconds.get();
    r.theatre = ds_theatre.get();
    r.mission = ds_mission.get();
    r.practice = ds_practice_mode.get();
    r.kind = r.practice == 0 ? KIND_CAREER : KIND_PRACTICE;
}

QuicksaveHeader header_of(const QuicksaveRecord& r, int saves_left, bool adlib_music) {
    QuicksaveHeader h{};
    std::memcpy(h.magic, MAGIC, 4);
    h.version = VERSION;
    h.exe_hash = exe_hash();
    h.memory_size = MEM_SIZE;
    h.state_size = static_cast<uint32_t>(r.state.size());
    h.kind = r.kind;
    h.key = r.key;
    h.theatre = r.theatre;
    h.mission = r.mission;
    h.practice = r.practice;
    h.video_mode = VGA_MODE;
    h.vga_start = r.vga_start;
    h.speaker_divisor = r.speaker_divisor;
    h.saves_left = static_cast<uint8_t>(saves_left);
    h.hours = r.hours;
    h.minutes = r.minutes;
    h.seconds = r.seconds;
    h.adlib_music = adlib_music ? 1 : 0;
    h.speaker_gate = r.speaker_gate;
    h.reserved = 0;
    return h;
}

// Writes the file aside (a temporary file of the base "<path>.new"), flushes it to the disk and
// renames it over the path; false when any step failed, the earlier file then as it was and
// `failure` naming what failed.
// Port: the plain write and rename this replaces renamed the ".new" file before it had reached
// the disk, so that a power cut could leave an empty quicksave, and a failed write left the
// ".new" file behind; now it is flushed before the rename, and removed when the save fails. Its
// name is "<path>.new" followed by a part of its own (or none on Linux until it is whole), so
// that a second program saving at once never meets it.
bool write_file(const QuicksaveHeader& h, const QuicksaveRecord& r, FileFailure& failure) {
    const std::string path = quicksave_path();
    const std::string temp = path + ".new";
    uint8_t header[HEADER_BYTES];
    header_to_bytes(h, header);
    const FilePiece pieces[] = {
        {header, HEADER_BYTES},
        {r.dac, DAC_BYTES},
        {r.state.data(), r.state.size()},
        {r.memory.get(), MEM_SIZE},
    };
    return host_write_file_aside(path.c_str(), temp.c_str(), pieces, std::size(pieces), &failure);
}

// Deletes the quicksave. Port: a quicksave kept as a link lost its link here, so that the next
// save made a plain file and the file the link led to kept the old save; the file the link leads
// to goes instead (as the host's writes follow links), and the link stays for the next save.
void remove_file() { host_remove_file(quicksave_path().c_str()); }

// Reads exactly `count` bytes; false when fewer arrived.
bool read_exact(std::FILE* f, void* into, size_t count) { return std::fread(into, 1, count, f) == count; }

}  // namespace

// ---- The file.
std::string quicksave_path() {
    if (const char* env = std::getenv("KN_QUICKSAVE"); env != nullptr && env[0] != '\0') return env;
    return prefs_dir() + "quicksave.sav";
}

bool quicksave_read(QuicksaveHeader& header, QuicksaveRecord* record) {
    // Only a regular file is read: a pipe would hold the game until something wrote to it.
    std::FILE* f = host_open_file(quicksave_path().c_str());
    if (f == nullptr) return false;
    uint8_t bytes[HEADER_BYTES];
    bool ok = read_exact(f, bytes, HEADER_BYTES);
    if (ok) header_from_bytes(bytes, header);
    const size_t state_size = state_bytes();
    ok = ok && std::memcmp(header.magic, MAGIC, 4) == 0 && header.version == VERSION &&
         header.memory_size == MEM_SIZE && header.state_size == state_size;
    // Port: the DOS game has no such file; the reader checks everything it will put back before
    // anything is resumed (the kind, the saves left, 6-bit DAC entries, a machine state the host
    // accepts, and exactly the length the sizes give), so that a damaged file is never adopted.
    ok = ok && (header.kind == KIND_PRACTICE || header.kind == KIND_CAREER) &&
         header.saves_left <= SAVES_PER_MISSION;
    if (ok) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(quicksave_path(), ec);
        ok = !ec && size == HEADER_BYTES + DAC_BYTES + state_size + MEM_SIZE;
    }
    if (ok && record != nullptr) {
        if (!record->memory) record->memory = std::make_unique<uint8_t[]>(MEM_SIZE);
        record->state.assign(state_size, 0);
        ok = read_exact(f, record->dac, DAC_BYTES) && read_exact(f, record->state.data(), state_size) &&
             read_exact(f, record->memory.get(), MEM_SIZE);
        uint8_t more;
        ok = ok && std::fread(&more, 1, 1, f) == 0;
        for (size_t i = 0; ok && i < DAC_BYTES; ++i) ok = record->dac[i] <= DAC_MAX;
        ok = ok && host_machine_state_valid(record->state);
        record->key = header.key;
        record->vga_start = header.vga_start;
        record->speaker_divisor = header.speaker_divisor;
        record->speaker_gate = header.speaker_gate;
        record->hours = header.hours;
        record->minutes = header.minutes;
        record->seconds = header.seconds;
        record->kind = header.kind;
        record->theatre = header.theatre;
        record->mission = header.mission;
        record->practice = header.practice;
    }
    std::fclose(f);
    return ok;
}

void quicksave_restore() {
    const QuicksaveRecord& r = qs().current;
    if (r.memory) std::memcpy(mem, r.memory.get(), MEM_SIZE);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = r.dac + 3 * i;
        vga_dac_write(static_cast<uint8_t>(i), e[0], e[1], e[2]);
    }
    vga_set_start(r.vga_start);
    spk_hw_set(r.speaker_divisor, r.speaker_gate);
    host_machine_load(r.state);
    debris_clear();
    sfx_adlib_reset();
    if (qs().after_load_hook) qs().after_load_hook();
}

void quicksave_adopt(QuicksaveRecord& record) {
    QuicksaveRecord& c = qs().current;
    c.memory = std::move(record.memory);
    c.key = record.key;
    std::memcpy(c.dac, record.dac, DAC_BYTES);
    c.vga_start = record.vga_start;
    c.speaker_divisor = record.speaker_divisor;
    c.speaker_gate = record.speaker_gate;
    c.hours = record.hours;
    c.minutes = record.minutes;
    c.seconds = record.seconds;
    c.kind = record.kind;
    c.theatre = record.theatre;
    c.mission = record.mission;
    c.practice = record.practice;
    c.state = std::move(record.state);
}

std::string quicksave_describe(const QuicksaveRecord& r) {
    static constexpr const char* PRACTICES[] = {"Gunnery", "Grenade", "Pilot"};
    static constexpr const char* THEATRES[] = {"Vietnam", "Colombia", "Panama"};
    char text[96];
    if (r.practice >= 1 && r.practice <= 3) {
        std::snprintf(text, sizeof text, "%s practice, mission time %s", PRACTICES[r.practice - 1],
                      mission_time(r).c_str());
    } else {
        const char* theatre = r.theatre <= 2 ? THEATRES[r.theatre] : "Practice";
        std::snprintf(text, sizeof text, "%s, mission %u, mission time %s", theatre, unsigned{r.mission},
                      mission_time(r).c_str());
    }
    return text;
}

// ---- Install and the host's handlers.
void quicksave_install() {
    host_set_mission_handlers(quicksave_on_mission_start, quicksave_on_mission_pass, quicksave_on_mission_end);
    host_set_resume_handler(quicksave_on_resume);
}

void quicksave_on_mission_start() {
    if (ds_demo_mode.get() != 0) return;
    Quicksave& q = qs();
    q.in_mission = true;
    q.have = false;
    q.saves_left = SAVES_PER_MISSION;
    q.request = NONE;
    remove_file();
}

void quicksave_on_mission_end() {
    // Port: the ending was first recognised by the demo flag, but a key that ends the idle demo
    // clears that flag before the loop ends, and a kept quicksave was then deleted; only the end
    // of a mission that started as one clears the flags and deletes the file.
    Quicksave& q = qs();
    if (!q.in_mission) return;
    q.in_mission = false;
    q.have = false;
    q.request = NONE;
    remove_file();
}

uint16_t quicksave_on_mission_pass(uint16_t key) {
    Quicksave& q = qs();
    const int32_t r = q.request;
    q.request = NONE;
    if (r == SAVE && q.saves_left >= 1 && ds_demo_mode.get() == 0) {
        take_save(key);
        q.have = true;
        q.saves_left -= 1;
        const QuicksaveHeader h = header_of(q.current, q.saves_left, adlib_vector_set());
        FileFailure failure;
        const bool written = write_file(h, q.current, failure);
        const std::string left = q.saves_left == 0 ? "none" : q.saves_left == 1 ? "one" : "two";
        if (written) {
            note("Quicksaved (" + left + " left in this mission)");
        } else {
            // Port: the note ended in " - not written to disk!" alone, leaving the player to guess
            // why; it now names what failed (the quicksave, or its folder when that takes no new
            // file) and the host's reason, and leaves out "in this mission" so that the reason
            // fits a note's 95 characters (a long name is cut at its start).
            note(failure_note("Quicksaved (" + left + " left), not written to disk: ", failure));
        }
        return key;
    }
    if (r == LOAD && q.have) {
        quicksave_restore();
        note("Quickloaded: back to " + mission_time(q.current));
        return q.current.key;
    }
    return key;
}

uint16_t quicksave_on_resume(uint16_t* key) {
    Quicksave& q = qs();
    std::error_code ec;
    if (!std::filesystem::exists(quicksave_path(), ec)) return 0;  // no file: nothing to say

    QuicksaveHeader header{};
    QuicksaveRecord record;
    if (!quicksave_read(header, &record)) {
        note("The quicksave is damaged or from another version: not resumed");
        return 0;
    }
    if (header.exe_hash != exe_hash()) {
        note("The quicksave was made with another KN.EXE: not resumed");
        return 0;
    }
    if (ds_video_mode.get() != VGA_MODE) {
        note("The quicksave needs the VGA video card (launcher)");
        return 0;
    }
    if ((header.adlib_music != 0) != adlib_vector_set()) {
        note(header.adlib_music != 0
                 ? "The quicksave was made with AdLib music: choose it in the launcher to resume"
                 : "The quicksave was made with the PC speaker's music: choose it in the launcher to resume");
        return 0;
    }

    q.prompt_text = quicksave_describe(record);
    q.prompt_answer = -1;
    q.prompt_open = true;
    host_set_paused(true);
    while (q.prompt_answer < 0) host_pump();
    q.prompt_open = false;
    if (q.prompt_answer == 0) return 0;

    quicksave_adopt(record);
    quicksave_restore();
    q.in_mission = true;
    q.have = true;
    q.saves_left = header.saves_left;
    q.request = NONE;
    note("Resumed: " + quicksave_describe(q.current));
    *key = q.current.key;
    return q.current.kind;
}

// ---- Requests and queries.
void quicksave_request_save() {
    Quicksave& q = qs();
    if (!q.in_mission) return note("Quicksaves work during a mission");
    if (ds_demo_mode.get() != 0) return note("No quicksaves in the demo");
    if (ds_video_mode.get() != VGA_MODE) return note("Quicksaves need the VGA video card");
    if (q.saves_left < 1) return note("No quicksaves left in this mission");
    q.request = SAVE;
}

void quicksave_request_load() {
    Quicksave& q = qs();
    if (!q.in_mission) return note("Quicksaves work during a mission");
    if (!q.have) return note("No quicksave in this mission yet");
    q.request = LOAD;
}

bool quicksave_in_mission() { return qs().in_mission && ds_demo_mode.get() == 0; }
int quicksave_saves_left() { return qs().saves_left; }
bool quicksave_have() { return qs().have; }
std::string quicksave_time() { return mission_time(qs().current); }
void quicksave_set_note(void (*hook)(const char*)) { qs().note_hook = hook; }
void quicksave_set_after_load(void (*hook)()) { qs().after_load_hook = hook; }

bool quicksave_prompt(std::string& text) {
    if (!qs().prompt_open) return false;
    text = qs().prompt_text;
    return true;
}

void quicksave_answer(bool resume) {
    Quicksave& q = qs();
    if (!q.prompt_open) return;
    q.prompt_answer = resume ? 1 : 0;
    host_set_paused(false);
}

void quicksave_reset() { qs() = Quicksave{}; }

}  // namespace kn
