// A fake ADLIB.COM for the tests: 13,280 bytes with the driver's tables at their offsets, filled
// with deliberately non-standard contents (so that code holding copies of the genuine tables
// fails), and a recorder of the OPL register writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// ---- The fake driver's contents, for computing expected values.
inline constexpr uint16_t FAKE_ADLIB_VERSION = 0x0197;
inline constexpr uint16_t FAKE_LAYOUT_BASE = 0x0E80;  // word at 0B00:25CC
inline constexpr uint16_t FAKE_CLOCK_RATE = 0x0120;   // word at 0B00:2C98
inline constexpr uint16_t FAKE_SEQ_COUNTDOWN = 3;     // word at 0B00:0576
// Register offset, carrier flag and channel of each operator slot (reversed from the chip's
// usual order: voice v is modulator slot 16 - 2v and carrier slot 17 - 2v on channel v).
uint8_t fake_slot_offset(int slot);
uint8_t fake_slot_carrier(int slot);  // 5Ah for carriers, 0 for modulators
uint8_t fake_slot_channel(int slot);
uint8_t fake_voice_slot(int voice, bool carrier);
// Drum bit of percussion voice 6-10.
uint8_t fake_drum_bit(int voice);
// Default parameter word p (0-12) of modulators or carriers; only the low byte counts.
uint16_t fake_default_param(bool carrier, int p);
// The INT 65h function table: code offset and argument words of function 0-23.
uint16_t fake_function_target(int function);
uint16_t fake_function_args(int function);
// The six event type words at 0B00:2C88.
uint16_t fake_event_type(int k);

// The fake driver's 19-byte signature (at file offset 1D9h).
Bytes adlib_signature();
// The 13,280 bytes of the fake driver.
Bytes adlib_driver_image();
// Plants the signature as the game's copy at DS:E61A.
void plant_adlib_signature();
// Loads the synthetic KN.EXE, plants the signature and loads the fake driver (fails the test
// when the driver is refused). Does not install it.
void load_adlib();
// load_adlib, then kn::adlib_install.
void install_adlib();

// ---- OPL register writes of the music chip, recorded through the host's tap while it lives.
struct OplWrite {
    uint8_t reg;
    uint8_t value;
    friend bool operator==(const OplWrite&, const OplWrite&) = default;
};
std::ostream& operator<<(std::ostream& out, const OplWrite& w);

class OplLog {
public:
    OplLog();
    ~OplLog();
    OplLog(const OplLog&) = delete;
    OplLog& operator=(const OplLog&) = delete;

    const std::vector<OplWrite>& writes() const;
    void clear();
    // The last value written to each register, -1 where none was written.
    std::vector<int> registers() const;
};

// A game folder whose KN.EXE (plain) carries the fake driver's signature as the game's copy, so
// that the fake driver loads after it; with ADLIB.COM of the given bytes when they are given.
std::filesystem::path adlib_game_folder(const std::string& tag, const Bytes* driver);

}  // namespace kit
