// The DOS game's C run-time: the stream table, fopen modes, fread/fwrite/fclose, far
// allocation, strings, the random generator and the exit.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "kit/kit.h"
#include "machine/dos.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t TABLE = 0xE324;
constexpr uint16_t LAST_WORD = 0xE43C;
constexpr uint16_t NAME = 0x3000;
constexpr uint16_t MODE = 0x3040;
constexpr uint16_t BUF = 0x4000;

// A stream entry: three words, flags, handle.
void put_entry(uint16_t off, uint8_t flags, uint8_t handle, uint16_t fill = 0x1111) {
    kit::plant_ds_word(off, fill);
    kit::plant_ds_word(off + 2, fill);
    kit::plant_ds_word(off + 4, fill);
    kit::plant_ds(off + 6, {flags, handle});
}

class Crt : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("crt");
        kn::host_set_game_dir(dir_.string().c_str());
        std::memset(kn::mem + kn::DS_BASE + 0x3000, 0, 0x2000);
        std::memset(kn::mem + kn::DS_BASE + TABLE, 0, 0x120);
        // Four entries; the first is a standard stream of DOS, in use.
        kit::plant_ds_word(LAST_WORD, TABLE + 3 * 8);
        put_entry(TABLE, 0x01, 0);
        for (int i = 1; i < 4; ++i) put_entry(static_cast<uint16_t>(TABLE + 8 * i), 0, 0xFF);
    }
    void TearDown() override {
        kn::dos_close_all();
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    uint16_t fopen(const std::string& name, const std::string& mode) {
        kit::plant_ds_string(NAME, name);
        kit::plant_ds_string(MODE, mode);
        return kn::crt_fopen(NAME, MODE);
    }
    uint8_t flags(uint16_t stream) { return kn::ds_rd8(static_cast<uint16_t>(stream + 6)); }
    uint8_t handle(uint16_t stream) { return kn::ds_rd8(static_cast<uint16_t>(stream + 7)); }
    fs::path dir_;
};

TEST_F(Crt, GetStreamTakesTheFirstFreeEntryAndClearsIt) {
    put_entry(TABLE + 8, 0x80, 6);
    put_entry(TABLE + 16, 0x7C, 9, 0x2222);  // flags without 83h: free
    EXPECT_EQ(kn::crt_getstream(), TABLE + 16);
    EXPECT_EQ(kit::read_ds(TABLE + 16, 8), (kit::Bytes{0, 0, 0, 0, 0, 0, 0, 0xFF}));
    put_entry(TABLE + 16, 0x02, 7);
    put_entry(TABLE + 24, 0x03, 8);
    EXPECT_EQ(kn::crt_getstream(), 0);
}

TEST_F(Crt, StreamScanEndsAtTheEndOfTheSegment) {
    // Every entry up to the segment's end in use: a last-entry word of FFFCh or more must not
    // make the scan wrap around to the free entries at the start of the segment.
    std::memset(kn::mem + kn::DS_BASE + TABLE, 0xFF, 0x10000 - TABLE);
    std::memset(kn::mem + kn::DS_BASE, 0, 0x100);
    kit::plant_ds(0x0000, {0xFF, 0xFF, 0xFF, 0xFF});  // the entry at FFFCh runs on to DS:0003
    for (uint16_t last : {uint16_t{0xFFFC}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(last);
        kit::plant_ds_word(LAST_WORD, last);
        EXPECT_EQ(kn::crt_getstream(), 0);
    }
    // The entry at FFFCh is still part of the table; its fields wrap in the segment.
    kn::ds_wr8(0x0002, 0x00);
    EXPECT_EQ(kn::crt_getstream(), 0xFFFC);
    EXPECT_EQ(kit::read_ds(0xFFFC, 4), (kit::Bytes{0, 0, 0, 0}));
    EXPECT_EQ(kit::read_ds(0x0000, 4), (kit::Bytes{0, 0, 0, 0xFF}));
}

TEST_F(Crt, FopenModesChooseTheHostModeAndTheFlags) {
    const kit::Bytes original = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    kit::plant_ds(BUF, {'x', 'y'});
    const struct {
        const char* mode;
        uint8_t flags;
        uint16_t written;  // items written of "xy" (one item of 2 bytes)
        std::string after;
    } cases[] = {
        {"r", 0x01, 0, "ABCDEFGH"},   {"rb", 0x01, 0, "ABCDEFGH"},  {"r+b", 0x80, 1, "xyCDEFGH"},
        {"rb+", 0x80, 1, "xyCDEFGH"}, {"w", 0x02, 1, "xy"},         {"wb+", 0x80, 1, "xy"},
        {"a", 0x02, 1, "ABCDEFGHxy"}, {"a+", 0x80, 1, "ABCDEFGHxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        kit::write_file(dir_ / "Roster.Dat", original);
        const uint16_t s = fopen("ROSTER.DAT", c.mode);
        ASSERT_EQ(s, TABLE + 8);
        EXPECT_EQ(flags(s), c.flags);
        EXPECT_EQ(handle(s), 5);
        EXPECT_EQ(kn::crt_fwrite(BUF, 2, 1, s), c.written);
        EXPECT_EQ(kn::crt_fclose(s), 0);
        const kit::Bytes after = kit::read_file(dir_ / "Roster.Dat");
        EXPECT_EQ(std::string(after.begin(), after.end()), c.after);
        EXPECT_EQ(flags(s), 0);
        EXPECT_EQ(handle(s), 0xFF);
    }
}

TEST_F(Crt, FopenFailuresLeaveTheTableFree) {
    kit::write_text(dir_ / "Roster.Dat", "ABC");
    const kit::Bytes table = kit::read_ds(TABLE, 32);
    for (const char* mode : {"x", "", "R", "+r"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(fopen("ROSTER.DAT", mode), 0);
        EXPECT_EQ(kit::read_ds(TABLE, 32), table);  // not even the free entry is cleared
    }
    // A file that does not open: the entry taken is left free.
    EXPECT_EQ(fopen("MISSING.DAT", "rb"), 0);
    EXPECT_EQ(flags(TABLE + 8), 0);
    EXPECT_EQ(handle(TABLE + 8), 0xFF);
    EXPECT_FALSE(fs::exists(dir_ / "MISSING.DAT"));
    // Writing creates the file, with the name as the game gives it.
    EXPECT_EQ(fopen("C:\\KN\\NEW.DAT", "wb"), TABLE + 8);
    EXPECT_TRUE(fs::exists(dir_ / "NEW.DAT"));
    // No free entry: 0, and no file is opened.
    put_entry(TABLE + 16, 0x01, 0);
    put_entry(TABLE + 24, 0x01, 0);
    EXPECT_EQ(fopen("ROSTER.DAT", "rb"), 0);
    EXPECT_FALSE(kn::dos_handle_open(6));
}

TEST_F(Crt, FreadCountsWholeItems) {
    kit::Bytes twenty(20);
    for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(100 + i);
    kit::write_file(dir_ / "t.bin", twenty);
    const uint16_t s = fopen("T.BIN", "rb");
    EXPECT_EQ(kn::crt_fread(BUF, 3, 10, s), 6);
    EXPECT_EQ(kit::read_ds(BUF, 20), twenty);  // all 20 bytes arrive; 6 whole items
    EXPECT_EQ(kn::crt_fread(BUF, 3, 10, s), 0);

    kn::crt_fclose(s);
    const uint16_t again = fopen("T.BIN", "rb");
    EXPECT_EQ(kn::crt_fread(BUF, 1, 0xFFFF, again), 20);
}

TEST_F(Crt, TransfersNeedAnOpenStreamAndNonZeroSizes) {
    kit::write_text(dir_ / "t.bin", "0123456789");
    const uint16_t s = fopen("t.bin", "rb");
    ASSERT_EQ(s, TABLE + 8);
    put_entry(TABLE + 16, 0x01, 4);   // in use, a handle below 5
    put_entry(TABLE + 24, 0x01, 12);  // in use, handle 12 not open
    std::memset(kn::mem + kn::DS_BASE + BUF, 0xAB, 16);
    const struct {
        const char* what;
        uint16_t size, count, stream;
    } cases[] = {
        {"size 0", 0, 5, s},
        {"count 0", 5, 0, s},
        {"not on an entry boundary", 1, 5, static_cast<uint16_t>(s + 1)},
        {"below the table", 1, 5, TABLE - 8},
        {"past the last entry", 1, 5, TABLE + 32},
        {"standard stream with handle 0", 1, 5, TABLE},
        {"handle 4", 1, 5, TABLE + 16},
        {"handle not open", 1, 5, TABLE + 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kn::crt_fread(BUF, c.size, c.count, c.stream), 0);
        EXPECT_EQ(kn::crt_fwrite(BUF, c.size, c.count, c.stream), 0);
    }
    EXPECT_EQ(kit::read_ds(BUF, 16), kit::Bytes(16, 0xAB));
    put_entry(TABLE + 8, 0x00, 5);  // not in use though its handle is open
    EXPECT_EQ(kn::crt_fread(BUF, 1, 5, s), 0);
    EXPECT_EQ(kn::crt_fclose(s), -1);
    EXPECT_TRUE(kn::dos_handle_open(5));
}

TEST_F(Crt, TransfersRunOnLinearlyPastTheDataSegment) {
    kit::Bytes bytes(32);
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(0xC0 + i);
    kit::write_file(dir_ / "t.bin", bytes);
    kn::ds_wr8(0x0000, 0x5A);
    const uint16_t s = fopen("t.bin", "rb");
    EXPECT_EQ(kn::crt_fread(0xFFF0, 1, 32, s), 32);
    // DS:FFF0 is linear 3B720h; the last 16 bytes land above the data segment, not at DS:0000.
    EXPECT_EQ(kit::Bytes(kn::mem + 0x3B720, kn::mem + 0x3B740), bytes);
    EXPECT_EQ(kn::ds_rd8(0x0000), 0x5A);
}

TEST_F(Crt, LargeWritesGoOutInSteps) {
    // 48 KB from DS:1000: more than one 32 KB step, and flushed by the end.
    for (uint32_t i = 0; i < 0xC000; ++i) kn::mem[kn::DS_BASE + 0x1000 + i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    const uint16_t s = fopen("big.dat", "wb");
    EXPECT_EQ(kn::crt_fwrite(0x1000, 4, 0x3000, s), 0x3000);
    EXPECT_EQ(kit::read_file(dir_ / "big.dat"),
              kit::Bytes(kn::mem + kn::DS_BASE + 0x1000, kn::mem + kn::DS_BASE + 0xD000));
}

TEST_F(Crt, FcloseAnswersMinusOneForStreamsNotOpen) {
    kit::write_text(dir_ / "t.bin", "x");
    const uint16_t s = fopen("t.bin", "rb");
    EXPECT_EQ(kn::crt_fclose(s), 0);
    EXPECT_FALSE(kn::dos_handle_open(5));
    EXPECT_EQ(kn::crt_fclose(s), -1);
    EXPECT_EQ(kn::crt_fclose(TABLE), -1);  // handle 0
    EXPECT_EQ(kn::crt_fclose(0), -1);
    EXPECT_EQ(kn::crt_fclose(TABLE + 9), -1);
}

TEST_F(Crt, FarAllocationRoundsUpToParagraphs) {
    const struct {
        uint16_t bytes;
        uint16_t paragraphs;  // 0 for a null answer
    } cases[] = {
        {1, 1}, {16, 1}, {17, 2}, {65520, 4095}, {65521, 0}, {65535, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        kn::dos_heap_init();
        const kn::FarPtr p = kn::crt_fmalloc(c.bytes);
        if (c.paragraphs == 0) {
            EXPECT_TRUE(p.null());
            EXPECT_EQ(kn::mem[0x3B731], 0);  // the arena is untouched
            continue;
        }
        EXPECT_EQ(p, kn::FarPtr(0x3B74, 0));
        EXPECT_EQ(kn::mem[0x3B731], 8);
        EXPECT_EQ(kn::mem[0x3B733] | kn::mem[0x3B734] << 8, c.paragraphs);
    }
    // A full arena gives null.
    kn::dos_heap_init();
    ASSERT_FALSE(kn::crt_fmalloc(65520).null());
    while (!kn::crt_fmalloc(65520).null()) {
    }
    EXPECT_TRUE(kn::crt_fmalloc(65520).null());
}

TEST_F(Crt, FarFreeIgnoresPointersOutsideTheArena) {
    kn::dos_heap_init();
    const kn::FarPtr a = kn::crt_fmalloc(100);
    const kn::FarPtr b = kn::crt_fmalloc(100);
    // An MCB-like paragraph below the arena must not be touched.
    kit::plant_far(kn::FarPtr(0x0FFF, 0), {'M', 8, 0, 1, 0});
    kn::crt_ffree(kn::FarPtr(0x1000, 0));
    kn::crt_ffree(kn::FarPtr());
    EXPECT_EQ(kn::mem[0x0FFF1], 8);
    // The offset plays no part.
    kn::crt_ffree(kn::FarPtr(b.seg(), 0x1234));
    EXPECT_EQ(kn::seg_rd8(static_cast<uint16_t>(b.seg() - 1), 1), 0);
    EXPECT_EQ(kn::seg_rd8(static_cast<uint16_t>(a.seg() - 1), 1), 8);
}

TEST_F(Crt, StrcpyCopiesTheTerminatorWithWrappingOffsets) {
    kit::plant_ds_string(0x3100, "KESTRUN");
    std::memset(kn::mem + kn::DS_BASE + 0x3200, 0x77, 16);
    EXPECT_EQ(kn::crt_strcpy(0x3200, 0x3100), 0x3200);
    EXPECT_EQ(kit::read_ds(0x3200, 9), (kit::Bytes{'K', 'E', 'S', 'T', 'R', 'U', 'N', 0, 0x77}));
    // A destination at the end of the segment goes on at its start.
    kit::plant_ds_string(0x3100, "abc");
    EXPECT_EQ(kn::crt_strcpy(0xFFFE, 0x3100), 0xFFFE);
    EXPECT_EQ(kit::read_ds(0xFFFE, 2), (kit::Bytes{'a', 'b'}));
    EXPECT_EQ(kit::read_ds(0x0000, 2), (kit::Bytes{'c', 0}));
}

TEST_F(Crt, StrcpyOfAStringThatNeverEndsStops) {
    // The source overlaps the destination one byte on: the copy keeps overwriting its own
    // terminator and stops only after one segment's worth of bytes.
    kit::plant_ds_string(0x3100, "ab");
    EXPECT_EQ(kn::crt_strcpy(0x3101, 0x3100), 0x3101);
    EXPECT_EQ(kn::ds_rd8(0x3105), 'a');
}

TEST_F(Crt, StrncmpComparesUnsignedBytesUpToN) {
    const struct {
        const char* left;
        const char* right;
        uint16_t n;
        int16_t expected;
    } cases[] = {
        {"AB", "AC", 1, 0},  {"AB", "AC", 2, -1},  {"AC", "AB", 2, 1},      {"AB", "AC", 0, 0},
        {"A", "A", 50, 0},   {"A", "AB", 5, -1},   {"\x80", "A", 1, 1},     {"ABC", "ABD", 0xFFFF, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " / " + c.right);
        kit::plant_ds_string(0x3100, c.left);
        kit::plant_ds_string(0x3200, c.right);
        EXPECT_EQ(kn::crt_strncmp(0x3100, 0x3200, c.n), c.expected);
    }
}

TEST(CrtRandom, ReproducesTheGeneratorFromKnownSeeds) {
    // seed = seed * 1103515245 + 12345 (mod 2^32); value = (seed >> 16) & 7FFFh.
    const struct {
        uint32_t seed;
        std::vector<uint16_t> values;
        uint32_t final_seed;
    } cases[] = {
        {0, {0, 21468, 9988, 22117, 3498, 16927}, 0xC21F1C8A},
        {0x12345678, {2929, 28487, 11805, 6548}, 0x99946224},
    };
    for (const auto& c : cases) {
        kit::plant_ds(0x0088, {static_cast<uint8_t>(c.seed), static_cast<uint8_t>(c.seed >> 8),
                               static_cast<uint8_t>(c.seed >> 16), static_cast<uint8_t>(c.seed >> 24)});
        for (uint16_t v : c.values) EXPECT_EQ(kn::random(), v);
        EXPECT_EQ(kit::read_ds(0x0088, 4),
                  (kit::Bytes{static_cast<uint8_t>(c.final_seed), static_cast<uint8_t>(c.final_seed >> 8),
                              static_cast<uint8_t>(c.final_seed >> 16),
                              static_cast<uint8_t>(c.final_seed >> 24)}));
    }
}

// The descriptor the process holds open on `path`, or -1.
int descriptor_of(const fs::path& path) {
    std::error_code ec;
    const fs::path wanted = fs::canonical(path, ec);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        const fs::path target = fs::read_symlink(entry.path(), link_ec);
        if (!link_ec && target == wanted) return std::atoi(entry.path().filename().c_str());
    }
    return -1;
}

TEST_F(Crt, FcloseAnswersMinusOneWhenTheFileDoesNotClose) {
    const uint16_t s = fopen("LOST.DAT", "wb");
    ASSERT_NE(s, 0);
    const int fd = descriptor_of(dir_ / "LOST.DAT");
    ASSERT_GE(fd, 0);
    ::close(fd);  // the descriptor is gone under the stream: closing the file fails
    EXPECT_EQ(kn::crt_fclose(s), -1);
    EXPECT_EQ(flags(s), 0);
    EXPECT_EQ(handle(s), 0xFF);
    EXPECT_FALSE(kn::dos_handle_open(5));
}

// Run at the process's exit in a death test's child: how many handles are still open.
void report_open_handles() {
    int open = 0;
    for (int16_t h = 5; h <= 19; ++h) open += kn::dos_handle_open(h) ? 1 : 0;
    std::fprintf(stderr, "open handles: %d\n", open);
}

using CrtDeathTest = Crt;

TEST_F(CrtDeathTest, ExitClosesEveryFileAndEndsWithTheCode) {
    kit::write_text(dir_ / "a.dat", "a");
    EXPECT_EXIT(
        {
            std::atexit(report_open_handles);
            fopen("a.dat", "rb");
            fopen("b.dat", "wb");
            kn::crt_exit(5);
        },
        ::testing::ExitedWithCode(5), "open handles: 0\n");
}

TEST_F(CrtDeathTest, FilesWrittenBeforeAFatalExitAreComplete) {
    kit::plant_ds(BUF, {1, 2, 3, 4});
    EXPECT_FATAL(
        {
            const uint16_t s = fopen("KNROSTER.DAT", "wb");
            kn::crt_fwrite(BUF, 4, 1, s);
            kn::host_fatal("%s", "stopped");
        },
        "stopped");
    EXPECT_EQ(kit::read_file(dir_ / "KNROSTER.DAT"), (kit::Bytes{1, 2, 3, 4}));
}

TEST_F(CrtDeathTest, WritesToAFullDiskCountOnlyWhatReachedTheFile) {
    // Files of the child may grow to 100 bytes: a write past that is cut short as on a full disk.
    for (int i = 0; i < 300; ++i) kit::plant_ds(static_cast<uint16_t>(BUF + i), {static_cast<uint8_t>(i)});
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 100;
            setrlimit(RLIMIT_FSIZE, &limit);
            const int16_t h = kn::dos_open_name("DOS.DAT", "wb", true);
            const uint16_t dos = kn::dos_write_handle(h, kn::ds_far(BUF), 300, nullptr);
            const uint16_t more = kn::dos_write_handle(h, kn::ds_far(BUF), 10, nullptr);
            const uint16_t s = fopen("CRT.DAT", "wb");
            const uint16_t items = kn::crt_fwrite(BUF, 30, 5, s);  // 150 bytes: 3 whole items fit
            std::fprintf(stderr, "dos %u more %u crt %u close %d\n", dos, more, items, kn::crt_fclose(s));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "dos 100 more 0 crt 3 close 0\n");
    EXPECT_EQ(kit::read_file(dir_ / "DOS.DAT").size(), 100u);
    EXPECT_EQ(kit::read_file(dir_ / "CRT.DAT").size(), 100u);
}

}  // namespace
