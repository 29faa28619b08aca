// The music player on the speaker and Tandy back ends: the stream reader's cases, the speaker
// notes, start, stop and resume, and the parked paths.
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "kit/music.h"
#include "kit/sound.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"
#include "sound/music.h"
#include "sound/speaker_voices.h"

namespace {

using kit::Bytes;
using kit::MusicStream;

constexpr kn::FarPtr BUFFER{0x5000, 0x0010};
constexpr uint8_t TANDY_MACHINE = 0x21;

void hex(std::string& out, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", value);
    out += text;
}

class Music : public ::testing::Test {
protected:
    void SetUp() override {
        kit::sound_memory_clear();
        kit::plant_speaker_music();
    }

    // Detection on a machine with no card and no driver: the speaker, or the Tandy chip.
    void detect(uint8_t machine, uint16_t flags = 15) {
        kn::wr8(kn::bios_machine_id, machine);
        kn::sound_detect(flags, kn::FarPtr(0x6000, 0), kn::FarPtr(0x6800, 0));
    }

    void play(const MusicStream& stream) {
        kit::plant_music(BUFFER, stream);
        kn::music_play(BUFFER, 1);
        forget_voices();
    }

    // Marks every voice record as seen, so that the next start shows.
    static void forget_voices() {
        for (uint16_t v = 0; v < 3; ++v) {
            kn::ds_wr8(static_cast<uint16_t>(kn::ds_spk_voices.off + v * kn::VOICE_BYTES + kn::VOICE_ACTIVE), 0);
        }
    }

    // Runs the player for `ticks` ticks and lists what each tick started on the speaker voices
    // ("on<v> <divisor>/<length>" or "off<v>") and when the player stopped.
    static std::string trace(int ticks) {
        std::string out;
        auto add = [&](int t, const std::string& what) {
            if (!out.empty()) out += ", ";
            out += std::to_string(t) + ":" + what;
        };
        for (int t = 1; t <= ticks; ++t) {
            const bool was_playing = kn::ds_music_playing.get() != 0;
            kn::music_tick();
            for (uint16_t v = 0; v < 3; ++v) {
                if (kit::voice_byte(v, kn::VOICE_ACTIVE) != 0x80) continue;
                const uint16_t script = kit::voice_word(v, kn::VOICE_SCRIPT);
                std::string what;
                if (script == kn::ds_spk_note_off_script) {
                    what = "off" + std::to_string(v);
                } else if (script == kit::speaker_note_script(v)) {
                    what = "on" + std::to_string(v) + " ";
                    hex(what, kn::ds_rd16(static_cast<uint16_t>(script + 1)));
                    what += "/";
                    hex(what, kn::ds_rd16(static_cast<uint16_t>(script + 4)));
                } else {
                    what = "script " + std::to_string(script) + " on voice " + std::to_string(v);
                }
                if (kit::voice_byte(v, kn::VOICE_PRIORITY) != 200) what += " at priority " + std::to_string(kit::voice_byte(v, kn::VOICE_PRIORITY));
                add(t, what);
            }
            forget_voices();
            if (was_playing && kn::ds_music_playing.get() == 0) add(t, "stop");
        }
        return out;
    }
};

// Divisors of the test note table (semitone s: 1000h + 100h x s) shifted by the octave above
// notes 24-35; the length is the velocity / 8.
TEST_F(Music, StreamCasesOnTheSpeaker) {
    struct Case {
        const char* what;
        Bytes stream;
        int ticks;
        const char* expected;
    };
    const Case cases[] = {
        {"note, delay 5, note off, delay 10, end without a loop point",
         {0x90, 0x3C, 0x40, 0x05, 0x80, 0x0A, 0xFC}, 20, "1:on0 200/8, 6:off0, 16:off0, 16:stop"},
        {"two-byte delay 83 05 = 261 ticks",
         {0x90, 0x3C, 0x40, 0x83, 0x05, 0x80, 0x01, 0xFC}, 270, "1:on0 200/8, 262:off0, 263:off0, 263:stop"},
        {"two-byte delay 81 FF: the high bits of both bytes are dropped, 127 ticks",
         {0x90, 0x3C, 0x40, 0x81, 0xFF, 0x80, 0x01, 0xFC}, 130, "1:on0 200/8, 128:off0, 129:off0, 129:stop"},
        {"two-byte delay 80 00 is no delay",
         {0x90, 0x3C, 0x40, 0x80, 0x00, 0x3E, 0x40, 0x02, 0xFC}, 5, "1:on0 240/8, 3:off0, 3:stop"},
        {"running status: two notes in one tick, the second one sounds",
         {0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x05, 0xFC}, 8, "1:on0 240/8, 6:off0, 6:stop"},
        {"running status 8n: the data byte stays in place and is the delay",
         {0x90, 0x3C, 0x40, 0x02, 0x80, 0x02, 0x03, 0xFC}, 10, "1:on0 200/8, 3:off0, 5:off0, 8:off0, 8:stop"},
        {"velocity 0 under running status is a note off",
         {0x90, 0x3C, 0x40, 0x02, 0x3C, 0x00, 0x02, 0xFC}, 6, "1:on0 200/8, 3:off0, 5:off0, 5:stop"},
        {"velocity 80h is velocity 0",
         {0x90, 0x3C, 0x80, 0x02, 0xFC}, 3, "1:off0, 3:off0, 3:stop"},
        {"a loop mark first: the end resumes after its delay in the same tick",
         {0xD0, 0x00, 0x04, 0x90, 0x3C, 0x40, 0x02, 0xFC}, 10, "5:on0 200/8, 7:on0 200/8, 9:on0 200/8"},
        {"a loop mark later on",
         {0x90, 0x3C, 0x40, 0x01, 0xD7, 0x99, 0x02, 0x90, 0x3E, 0x40, 0x03, 0xFC}, 10,
         "1:on0 200/8, 4:on0 240/8, 7:on0 240/8, 10:on0 240/8"},
        {"events for voices 1 and 3 are skipped with their data bytes and delays",
         {0x91, 0x3C, 0x40, 0x01, 0x93, 0x3C, 0x40, 0x02, 0xC3, 0x05, 0x01, 0x83, 0x01, 0x90, 0x3E, 0x40, 0x01, 0xFC},
         8, "6:on0 240/8, 7:off0, 7:stop"},
        {"An, Bn, Cn on the speaker, E0 and FD do nothing; An and Bn take no data",
         {0xA0, 0x01, 0xB5, 0x01, 0xC0, 0x07, 0x01, 0xE0, 0x01, 0xFD, 0x01, 0x90, 0x3C, 0x40, 0x01, 0xFC}, 8,
         "6:on0 200/8, 7:off0, 7:stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        detect(0);
        play(MusicStream().raw(c.stream));
        EXPECT_EQ(trace(c.ticks), c.expected);
    }
}

TEST_F(Music, StreamBuilderCasesMatchTheirBytes) {
    // The builder's own encodings, read back through the player: a program change, a two-byte
    // delay of 300 ticks (82h 2Ch) and a loop mark whose loop repeats the note off.
    detect(0);
    play(MusicStream()
             .program(0, 9, 1)
             .note_on(0, 60, 0x40, 300)
             .loop_mark(2)
             .note_off(0, 1)
             .end());
    EXPECT_EQ(MusicStream().delay(300).buffer(), (Bytes{MusicStream::LEAD_BYTE, 0x82, 0x2C}));
    EXPECT_EQ(trace(306), "2:on0 200/8, 304:off0, 305:off0, 306:off0");
    EXPECT_EQ(kn::ds_music_playing.get(), 1);
}

TEST_F(Music, TandyVoicesPlayOnTheirOwnSpeakerVoices) {
    detect(TANDY_MACHINE);
    ASSERT_EQ(kn::ds_music_voices.get(), 3);
    // Voice 2 at note 60 (semitone 0, octave 3), voice 1 at note 72 (octave 4) at velocity 7Fh
    // (length 15), voice 3 does not exist; then the end silences all three.
    play(MusicStream().note_on(2, 0x3C, 0x40, 0).note_on(1, 0x48, 0x7F, 0).note_on(3, 0x3C, 0x40, 1).end());
    EXPECT_EQ(trace(3), "1:on1 100/F, 1:on2 200/8, 2:off0, 2:off1, 2:off2, 2:stop");
}

TEST_F(Music, SpeakerNoteDivisorsAndLengths) {
    struct Case {
        uint8_t note, velocity;
        uint16_t divisor, length;
    };
    const Case cases[] = {
        {60, 0x40, 0x1000 >> 3, 8},  // semitone 0, octave 3
        {20, 0x7F, 0x1800, 15},      // below 24: semitone 8 unshifted
        {5, 0x07, 0x1500, 0},        // semitone 5 unshifted
        {24, 0x10, 0x1000, 2},       // the table's own octave
        {35, 0x10, 0x1B00, 2},
        {36, 0x10, 0x0800, 2},       // one octave up
        {0x9F, 0x10, 0x1300 >> 11, 2},  // note 159: semitone 3, octave 11
        {0xFF, 0x10, 0, 2},          // note 255: octave 19, shifted out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int{c.note});
        SetUp();
        detect(0);
        kn::music_backend_call(kn::MUSIC_SLOT_NOTE_ON, 0, c.note, c.velocity);
        const uint16_t script = kit::speaker_note_script(0);
        EXPECT_EQ(kn::ds_rd16(static_cast<uint16_t>(script + 1)), c.divisor);
        EXPECT_EQ(kn::ds_rd16(static_cast<uint16_t>(script + 4)), c.length);
        EXPECT_EQ(kit::voice_byte(0, kn::VOICE_ACTIVE), 0x80);
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_SCRIPT), script);
    }
}

TEST_F(Music, TheGameTimerRoutinePlaysNotesThroughTheVoices) {
    // The game's timer routine runs the player, then the voices: the note sounds from the first
    // tick until the note off five ticks later; the note's own length (8) is longer.
    kit::speaker_log_start();
    detect(0);
    play(MusicStream().note_on(0, 0x3C, 0x40, 5).note_off(0, 10).end());
    std::string heard;
    for (int t = 0; t < 8; ++t) {
        kn::menu_timer_isr();
        heard += kit::speaker_now() + " ";
    }
    EXPECT_EQ(heard, "200 200 200 200 200 . . . ");
    kn::host_set_speaker_filter(nullptr);
}

TEST_F(Music, PlayStartsAtTheSecondByteAfterSilencing) {
    detect(0);
    kn::ds_music_loop.set(kn::FarPtr(0x1234, 0x5678));
    kn::ds_music_delay.set(77);
    kn::music_play(kn::FarPtr(0x5000, 0xFFFF), 3);
    EXPECT_EQ(kn::ds_music_pos.get(), kn::FarPtr(0x5000, 0x0000));  // the offset wraps in its segment
    EXPECT_EQ(kn::ds_music_delay.get(), 1);
    EXPECT_EQ(kn::ds_music_repeat.get(), 3);
    EXPECT_EQ(kn::ds_music_playing.get(), 1);
    EXPECT_TRUE(kn::ds_music_loop.get().null());
    // The silence started the note-off script on the speaker's voice.
    EXPECT_EQ(kit::voice_word(0, kn::VOICE_SCRIPT), kn::ds_spk_note_off_script);
}

TEST_F(Music, SilenceWithoutADetectedDeviceTouchesNoVoice) {
    // Before any detection the table is empty: no voices, no calls through it.
    kn::ds_music_playing.set(1);
    kn::music_silence();
    EXPECT_EQ(kn::ds_music_playing.get(), 0);
    EXPECT_EQ(kit::voice_byte(0, kn::VOICE_ACTIVE), 0);
}

TEST_F(Music, ResumeOnlyWithARepeatAndWhenStopped) {
    struct Case {
        uint16_t repeat;
        uint8_t playing;
        uint16_t delay_after;
        uint8_t playing_after;
    };
    const Case cases[] = {{1, 0, 1, 1}, {0, 0, 40, 0}, {1, 1, 40, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.repeat << " " << int{c.playing});
        detect(0);
        kn::ds_music_repeat.set(c.repeat);
        kn::ds_music_playing.set(c.playing);
        kn::ds_music_delay.set(40);
        kn::music_resume();
        EXPECT_EQ(kn::ds_music_delay.get(), c.delay_after);
        EXPECT_EQ(kn::ds_music_playing.get(), c.playing_after);
    }
}

TEST_F(Music, StoppedPlayerTicksDoNothing) {
    detect(0);
    play(MusicStream().note_on(0, 0x3C, 0x40, 1).end());
    kn::ds_music_playing.set(0);
    EXPECT_EQ(trace(3), "");
    EXPECT_EQ(kn::ds_music_delay.get(), 1);
}

// ---- Parked devices, unknown back ends and streams that never take time.

void call_through(kn::FarPtr routine) {
    kn::ds_music_note_on.set(routine);
    kn::music_backend_call(kn::MUSIC_SLOT_NOTE_ON, 0, 60, 64);
}

TEST_F(Music, ParkedBackEndsEndTheProgram) {
    struct Case {
        kn::FarPtr routine;
        const char* message;
    };
    const Case cases[] = {
        {kn::FarPtr(0x1AF5, 0x033F), "a music back end at an unknown address"},
        {kn::FarPtr(0x2AF5, 0x0300), "a music back end at an unknown address"},
        {kn::FarPtr(0x2AF5, 0x0125), "mt32_program \\(1af5:0125\\)"},
        {kn::FarPtr(0x2AF5, 0x013F), "mt32_note_on \\(1af5:013f\\)"},
        {kn::FarPtr(0x2AF5, 0x0163), "mt32_note_off \\(1af5:0163\\)"},
        {kn::FarPtr(0x2AF5, 0x02CE), "cms_note_on \\(1af5:02ce\\)"},
        {kn::FarPtr(0x2AF5, 0x02F0), "cms_note_off \\(1af5:02f0\\)"},
        {kn::FarPtr(0x2AF5, 0x030C), "cms_program \\(1af5:030c\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(call_through(c.routine), ::testing::ExitedWithCode(3),
                    std::string("fatal: sound: ") + c.message + " is not ported \\(parked device path\\)");
    }
}

TEST_F(Music, TheCmsDevicePathsArePlayerEnds) {
    detect(0);
    kn::ds_music_device.set(kn::MUSIC_CMS);
    kn::ds_music_voices.set(0);
    EXPECT_FATAL(kn::music_silence(), "sound: cms_driver_init \\(CMS.DRV\\) is not ported");
    kn::ds_music_playing.set(1);
    EXPECT_FATAL(kn::music_tick(),
                 "sound: the CMS driver tick \\(CALL FAR \\[cms_driver_tick\\]\\) is not ported");
}

TEST_F(Music, AStreamThatNeverTakesTimeEndsTheProgram) {
    detect(0);
    // The loop mark's tick ends after the note's delay, so the loop point is the end mark itself.
    play(MusicStream().loop_mark(0).note_on(0, 0x3C, 0x40, 3).end());
    EXPECT_EQ(trace(1), "1:on0 200/8");
    EXPECT_EQ(kn::ds_music_loop.get(), kn::ds_music_pos.get());
    EXPECT_FATAL(trace(3), "music_tick: the music stream at 5000:0018 never ends its tick");
}

}  // namespace
