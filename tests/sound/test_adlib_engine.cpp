// The AdLib driver's OPL2 engine below the INT 65h functions: the level scaling, single
// parameter writes, global settings and the percussion paths the game itself never takes.
#include <algorithm>

#include "kit/adlib_driver.h"
#include "machine/addresses.h"
#include "sound/adlib.h"

namespace {

using kit::OplWrite;
using Writes = std::vector<OplWrite>;

void set_slot_param(uint16_t slot, uint16_t p, uint8_t v) {
    kn::seg_wr8(0x0B00, static_cast<uint16_t>(0x2DF4 + 14 * slot + p), v);
}

void set_volume(uint16_t slot, uint8_t numerator, uint8_t denominator) {
    kn::seg_wr8(0x0B00, static_cast<uint16_t>(0x2D94 + 2 * slot), numerator);
    kn::seg_wr8(0x0B00, static_cast<uint16_t>(0x2D95 + 2 * slot), denominator);
}

TEST(AdlibEngine, OutputLevelIsScaledByTheSlotVolume) {
    kit::install_adlib();
    // Slot 0: register offset 15h in the fake driver.
    const struct {
        uint8_t numerator, denominator, level;
        uint8_t written;  // KSL 1 in bits 6-7
    } cases[] = {
        {1, 1, 0x21, 0x40 | 0x21},
        {1, 2, 32, 0x40 | 47},  // attenuation 31 halved and rounded: 16 steps
        {3, 4, 10, 0x40 | 23},  // (4 + 2 * 53 * 3) / 8 = 40
        {0, 5, 0, 0x40 | 63},   // volume 0: silent
    };
    for (const auto& c : cases) {
        set_volume(0, c.numerator, c.denominator);
        set_slot_param(0, 0, 1);
        set_slot_param(0, 8, c.level);
        kit::OplLog log;
        kn::adl_snd_s_ksl_level(0);
        EXPECT_EQ(log.writes(), (Writes{{0x55, c.written}})) << int{c.numerator} << "/" << int{c.denominator};
    }
}

TEST(AdlibEngineDeathTest, AZeroVolumeDenominatorIsADivideError) {
    kit::install_adlib();
    set_volume(3, 1, 0);
    EXPECT_FATAL(kn::adl_snd_set_all_prm(3), "run-time error R6003\n- integer divide by 0");
}

TEST(AdlibEngine, EachParameterWritesOnlyItsRegister) {
    kit::install_adlib();
    // Slot 0 is a modulator (offset 15h, channel 8), slot 1 a carrier (offset 14h).
    const struct {
        uint16_t slot, param;
        int reg;  // -1: nothing written
    } cases[] = {
        {0, 0, 0x55}, {0, 1, 0x35}, {0, 2, 0xC8}, {0, 3, 0x75}, {0, 4, 0x95}, {0, 5, 0x35},
        {0, 6, 0x75}, {0, 7, 0x95}, {0, 8, 0x55}, {0, 9, 0x35}, {0, 10, 0x35}, {0, 11, 0x35},
        {0, 12, 0xC8}, {0, 13, 0xF5}, {0, 14, 0xBD}, {0, 15, 0xBD}, {0, 16, 0x08}, {0, 17, 0xBD},
        {0, 18, -1}, {1, 2, -1}, {1, 12, -1}, {1, 0, 0x54},
    };
    for (const auto& c : cases) {
        kit::OplLog log;
        kn::adl_snd_set_prm(c.slot, c.param);
        if (c.reg < 0) {
            EXPECT_TRUE(log.writes().empty()) << c.slot << "/" << c.param;
        } else {
            ASSERT_EQ(log.writes().size(), 1u) << c.slot << "/" << c.param;
            EXPECT_EQ(log.writes()[0].reg, c.reg) << c.slot << "/" << c.param;
        }
    }
    // Setting a parameter stores its low byte first: sustain level 9 with the default release 6.
    kit::OplLog log;
    kn::adl_set_slot_prm(0, 4, 0x0709);
    EXPECT_EQ(log.writes(), (Writes{{0x95, 0x96}}));
}

TEST(AdlibEngine, GlobalSettings) {
    kit::install_adlib();
    kit::OplLog log;
    kit::plant_far(kn::FarPtr(0x6000, 0), {1, 0xEE, 7, 0xEE, 0});
    kn::adl_set_gparam(kn::FarPtr(0x6000, 0));
    EXPECT_EQ(log.writes(), (Writes{{0xBD, 0x80}, {0xBD, 0xC0}, {0x08, 0x00}}));

    const struct {
        uint16_t asked, range, steps;
    } ranges[] = {{3, 3, 75}, {12, 12, 300}, {20, 12, 300}};
    for (const auto& r : ranges) {
        kn::adl_set_pitch_range(r.asked);
        EXPECT_EQ(kn::seg_rd16(0x0B00, 0x31C6), r.range);
        EXPECT_EQ(kn::seg_rd16(0x0B00, 0x31C8), r.steps);
    }

    kn::seg_wr16(0x0B00, 0x2C7C, 0);
    const struct {
        uint16_t asked, tempo, clocks;
    } tempos[] = {{10, 19, 19 * 288 / 60}, {19, 19, 91}, {120, 120, 576}};
    for (const auto& t : tempos) {
        kn::adl_set_tempo(t.asked);
        EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C78), t.tempo);
        EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C76), t.clocks);
    }
}

TEST(AdlibEngine, PercussionModeNotesAndTimbres) {
    kit::install_adlib();
    kit::OplLog log;
    kn::adl_set_mode(1);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C86), 1);
    // Mode changed: a warm init (keys off) first, then the tom and snare tuned a fifth apart.
    EXPECT_EQ(log.writes()[0], (OplWrite{0xB0, 0}));
    const std::vector<OplWrite>& w = log.writes();
    const auto tuned = std::find(w.begin(), w.end(), OplWrite{0xA6, 0});
    ASSERT_NE(tuned, w.end());
    EXPECT_EQ(Writes(tuned, tuned + 11),
              (Writes{{0xA6, 0}, {0xB6, 0}, {0xA7, 0}, {0xB7, 0}, {0xA8, 0}, {0xB8, 0},
                      {0xA8, 0x57}, {0xB8, 0x09}, {0xA7, 0x03}, {0xB7, 0x0A}, {0xBD, 0x20}}));
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2CBE + 7), 31);
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2CBE + 8), 24);

    // Tom (voice 8) at note 57 retunes the snare to note 64; no key bits; its drum bit (4) in BDh.
    log.clear();
    kn::adl_note_on(8, 9);
    EXPECT_EQ(log.writes(), (Writes{{0xA8, 0x43}, {0xB8, 0x12}, {0xA7, 0xB1}, {0xB7, 0x15}, {0xBD, 0x24}}));
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2CBE + 7), 64);
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2CC9 + 8), 0);
    log.clear();
    kn::adl_note_on(9, 30);  // cymbal: only its drum bit
    kn::adl_note_off(8);
    EXPECT_EQ(log.writes(), (Writes{{0xBD, 0x2C}, {0xBD, 0x28}}));
    log.clear();
    kn::adl_note_on(6, 0);  // bass drum on channel 6 at note 48
    EXPECT_EQ(log.writes(), (Writes{{0xA6, 0x57}, {0xB6, 0x11}, {0xBD, 0x29}}));

    // Timbres: voice 6 takes its own pair of slots (14, 15), voice 7 one slot (5), voice 11 none.
    kit::Bytes t(56, 0);
    t[2 * 1] = 0x0C;   // modulator multiple
    t[26 + 2] = 0x0D;  // carrier multiple
    kit::plant_far(kn::FarPtr(0x6000, 0), t);
    const auto slot_multiple = [](int slot) {
        return kit::OplWrite{static_cast<uint8_t>(0x20 + kit::fake_slot_offset(slot)), 0};
    };
    log.clear();
    kn::adl_set_voice_timbre(6, kn::FarPtr(0x6000, 0));
    std::vector<int> r = log.registers();
    EXPECT_EQ(r[slot_multiple(14).reg], 0x0C);
    EXPECT_EQ(r[slot_multiple(15).reg], 0x0D);
    log.clear();
    kn::adl_set_voice_timbre(7, kn::FarPtr(0x6000, 0));
    r = log.registers();
    EXPECT_EQ(r[slot_multiple(5).reg], 0x0C);
    EXPECT_EQ(log.writes().size(), 7u);  // a carrier slot in the fake: no C0h write
    log.clear();
    kn::adl_set_voice_timbre(11, kn::FarPtr(0x6000, 0));
    EXPECT_TRUE(log.writes().empty());
}

TEST(AdlibEngine, SmallRoutines) {
    kit::install_adlib();
    kit::OplLog log;
    kn::adl_sound_chut(3);
    EXPECT_EQ(log.writes(), (Writes{{0xA3, 0}, {0xB3, 0}}));
    EXPECT_EQ(kn::adl_seq_tick(), 0xFFFF);
    EXPECT_EQ(kn::adl_inp(), 6);
    EXPECT_EQ(kn::adl_lmul(-70000, 3), -210000);
    EXPECT_EQ(kn::adl_ldiv(-7, 2), -3);
    EXPECT_EQ(kn::adl_event_slot_a(3, 0), 0x062F);
    EXPECT_EQ(kn::adl_event_slot_a(3, 4), 0);
    EXPECT_EQ(kn::adl_event_slot_b(9, 4), 0x0635);
}

}  // namespace
