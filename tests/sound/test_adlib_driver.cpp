// The AdLib driver's install, installed test, INT 65h dispatcher and functions 0, 19, 20 and 21
// as the OPL register writes they produce, and its clock.
#include "host/host.h"
#include "kit/adlib_driver.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/video.h"
#include "sound/adlib.h"

namespace {

using kit::OplWrite;
using Writes = std::vector<OplWrite>;

// The chip as the driver's defaults leave it, from the fake driver's tables: each slot with the
// default modulator or carrier parameters at full volume, waveforms 0, every channel keyed off.
std::vector<int> default_chip() {
    std::vector<int> r(256, -1);
    r[0x01] = 0x20;
    r[0x04] = 0xE0;
    r[0x08] = 0x40;  // note select from the default modulator's first byte (2)
    r[0xBD] = 0x00;
    for (int ch = 0; ch < 9; ++ch) r[0xB0 + ch] = 0;
    for (int s = 0; s < 18; ++s) {
        const bool car = kit::fake_slot_carrier(s) != 0;
        int p[13];
        for (int i = 0; i < 13; ++i) p[i] = kit::fake_default_param(car, i) & 0xFF;
        const int o = kit::fake_slot_offset(s);
        r[0x20 + o] = (p[9] ? 0x80 : 0) | (p[10] ? 0x40 : 0) | (p[5] ? 0x20 : 0) | (p[11] ? 0x10 : 0) | (p[1] & 15);
        r[0x40 + o] = ((p[0] << 6) & 0xFF) | p[8];
        r[0x60 + o] = ((p[3] << 4) | (p[6] & 15)) & 0xFF;
        r[0x80 + o] = ((p[4] << 4) | (p[7] & 15)) & 0xFF;
        r[0xE0 + o] = 0;
        if (!car) r[0xC0 + kit::fake_slot_channel(s)] = (p[2] << 1) | (p[12] == 0 ? 1 : 0);
    }
    return r;
}

const kn::FarPtr ARGS(0x5000, 0x0010);

void call(uint16_t function, std::initializer_list<uint16_t> args) {
    uint16_t i = 0;
    for (uint16_t a : args) kn::far_wr16(ARGS, static_cast<uint16_t>(2 * i++), a);
    kn::int65(function, ARGS);
}

uint16_t data_word(uint16_t off) { return kn::seg_rd16(kn::drv_data_seg, off); }

void set_vector(uint32_t vector, kn::FarPtr p) { kn::seg_wr32(0, static_cast<uint16_t>(vector), p.raw); }
kn::FarPtr get_vector(uint32_t vector) { return kn::FarPtr(kn::seg_rd32(0, static_cast<uint16_t>(vector))); }

// ---- Install.

TEST(AdlibInstall, SetsUpBuffersVectorsAndTheChip) {
    kit::load_adlib();
    set_vector(kn::ivt_int08, kn::FarPtr(0xF000, 0xFEA5));
    EXPECT_EQ(kn::adl_driver_installed(), 0);
    kit::OplLog log;
    kn::adlib_install();

    // Buffers above the fake driver's base 0E80h.
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x25C2), 5);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x25C6), 0x0B00);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x25C8), 0x0E80 + 0x2FC - 4);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x25CA), 0x1180);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x25CE), 0xFEF0 - 0x3740);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x25D0), 0x1180);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x25D2), 0x3740);
    EXPECT_EQ(kn::seg_rd32(0x0B00, 0x020F), 0x0D5C1180u);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C94), 0x1180);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C96), 409);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2CB6), 0x0388);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C7E), 0);
    // Vectors and clock.
    EXPECT_EQ(get_vector(kn::ivt_int65), kn::FarPtr(0x0B00, 0x02EF));
    EXPECT_EQ(get_vector(kn::ivt_int08), kn::FarPtr(0x0B00, 0x0621));
    EXPECT_EQ(kn::seg_rd32(0x0B00, 0x056E), 0xF000FEA5u);
    EXPECT_EQ(kn::seg_rd32(0x0B00, 0x0568), 1u);  // chain flag 1, increment 0
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x056C), 0);
    EXPECT_TRUE(kn::adlib_is_clock_isr(get_vector(kn::ivt_int08)));
    EXPECT_FALSE(kn::adlib_is_clock_isr(kn::FarPtr(0x0B00, 0x0622)));
    EXPECT_EQ(kn::adl_driver_installed(), kit::FAKE_ADLIB_VERSION);

    // The chip: timers and waveform select first, every channel keyed off, then the defaults.
    const Writes head(log.writes().begin(), log.writes().begin() + 11);
    EXPECT_EQ(head, (Writes{{0x01, 0x20}, {0x04, 0xE0}, {0xB0, 0}, {0xB1, 0}, {0xB2, 0}, {0xB3, 0},
                            {0xB4, 0}, {0xB5, 0}, {0xB6, 0}, {0xB7, 0}, {0xB8, 0}}));
    EXPECT_EQ(log.registers(), default_chip());
}

TEST(AdlibInstall, BuildsTheFnumberNoteAndVoiceTables) {
    kit::install_adlib();
    const uint16_t row0[12] = {343, 364, 385, 408, 433, 459, 486, 515, 546, 579, 614, 650};
    const uint16_t row24[12] = {363, 385, 408, 432, 458, 485, 514, 545, 578, 612, 649, 688};
    for (uint16_t j = 0; j < 12; ++j) {
        EXPECT_EQ(data_word(static_cast<uint16_t>(0x0982 + 2 * j)), row0[j]) << "row 0, " << j;
        EXPECT_EQ(data_word(static_cast<uint16_t>(0x0982 + 24 * 24 + 2 * j)), row24[j]) << "row 24, " << j;
    }
    // Rows rise monotonically between the two ends.
    for (uint16_t k = 1; k < 25; ++k) {
        const uint16_t row = static_cast<uint16_t>(0x0982 + 24 * k);
        EXPECT_GE(data_word(row), data_word(static_cast<uint16_t>(row - 24))) << "row " << k;
    }
    for (uint16_t n = 0; n < 96; ++n) {
        EXPECT_EQ(kn::seg_rd8(0x0B00, static_cast<uint16_t>(0x2CD4 + n)), n / 12) << n;
        EXPECT_EQ(kn::seg_rd8(0x0B00, static_cast<uint16_t>(0x2D34 + n)), n % 12) << n;
    }
    for (uint16_t v = 0; v < 11; ++v) {
        EXPECT_EQ(kn::seg_rd16(0x0B00, static_cast<uint16_t>(0x319A + 2 * v)), 0) << v;
        EXPECT_EQ(kn::seg_rd16(0x0B00, static_cast<uint16_t>(0x31B0 + 2 * v)), 0x0982) << v;
    }
    EXPECT_EQ(kn::adl_calc_prem_fnum(0, 100), 2745);
    EXPECT_EQ(kn::adl_calc_prem_fnum(4, 0), 0);
}

TEST(AdlibInstallDeathTest, ASecondInstallEnds) {
    kit::install_adlib();
    EXPECT_FATAL(kn::adlib_install(),
                 "ADLIB.COM: main: the already-installed exit is not ported \\(KN.EXE never reaches it\\)");
}

TEST(AdlibInstallDeathTest, TooLittleMemoryForTheBuffersEnds) {
    // 4,090 bytes must stay free between the buffers and the end of the program's segment.
    kit::load_adlib();
    kn::seg_wr16(0x0B00, 0x25CC, 0xFEF0 - 0x28C0 - 4090);
    kn::adlib_install();
    EXPECT_EQ(kn::adl_driver_installed(), kit::FAKE_ADLIB_VERSION);

    kit::load_adlib();
    kn::seg_wr16(0x0B00, 0x25CC, 0xFEF0 - 0x28C0 - 4089);
    EXPECT_FATAL(kn::adlib_install(),
                 "ADLIB.COM: main: the buffer-too-large exit is not ported \\(KN.EXE never reaches it\\)");
}

TEST(AdlibInstall, InstalledTestReadsTheSignatureBeforeAnyVector) {
    kit::load_adlib();
    // An entry at 5000:0005: the signature and version wrap around the segment's end.
    const kn::FarPtr entry(0x5000, 0x0005);
    const kit::Bytes sig = kit::adlib_signature();
    for (uint16_t i = 0; i < 19; ++i) kn::seg_wr8(0x5000, static_cast<uint16_t>(0x0005 - 22 + i), sig[i]);
    kn::seg_wr16(0x5000, static_cast<uint16_t>(0x0005 - 24), 0x4321);
    set_vector(kn::ivt_int65, entry);
    EXPECT_EQ(kn::adl_driver_installed(), 0x4321);
    kn::seg_wr8(0x5000, 0x0001, static_cast<uint8_t>(sig[18] ^ 1));
    EXPECT_EQ(kn::adl_driver_installed(), 0);
}

// ---- INT 65h.

TEST(AdlibInt65DeathTest, WithoutTheDriverEnds) {
    kit::load_adlib();
    set_vector(kn::ivt_int65, kn::FarPtr(0x1234, 0x5678));
    EXPECT_FATAL(kn::int65(0, kn::FarPtr()), "INT 65h: no Ad Lib sound driver is installed \\(vector 1234:5678\\)");
}

TEST(AdlibInt65DeathTest, FunctionsTheGameNeverCallsEnd) {
    kit::install_adlib();
    EXPECT_FATAL(call(22, {1, 2}),
                 "ADLIB.COM: INT 65h function 16h \\(5776\\) is not ported \\(KN.EXE never reaches it\\)");
    EXPECT_FATAL(call(23, {}), "ADLIB.COM: INT 65h function 17h \\(5887\\) is not ported");
    EXPECT_FATAL(call(24, {}),
                 "ADLIB.COM: int65_handler: the bad-function-number message \\(INT 21h 09h\\) is not ported");
}

TEST(AdlibInt65, DispatchesByTheDriversFunctionTable) {
    kit::install_adlib();
    kit::OplLog log;
    // Function 5 made to point at the note-on code, taking one argument word: the pitch reads 0.
    kn::seg_wr16(0x0B00, 0x0213 + 2 * 5, 0x1EE7);
    kn::seg_wr16(0x0B00, 0x0243 + 2 * 5, 1);
    call(5, {3, 9});
    EXPECT_EQ(log.writes(), (Writes{{0xA3, 0x57}, {0xB3, 0x31}}));  // note 48: block 4, f-number 343
}

// Note on and off: voice, pitch, transpose and f-number row of the voice, and the registers.
TEST(AdlibInt65, NotesOnAndOff) {
    kit::install_adlib();
    const struct {
        uint16_t voice;
        int16_t pitch;
        int16_t transpose;
        uint16_t row;
        uint8_t note;  // stored note byte
        uint8_t a0, b0_on, b0_off;
    } cases[] = {
        {0, 9, 0, 0, 57, 0x43, 0x32, 0x12},    // note 57: block 4, semitone 9, f-number 579
        {8, 9, 0, 0, 57, 0x43, 0x32, 0x12},
        {3, -60, 0, 0, 0, 0x57, 0x21, 0x01},   // below -48: note 0
        {4, -48, 0, 0, 0, 0x57, 0x21, 0x01},
        {4, -47, 0, 0, 1, 0x6C, 0x21, 0x01},   // f-number 364
        {2, 60, 0, 0, 108, 0x8A, 0x3E, 0x1E},  // clamped to 95: block 7, f-number 650
        {5, -45, -10, 0, 3, 0x57, 0x21, 0x01}, // transposed below 0
        {6, 40, 20, 0, 88, 0x8A, 0x3E, 0x1E},  // transposed above 95
        {7, 12, 12, 0, 60, 0x57, 0x39, 0x19},  // note 72: block 6, semitone 0
        {1, 9, 0, 24, 57, 0x64, 0x32, 0x12},   // row 24: f-number 612
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << " pitch " << c.pitch);
        kn::seg_wr16(0x0B00, static_cast<uint16_t>(0x319A + 2 * c.voice), static_cast<uint16_t>(c.transpose));
        kn::seg_wr16(0x0B00, static_cast<uint16_t>(0x31B0 + 2 * c.voice), static_cast<uint16_t>(0x0982 + 24 * c.row));
        const uint8_t a = static_cast<uint8_t>(0xA0 + c.voice);
        const uint8_t b = static_cast<uint8_t>(0xB0 + c.voice);
        kit::OplLog log;
        call(19, {c.voice, static_cast<uint16_t>(c.pitch), 100});
        EXPECT_EQ(log.writes(), (Writes{{a, c.a0}, {b, c.b0_on}}));
        EXPECT_EQ(kn::seg_rd8(0x0B00, static_cast<uint16_t>(0x2CBE + c.voice)), c.note);
        EXPECT_EQ(kn::seg_rd8(0x0B00, static_cast<uint16_t>(0x2CC9 + c.voice)), 0x20);
        log.clear();
        call(20, {c.voice});
        EXPECT_EQ(log.writes(), (Writes{{a, c.a0}, {b, c.b0_off}}));
        EXPECT_EQ(kn::seg_rd8(0x0B00, static_cast<uint16_t>(0x2CC9 + c.voice)), 0);
        kn::seg_wr16(0x0B00, static_cast<uint16_t>(0x319A + 2 * c.voice), 0);
        kn::seg_wr16(0x0B00, static_cast<uint16_t>(0x31B0 + 2 * c.voice), 0x0982);
    }
}

TEST(AdlibInt65, MelodicVoicesAboveEightOnlyKeepTheirState) {
    kit::install_adlib();
    kit::OplLog log;
    call(19, {9, 10, 100});
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2CBE + 9), 58);
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2CC9 + 9), 0x20);
    call(20, {9});
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2CC9 + 9), 0);
    EXPECT_TRUE(log.writes().empty());
}

// A timbre record: 13 modulator words, 13 carrier words, then the two waveform words (in the
// game's banks the start of the next record). High bytes are noise: only low bytes count.
kit::Bytes timbre(const uint8_t (&mod)[13], const uint8_t (&car)[13], uint16_t mod_wave, uint16_t car_wave) {
    kit::Bytes t;
    const auto word = [&](uint16_t w) {
        t.push_back(static_cast<uint8_t>(w));
        t.push_back(static_cast<uint8_t>(w >> 8));
    };
    for (uint8_t p : mod) word(static_cast<uint16_t>(0xEE00 | p));
    for (uint8_t p : car) word(static_cast<uint16_t>(0x7700 | p));
    word(mod_wave);
    word(car_wave);
    return t;
}

TEST(AdlibInt65, SetVoiceTimbreWritesBothSlots) {
    kit::install_adlib();
    //                      KSL MUL FB  AR SL EG DR RR  TL   AM VIB KSR FM
    const uint8_t mod[13] = {1, 3, 5, 12, 4, 1, 6, 7, 0x21, 1, 0, 1, 1};
    const uint8_t car[13] = {2, 0x11, 0, 15, 10, 0, 0x13, 2, 0x3F, 0, 1, 0, 0};
    // Voice 4: modulator slot 8 (offset 0Bh, channel 4), carrier slot 9 (offset 0Ah).
    const kn::FarPtr t(0x6000, 0xFFF0);  // the record wraps around its segment's end
    const kit::Bytes bytes = timbre(mod, car, 0x0103, 0x0002);
    for (size_t i = 0; i < bytes.size(); ++i) kn::far_wr8(t, static_cast<uint16_t>(i), bytes[i]);

    kit::OplLog log;
    call(21, {4, t.off(), t.seg()});
    const Writes expected{
        {0xBD, 0x00}, {0x08, 0x40}, {0x4B, 0x61}, {0xC4, 0x0A}, {0x6B, 0xC6}, {0x8B, 0x47}, {0x2B, 0xB3}, {0xEB, 0x00},
        {0xBD, 0x00}, {0x08, 0x40}, {0x4A, 0xBF}, {0x6A, 0xF3}, {0x8A, 0xA2}, {0x2A, 0x41}, {0xEA, 0x00},
    };
    EXPECT_EQ(log.writes(), expected);
    // The waveforms are kept in the slot records even while wave select is off.
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2DF4 + 14 * 8 + 13), 3);
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x2DF4 + 14 * 9 + 13), 2);

    // Wave select on: the waveforms are written; additive synthesis sets C0h bit 0.
    const uint8_t mod_additive[13] = {1, 3, 5, 12, 4, 1, 6, 7, 0x21, 1, 0, 1, 0};
    const kit::Bytes bytes2 = timbre(mod_additive, car, 0x0103, 0x0002);
    for (size_t i = 0; i < bytes2.size(); ++i) kn::far_wr8(t, static_cast<uint16_t>(i), bytes2[i]);
    kn::seg_wr16(0x0B00, 0x31CA, 1);
    log.clear();
    call(21, {4, t.off(), t.seg()});
    const std::vector<int> r = log.registers();
    EXPECT_EQ(r[0xC4], 0x0B);
    EXPECT_EQ(r[0xEB], 3);
    EXPECT_EQ(r[0xEA], 2);
}

TEST(AdlibInt65, InitRestoresTheDefaultsAndResetsTheSequencer) {
    kit::install_adlib();
    const uint8_t p[13] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    kit::plant_far(kn::FarPtr(0x6000, 0), timbre(p, p, 1, 1));
    call(21, {2, 0, 0x6000});
    call(19, {2, 9, 100});

    kit::OplLog log;
    call(0, {});
    std::vector<int> expected = default_chip();
    expected[0x01] = expected[0x04] = -1;
    EXPECT_EQ(log.registers(), expected);
    int keyed_off = 0;
    for (const OplWrite& w : log.writes()) keyed_off += w == OplWrite{0xB0, 0};
    EXPECT_EQ(keyed_off, 1);

    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C7C), 0);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C7E), 0);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C78), 90);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C76), kit::FAKE_CLOCK_RATE * 90 / 60);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C7A), 0);
    // The event list: 54 linked entries of 10 bytes, then an end word.
    EXPECT_EQ(data_word(0x031E), 0x0328);
    EXPECT_EQ(data_word(0x031E + 10 * 53), 0x053A);
    EXPECT_EQ(data_word(0x053A), 0);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2B04), 0);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2B06), 0x031E);
    // The event pool's free list: 409 records from the pool start at 1180h.
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2BFB), 0x1180);
    EXPECT_EQ(data_word(0x1180), 0x118A);
    EXPECT_EQ(data_word(0x1180 + 10 * 407), 0x1180 + 10 * 408);
    EXPECT_EQ(data_word(0x1180 + 10 * 408), 0);
    for (uint16_t v = 0; v < 11; ++v) EXPECT_EQ(kn::seg_rd8(0x0B00, static_cast<uint16_t>(0x2B08 + 5 * v)), 1);
    for (uint16_t a = 0x2BFD; a <= 0x2C49; ++a) EXPECT_EQ(kn::seg_rd8(0x0B00, a), 0) << std::hex << a;
    for (uint16_t a = 0x2C80; a <= 0x2C85; ++a) EXPECT_EQ(kn::seg_rd8(0x0B00, a), 0) << std::hex << a;
    // Event pointers of the fake's kinds 2, 3, 4, 5, 7 and another.
    for (uint16_t v = 0; v < 11; ++v) {
        for (uint16_t base : {0x05D7, 0x05ED, 0x05AB, 0x05C1, 0x0603, 0x0619, 0x057F, 0x0595})
            EXPECT_EQ(data_word(static_cast<uint16_t>(base + 2 * v)), 0) << std::hex << base << " voice " << v;
    }
    for (uint16_t w : {0x062F, 0x0631, 0x0633, 0x0635, 0x0000}) EXPECT_EQ(data_word(w), 0) << std::hex << w;
}

TEST(AdlibInt65, InitLeavesPercussionModeWithASecondWarmInit) {
    kit::install_adlib();
    kn::seg_wr16(0x0B00, 0x2C86, 1);
    kit::OplLog log;
    call(0, {});
    int keyed_off = 0;
    for (const OplWrite& w : log.writes()) keyed_off += w == OplWrite{0xB0, 0};
    EXPECT_EQ(keyed_off, 2);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x2C86), 0);
}

// ---- Clock.

TEST(AdlibClock, ChainsToTheVectorItReplaced) {
    kit::load_adlib();
    set_vector(kn::ivt_int08, kn::FarPtr(0xF000, 0xFEA5));  // the BIOS tick
    kn::adlib_install();
    // As installed (chain flag 1, increment 0): every call.
    for (int i = 0; i < 7; ++i) kn::adl_clock_isr();
    EXPECT_EQ(kn::bios_ticks(), 7u);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0578), 7);
    // Chain flag 0, increment 4000h: each time the accumulator passes 65,536.
    kn::seg_wr16(0x0B00, 0x0568, 0);
    kn::seg_wr16(0x0B00, 0x056A, 0x4000);
    for (int i = 0; i < 8; ++i) kn::adl_clock_isr();
    EXPECT_EQ(kn::bios_ticks(), 9u);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x056C), 0);
    // Chain flag FFFFh: the carry and the flag add up to 0 on the fourth call only.
    kn::seg_wr16(0x0B00, 0x0568, 0xFFFF);
    for (int i = 0; i < 4; ++i) kn::adl_clock_isr();
    EXPECT_EQ(kn::bios_ticks(), 12u);
}

TEST(AdlibClock, RunsOnTheHostTimerFromTheInstallOn) {
    kit::load_adlib();
    set_vector(kn::ivt_int08, kn::FarPtr(0xF000, 0xFEA5));
    kit::VirtualClock clock;
    kn::adlib_install();  // the BIOS rate, 65,536
    kn::host_reset_clock();
    clock.advance(5 * 54925401ull + 1000);  // five BIOS periods
    kn::host_pump();
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0578), 5);
    EXPECT_EQ(kn::bios_ticks(), 5u);
    kn::host_set_timer(0, nullptr);
}

TEST(AdlibClock, CountsTicksIntoAHighWordUpTo7FFF) {
    kit::install_adlib();
    // Chain flag and increment 0: the clock runs on its own.
    kn::seg_wr32(0x0B00, 0x0568, 0);
    for (int i = 0; i < 65535; ++i) kn::adl_clock_isr();
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0578), 0xFFFF);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x057A), 0);
    kn::adl_clock_isr();
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0578), 0);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x057A), 1);

    kn::seg_wr16(0x0B00, 0x0578, 0xFFFF);
    kn::seg_wr16(0x0B00, 0x057A, 0x7FFF);
    kn::adl_clock_isr();
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0578), 0);
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x057A), 0);
}

TEST(AdlibClock, TheSequencerCountdownRestartsWhileTheSequencerIsStopped) {
    kit::install_adlib();
    kn::seg_wr32(0x0B00, 0x0568, 0);
    kn::adl_clock_isr();
    kn::adl_clock_isr();
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0576), kit::FAKE_SEQ_COUNTDOWN - 2);
    kn::adl_clock_isr();
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0576), 0xFFFF);
    EXPECT_EQ(kn::seg_rd8(0x0B00, 0x057C), 0);
    // With the guard up the countdown runs through 0.
    kn::seg_wr16(0x0B00, 0x0576, 1);
    kn::seg_wr8(0x0B00, 0x057C, 1);
    kn::adl_clock_isr();
    kn::adl_clock_isr();
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0576), 0xFFFF);
}

TEST(AdlibClockDeathTest, ARunningSequencerEnds) {
    kit::install_adlib();
    kn::seg_wr32(0x0B00, 0x0568, 0);
    kn::seg_wr16(0x0B00, 0x0576, 1);
    kn::seg_wr16(0x0B00, 0x2C7C, 1);
    kn::seg_wr16(0x0B00, 0x2C7E, 1);
    EXPECT_FATAL(kn::adl_clock_isr(), "ADLIB.COM: seq_tick \\(0cf8\\): the driver's sequencer is not ported");
}

}  // namespace
