// Test builders for the game shell.
#include "kit/shell.h"

#include "host/host.h"
#include "kit/gfx.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/interrupts.h"

namespace kit {

namespace {

constexpr uint16_t STREAMS = 20;

std::vector<int> g_effects;
bool g_effect_observer = false;

std::vector<TimedKey> g_keys;
uint32_t g_start_ticks = 0;
VirtualClock* g_clock = nullptr;

void effect_played(uint16_t program) { g_effects.push_back(program - 0x7000); }

void deliver_keys() {
    const uint32_t now = ticks_since_keys_at();
    for (const TimedKey& k : g_keys) {
        if (k.tick == now) kn::ds_kbd_char.set(k.key);
    }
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
        plant_ds(entry, {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i < 5 ? kn::STREAM_READ : 0),
                         static_cast<uint8_t>(i < 5 ? i : 0xFF)});
    }
    kn::ds_stream_last.set(static_cast<uint16_t>(kn::ds_stream_table + kn::STREAM_ENTRY_BYTES * (STREAMS - 1)));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    kn::host_set_game_dir(folder.string().c_str());
}

void effects_start() {
    for (uint16_t n = 0; n <= 12; ++n)
        plant_ds_word(static_cast<uint16_t>(kn::ds_sfx_programs.off + 2 * n), static_cast<uint16_t>(0x7000 + n));
    kn::ds_sfx_on.set(1);
    if (!g_effect_observer) kn::host_add_sfx_play_observer(effect_played);
    g_effect_observer = true;
    g_effects.clear();
}

std::string effects() {
    std::string out;
    for (int e : g_effects) out += (out.empty() ? "" : " ") + std::to_string(e);
    return out;
}

void keys_at(const std::vector<TimedKey>& keys) {
    if (g_clock == nullptr) g_clock = new VirtualClock();  // lives for the rest of the test
    kn::host_reset_clock();
    kn::host_set_timer(0, kn::timer_interrupt);
    g_keys = keys;
    g_start_ticks = kn::bios_ticks();
    kn::host_set_tick_observer(deliver_keys);
}

uint32_t ticks_since_keys_at() { return kn::bios_ticks() - g_start_ticks; }

}  // namespace kit
