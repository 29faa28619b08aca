// The music player on the AdLib driver (the fake ADLIB.COM of the test kit): detection, the
// timbre bank, the stream cases as OPL register writes, program changes, and the title music
// started and stopped again and again without losing DOS handles.
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/shell.h"
#include "host/host.h"
#include "kit/adlib_driver.h"
#include "kit/music.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "sound/adlib.h"
#include "sound/music.h"

namespace {

namespace fs = std::filesystem;
using kit::Bytes;
using kit::MusicStream;

constexpr kn::FarPtr BUFFER{0x5000, 0x0010};
constexpr kn::FarPtr TIMBRES{0x6800, 0x0000};
constexpr uint16_t MUSIC_NAME = 0x3000;

// The AdLib back-end table as the bytes DS:F292-F2A1 must hold.
const Bytes ADLIB_ROW = {9, 0, 0xE5, 0x01, 0xF5, 0x2A, 0xFE, 0x01, 0xF5, 0x2A, 0x13, 0x02, 0xF5, 0x2A, 4, 0};
const Bytes SPEAKER_ROW = {1, 0, 0x3F, 0x03, 0xF5, 0x2A, 0x94, 0x03, 0xF5, 0x2A, 0xB8, 0x03, 0xF5, 0x2A, 0, 0};

// The driver's voice state: the note byte (pitch + 48) and the key byte (20h sounding).
uint8_t voice_note(uint16_t v) { return kn::drv_voice_note.byte(v); }
uint8_t voice_key(uint16_t v) { return kn::drv_voice_key.byte(v); }
// Byte p of operator slot s's parameter record.
uint8_t slot_param(uint16_t slot, uint16_t p) { return kn::drv_slot_params.byte(static_cast<uint16_t>(14 * slot + p)); }

bool any_handle_open() {
    for (int16_t h = kn::DOS_FIRST_HANDLE; h <= kn::DOS_LAST_HANDLE; ++h) {
        if (kn::dos_handle_open(h)) return true;
    }
    return false;
}

class MusicAdlib : public ::testing::Test {
protected:
    void SetUp() override {
        kit::install_adlib();
        dir_ = kit::temp_dir("music-adlib");
        kn::host_set_game_dir(dir_.string().c_str());
        kit::plant_ds_string(kn::ds_timbre_bank_name.off, "KN.BNK");
        kit::plant_ds_string(MUSIC_NAME, "TITLE.MUS");
        kit::write_file(dir_ / "KN.BNK", kit::timbre_bank_file());
    }
    void TearDown() override {
        kn::dos_close_all();
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static void detect(uint16_t flags = 15) { kn::sound_detect(flags, kn::FarPtr(0x6000, 0), TIMBRES); }

    // Runs the player and lists each tick's writes to the frequency registers of channel 0
    // ("A0=57 B0=31": f-number low byte; block, key bit and f-number high bits) and the stop.
    static std::string trace(int ticks) {
        kit::OplLog log;
        std::string out;
        for (int t = 1; t <= ticks; ++t) {
            log.clear();
            const bool was_playing = kn::ds_music_playing.get() != 0;
            kn::music_tick();
            std::string writes;
            for (const kit::OplWrite& w : log.writes()) {
                if (w.reg != 0xA0 && w.reg != 0xB0) continue;
                char text[16];
                std::snprintf(text, sizeof text, "%s%X=%02X", writes.empty() ? "" : " ", w.reg, w.value);
                writes += text;
            }
            if (was_playing && kn::ds_music_playing.get() == 0) writes += writes.empty() ? "stop" : " stop";
            if (writes.empty()) continue;
            if (!out.empty()) out += ", ";
            out += std::to_string(t) + ":" + writes;
        }
        return out;
    }

    fs::path dir_;
};

TEST_F(MusicAdlib, DetectionFindsTheInstalledDriverAndReadsTheTimbreBank) {
    kn::drv_tempo.set(0);
    detect();
    EXPECT_EQ(kit::read_ds(kn::ds_music_backend.off, 16), ADLIB_ROW);
    EXPECT_EQ(kn::drv_tempo.get(), 90);  // function 0 ran
    const Bytes bank = kit::timbre_bank_file();
    EXPECT_EQ(kn::ds_timbre_bank.get(), TIMBRES);
    EXPECT_EQ(kit::read_ds(kn::ds_program_map.off, 128), Bytes(bank.begin(), bank.begin() + 128));
    EXPECT_EQ(Bytes(kn::mem + TIMBRES.lin(), kn::mem + TIMBRES.lin() + 832), Bytes(bank.begin() + 128, bank.end()));
    EXPECT_FALSE(any_handle_open());  // Port: the bank file is closed after its reads
}

TEST_F(MusicAdlib, TheDriverIsPassedOverWhenNotAskedForOrNotFound) {
    struct Case {
        const char* what;
        uint16_t flags;
        bool version_zero, vector_cleared;
    };
    const Case cases[] = {
        {"flags without the AdLib", 11, false, false},
        {"the driver's version word is 0", 15, true, false},
        {"INT 65h does not point at the driver", 15, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kn::drv_tempo.set(0);
        kn::ds_timbre_bank.set(kn::FarPtr());
        if (c.version_zero) kn::drv_version.set(0);
        if (c.vector_cleared) {
            kn::wr16(kn::ivt_int65, 0);
            kn::wr16(kn::ivt_int65 + 2, 0);
        }
        detect(c.flags);
        EXPECT_EQ(kit::read_ds(kn::ds_music_backend.off, 16), SPEAKER_ROW);
        EXPECT_EQ(kn::drv_tempo.get(), 0);  // function 0 was not called
        EXPECT_TRUE(kn::ds_timbre_bank.get().null());
    }
}

// Stream note N is the driver's pitch N - 60, its note N - 12: note 60 is block 4, semitone 0
// (f-number 157h), note 69 block 4, semitone 9 (f-number 243h), in the fake driver's tables.
TEST_F(MusicAdlib, StreamCasesAsRegisterWrites) {
    struct Case {
        const char* what;
        Bytes stream;
        int ticks;
        const char* expected;
    };
    const Case cases[] = {
        {"note, delay 5, note off, delay 10, end without a loop point",
         {0x90, 0x3C, 0x40, 0x05, 0x80, 0x0A, 0xFC}, 20, "1:A0=57 B0=31, 6:A0=57 B0=11, 16:A0=57 B0=11 stop"},
        {"two-byte delay 83 05 = 261 ticks",
         {0x90, 0x3C, 0x40, 0x83, 0x05, 0x80, 0x01, 0xFC}, 270, "1:A0=57 B0=31, 262:A0=57 B0=11, 263:A0=57 B0=11 stop"},
        {"running status: two notes start in the same tick",
         {0x90, 0x3C, 0x40, 0x00, 0x45, 0x40, 0x05, 0xFC}, 8, "1:A0=57 B0=31 A0=43 B0=32, 6:A0=43 B0=12 stop"},
        {"velocity 0 is a note off",
         {0x90, 0x3C, 0x40, 0x01, 0x3C, 0x00, 0x01, 0xFC}, 4, "1:A0=57 B0=31, 2:A0=57 B0=11, 3:A0=57 B0=11 stop"},
        {"a loop mark, then the end resumes after its delay in the same tick",
         {0xD0, 0x00, 0x04, 0x90, 0x3C, 0x40, 0x02, 0xFC}, 10, "5:A0=57 B0=31, 7:A0=57 B0=31, 9:A0=57 B0=31"},
        {"voice 9 is beyond the driver's nine voices",
         {0x99, 0x45, 0x40, 0x01, 0x90, 0x3C, 0x40, 0x01, 0xFC}, 4, "2:A0=57 B0=31, 3:A0=57 B0=11 stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        detect();
        kn::drv_voice_note.set_byte(9, 0x77);
        kit::plant_music(BUFFER, MusicStream().raw(c.stream));
        kn::music_play(BUFFER, 1);
        EXPECT_EQ(trace(c.ticks), c.expected);
        EXPECT_EQ(voice_note(9), 0x77);  // no call ever reached the driver for voice 9
    }
}

TEST_F(MusicAdlib, ProgramChangeTakesTheMappedTimbreFromTheBank) {
    detect();
    // Program 5 on voice 2 maps to timbre 12 at 6800:0270 (12 x 52). Voice 2's slots in the fake
    // driver are 12 (modulator) and 13 (carrier).
    kit::plant_music(BUFFER, MusicStream().program(2, 0x85, 1).end());  // the program's bit 7 is dropped
    kn::music_play(BUFFER, 1);
    kn::music_tick();
    const uint16_t mod = kit::fake_voice_slot(2, false);
    const uint16_t car = kit::fake_voice_slot(2, true);
    for (uint16_t j = 0; j < 13; ++j) {
        SCOPED_TRACE(j);
        // Timbre 12's byte i is 192 + i; a parameter is the low byte of its word.
        EXPECT_EQ(slot_param(mod, j), 192 + 2 * j);
        EXPECT_EQ(slot_param(car, j), 218 + 2 * j);
    }
    // The waveforms are the first two words after the record: timbre 13's bytes 0 and 2.
    EXPECT_EQ(slot_param(mod, 13), 208 & 3);
    EXPECT_EQ(slot_param(car, 13), 210 & 3);
}

TEST_F(MusicAdlib, GameTimbresForTheUpperVoices) {
    detect();
    Bytes timbre(56);
    for (size_t i = 0; i < timbre.size(); ++i) timbre[i] = static_cast<uint8_t>(0x40 + i);
    kit::plant_ds(0x088A, timbre);
    kn::adlib_call(4, 0x088A, kn::DGROUP);
    const uint16_t mod = kit::fake_voice_slot(4, false);
    const uint16_t car = kit::fake_voice_slot(4, true);
    for (uint16_t j = 0; j < 13; ++j) {
        EXPECT_EQ(slot_param(mod, j), 0x40 + 2 * j);
        EXPECT_EQ(slot_param(car, j), 0x40 + 26 + 2 * j);
    }
    EXPECT_EQ(slot_param(mod, 13), (0x40 + 52) & 3);
    EXPECT_EQ(slot_param(car, 13), (0x40 + 54) & 3);
    EXPECT_EQ(kn::stack_pointer(), kn::STACK_TOP);  // the argument block was given back
}

TEST_F(MusicAdlib, SilenceReleasesEveryVoice) {
    detect();
    for (uint16_t v = 0; v < 9; ++v) kn::music_backend_call(kn::MUSIC_SLOT_NOTE_ON, v, static_cast<uint16_t>(50 + v), 100);
    for (uint16_t v = 0; v < 9; ++v) ASSERT_EQ(voice_key(v), 0x20) << v;
    EXPECT_EQ(voice_note(3), 53 - 12);
    kit::OplLog log;
    kn::music_silence();
    const std::vector<int> regs = log.registers();
    for (uint16_t v = 0; v < 9; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(voice_key(v), 0);
        ASSERT_NE(regs[0xB0 + v], -1);
        EXPECT_EQ(regs[0xB0 + v] & 0x20, 0);
    }
}

TEST_F(MusicAdlib, StartingAndStoppingTheTitleMusicAgainAndAgainKeepsHandlesFree) {
    // The title music's file for the AdLib, the far blocks its start uses (music, CMS driver,
    // timbre bank), and a few timer interrupts of music between each start and stop.
    kit::write_file(dir_ / "TITLE.MUS", MusicStream().program(0, 1, 1).note_on(0, 60, 64, 2).end().file());
    kit::plant_ds_string(kn::ds_music_file_fm.off, "TITLE.MUS");
    kn::ds_far_block_F5BE.set(BUFFER);
    kn::ds_far_block_F5D4.set(kn::FarPtr(0x6000, 0));
    kn::ds_tile_block.set(TIMBRES);
    kn::ds_sound_off.set(0);
    kn::ds_music_on.set(0);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        kn::music_start();
        ASSERT_EQ(kn::ds_music_playing.get(), 1);
        for (int t = 0; t < 3; ++t) kn::timer_interrupt();
        EXPECT_EQ(voice_key(0), 0x20);
        kn::music_stop();
        EXPECT_EQ(kn::ds_music_playing.get(), 0);
        EXPECT_EQ(voice_key(0), 0);
    }
    EXPECT_FALSE(any_handle_open());
    EXPECT_EQ(kn::mus_open(MUSIC_NAME), 5);
}

// The title music's start on the AdLib with the far blocks in place and the music file as given.
class TitleMusic : public MusicAdlib {
protected:
    void SetUp() override {
        MusicAdlib::SetUp();
        kit::plant_ds_string(kn::ds_music_file_fm.off, "TITLE.MUS");
        kn::ds_far_block_F5BE.set(BUFFER);
        kn::ds_far_block_F5D4.set(kn::FarPtr(0x6000, 0));
        kn::ds_tile_block.set(TIMBRES);
        kn::ds_sound_off.set(0);
        kn::ds_music_on.set(0);
    }
    void TearDown() override {
        kn::music_stop();
        MusicAdlib::TearDown();
    }
};

TEST_F(TitleMusic, AFileClaimingMoreThanTheMusicBlockIsReadUpToTheBlocksEnd) {
    // The first word claims 20,000 bytes and the file holds them; the block is 8,690 bytes long.
    const Bytes stream = MusicStream().program(0, 1, 1).note_on(0, 60, 64, 2).end().buffer();
    Bytes file{0x20, 0x4E};
    for (size_t i = 0; i < 20000; ++i) file.push_back(i < stream.size() ? stream[i] : static_cast<uint8_t>(i * 7));
    kit::write_file(dir_ / "TITLE.MUS", file);
    const Bytes guard(64, 0xEE);
    kit::plant_far(BUFFER.plus(8690), guard);
    kn::music_start();
    EXPECT_EQ(kn::ds_music_playing.get(), 1);
    EXPECT_EQ(kit::read_far(BUFFER, 8690), Bytes(file.begin() + 2, file.begin() + 2 + 8690));
    EXPECT_EQ(kit::read_far(BUFFER.plus(8690), 64), guard);
}

TEST_F(TitleMusic, AStreamWithoutItsEndMarkEndsWithItsData) {
    // The block holds an old stream's notes past the new file's data; a file whose stream stops
    // without an end mark plays its note and then ends, never reading the old bytes.
    kit::plant_far(BUFFER, Bytes(8690, 0x01));
    kit::write_file(dir_ / "TITLE.MUS", MusicStream().program(0, 1, 1).note_on(0, 60, 64, 2).file());
    kn::music_start();
    ASSERT_EQ(kn::ds_music_playing.get(), 1);
    for (int t = 0; t < 4; ++t) kn::timer_interrupt();
    EXPECT_EQ(kn::ds_music_playing.get(), 0);
    const Bytes file = kit::read_file(dir_ / "TITLE.MUS");
    EXPECT_EQ(kit::read_far(BUFFER.plus(static_cast<uint16_t>(file.size() - 2)), 8),
              Bytes(8, kn::MUSIC_STREAM_END));
}

TEST_F(TitleMusic, WithoutItsFileNoMusicPlays) {
    // The block still holds a stream from before; the failed open (handle FFFFh) plays nothing.
    kit::plant_far(BUFFER, MusicStream().program(0, 1, 1).note_on(0, 60, 64, 2).end().buffer());
    kn::music_start();
    EXPECT_EQ(kn::ds_music_on.get(), 1);  // the timer is installed all the same
    for (int t = 0; t < 3; ++t) kn::timer_interrupt();
    EXPECT_EQ(kn::ds_music_playing.get(), 0);
}

}  // namespace
