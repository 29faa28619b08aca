// The AdLib driver's file check and load, resident install, INT 65h entry and dispatcher,
// function 0, installed test and timer clock.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "host/host.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"
#include "sound/adlib.h"

namespace kn {

namespace {

// Where the signature lies in the file (0B00:02D9 once loaded).
constexpr uint32_t SIGNATURE_IN_FILE = 0x02D9 - 0x0100;
constexpr uint16_t SIGNATURE_BYTES = 19;

// INT 65h function targets of the driver (code offsets in its function table).
constexpr uint16_t TARGET_INIT = 0x08DC;
constexpr uint16_t TARGET_NOTE_ON = 0x1EE7;
constexpr uint16_t TARGET_NOTE_OFF = 0x1FBF;
constexpr uint16_t TARGET_SET_TIMBRE = 0x223A;

constexpr uint16_t POOL_RECORDS = 409;
constexpr uint16_t POOL_RECORD_BYTES = 10;
constexpr uint16_t CARD_PORT = 0x0388;

// Driver data offsets of the event list.
constexpr uint16_t EVENT_LIST = 0x031E;
constexpr uint16_t EVENT_ENTRIES = 54;

void data_wr16(uint16_t off, uint16_t v) { seg_wr16(drv_data_seg, off, v); }

bool sequencer_running() { return drv_seq_state_a.get() != 0 && drv_seq_state_b.get() != 0; }

// The program segment prefix the driver finds when DOS starts it.
void build_psp() {
    for (uint16_t i = 0; i < drv_psp.size; ++i) drv_psp.set_byte(i, 0);
    const struct {
        uint16_t at;
        std::vector<uint8_t> bytes;
    } fields[] = {
        {0x0000, {0xCD, 0x20}},                    // INT 20h
        {0x0002, {0x00, 0xA0}},                    // top of memory A000h
        {0x0005, {0x9A, 0xF0, 0xFE, 0x1D, 0xF0}},  // far call F01D:FEF0 (the word at 6: segment size)
        {0x0050, {0xCD, 0x21, 0xCB}},              // INT 21h, RETF
        {0x0080, {0x00, 0x0D}},                    // empty command tail
    };
    for (const auto& f : fields)
        for (size_t i = 0; i < f.bytes.size(); ++i)
            drv_psp.set_byte(static_cast<uint16_t>(f.at + i), f.bytes[i]);
}

}  // namespace

uint32_t adlib_digest(const uint8_t* data, size_t size) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x01000193u;
    }
    return h;
}

// ---- File check and load.

bool adlib_load(const std::string& path, std::string& error) {
    // Port: a file that could not be opened was "cannot open" and its path alone, and one that
    // could not be read (a folder of the name) "is not the Ad Lib sound driver"; both now give
    // the host's reason, as KN.EXE's loader does. Only a regular file is opened: a pipe at the
    // name held the start-up until something wrote to it, and is now a file that cannot be read.
    FileFailure failure;
    std::FILE* file = host_open_file(path.c_str(), "rb", &failure);
    if (!file) {
        // What stands at the name is no file to read; the system's refusal is the open's.
        const bool no_file = failure.why == FileFailure::Why::NotRegular || failure.error == EISDIR;
        error = (no_file ? "cannot read " : "cannot open ") + path + ": " + host_failure_reason(failure);
        return false;
    }
    // One byte more than the driver has, so that a longer file shows.
    std::vector<uint8_t> bytes(ADLIB_COM_BYTES + 1);
    errno = 0;
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const int read_error = std::ferror(file) ? errno : -1;
    std::fclose(file);
    if (read_error >= 0) {
        error = "cannot read " + path + ": " + host_file_reason(read_error, false);
        return false;
    }
    bytes.resize(got);

    // The genuine driver is known by its signature, compared with the game's own copy of it
    // (KN.EXE is loaded first); a build given the FNV-1a digest of the genuine file checks that too.
    bool accepted = got == ADLIB_COM_BYTES;
    for (uint16_t i = 0; accepted && i < SIGNATURE_BYTES; ++i)
        accepted = bytes[SIGNATURE_IN_FILE + i] == ds_adlib_signature.byte(i);
#ifdef KN_ADLIB_DIGEST
    accepted = accepted && adlib_digest(bytes.data(), bytes.size()) == static_cast<uint32_t>(KN_ADLIB_DIGEST);
#endif
    if (!accepted) {
        error = path + " is not the Ad Lib sound driver V1.51 (13,280 bytes) that the port translates";
        return false;
    }
    build_psp();
    for (uint16_t i = 0; i < ADLIB_COM_BYTES; ++i) drv_image.set_byte(i, bytes[i]);
    return true;
}

// ---- Install.

void adlib_install() {
    const uint16_t b = drv_layout_base.get();
    const uint8_t a = drv_tail_length.get();
    const uint16_t pool = static_cast<uint16_t>(b + 0x0300);
    const uint16_t end = static_cast<uint16_t>(b + 0x28C0);
    drv_layout_25C2.set(5);
    drv_layout_25C6.set(drv_seg);
    drv_layout_25CA.set(pool);
    drv_layout_25D0.set(pool);
    drv_layout_25D2.set(end);
    const uint16_t free = static_cast<uint16_t>(drv_psp_top.get() - end);
    drv_layout_free.set(free);
    drv_layout_25C8.set(static_cast<uint16_t>(b + 0x02FC - ((a + 4) & 0xFFFE)));
    if (free < POOL_RECORDS * POOL_RECORD_BYTES) adl_not_ported("main: the buffer-too-large exit");
    if (adl_driver_installed() != 0) adl_not_ported("main: the already-installed exit");

    drv_data_far.set(FarPtr(drv_data_seg, pool));
    ivt_set(ivt_int65, drv_int65_entry.far());
    drv_pool_start.set(pool);
    drv_pool_count.set(POOL_RECORDS);
    adl_sound_cold_init(CARD_PORT);
    adl_clock_install();
}

void adl_install_int65() {
    if (adl_driver_installed() != 0) return;
    drv_data_far.set(FarPtr(drv_data_seg, drv_pool_start.get()));
    ivt_set(ivt_int65, drv_int65_entry.far());
}

void adl_driver_setup(uint16_t pool_start, uint16_t pool_bytes, uint16_t port) {
    drv_pool_start.set(pool_start);
    drv_pool_count.set(static_cast<uint16_t>(pool_bytes / POOL_RECORD_BYTES));
    adl_sound_cold_init(port);
    adl_clock_install();
}

void adl_sound_cold_init(uint16_t port) {
    drv_card_port.set(port);
    adl_init_fnums();
    adl_snd_output(0x01, 0x20);  // waveform select enabled
    adl_snd_output(0x04, 0xE0);  // timers masked and reset
    adl_sound_warm_init();
}

void adl_pit_set_ch0(uint16_t divisor) { host_set_timer(divisor, timer_interrupt); }

void adl_clock_install() {
    drv_seq_state_b.set(0);
    adl_pit_set_ch0(0);
    drv_clock_chain.set(1);
    drv_clock_increment.set(0);
    drv_clock_accum.set(0);
    drv_clock_saved_int08.set(ivt_get(ivt_int08));
    ivt_set(ivt_int08, drv_clock_isr.far());
}

uint16_t adl_driver_installed() {
    const FarPtr v = ivt_get(ivt_int65);
    for (uint16_t i = 0; i < SIGNATURE_BYTES; ++i) {
        const uint16_t at = static_cast<uint16_t>(v.off() - 22 + i);
        if (seg_rd8(v.seg(), at) != drv_signature.byte(i)) return 0;
    }
    return seg_rd16(v.seg(), static_cast<uint16_t>(v.off() - 24));
}

bool adlib_is_clock_isr(FarPtr handler) { return handler == drv_clock_isr.far(); }

bool adlib_is_int65(FarPtr handler) { return handler == drv_int65_entry.far(); }

void adl_not_ported(const char* what) {
    host_fatal("ADLIB.COM: %s is not ported (KN.EXE never reaches it)", what);
}

// ---- INT 65h.

void int65(uint16_t function, FarPtr args) {
    const FarPtr v = ivt_get(ivt_int65);
    if (!adlib_is_int65(v))
        host_fatal("INT 65h: no Ad Lib sound driver is installed (vector %04X:%04X)", v.seg(), v.off());
    adl_int65_handler(function, args);
}

void adl_int65_handler(uint16_t function, FarPtr args) {
    if (static_cast<uint16_t>(2 * function) >= 47)
        adl_not_ported("int65_handler: the bad-function-number message (INT 21h 09h)");
    const uint16_t target = drv_fn_targets.word(function);
    const uint16_t count = drv_fn_arg_counts.word(function);
    uint16_t a[5] = {};
    for (uint16_t i = 0; i < count && i < 5; ++i) a[i] = far_rd16(args, static_cast<uint16_t>(2 * i));
    switch (target) {
    case TARGET_INIT: adl_fn_init(); break;
    case TARGET_NOTE_ON: adl_note_on(a[0], a[1]); break;
    case TARGET_NOTE_OFF: adl_note_off(a[0]); break;
    case TARGET_SET_TIMBRE: adl_set_voice_timbre(a[0], FarPtr(a[2], a[1])); break;
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "INT 65h function %Xh (%04x)", function & 0x7FFFu, target);
        adl_not_ported(text);
    }
    }
}

// ---- Function 0 and the sequencer's bookkeeping.

void adl_set_fn0a_value(uint16_t value) { drv_fn0a_value.set(value); }

void adl_init_event_queue() {
    for (uint16_t k = 0; k < EVENT_ENTRIES; ++k) {
        const uint16_t next = static_cast<uint16_t>(EVENT_LIST + 10 * (k + 1));
        drv_event_list.set_word(static_cast<uint16_t>(5 * k), next);
    }
    drv_event_list_end.set(0);
    drv_event_2B04.set(0);
    drv_event_list_head.set(EVENT_LIST);
}

void adl_init_event_pool() {
    const uint16_t start = drv_pool_start.get();
    const uint16_t count = drv_pool_count.get();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t at = static_cast<uint16_t>(start + POOL_RECORD_BYTES * i);
        data_wr16(at, i + 1 < count ? static_cast<uint16_t>(at + POOL_RECORD_BYTES) : 0);
    }
    drv_pool_free_head.set(start);
}

void adl_init_voice_state() {
    for (uint16_t i = 0; i < drv_seq_2C80.size; ++i) drv_seq_2C80.set_byte(i, 0);
    for (uint16_t v = 0; v < 11; ++v) drv_voice_states.set_byte(static_cast<uint16_t>(5 * v), 1);
}

void adl_clear_voice_flags() {
    for (uint16_t i = 0; i < drv_voice_flags.size; ++i) drv_voice_flags.set_byte(i, 0);
}

void adl_set_tempo(uint16_t tempo) {
    if (tempo < 19) tempo = 19;
    drv_tempo.set(tempo);
    const int32_t clocks = adl_lmul(tempo, drv_clock_rate.get());
    drv_tempo_clocks.set(clocks == 0 ? 0 : static_cast<uint16_t>(adl_ldiv(clocks, 60)));
    if (drv_seq_state_a.get() != 0) adl_not_ported("set_clock_rate (160f): the driver's sequencer");
}

void adl_fn_init() {
    drv_seq_state_a.set(0);
    drv_seq_state_b.set(0);
    adl_sound_warm_init();
    const uint16_t wave = drv_wave_select.get();
    if (drv_perc_mode.get() != 0) adl_sound_warm_init();
    drv_perc_mode.set(0);
    drv_drum_bits.set(0);
    drv_percussion.set(0);
    adl_snd_s_am_vib_rhythm();
    adl_init_slot_params();
    adl_set_wave_sel(wave);
    adl_set_fn0a_value(0);
    adl_init_event_queue();
    adl_init_event_pool();
    adl_init_voice_state();
    adl_clear_voice_flags();
    adl_clear_event_ptrs();
    adl_set_tempo(90);
}

// ---- The clock on INT 08h.

uint16_t adl_seq_tick() {
    if (sequencer_running()) adl_not_ported("seq_tick (0cf8): the driver's sequencer");
    return 0xFFFF;
}

void adl_clock_isr() {
    const uint32_t sum = uint32_t{drv_clock_accum.get()} + drv_clock_increment.get();
    drv_clock_accum.set(static_cast<uint16_t>(sum));
    if (static_cast<uint16_t>((sum >> 16) + drv_clock_chain.get()) != 0)
        run_int8_handler(drv_clock_saved_int08.get());

    const uint16_t low = static_cast<uint16_t>(drv_ticks_low.get() + 1);
    drv_ticks_low.set(low);
    if (low == 0) {
        const uint16_t high = static_cast<uint16_t>(drv_ticks_high.get() + 1);
        drv_ticks_high.set(high > 0x7FFF ? 0 : high);
    }

    const uint16_t countdown = static_cast<uint16_t>(drv_seq_countdown.get() - 1);
    drv_seq_countdown.set(countdown);
    if (countdown == 0 && drv_seq_guard.get() == 0) {
        drv_seq_guard.set(1);
        drv_seq_countdown.set(adl_seq_tick());
        drv_seq_guard.set(0);
    }
}

// ---- Small routines of the driver.

void adl_snd_output(uint8_t reg, uint8_t value) { host_opl_write(reg, value); }

int32_t adl_lmul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t adl_ldiv(int32_t dividend, int32_t divisor) {
    if (divisor == 0) div_error();
    if (dividend == INT32_MIN && divisor == -1) return INT32_MIN;
    return dividend / divisor;
}

uint8_t adl_inp() { return 6; }

}  // namespace kn
