// Test builders for the game shell.
#include "kit/shell.h"

#include "host/host.h"
#include "kit/archive.h"
#include "kit/gfx.h"
#include "kit/hooks.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/interrupts.h"

namespace kit {

namespace {

constexpr uint16_t STREAMS = 20;

std::vector<int> g_effects;
int g_effect_observer = 0;  // the registry the recorder registered in

std::vector<TimedKey> g_keys;
uint32_t g_start_ticks = 0;
uint32_t g_last_tick = 0;
void (*g_each_tick)(uint32_t) = nullptr;
VirtualClock* g_clock = nullptr;

// Turns the planted program address back into the effect number: 0x700C is effect 12. It relies on
// the table effects_start plants.
void effect_played(uint16_t program) { g_effects.push_back(program - 0x7000); }

void deliver_keys() {
    // The tick observer runs at every PIT tick; BIOS ticks are what count here.
    const uint32_t now = ticks_since_keys_at();
    // Lets one call through per BIOS tick, however many PIT ticks fall within it. g_last_tick
    // starts at 0, so tick 0 is skipped and the earliest usable key time is 1.
    if (now == g_last_tick) return;
    g_last_tick = now;
    for (const TimedKey& k : g_keys) {
        // There is a single character byte, so of two keys given for the same tick the later in
        // the list wins.
        if (k.tick == now) kn::ds_kbd_char.set(k.key);
    }
    if (g_each_tick) g_each_tick(now);
}

}  // namespace

uint8_t card_of_mode(int mode) {
    switch (mode) {
    case 4: return 0;
    case 9: return 1;
    case 11: return 4;
    case 13: case 15: case 16: return 2;
    case 17: case 18: case 19: return 3;
    default: return 5;
    }
}

// The tables below are written over the image that load_synthetic puts in memory, so the load has
// to come first.
void shell_machine(kn::Machine machine, const std::filesystem::path& folder) {
    load_synthetic();
    fresh_gfx(machine);
    kn::dos_heap_init();
    for (int m = 0; m < 20; ++m) kn::ds_wr8(static_cast<uint16_t>(kn::ds_card_of_mode.off + m), card_of_mode(m));
    for (int i = 0; i < 6; ++i) kn::ds_wr8(static_cast<uint16_t>(kn::ds_card_video_modes.off + i), CARD_VIDEO_MODES[i]);
    plant_ds_string(kn::ds_cfg_mode.off, "rb");
    // The run-time's 20 streams, the first five DOS's own.
    for (uint16_t i = 0; i < STREAMS; ++i) {
        const uint16_t entry = static_cast<uint16_t>(kn::ds_stream_table + kn::STREAM_ENTRY_BYTES * i);
        // Byte 6 of an entry holds the flags and byte 7 the DOS handle. Entries 0 to 4 are open on
        // the handles of the same number; the others have no flags and handle 0xFF, which leaves
        // them free.
        plant_ds(entry, {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i < 5 ? kn::STREAM_READ : 0),
                         static_cast<uint8_t>(i < 5 ? i : 0xFF)});
    }
    // This is the address of the last entry itself (number 19), not of the place after it.
    kn::ds_stream_last.set(static_cast<uint16_t>(kn::ds_stream_table + kn::STREAM_ENTRY_BYTES * (STREAMS - 1)));
    std::error_code ec;
    // The error_code form does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(folder, ec);
    kn::host_set_game_dir(folder.string().c_str());
}

// Plants much the same tables as shell_machine, but into the executable's file instead of memory,
// because the program started on this folder loads its own image. A change to the stream or card
// tables belongs in both functions.
std::filesystem::path shell_game_folder(const std::string& tag) {
    const std::filesystem::path folder = temp_dir(tag);
    SyntheticExe exe = synthetic_exe();
    const auto text = [](const std::string& t) {
        Bytes b(t.begin(), t.end());
        // The game's names are C strings, so the terminating zero has to be stored as well.
        b.push_back(0);
        return b;
    };
    image_put(exe, kn::ds_directory_name.off, text("ARC.DIR"));
    image_put(exe, kn::ds_archive_name.off, text("ARC"));
    image_put(exe, kn::ds_cfg_mode.off, text("rb"));
    for (uint16_t i = 0; i < STREAMS; ++i) {
        image_put(exe, static_cast<uint16_t>(kn::ds_stream_table + kn::STREAM_ENTRY_BYTES * i),
                  {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i < 5 ? kn::STREAM_READ : 0),
                   static_cast<uint8_t>(i < 5 ? i : 0xFF)});
    }
    const uint16_t last = static_cast<uint16_t>(kn::ds_stream_table + kn::STREAM_ENTRY_BYTES * (STREAMS - 1));
    image_put(exe, kn::ds_stream_last.off, {static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8)});
    for (int m = 0; m < 20; ++m) {
        image_put(exe, static_cast<uint16_t>(kn::ds_card_of_mode.off + m), {card_of_mode(m)});
        const GfxGeometry& g = GFX_GEOMETRY[m];
        // The graphics library's tables hold words, so mode 13 is found at byte 26 of each.
        const uint16_t at = static_cast<uint16_t>(2 * m);
        for (const auto& [table, value] : {std::pair{kn::ds_gfx_bank_top_table, g.bank_top},
                                           std::pair{kn::ds_gfx_page_size_table, g.page_size},
                                           std::pair{kn::ds_gfx_row_bytes_table, g.row_bytes},
                                           std::pair{kn::ds_gfx_base_seg_table, g.base_seg},
                                           std::pair{kn::ds_gfx_width_table, g.width},
                                           std::pair{kn::ds_gfx_height_table, g.height}}) {
            image_put(exe, static_cast<uint16_t>(table.off + at),
                      {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
        }
    }
    image_put(exe, kn::ds_card_video_modes.off, Bytes(CARD_VIDEO_MODES, CARD_VIDEO_MODES + 6));
    write_file(folder / "KN.EXE", plain_mz(exe));
    const Archive archive = build_archive({{"TITLE.PIC", {1, 2, 3}}});
    write_file(folder / "ARC", archive.data);
    write_file(folder / "ARC.DIR", directory_bytes(archive.entries));
    return folder;
}

void effects_start() {
    for (uint16_t n = 0; n <= 12; ++n)
        plant_ds_word(static_cast<uint16_t>(kn::ds_sfx_programs.off + 2 * n), static_cast<uint16_t>(0x7000 + n));
    kn::ds_sfx_on.set(1);
    // The recorder is added once per registry; adding it at every call would record each effect
    // several times. The list itself is emptied on every call.
    if (register_once(g_effect_observer)) kn::host_add_sfx_play_observer(effect_played);
    g_effects.clear();
}

std::string effects() {
    std::string out;
    for (int e : g_effects) {
        if (!out.empty()) out += ' ';
        out += std::to_string(e);
    }
    return out;
}

// Replaces whatever an earlier call set up: keys, callback and tick count all start anew.
void keys_at(const std::vector<TimedKey>& keys, void (*each_tick)(uint32_t tick)) {
    // A virtual clock of its own, put in afresh (another test's clock may have come and gone);
    // the last one lives until the process ends.
    delete g_clock;
    // The old clock is gone before the new one is built, so the two never exist together. On the
    // first call the pointer is null and the delete does nothing.
    g_clock = new VirtualClock();
    kn::host_reset_clock();
    kn::host_set_timer(0, kn::timer_interrupt);
    g_keys = keys;
    // Read after the clock is reset, so that key times count from this call.
    g_start_ticks = kn::bios_ticks();
    g_last_tick = 0;
    g_each_tick = each_tick;
    // Installed last: deliver_keys uses the key list, start tick and callback set above.
    kn::host_set_tick_observer(deliver_keys);
}

uint32_t ticks_since_keys_at() { return kn::bios_ticks() - g_start_ticks; }

}  // namespace kit
