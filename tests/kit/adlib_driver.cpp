// The fake ADLIB.COM and the recorder of OPL register writes.
#include "kit/adlib_driver.h"

#include <iomanip>
#include <ostream>

#include "host/host.h"
#include "sound/adlib.h"

namespace kit {

namespace {

// File offset of a driver address in segment 0B00h.
constexpr size_t at(uint16_t addr) { return addr - 0x0100u; }

// addr is a driver address, not a file offset, and must be 0x0100 or more or the index wraps.
// 0x0213 lands on byte 0x0113 of the image.
void put8(Bytes& b, uint16_t addr, uint8_t v) { b[at(addr)] = v; }
void put16(Bytes& b, uint16_t addr, uint16_t v) {
    b[at(addr)] = static_cast<uint8_t>(v);
    b[at(addr) + 1] = static_cast<uint8_t>(v >> 8);
}

// The list runs downward, so slot 17 has register offset 0 and slot 0 has 21. The jumps from 16 to
// 13 and from 8 to 5 skip offsets that belong to no operator on the chip.
constexpr uint8_t OFFSETS[18] = {21, 20, 19, 18, 17, 16, 13, 12, 11, 10, 9, 8, 5, 4, 3, 2, 1, 0};
// The high byte A5h, and 5Ah for the carriers below, is there to show up if a reader takes the
// whole word instead of its low byte.
constexpr uint16_t DEFAULT_MOD[13] = {0xA502, 0xA503, 0xA505, 0xA509, 0xA507, 0xA501, 0xA504,
                                      0xA506, 0xA514, 0xA500, 0xA501, 0xA501, 0xA500};
constexpr uint16_t DEFAULT_CAR[13] = {0x5A01, 0x5A07, 0x5A02, 0x5A0C, 0x5A03, 0x5A00, 0x5A08,
                                      0x5A02, 0x5A0A, 0x5A01, 0x5A00, 0x5A00, 0x5A01};
constexpr uint16_t EVENT_TYPES[6] = {2, 3, 4, 5, 7, 0x0B};

// Null while no OplLog lives; tap then drops what it is given.
std::vector<OplWrite>* g_log = nullptr;

// Writes to any chip but number 0 are left out of the record.
void tap(int chip, uint8_t reg, uint8_t value) {
    if (chip == 0 && g_log) g_log->push_back({reg, value});
}

}  // namespace

uint8_t fake_slot_offset(int slot) { return OFFSETS[slot]; }
uint8_t fake_slot_carrier(int slot) { return slot % 2 == 1 ? 0x5A : 0x00; }
// Two slots share a channel: 16 and 17 give channel 0, 0 and 1 give channel 8.
uint8_t fake_slot_channel(int slot) { return static_cast<uint8_t>(8 - slot / 2); }
uint8_t fake_voice_slot(int voice, bool carrier) { return static_cast<uint8_t>(16 - 2 * voice + (carrier ? 1 : 0)); }
// Voice 6 gives 01h and voice 10 gives 10h. A voice below 6 would shift by a negative count.
uint8_t fake_drum_bit(int voice) { return static_cast<uint8_t>(1u << (voice - 6)); }
uint16_t fake_default_param(bool carrier, int p) { return carrier ? DEFAULT_CAR[p] : DEFAULT_MOD[p]; }

// The default gives each remaining function a target of its own, such as 4111h for function 1, so
// a mixed-up table index shows.
uint16_t fake_function_target(int function) {
    switch (function) {
    case 0: return 0x08DC;
    case 19: return 0x1EE7;
    case 20: return 0x1FBF;
    case 21: return 0x223A;
    default: return static_cast<uint16_t>(0x4000 + 0x111 * function);
    }
}

uint16_t fake_function_args(int function) {
    switch (function) {
    case 0: return 0;
    case 19: return 3;
    case 20: return 1;
    case 21: return 3;
    default: return 2;
    }
}

uint16_t fake_event_type(int k) { return EVENT_TYPES[k]; }

Bytes adlib_signature() {
    const std::string s = "KESTRUN-FAKE-DRV-19";
    return Bytes(s.begin(), s.end());
}

Bytes adlib_driver_image() {
    Bytes b(kn::ADLIB_COM_BYTES);
    // Everything the driver builds or resets for itself starts as noise.
    uint32_t seed = 0xAD11B;
    // The fixed seed makes the noise the same in each call. The tables must be written after this
    // loop, which covers the whole image.
    for (auto& byte : b) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    // The two tables touch: 24 words from 0213h end where the argument words begin at 0243h.
    for (int f = 0; f < 24; ++f) {
        put16(b, static_cast<uint16_t>(0x0213 + 2 * f), fake_function_target(f));
        put16(b, static_cast<uint16_t>(0x0243 + 2 * f), fake_function_args(f));
    }
    put16(b, 0x02D7, FAKE_ADLIB_VERSION);
    const Bytes sig = adlib_signature();
    for (size_t i = 0; i < sig.size(); ++i) put8(b, static_cast<uint16_t>(0x02D9 + i), sig[i]);
    put16(b, 0x0576, FAKE_SEQ_COUNTDOWN);
    put16(b, 0x0578, 0);
    put16(b, 0x057A, 0);
    put8(b, 0x057C, 0);
    put16(b, 0x25CC, FAKE_LAYOUT_BASE);
    put16(b, 0x2C7C, 0x1234);  // sequencer state: the install and function 0 stop it
    put16(b, 0x2C7E, 0x5678);
    put16(b, 0x2C86, 0);       // melodic mode
    for (int k = 0; k < 6; ++k) put16(b, static_cast<uint16_t>(0x2C88 + 2 * k), EVENT_TYPES[k]);
    put16(b, 0x2C98, FAKE_CLOCK_RATE);
    // The table is indexed by the voice number itself, so the bytes for voices 0-5 stay noise.
    for (int v = 6; v <= 10; ++v) put8(b, static_cast<uint16_t>(0x2CB3 + v), fake_drum_bit(v));
    for (int p = 0; p < 13; ++p) {
        put16(b, static_cast<uint16_t>(0x2DBC + 2 * p), DEFAULT_MOD[p]);
        put16(b, static_cast<uint16_t>(0x2DD8 + 2 * p), DEFAULT_CAR[p]);
    }
    for (int v = 0; v < 9; ++v) {
        put8(b, static_cast<uint16_t>(0x2EF0 + 2 * v), fake_voice_slot(v, false));
        put8(b, static_cast<uint16_t>(0x2EF1 + 2 * v), fake_voice_slot(v, true));
    }
    put8(b, 0x2F02, 14);  // percussion voice 6: its own pair
    put8(b, 0x2F03, 15);
    // Voices 7-10 use one slot each, 5, 7, 9 and 11; the second byte of their pairs stays noise.
    for (int v = 7; v <= 10; ++v) put8(b, static_cast<uint16_t>(0x2EF6 + 2 * v), static_cast<uint8_t>(2 * v - 9));
    for (int s = 0; s < 18; ++s) {
        put8(b, static_cast<uint16_t>(0x2F0C + s), fake_slot_offset(s));
        put8(b, static_cast<uint16_t>(0x2F1E + s), fake_slot_carrier(s));
        put8(b, static_cast<uint16_t>(0x2F30 + s), fake_slot_channel(s));
    }
    return b;
}

void plant_adlib_signature() { plant_ds(0xE61A, adlib_signature()); }

void load_adlib() {
    load_synthetic();
    plant_adlib_signature();
    const std::filesystem::path dir = temp_dir("adlib");
    write_file(dir / "ADLIB.COM", adlib_driver_image());
    std::string error;
    const bool ok = kn::adlib_load((dir / "ADLIB.COM").string(), error);
    std::error_code ec;
    // The folder goes before the assertion, so a refused driver leaves no files behind.
    std::filesystem::remove_all(dir, ec);
    ASSERT_TRUE(ok) << error;
}

void install_adlib() {
    load_adlib();
    kn::adlib_install();
}

// Register 3 with value 7Fh prints as 03:=7F. The width holds for one item only, hence it is set
// twice, and the int conversion keeps the bytes from printing as characters.
std::ostream& operator<<(std::ostream& out, const OplWrite& w) {
    const auto flags = out.flags();
    out << std::hex << std::uppercase << std::setfill('0') << std::setw(2) << int{w.reg} << ":=" << std::setw(2)
        << int{w.value};
    out.flags(flags);
    return out;
}

namespace {
std::vector<OplWrite> g_writes;
}

// The list is shared by all OplLog objects, so a second one would empty the first one's record,
// and its end would stop the recording for both.
OplLog::OplLog() {
    g_writes.clear();
    g_log = &g_writes;
    kn::host_set_opl_tap(tap);
}

OplLog::~OplLog() {
    kn::host_set_opl_tap(nullptr);
    g_log = nullptr;
}

// The reference is to the live list: later writes appear in it and clear empties it.
const std::vector<OplWrite>& OplLog::writes() const { return g_writes; }

void OplLog::clear() { g_writes.clear(); }

// Writes are replayed in order, so the last one wins. The int elements keep -1 apart from a
// written FFh.
std::vector<int> OplLog::registers() const {
    std::vector<int> regs(256, -1);
    for (const OplWrite& w : g_writes) regs[w.reg] = w.value;
    return regs;
}

// A null driver leaves the folder without ADLIB.COM. The folder is not removed here.
std::filesystem::path adlib_game_folder(const std::string& tag, const Bytes* driver) {
    const std::filesystem::path dir = temp_dir(tag);
    SyntheticExe exe = synthetic_exe();
    image_put(exe, 0xE61A, adlib_signature());
    write_file(dir / "KN.EXE", plain_mz(exe));
    if (driver) write_file(dir / "ADLIB.COM", *driver);
    return dir;
}

}  // namespace kit

