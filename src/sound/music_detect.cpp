// Sound-card detection for the music player: the MPU-401, AdLib driver and CMS probes, the
// back-end table, the timbre bank and the music player's file routines.
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "sound/adlib.h"
#include "sound/music.h"
#include "sound/speaker_port.h"
#include "sound/speaker_voices.h"

namespace kn {

namespace {

// The MPU-401's ports: data, and command (written) or status (read).
constexpr uint16_t MPU_DATA = 0x330;
constexpr uint16_t MPU_COMMAND = 0x331;
constexpr uint8_t MPU_BUSY = 0x40;     // status: not ready for a command
constexpr uint8_t MPU_EMPTY = 0x80;    // status: no data to read
constexpr uint8_t MPU_ACK = 0xFE;
constexpr uint16_t MPU_WAIT_READS = 20000;

// The card probe's ports, as offsets added to the low byte of ds_card_port.
constexpr uint8_t CARD_TEST = 0x06;       // CMS test register, DSP reset
constexpr uint8_t CARD_FM_INDEX = 0x08;   // FM register index (write), FM status (read)
constexpr uint8_t CARD_FM_DATA = 0x09;
constexpr uint8_t CARD_READ = 0x0A;       // CMS test read-back, DSP data
constexpr uint8_t CARD_DSP_WRITE = 0x0C;  // DSP command or data; bit 7 of its status: busy
constexpr uint8_t CARD_DSP_READY = 0x0E;  // bit 7: the DSP has a byte to read
constexpr uint16_t DSP_WAIT_READS = 512;
constexpr uint16_t FM_WAIT_READS = 64;
constexpr uint16_t DSP_RESET_POLLS = 20;

// Bytes of the timbre bank file: the program map, then 16 timbres of 52 bytes.
constexpr uint16_t PROGRAM_MAP_BYTES = 128;
constexpr uint16_t TIMBRE_BANK_BYTES = 832;
constexpr uint16_t CMS_DRIVER_BYTES = 4855;

// Its signature's place before the entry, and the version word before that.
constexpr uint16_t SIGNATURE_BEFORE_ENTRY = 22;
constexpr uint16_t VERSION_BEFORE_ENTRY = 24;

// No sound card is emulated: every port of the probes is absent.
uint8_t port_in(uint16_t port) { return no_device_in(port); }
void port_out(uint16_t port, uint8_t value) { no_device_out(port, value); }

// The probe adds its offsets to the base port's low byte, with no carry into the high byte.
uint16_t card_port(uint8_t offset) {
    const uint16_t base = ds_card_port.get();
    return static_cast<uint16_t>((base & 0xFF00) | static_cast<uint8_t>(base + offset));
}

// Reads the MPU-401's status until `bit` is clear: whether it cleared in time.
bool mpu_wait_clear(uint8_t bit) {
    for (uint16_t i = 0; i < MPU_WAIT_READS; ++i) {
        if ((port_in(MPU_COMMAND) & bit) == 0) return true;
    }
    return false;
}

void fill_backend(uint16_t voices, CsAddr note_on, CsAddr note_off, CsAddr program, uint16_t device) {
    ds_music_voices.set(voices);
    ds_music_note_on.set(note_on.far());
    ds_music_note_off.set(note_off.far());
    ds_music_program.set(program.far());
    ds_music_device.set(device);
}

}  // namespace

uint16_t sound_detect(uint16_t flags, FarPtr cms_buffer, FarPtr timbre_buffer) {
    ds_music_playing.set(0);
    speaker_music_reset();
    if ((flags & DETECT_MPU401) && mpu_reset() != 0) {
        fill_backend(16, cs_mt32_note_on, cs_mt32_note_off, cs_mt32_program, MUSIC_MT32);
        return MUSIC_MT32;
    }
    if ((flags & DETECT_ADLIB) && adlib_driver_present() != 0) {
        adlib_driver_init();
        fill_backend(9, cs_adlib_note_on, cs_adlib_note_off, cs_adlib_program, MUSIC_ADLIB);
        adlib_load_bin(timbre_buffer);
        return MUSIC_ADLIB;
    }
    if ((flags & DETECT_CMS) && cms_detect() != 0) {
        const uint16_t handle = mus_open(ds_cms_driver_name.off);
        if (static_cast<int16_t>(handle) > 0) {
            ds_cms_buffer.set(cms_buffer);
            mus_read(handle, cms_buffer, CMS_DRIVER_BYTES);
            mus_close(handle);
            cms_driver_init();
        }
    }
    const uint16_t device = rd8(bios_machine_id) == BIOS_MACHINE_TANDY ? (flags & DETECT_TANDY) : 0;
    fill_backend(static_cast<uint16_t>(2 * device + 1), cs_spk_note_on, cs_spk_note_off,
                 cs_spk_program, device);
    return device;
}

void adlib_load_bin(FarPtr timbre_buffer) {
    const uint16_t handle = mus_open(ds_timbre_bank_name.off);
    // A failed open gives FFFFh, not 0: the reads then fail and the map and bank stay as they were.
    if (handle == 0) return;
    ds_timbre_bank.set(timbre_buffer);
    mus_read(handle, ds_far(ds_program_map.off), PROGRAM_MAP_BYTES);
    mus_read(handle, ds_timbre_bank.get(), TIMBRE_BANK_BYTES);
    // Port: the DOS game left the bank file open. Detection runs at every start of the title
    // music, which the full title sequence repeats after each idle demonstration, so the DOS
    // handles would run out; the file is closed after its reads.
    if (handle != 0xFFFF) mus_close(handle);
}

void adlib_driver_init() { int65(ADLIB_INIT, FarPtr()); }

void adlib_call(uint16_t voice, uint16_t offset, uint16_t segment) {
    StackLocal args(6);
    ds_wr16(args.offset, voice);
    ds_wr16(static_cast<uint16_t>(args.offset + 2), offset);
    ds_wr16(static_cast<uint16_t>(args.offset + 4), segment);
    int65(ADLIB_SET_TIMBRE, args.far());
}

void cms_driver_init() { sound_parked("cms_driver_init (CMS.DRV)"); }

uint16_t mus_open(uint16_t name) { return static_cast<uint16_t>(dos_open(name, "rb", false)); }

uint16_t mus_read(uint16_t handle, FarPtr buffer, uint16_t count) {
    bool ok = false;
    const uint16_t n = dos_read_handle(static_cast<int16_t>(handle), buffer, count, &ok);
    return ok ? n : 0;
}

void mus_close(uint16_t handle) { dos_close_handle(static_cast<int16_t>(handle)); }

// ---- MPU-401.

uint16_t mpu_command(uint8_t command) {
    if (!mpu_wait_clear(MPU_BUSY)) return 0;
    port_out(MPU_COMMAND, command);
    mpu_wait_clear(MPU_EMPTY);
    return port_in(MPU_DATA) == MPU_ACK ? MPU_ACK : 0;
}

uint16_t mpu_reset() {
    mpu_command(MPU_RESET);
    return mpu_command(MPU_RESET);
}

// ---- The AdLib driver.

uint16_t adlib_driver_present() {
    const FarPtr entry = ivt_get(ivt_int65);
    const uint16_t entry_off = entry.off();
    const uint16_t entry_seg = entry.seg();
    const uint16_t first = static_cast<uint16_t>(entry_off - SIGNATURE_BEFORE_ENTRY);
    for (uint16_t i = 0; i < ds_adlib_signature.size; ++i) {
        if (seg_rd8(entry_seg, static_cast<uint16_t>(first + i)) != ds_adlib_signature.byte(i)) return 0;
    }
    return seg_rd16(entry_seg, static_cast<uint16_t>(entry_off - VERSION_BEFORE_ENTRY));
}

// ---- The CMS and Sound Blaster probe.

void cms_opl_delay() {
    for (int i = 0; i < 5; ++i) port_in(card_port(CARD_FM_INDEX));
}

void cms_opl_write(uint16_t reg_value) {
    port_out(card_port(CARD_FM_INDEX), static_cast<uint8_t>(reg_value >> 8));
    cms_opl_delay();
    port_out(card_port(CARD_FM_DATA), static_cast<uint8_t>(reg_value));
    cms_opl_delay();
}

bool cms_opl_wait(uint8_t mask, uint8_t value) {
    for (uint16_t i = 0; i < FM_WAIT_READS; ++i) {
        if (((port_in(card_port(CARD_FM_INDEX)) ^ value) & mask) == 0) return true;
    }
    return false;
}

bool cms_dsp_write(uint8_t value) {
    for (uint16_t i = 0; i < DSP_WAIT_READS; ++i) {
        if ((port_in(card_port(CARD_DSP_WRITE)) & 0x80) == 0) {
            port_out(card_port(CARD_DSP_WRITE), value);
            return true;
        }
    }
    return false;
}

bool cms_dsp_read(uint8_t* value) {
    for (uint16_t i = 0; i < DSP_WAIT_READS; ++i) {
        if (port_in(card_port(CARD_DSP_READY)) & 0x80) {
            *value = port_in(card_port(CARD_READ));
            return true;
        }
    }
    return false;
}

namespace {

// The CMS test and the DSP reset and test: 1 for a CMS, 5 for a DSP, else 0.
uint16_t cms_card_kind() {
    port_out(card_port(CARD_TEST), 0xC6);
    port_out(card_port(CARD_READ), 0xC5);
    if (port_in(card_port(CARD_READ)) == 0xC6) {
        port_out(card_port(CARD_TEST), 0x39);
        port_out(card_port(CARD_READ), 0x3A);
        if (port_in(card_port(CARD_READ)) == 0x39) return 1;
    }
    port_out(card_port(CARD_TEST), 1);
    for (int i = 0; i < 4; ++i) port_in(card_port(CARD_TEST));
    port_out(card_port(CARD_TEST), 0);
    for (uint16_t i = 0; i < DSP_RESET_POLLS; ++i) {
        if ((port_in(card_port(CARD_DSP_READY)) & 0x80) && port_in(card_port(CARD_READ)) == 0xAA) return 5;
    }
    if (!cms_dsp_write(0xC6)) return 0;
    uint8_t answer = 0;
    return cms_dsp_read(&answer) && answer == 0x39 ? 5 : 0;
}

}  // namespace

uint16_t cms_detect() {
    const uint16_t result = cms_card_kind();
    // The FM chip's timer 1: started masked, its status must show it idle, then expired.
    cms_opl_write(0x0100);
    cms_opl_write(0x0460);
    cms_opl_write(0x0480);
    if (!cms_opl_wait(0xE0, 0x00)) return result;
    cms_opl_write(0x02FF);
    cms_opl_write(0x0421);
    if (!cms_opl_wait(0xE0, 0xC0)) return result;
    cms_opl_write(0x0460);
    cms_opl_write(0x0480);
    return static_cast<uint16_t>(result | 2);
}

}  // namespace kn
