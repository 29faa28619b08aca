// The FM effect bank: the reader of sfx.ini line by line, the built-in bank against data/sfx.ini,
// the writer's round trip and its failure, and the queries of the effect editor.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "host/file_write.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "kit/sound.h"
#include "machine/addresses.h"
#include "sound/sfx_fm.h"

namespace {

namespace fs = std::filesystem;
using kn::BendPoint;
using kn::SfxBank;
using kn::SfxOperator;
using kn::SfxOutput;
using kn::SfxPatch;

// Hands out a fresh built-in bank by value, so a test may alter its copy without touching the one
// another test compares against.
SfxBank defaults() {
    SfxBank bank;
    kn::sfx_bank_defaults(bank);
    return bank;
}

// The parser changes only what the text mentions, so it needs a bank to start from; here that is
// the built-in one. Tests that must show the text is complete by itself call sfx_bank_parse on a
// plain SfxBank instead.
SfxBank parsed(const std::string& text) {
    SfxBank bank = defaults();
    std::istringstream in(text);
    kn::sfx_bank_parse(in, bank);
    return bank;
}

std::string source_file(const char* relative) { return std::string(KN_SOURCE_DIR) + "/" + relative; }

// Each row's text is read over the built-in bank; the result must be the built-in bank changed
// only where the row says.
struct IniCase {
    const char* what;
    std::string text;
    // Applied to a fresh built-in bank to make the expected one. An empty lambda states that the
    // text must change nothing.
    std::function<void(SfxBank&)> change;
};

TEST(SfxIni, EachFileChangesTheBuiltInBankOnlyWhereItSays) {
    // Builds "bend = 100:0 99:1 98:2 97:3 skipped 7 96:4 ... 81:19", with the times falling so
    // that the reader also has to sort them.
    std::string twenty_points = "bend =";
    for (int i = 0; i < 20; ++i) {
        twenty_points += ' ';
        twenty_points += std::to_string(100 - i);
        twenty_points += ':';
        twenty_points += std::to_string(i);
        // Neither "skipped" nor "7" has a colon, so they must not count towards the 16 points; if
        // they did, the points 86:14 and 85:15 would be lost.
        if (i == 3) twenty_points += " skipped 7";
    }
    // Together the rows fix the reader's limits: transpose -36 to 36, volume 0 to 400, notes 0 to
    // 12 or -1 for "own", jitter 0 to 1200, feedback 0 to 7, bend times 0 to 10000 and bend cents
    // -4800 to 4800. An operator line needs twelve integers; with fewer, or with a word among
    // them, the whole line is ignored and not applied in part. A change to a limit in the reader
    // has to be matched here.
    const IniCase cases[] = {
        {"a transpose of 99 and of -99", "[1]\ntranspose = 99\n[2]\ntranspose = -99\n",
         [](SfxBank& b) { b.patch[1].transpose = 36; b.patch[2].transpose = -36; }},
        {"volume -5, notes 13, notes own, retrigger 2",
         "[4]\nvolume = -5\nnotes = 13\n[22]\nnotes = own\n[7]\nretrigger = 2\n",
         [](SfxBank& b) { b.patch[4].volume = 0; b.patch[4].notes = 12; b.patch[22].notes = -1; b.patch[7].retrigger = 1; }},
        {"a modulator of three integers", "[0]\nmodulator = 1 2 3\n", [](SfxBank&) {}},
        {"a modulator with an 11th field that is no integer", "[0]\nmodulator = 1 2 3 4 5 6 7 8 9 10 x 12\n",
         [](SfxBank&) {}},
        {"an operator clamped field by field", "[0]\nmodulator = 20 0 0 0 0 99 9 9 5 0 0 0\ncarrier = -4 1 2 3 4 5 1 2 0 7 0 -1\n",
         [](SfxBank& b) {
             // The first five fields stop at 15, the sixth at 63 and the next two at 3: 20 becomes
             // 15, 99 becomes 63 and each 9 becomes 3.
             b.patch[0].modulator = SfxOperator{15, 0, 0, 0, 0, 63, 3, 3, 1, 0, 0, 0};
             // The last four fields are flags and not clamped numbers: a nonzero value gives 1, so
             // -1 becomes 1 here, while the -4 in the first field is clamped to 0.
             b.patch[0].carrier = SfxOperator{0, 1, 2, 3, 4, 5, 1, 2, 0, 1, 0, 1};
         }},
        {"bend points sorted stably by time", "[3]\nbend = 50:100 10:-200 10:300\n",
         [](SfxBank& b) { b.patch[3].bend = {{10, -200}, {10, 300}, {50, 100}}; }},
        {"a bend of 20 points keeps the first 16 with a colon", "[3]\n" + twenty_points + "\n",
         [](SfxBank& b) {
             // The points kept are i = 0 to 15, at times 100 down to 85. Counting i downwards
             // lists them as the sorted result must be, from 85:15 up to 100:0.
             b.patch[3].bend.clear();
             for (int i = 15; i >= 0; --i) b.patch[3].bend.push_back({100 - i, i});
         }},
        // A vertical tab, a form feed or a CR inside the value is no separator: "1:2\v3:4" is one
        // token, whose cents read as 2 (the digits stop at the vertical tab).
        {"bend tokens split at spaces and tabs only", "[3]\nbend = 1:2\v3:4\t5:6\f7:8 9:1\r11:12\n",
         [](SfxBank& b) { b.patch[3].bend = {{1, 2}, {5, 6}, {9, 1}}; }},
        {"bend values clamped, none clears", "[3]\nbend = 20000:9999 -5:-9999 x:7\n[16]\nbend = none\n",
         [](SfxBank& b) { b.patch[3].bend = {{0, -4800}, {0, 7}, {10000, 4800}}; b.patch[16].bend.clear(); }},
        {"sections 25, x, -1 and 4294967296 select nothing",
         "[25]\nvolume = 1\n[x]\nvolume = 2\n[-1]\nvolume = 3\n[4294967296]\nvolume = 4\n", [](SfxBank&) {}},
        {"a section with blanks before its number", "[  7]\nvolume = 33\n", [](SfxBank& b) { b.patch[7].volume = 33; }},
        {"a capitalised key", "[1]\nOutput = speaker\nVolume = 5\n", [](SfxBank&) {}},
        {"only effect 3's volume", "[3]\nvolume = 50\n", [](SfxBank& b) { b.patch[3].volume = 50; }},
        {"CRLF line ends", "[3]\r\nvolume = 50\r\noutput = silent\r\nnotes = own\r\n",
         [](SfxBank& b) { b.patch[3].volume = 50; b.patch[3].output = SfxOutput::silent; }},
        {"keys before any section", "volume = 50\noutput = silent\n[2]\njitter = 10\n",
         [](SfxBank& b) { b.patch[2].jitter = 10; }},
        {"lines without = and comments", "[2]\nvolume 50\n# volume = 1\n; volume = 2\n  \njitter=\t10 \n",
         [](SfxBank& b) { b.patch[2].jitter = 10; }},
        {"numbers past the integer range saturate, then clamp",
         "[6]\nvolume = 4294967296\ntranspose = -99999999999999999999\njitter = 2147483648\n",
         [](SfxBank& b) { b.patch[6].volume = 400; b.patch[6].transpose = -36; b.patch[6].jitter = 1200; }},
        {"values that are not numbers read as 0", "[9]\nvolume = loud\nnotes = x\ntranspose = +5st\n",
         [](SfxBank& b) { b.patch[9].volume = 0; b.patch[9].notes = 0; b.patch[9].transpose = 5; }},
        {"the words of output and connection", "[0]\noutput = speaker\nconnection = additive\n[1]\noutput = SPEAKER\n[5]\noutput = x\nconnection = fm\n",
         [](SfxBank& b) {
             // The words must match in lower case. An unknown word does not leave the output as it
             // was: effect 5 is a speaker effect in the built-in bank, and "x" turns it into an
             // AdLib one.
             b.patch[0].output = SfxOutput::speaker;
             b.patch[0].connection = 1;
             b.patch[1].output = SfxOutput::adlib;
             b.patch[5].output = SfxOutput::adlib;
         }},
        {"feedback and jitter clamped", "[8]\nfeedback = 9\njitter = -3\n[10]\nfeedback = -1\n",
         [](SfxBank& b) { b.patch[8].feedback = 7; b.patch[8].jitter = 0; b.patch[10].feedback = 0; }},
        {"a later section reopens a patch", "[24]\nvolume = 10\n[24]\nvolume = 20\n", [](SfxBank& b) { b.patch[24].volume = 20; }},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.what);
        SfxBank expected = defaults();
        c.change(expected);
        const SfxBank got = parsed(c.text);
        // Comparing the texts first makes a failure show the effect and the keys that differ. The
        // comparison of the whole banks below would only say that something is different.
        for (int e = 0; e < kn::SFX_EFFECTS; ++e) {
            EXPECT_EQ(kn::sfx_patch_text(got.patch[e]), kn::sfx_patch_text(expected.patch[e])) << "effect " << e;
        }
        EXPECT_TRUE(got == expected);
    }
}

// Trimming takes blanks, tabs, CR and LF from both ends but leaves the blanks inside. A key must
// match in full and in case, so "volume2" is not taken for "volume".
TEST(SfxIni, TrimAndKeyMatch) {
    EXPECT_EQ(kn::sfx_trim(" \t\r\nvolume = 5 \r\n"), "volume = 5");
    EXPECT_EQ(kn::sfx_trim(" \t "), "");
    EXPECT_TRUE(kn::sfx_key_is("volume", "volume"));
    EXPECT_FALSE(kn::sfx_key_is("Volume", "volume"));
    EXPECT_FALSE(kn::sfx_key_is("volume2", "volume"));
}

// Spot checks of the built-in bank, written from the bank's table.
TEST(SfxBuiltIn, PatchesAsTheTableGivesThem) {
    const SfxBank b = defaults();
    // One patch written out in full checks each of its fields and also the writer's form: the
    // order of the keys, notes of -1 as "own" and connection 0 as "fm".
    EXPECT_EQ(kn::sfx_patch_text(b.patch[5]),
              "output = speaker\nmodulator = 0 10 7 10 2 8 0 0 0 0 1 0\ncarrier = 15 7 3 6 1 0 0 0 0 0 1 0\n"
              "feedback = 6\nconnection = fm\ntranspose = -28\nvolume = 100\nretrigger = 0\njitter = 625\n"
              "notes = own\nbend = 0:-4230 0:4800 19:-2745 33:230\n");
    EXPECT_EQ(b.patch[12].output, SfxOutput::silent);
    EXPECT_EQ(b.patch[9].retrigger, 1);
    EXPECT_EQ(b.patch[22].notes, 9);
    EXPECT_EQ(b.patch[16].bend.size(), 11u);
    EXPECT_EQ(b.patch[19].bend.size(), 14u);
    EXPECT_EQ(b.patch[19].carrier, (SfxOperator{11, 9, 15, 8, 1, 0, 2, 2, 0, 0, 0, 0}));
    EXPECT_EQ(b.patch[20].bend[3], (BendPoint{17, -3770}));
    for (const SfxPatch& p : b.patch) EXPECT_EQ(p.connection, 0);
}

// The built-in bank exists as tables, as text and as a data file, and an edit to one must be made
// in the others. Each route has to give the same bank, and saving that bank must give back the
// data file byte for byte.
TEST(SfxBuiltIn, TablesTextAndDataFileAreOneBankSavedAsTheDataFile) {
    SfxBank tables;
    kn::sfx_bank_tables(tables);
    SfxBank from_text;
    {
        // Read over a plain SfxBank and not over defaults(), so that the built-in bank does not
        // fill in for a key the text lacks.
        std::istringstream in(kn::sfx_builtin_text());
        kn::sfx_bank_parse(in, from_text);
    }
    SfxBank from_file;
    EXPECT_TRUE(kn::sfx_bank_load(source_file("data/sfx.ini"), from_file));
    // sfx_bank_load starts from the built-in bank, so from_file could match even if the data file
    // lacked a line. Parsing the file's bytes over a plain bank closes that gap.
    SfxBank file_alone;
    {
        const kit::Bytes bytes = kit::read_file(source_file("data/sfx.ini"));
        std::istringstream file_in(std::string(bytes.begin(), bytes.end()));
        kn::sfx_bank_parse(file_in, file_alone);
    }
    const SfxBank d = defaults();
    EXPECT_TRUE(tables == d);
    EXPECT_TRUE(from_text == d);
    EXPECT_TRUE(from_file == d);
    EXPECT_TRUE(file_alone == d);

    const kit::Bytes file = kit::read_file(source_file("data/sfx.ini"));
    // Both sizes are fixed numbers, so an edit that changes the length of the bank's text must be
    // entered here too.
    EXPECT_EQ(file.size(), 6099u);
    EXPECT_EQ(kn::sfx_builtin_text().size(), 6099u);
    const fs::path dir = kit::temp_dir("sfx-save");
    ASSERT_TRUE(kn::sfx_bank_save((dir / "sfx.ini").string(), d));
    EXPECT_EQ(kit::read_file(dir / "sfx.ini"), file);
    EXPECT_EQ(kit::temp_files_of(dir / "sfx.ini.tmp"), std::vector<fs::path>{});
}

TEST(SfxBank, EveryFieldRoundTripsThroughTheFile) {
    SfxBank bank = defaults();
    for (int e = 0; e < kn::SFX_EFFECTS; ++e) {
        SfxPatch& p = bank.patch[e];
        // Gives field k of effect e a value below mod, the size of that field's range. The step of
        // 3 makes neighbouring fields differ, so two of them swapped by the writer or the reader
        // would show. For effect 0 the modulator is 0 3 6 9 12 15 2 1 0 1 0 1.
        const auto u = [e](int k, int mod) { return static_cast<uint8_t>((e * 7 + k * 3) % mod); };
        p.output = static_cast<SfxOutput>(e % 3);
        p.modulator = SfxOperator{u(0, 16), u(1, 16), u(2, 16), u(3, 16), u(4, 16), u(5, 64),
                                  u(6, 4),  u(7, 4),  u(8, 2),  u(9, 2),  u(10, 2), u(11, 2)};
        p.carrier = SfxOperator{u(12, 16), u(13, 16), u(14, 16), u(15, 16), u(16, 16), u(17, 64),
                                u(18, 4),  u(19, 4),  u(20, 2),  u(21, 2),  u(22, 2),  u(23, 2)};
        p.feedback = static_cast<uint8_t>(e % 8);
        p.connection = static_cast<uint8_t>(e % 2);
        // The values must stay within the reader's limits, or clamping would change them and the
        // round trip would fail. Over effects 0 to 24 the transpose runs from -36 to 36, the
        // volume from 0 to 384, the jitter from 0 to 1200 and the notes from -1 to 12.
        p.transpose = e * 3 - 36;
        p.volume = e * 16;
        p.retrigger = static_cast<uint8_t>(e % 2);
        p.jitter = e * 50;
        p.notes = e % 14 - 1;
        p.bend.clear();
        // Gives from 0 to 16 points, 16 being the most the reader keeps. Times rise to at most
        // 9375, and the remainder less 4800 stays within -4800 to 4800.
        for (int i = 0; i < e % 17; ++i) p.bend.push_back({i * 625, (i * 977) % 9601 - 4800});
    }
    // Two points at the same time and at the limits of both ranges: they come back in this order
    // only if the reader's sort is stable.
    bank.patch[24].bend = {{10000, 4800}, {10000, -4800}};
    const fs::path dir = kit::temp_dir("sfx-roundtrip");
    const std::string file = (dir / "sfx.ini").string();
    ASSERT_TRUE(kn::sfx_bank_save(file, bank));
    // The load starts from the built-in bank, so a key the writer left out would come back with
    // its built-in value and not the one set above.
    SfxBank back;
    ASSERT_TRUE(kn::sfx_bank_load(file, back));
    for (int e = 0; e < kn::SFX_EFFECTS; ++e) {
        EXPECT_EQ(kn::sfx_patch_text(back.patch[e]), kn::sfx_patch_text(bank.patch[e])) << "effect " << e;
    }
    EXPECT_TRUE(back == bank);
}

TEST(SfxBank, AFailedSaveLeavesTheOldFileWhole) {
    const fs::path dir = kit::temp_dir("sfx-fail");
    const std::string file = (dir / "sfx.ini").string();
    kit::write_text(file, "[3]\nvolume = 50\n");
    const kit::Bytes before = kit::read_file(file);
    {
        // The disk refuses the flush: the new file never takes the name.
        const kit::FlushWatch refused({}, 1);
        EXPECT_FALSE(kn::sfx_bank_save(file, defaults()));
    }
    // The old file must be unchanged to the byte, and the temporary file must be gone although the
    // save failed.
    EXPECT_EQ(kit::read_file(file), before);
    EXPECT_EQ(kit::temp_files_of(dir / "sfx.ini.tmp"), std::vector<fs::path>{});
    // A folder that cannot take the file at all.
    EXPECT_FALSE(kn::sfx_bank_save((dir / "missing" / "sfx.ini").string(), defaults()));
}

// The bank reaches the disk whole before it takes the name, and its folder is flushed after; the
// files the player arranged are kept, and a failure names the file that failed.
TEST(SfxBank, IsWrittenWholeThroughTheHost) {
    const fs::path dir = kit::temp_dir("sfx-whole");
    const fs::path file = dir / "sfx.ini";
    // The save fills this and the last lambda turns it into text. Both capture it by reference, so
    // it has to outlive the call below.
    kn::FileFailure failure;
    kit::expect_written_whole({file, dir / "sfx.ini.tmp",
                               [&] { return kn::sfx_bank_save(file.string(), defaults(), &failure); }, true, true,
                               [&] { return kn::host_failure_text(failure); }});
    EXPECT_EQ(kit::read_text(file), kn::sfx_bank_text(defaults()));
    std::error_code ec;
    // With the error code, a folder that cannot be removed neither throws nor fails the test.
    fs::remove_all(dir, ec);
}

// A pipe at the bank's name (or where its link leads) is never read: the program does not wait
// on it, and the bank stays the built-in one.
TEST(SfxBank, APipeAtTheNameIsNotRead) {
    const fs::path dir = kit::temp_dir("sfx-pipe");
    // Opening a pipe for reading normally blocks until a writer appears, so a load that did not
    // look at the kind of file first could hang here.
    kit::expect_pipe_not_read(dir / "sfx.ini", [&] {
        SfxBank bank;
        return kn::sfx_bank_load((dir / "sfx.ini").string(), bank);
    });
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(SfxBank, LoadStartsFromTheBuiltInBank) {
    SfxBank bank;
    // Spoils the bank first, to show that a load which finds no file returns false but still
    // resets the bank to the built-in one.
    bank.patch[3].volume = 1;
    const fs::path dir = kit::temp_dir("sfx-load");
    EXPECT_FALSE(kn::sfx_bank_load((dir / "absent.ini").string(), bank));
    EXPECT_TRUE(bank == defaults());
    kit::write_text(dir / "sfx.ini", "[3]\nvolume = 50\n");
    // Spoils a patch the file does not mention. It must return to its built-in value, which shows
    // that a load does not build on what the caller's bank held.
    bank.patch[4].volume = 1;
    EXPECT_TRUE(kn::sfx_bank_load((dir / "sfx.ini").string(), bank));
    SfxBank expected = defaults();
    expected.patch[3].volume = 50;
    EXPECT_TRUE(bank == expected);
}

// A patch without points bends by 0 cents. Otherwise the cents run in a straight line between
// neighbouring points, and hold the first value before the first point and the last value after
// the last.
TEST(SfxBank, BendInterpolatesBetweenPoints) {
    SfxPatch p;
    EXPECT_EQ(kn::sfx_bend_cents(p, 5), 0.0);
    p.bend = {{0, 0}, {20, 100}};
    EXPECT_DOUBLE_EQ(kn::sfx_bend_cents(p, 10), 50.0);
    EXPECT_DOUBLE_EQ(kn::sfx_bend_cents(p, 30), 100.0);
    // Two points at time 10 make a jump: at 10 itself the first one counts, -200, and just after
    // it the line starts from the second. At 10.5 that gives 300 - 200 * 0.5 / 40 = 297.5.
    p.bend = {{10, -200}, {10, 300}, {50, 100}, {60, -400}};
    const struct {
        double t, cents;
    } rows[] = {{0, -200}, {10, -200}, {10.5, 297.5}, {30, 200}, {55, -150}, {60, -400}, {1000, -400}};
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(kn::sfx_bend_cents(p, r.t), r.cents) << "t " << r.t;
}

TEST(SfxBank, EffectOfAProgramWord) {
    kit::sound_memory_clear();
    // The starts repeat on purpose, to show which entry wins when several are equal.
    const uint16_t starts[13] = {100, 200, 200, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    for (uint16_t i = 0; i < 13; ++i) kit::plant_ds_word(static_cast<uint16_t>(kn::ds_sfx_programs.off + 2 * i), starts[i]);
    const struct {
        uint16_t word;
        // The nearest start at or below the word wins, and among equal starts the lowest index.
        // The word may lie at most 256 past it: 456 is 200 + 256 and gives effect 1, 457 gives -1.
        // A word below every start, such as 50, also gives -1.
        int effect;
    } rows[] = {{250, 1}, {456, 1}, {457, -1}, {460, -1}, {50, -1}, {100, 0}, {199, 0}, {1000, 3}, {1256, 3}, {1257, -1}};
    for (const auto& r : rows) EXPECT_EQ(kn::sfx_effect_of(r.word, kn::ds_sfx_programs), r.effect) << r.word;
}

TEST(SfxBank, ProgramsNamesAndDefaults) {
    // Effects 0 to 12 each have the program of their own number; 13 to 24 borrow 0, 8 or 9. An
    // effect outside the table gets program 0.
    const int programs[25] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 9, 0, 0, 0, 8, 8, 0, 0, 0, 0, 8, 8};
    for (int e = 0; e < 25; ++e) EXPECT_EQ(kn::sfx_program_of(e), programs[e]) << e;
    EXPECT_EQ(kn::sfx_program_of(25), 0);
    EXPECT_EQ(kn::sfx_program_of(-1), 0);

    SfxPatch p;
    p.notes = 3;
    EXPECT_EQ(kn::sfx_notes_of(14, p), 3);
    EXPECT_EQ(kn::sfx_notes_of(6, p), 6);  // the Engine always plays its own notes
    // With notes of -1 the effect's own program supplies them: 0 for effect 14 and 9 for effect
    // 13, as in the table above.
    p.notes = -1;
    EXPECT_EQ(kn::sfx_notes_of(14, p), 0);
    EXPECT_EQ(kn::sfx_notes_of(13, p), 9);

    EXPECT_STREQ(kn::sfx_name(0), "Key click");
    EXPECT_STREQ(kn::sfx_name(24), "Mortar impact");
    // Numbers out of range are answered and not refused: "?" as the name, an empty description,
    // and the patch of effect 0.
    EXPECT_STREQ(kn::sfx_name(25), "?");
    EXPECT_STREQ(kn::sfx_description(-1), "");
    EXPECT_STREQ(kn::sfx_description(12), "Plays nothing: the key handler uses it to stop the current effect");
    EXPECT_TRUE(kn::sfx_default_patch(-1) == defaults().patch[0]);
    EXPECT_TRUE(kn::sfx_default_patch(16) == defaults().patch[16]);
}

TEST(SfxBank, TextOfAnOperatorAndABend) {
    EXPECT_EQ(kn::sfx_operator_text(SfxOperator{15, 4, 4, 6, 1, 63, 3, 2, 1, 0, 1, 1}), "15 4 4 6 1 63 3 2 1 0 1 1");
    SfxPatch p;
    p.bend = {{0, -5}, {7, 12}};
    const std::string text = kn::sfx_patch_text(p);
    // The line breaks on both sides of the searched text make sure the bend has a line to itself,
    // with nothing after its last point.
    EXPECT_NE(text.find("\nbend = 0:-5 7:12\n"), std::string::npos) << text;
}

}  // namespace
