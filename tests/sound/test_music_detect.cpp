// Sound-card detection on the emulated ports, the AdLib driver's signature test, the back-end
// table, and the music player's file routines with the timbre bank read.
#include <cstring>
#include <filesystem>

#include "host/host.h"
#include "kit/music.h"
#include "kit/sound.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "sound/music.h"
#include "sound/speaker_voices.h"

namespace {

namespace fs = std::filesystem;
using kit::Bytes;

constexpr uint8_t TANDY_MACHINE = 0x21;
const Bytes SIGNATURE = {'T', 'E', 'S', 'T', ' ', 'S', 'I', 'G', 'N', 'A', 'T', 'U', 'R', 'E', ' ', '1', '9', 'B', '!'};

// The back-end table as the bytes DS:F292-F2A1 must hold.
Bytes speaker_row(uint8_t device) {
    return {static_cast<uint8_t>(2 * device + 1), 0, 0x3F, 0x03, 0xF5, 0x2A, 0x94, 0x03, 0xF5, 0x2A,
            0xB8, 0x03, 0xF5, 0x2A, device, 0};
}

// Plants a driver-like entry at seg:entry: the signature in the 19 bytes from entry - 22, and the
// version word at entry - 24; the INT 65h vector points at it.
void plant_driver_entry(uint16_t seg, uint16_t entry, const Bytes& signature, uint16_t version) {
    for (size_t i = 0; i < signature.size(); ++i) {
        kn::seg_wr8(seg, static_cast<uint16_t>(entry - 22 + i), signature[i]);
    }
    kn::seg_wr16(seg, static_cast<uint16_t>(entry - 24), version);
    kn::wr16(kn::ivt_int65, entry);
    kn::wr16(kn::ivt_int65 + 2, seg);
}

class MusicDetect : public ::testing::Test {
protected:
    void SetUp() override {
        kit::sound_memory_clear();
        kit::plant_speaker_music();
        kit::plant_ds(kn::ds_adlib_signature.off, SIGNATURE);
    }
};

TEST_F(MusicDetect, WithNoCardAndNoDriverTheSpeakerOrTandyRowIsChosen) {
    struct Case {
        uint8_t machine;
        uint16_t flags;
        uint8_t device;
    };
    const Case cases[] = {
        {0x00, 15, 0}, {TANDY_MACHINE, 15, 1}, {TANDY_MACHINE, 14, 0}, {TANDY_MACHINE, 1, 1},
        {0x00, 1, 0},  {0x00, 0, 0},           {0x20, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << int{c.machine} << " flags " << c.flags);
        SetUp();
        kn::wr8(kn::bios_machine_id, c.machine);
        // Whatever the table held before, a playing player and a busy voice 0.
        kit::plant_ds(kn::ds_music_backend.off, Bytes(16, 0xAB));
        kn::ds_music_playing.set(1);
        kn::speaker_voice_start(kit::speaker_note_script(0), 200, 0);
        kn::sound_detect(c.flags, kn::FarPtr(0x6000, 0), kn::FarPtr(0x6800, 0));
        EXPECT_EQ(kit::read_ds(kn::ds_music_backend.off, 16), speaker_row(c.device));
        EXPECT_EQ(kn::ds_music_playing.get(), 0);
        EXPECT_EQ(kit::voice_byte(0, kn::VOICE_ACTIVE), 0);  // the speaker voices were reset
        EXPECT_EQ(kn::ds_spk_tandy.get(), c.machine == TANDY_MACHINE ? 1 : 0);
    }
}

TEST_F(MusicDetect, AbsentCardsAnswerNothing) {
    EXPECT_EQ(kn::mpu_reset(), 0);
    EXPECT_EQ(kn::mpu_command(0x3F), 0);
    for (uint16_t port : {0x0220, 0x0240, 0x02FA, 0x0000, 0xFFFF}) {
        SCOPED_TRACE(port);
        kn::ds_card_port.set(port);
        EXPECT_EQ(kn::cms_detect(), 0);
        // An absent port reads FFh: the DSP seems always busy and always to offer FFh.
        EXPECT_FALSE(kn::cms_dsp_write(0xC6));
        uint8_t value = 0x12;
        EXPECT_TRUE(kn::cms_dsp_read(&value));
        EXPECT_EQ(value, 0xFF);
        EXPECT_FALSE(kn::cms_opl_wait(0xE0, 0x00));
        EXPECT_TRUE(kn::cms_opl_wait(0xE0, 0xE0));  // absent ports read FFh
    }
}

TEST_F(MusicDetect, TheDriverSignatureTest) {
    struct Case {
        const char* what;
        uint16_t seg, entry;
        int spoil;  // index of a signature byte changed in memory, or -1
        uint16_t version;
        uint16_t expected;
    };
    const Case cases[] = {
        {"signature and version", 0x0C00, 0x02EF, -1, 0x0151, 0x0151},
        {"first byte differs", 0x0C00, 0x02EF, 0, 0x0151, 0},
        {"last byte differs", 0x0C00, 0x02EF, 18, 0x0151, 0},
        {"version word 0", 0x0C00, 0x02EF, -1, 0x0000, 0},
        {"entry near the segment's start: the offsets wrap", 0x0C00, 0x0010, -1, 0xBEEF, 0xBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Bytes in_memory = SIGNATURE;
        if (c.spoil >= 0) in_memory[static_cast<size_t>(c.spoil)] ^= 0x01;
        plant_driver_entry(c.seg, c.entry, in_memory, c.version);
        EXPECT_EQ(kn::adlib_driver_present(), c.expected);
    }
    // No vector at all: the bytes below 0:0000 wrap to 0:FFEA, which hold no signature.
    SetUp();
    EXPECT_EQ(kn::adlib_driver_present(), 0);
}

TEST_F(MusicDetect, ADriverWithVersionZeroIsNotChosen) {
    // Function 0 would be called for a chosen driver; nothing here answers INT 65h.
    plant_driver_entry(0x0C00, 0x02EF, SIGNATURE, 0);
    kn::sound_detect(15, kn::FarPtr(0x6000, 0), kn::FarPtr(0x6800, 0));
    EXPECT_EQ(kit::read_ds(kn::ds_music_backend.off, 16), speaker_row(0));
}

// ---- Files.

class MusicFiles : public MusicDetect {
protected:
    void SetUp() override {
        MusicDetect::SetUp();
        dir_ = kit::temp_dir("music");
        kn::host_set_game_dir(dir_.string().c_str());
        kit::plant_ds_string(kn::ds_timbre_bank_name.off, "KN.BNK");
        kit::plant_ds_string(0x3000, "TITLE.MUS");
    }
    void TearDown() override {
        kn::dos_close_all();
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static bool any_handle_open() {
        for (int16_t h = kn::DOS_FIRST_HANDLE; h <= kn::DOS_LAST_HANDLE; ++h) {
            if (kn::dos_handle_open(h)) return true;
        }
        return false;
    }
    fs::path dir_;
};

TEST_F(MusicFiles, OpenReadAndCloseTheMusicFile) {
    const Bytes file = kit::MusicStream().note_on(0, 60, 64, 5).end().file();
    EXPECT_EQ(kn::mus_open(0x3000), 0xFFFF);  // not there yet
    EXPECT_EQ(kn::mus_read(0xFFFF, kn::FarPtr(0x5000, 0), 2), 0);
    kit::write_file(dir_ / "title.mus", file);
    const uint16_t handle = kn::mus_open(0x3000);
    ASSERT_EQ(handle, 5);
    EXPECT_EQ(kn::mus_read(handle, kn::FarPtr(0x5000, 0), 2), 2);
    EXPECT_EQ(kn::rd16(0x50000), file.size() - 2);
    EXPECT_EQ(kn::mus_read(handle, kn::FarPtr(0x5000, 0x10), 100), file.size() - 2);  // short read
    EXPECT_EQ(kn::rd8(0x50010), kit::MusicStream::LEAD_BYTE);
    kn::mus_close(handle);
    EXPECT_FALSE(any_handle_open());
}

TEST_F(MusicFiles, TheTimbreBankFillsTheProgramMapAndTheBuffer) {
    const kn::FarPtr buffer(0x6800, 0);
    const Bytes bank = kit::timbre_bank_file();
    kit::write_file(dir_ / "KN.BNK", bank);
    kn::adlib_load_bin(buffer);
    EXPECT_EQ(kn::ds_timbre_bank.get(), buffer);
    EXPECT_EQ(kit::read_ds(kn::ds_program_map.off, 128), Bytes(bank.begin(), bank.begin() + 128));
    EXPECT_EQ(Bytes(kn::mem + buffer.lin(), kn::mem + buffer.lin() + 832), Bytes(bank.begin() + 128, bank.end()));
    EXPECT_EQ(kn::rd8(buffer.lin() + 832), 0);  // nothing beyond the 16 timbres
    EXPECT_FALSE(any_handle_open());  // Port: the bank file is closed after its reads
}

TEST_F(MusicFiles, AMissingTimbreBankLeavesMapAndBufferAlone) {
    const kn::FarPtr buffer(0x6800, 0);
    std::memset(kn::mem + buffer.lin(), 0xCC, 832);
    kit::plant_ds(kn::ds_program_map.off, Bytes(128, 0x77));
    kn::adlib_load_bin(buffer);
    EXPECT_EQ(kn::ds_timbre_bank.get(), buffer);  // set all the same, as the DOS game did
    EXPECT_EQ(kit::read_ds(kn::ds_program_map.off, 128), Bytes(128, 0x77));
    EXPECT_EQ(kn::rd8(buffer.lin()), 0xCC);
    EXPECT_EQ(kn::rd8(buffer.lin() + 831), 0xCC);
}

TEST_F(MusicFiles, ReadingTheTimbreBankAgainAndAgainKeepsHandlesFree) {
    kit::write_file(dir_ / "KN.BNK", kit::timbre_bank_file());
    kit::write_file(dir_ / "TITLE.MUS", kit::MusicStream().end().file());
    for (int i = 0; i < 40; ++i) kn::adlib_load_bin(kn::FarPtr(0x6800, 0));
    EXPECT_EQ(kn::mus_open(0x3000), 5);
}

}  // namespace
