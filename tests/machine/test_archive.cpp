// The game data archive: name hashes, directory lookup, near and far loads, far/near copies and
// the far blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "kit/archive.h"
#include "kit/kit.h"
#include "machine/archive.h"
#include "machine/dos.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t NAME = 0x3000;
constexpr uint16_t DEST = 0x4000;

kit::Bytes pattern(size_t n, uint8_t seed) {
    kit::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 11);
    return b;
}

kit::Bytes far_bytes(kn::FarPtr p, size_t n) {
    kit::Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = kn::far_rd8(p, static_cast<uint16_t>(i));
    return out;
}

TEST(NameHash, MatchesHandComputedValues) {
    // h1 = sum of c[i] * 257^i, h2 = sum of i * c[i] without the last character, characters as
    // signed bytes, modulo 65,536 (values worked out apart from the code).
    const struct {
        std::string name;
        uint16_t h1, h2;
    } cases[] = {
        {"abc", 0x2926, 98},  // h2 = 0 * 'a' + 1 * 'b'
        {"Z", 0x005A, 0},
        {"", 0, 0},
        {"TITLE.PIC", 0xC88C, 0x07AE},
        {"MISSION12.DAT", 0x568C, 0x1063},
        {"\xE9t\xE9.X", 0x30CC, 0x00D0},  // bytes of 80h and more count as negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::plant_ds_string(NAME, c.name);
        EXPECT_EQ(kn::name_hash_h1(NAME, 257), c.h1);
        EXPECT_EQ(kn::name_hash_h2(NAME), c.h2);
        EXPECT_EQ(kn::name_hash(NAME), (uint32_t{c.h1} << 16) | c.h2);
        // The test kit's own hashes, which build every synthetic directory, agree.
        EXPECT_EQ(kit::archive_h1(c.name), c.h1);
        EXPECT_EQ(kit::archive_h2(c.name), c.h2);
    }
    kit::plant_ds_string(NAME, "abc");
    EXPECT_EQ(kn::name_hash_h1(NAME, 1), 'a' + 'b' + 'c');
    // A name at the end of the segment goes on at its start.
    kit::plant_ds(0xFFFE, {'a', 'b'});
    kit::plant_ds(0x0000, {'c', 0});
    EXPECT_EQ(kn::name_hash(0xFFFE), 0x29260062u);
}

class Archive : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("archive");
        kn::host_set_game_dir(dir_.string().c_str());
        std::memset(kn::mem + kn::DS_BASE + 0x0200, 0, 0x400);
        std::memset(kn::mem + kn::DS_BASE + DEST, 0x77, 0x400);
        title_ = pattern(300, 1);
        map_ = pattern(40, 9);
        collide_ = pattern(12, 50);
        archive_ = kit::build_archive({{"TITLE.PIC", title_},
                                       {"MAP.DAT", map_, 0x5C},
                                       {"EMPTY.DAT", {}},
                                       {"AACA.DAT", collide_}});
        kit::install_archive(dir_, archive_, "kn", "KN.DIR");
        loose_ = pattern(90, 3);
        kit::write_file(dir_ / "Loose.Dat", loose_);
    }
    void TearDown() override {
        kn::dos_close_all();
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    uint16_t name(const std::string& n) {
        kit::plant_ds_string(NAME, n);
        return NAME;
    }
    kit::Bytes near_bytes(size_t n) { return kit::read_ds(DEST, n); }

    fs::path dir_;
    kit::Archive archive_;
    kit::Bytes title_, map_, collide_, loose_;
};

TEST_F(Archive, OpenPositionsTheArchiveAtTheFile) {
    kn::ds_wr32(0xF39E, 0xDEADBEEF);
    const int16_t h = kn::archive_open(name("MAP.DAT"));
    ASSERT_EQ(h, 5);
    EXPECT_EQ(kn::dos_tell(h), static_cast<int32_t>(archive_.entries[1].offset));
    EXPECT_EQ(kn::ds_rd16(0xF39E), 41);  // the stored length: 40 + 1
    EXPECT_EQ(kn::ds_rd16(0xF3A0), 0);
    EXPECT_EQ(kn::ds_rd8(0x006A), 0x5C);
    kn::dos_close(h);

    // Names the directory does not list, including the listed ones in other letter cases.
    for (const char* other : {"NOPE.DAT", "map.dat", "Loose.Dat", ""}) {
        SCOPED_TRACE(other);
        kn::ds_wr32(0xF39E, 0x12345678);
        EXPECT_EQ(kn::archive_open(name(other)), 0);
        EXPECT_EQ(kn::ds_rd32(0xF39E), 0x12345678u);
        EXPECT_FALSE(kn::dos_handle_open(5));
    }
}

TEST_F(Archive, NearLoadsTakeTheArchiveFirstThenLooseFiles) {
    const struct {
        const char* name;
        const kit::Bytes* data;
    } cases[] = {
        {"TITLE.PIC", &title_},
        {"MAP.DAT", &map_},
        {"LOOSE.DAT", &loose_},  // only in the folder, found without regard to case
        {"c:\\kn\\loose.dat", &loose_},
        {"ABAB.DAT", &collide_},  // its hashes are those of AACA.DAT: the hashes are the only test
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(kn::mem + kn::DS_BASE + DEST, 0x77, 0x400);
        kn::file_load_near(name(c.name), DEST);
        EXPECT_EQ(near_bytes(c.data->size()), *c.data);
        EXPECT_EQ(kn::ds_rd8(static_cast<uint16_t>(DEST + c.data->size())), 0x77);
        EXPECT_FALSE(kn::dos_handle_open(5));  // the file is closed after loading
    }
    ASSERT_EQ(kit::archive_h1("ABAB.DAT"), kit::archive_h1("AACA.DAT"));
    ASSERT_EQ(kit::archive_h2("ABAB.DAT"), kit::archive_h2("AACA.DAT"));
}

TEST_F(Archive, AnEntryOfStoredLengthOneLoadsNothing) {
    kn::file_load_near(name("EMPTY.DAT"), DEST);
    EXPECT_EQ(near_bytes(4), kit::Bytes(4, 0x77));
    kn::ds_wr32(0xF39E, 0xFFFFFFFF);
    kn::file_load_far(name("EMPTY.DAT"), kn::FarPtr(0x5000, 0));
    EXPECT_EQ(kn::ds_rd32(0xF39E), 0u);
}

TEST_F(Archive, AnEmptyDirectoryMakesEveryNameALooseFile) {
    kit::plant_ds(0x027C, kit::Bytes(14, 0));
    const kit::Bytes own = pattern(25, 200);
    kit::write_file(dir_ / "title.pic", own);
    kn::file_load_near(name("TITLE.PIC"), DEST);
    EXPECT_EQ(near_bytes(25), own);
    EXPECT_EQ(kn::ds_rd8(DEST + 25), 0x77);
}

TEST_F(Archive, FarLoadsSetTheLengthLoaded) {
    // The entry's high length word is copied by the lookup but plays no part in loading.
    archive_.entries[0].length_high = 1;
    kit::install_archive(dir_, archive_, "kn", "KN.DIR");
    const kn::FarPtr dest(0x5000, 0x0100);
    kn::file_load_far(name("TITLE.PIC"), dest);
    EXPECT_EQ(far_bytes(dest, 300), title_);
    EXPECT_EQ(kn::ds_rd32(0xF39E), 300u);

    kn::file_load_far(name("loose.dat"), dest);
    EXPECT_EQ(far_bytes(dest, 90), loose_);
    EXPECT_EQ(kn::ds_rd32(0xF39E), 90u);
}

TEST_F(Archive, FarLoadsStopAtTheEndOfMemory) {
    // FFFF:FFF0 is 32 bytes below the end of the emulated memory.
    kn::file_load_far(name("TITLE.PIC"), kn::FarPtr(0xFFFF, 0xFFF0));
    EXPECT_EQ(kit::Bytes(kn::mem + 0x10FFE0, kn::mem + 0x110000),
              kit::Bytes(title_.begin(), title_.begin() + 32));
    EXPECT_EQ(kn::ds_rd32(0xF39E), 300u);
}

using ArchiveDeathTest = Archive;

TEST_F(ArchiveDeathTest, MissingFilesEndWithTheFileError) {
    // The game's fatal exit 2 shows the game's text for it, then the port's line names the file
    // and why it could not be had.
    kit::plant_ds_string(0x00CA, "A game file could not be loaded");
    const std::string neither = "A game file could not be loaded\nkestrun: cannot open " + dir_.string() +
                                "/NEITHER.DAT: not found\n";
    EXPECT_EXIT(kn::file_load_near(name("NEITHER.DAT"), DEST), ::testing::ExitedWithCode(2), kit::stderr_is(neither));
    EXPECT_EXIT(kn::file_load_far(name("NEITHER.DAT"), kn::FarPtr(0x5000, 0)), ::testing::ExitedWithCode(2),
                kit::stderr_is(neither));
    // An archive cut short (a copy that stopped): the file that runs past its end is named with
    // what is there of it, near and far.
    const uint32_t title_at = archive_.entries[0].offset;
    fs::resize_file(dir_ / "kn", title_at + 100);
    const std::string cut = "A game file could not be loaded\nkestrun: the game file TITLE.PIC (from " + dir_.string() +
                            "/kn) is cut short: 100 of its 300 bytes are there: damaged\n";
    EXPECT_EXIT(kn::file_load_near(name("TITLE.PIC"), DEST), ::testing::ExitedWithCode(2), kit::stderr_is(cut));
    EXPECT_EXIT(kn::file_load_far(name("TITLE.PIC"), kn::FarPtr(0x5000, 0)), ::testing::ExitedWithCode(2),
                kit::stderr_is(cut));
    // A name the directory lists while the archive file is missing.
    fs::remove(dir_ / "kn");
    EXPECT_EXIT(kn::archive_open(name("MAP.DAT")), ::testing::ExitedWithCode(2),
                kit::stderr_is("A game file could not be loaded\nkestrun: cannot open " + dir_.string() +
                               "/kn: not found\n"));
}

// A bounded load takes a file that fits its slot exactly; one byte more ends with the file error.
TEST_F(ArchiveDeathTest, BoundedLoadsRefuseAFileLongerThanItsSlot) {
    kit::plant_ds_string(0x00CA, "A game file could not be loaded");
    kn::file_load_near_max(name("TITLE.PIC"), DEST, 300);
    EXPECT_EQ(near_bytes(300), title_);
    const kn::FarPtr dest(0x5000, 0x0100);
    kn::file_load_far_max(name("loose.dat"), dest, 90);
    EXPECT_EQ(far_bytes(dest, 90), loose_);
    EXPECT_EQ(kn::ds_rd32(0xF39E), 90u);

    // The port's line names the file, where it came from and the sizes.
    EXPECT_EXIT(kn::file_load_near_max(name("TITLE.PIC"), DEST, 299), ::testing::ExitedWithCode(2),
                kit::stderr_is("A game file could not be loaded\nkestrun: the game file TITLE.PIC (from " +
                               dir_.string() + "/kn) is 300 bytes, more than the 299 it must fit in: damaged, "
                               "or from another version\n"));
    EXPECT_EXIT(kn::file_load_far_max(name("loose.dat"), dest, 89), ::testing::ExitedWithCode(2),
                kit::stderr_is("A game file could not be loaded\nkestrun: the game file loose.dat (from " +
                               dir_.string() + "/Loose.Dat) is 90 bytes, more than the 89 it must fit in: "
                               "damaged, or from another version\n"));
}

TEST(FarNearCopy, CopiesByteByByteWithWrappingOffsets) {
    kit::plant_far(kn::FarPtr(0x5000, 0xFFFE), {1, 2});
    kit::plant_far(kn::FarPtr(0x5000, 0x0000), {3, 4});
    kn::ds_wr16(0xF13A, 0x9999);
    kn::far_to_near_copy(kn::FarPtr(0x5000, 0xFFFE), 0xFFFF, 4);
    EXPECT_EQ(kn::ds_rd8(0xFFFF), 1);
    EXPECT_EQ(kit::read_ds(0x0000, 3), (kit::Bytes{2, 3, 4}));
    EXPECT_EQ(kn::ds_rd16(0xF13A), 4);

    kit::plant_ds(0x3000, {9, 8, 7});
    kn::near_to_far_copy(0x3000, kn::FarPtr(0x6000, 0xFFFF), 3);
    EXPECT_EQ(kn::seg_rd8(0x6000, 0xFFFF), 9);
    EXPECT_EQ(kn::seg_rd8(0x6000, 0x0000), 8);
    EXPECT_EQ(kn::seg_rd8(0x6000, 0x0001), 7);
    EXPECT_EQ(kn::ds_rd16(0xF13A), 3);

    kn::near_to_far_copy(0x3000, kn::FarPtr(0x6000, 0x0100), 0);
    EXPECT_EQ(kn::ds_rd16(0xF13A), 0);
    EXPECT_EQ(kn::seg_rd8(0x6000, 0x0100), 0);
}

// The far-block pointers in the order they are taken, with their sub-block pointers.
constexpr uint16_t BLOCK_POINTERS[] = {0xF0DA, 0xF0E0, 0xF280, 0xF5BA, 0xF5BE, 0xF5C2, 0xF5C6,
                                       0xF5D0, 0xF5D4, 0xF5E4, 0xF61A, 0xF622, 0xF0FC, 0xF102};

// The far pointers and their sub-block pointers, as "F0DA=3B74:0000 ...".
std::string far_blocks_text() {
    std::string line;
    char item[32];
    for (uint16_t p : BLOCK_POINTERS) {
        std::snprintf(item, sizeof item, "%04X=%04X:%04X ", p, kn::ds_rd16(p + 2), kn::ds_rd16(p));
        line += item;
    }
    for (uint16_t p : {uint16_t{0xF612}, uint16_t{0xF616}, uint16_t{0xF61E}}) {
        std::snprintf(item, sizeof item, "%04X=%04X:%04X ", p, kn::ds_rd16(p + 2), kn::ds_rd16(p));
        line += item;
    }
    return line;
}

// The arena's chain of memory control blocks, as "arena: 3B73M8/0F41 ...".
std::string arena_text() {
    std::string line = "arena:";
    char item[32];
    for (uint16_t c = 0x3B73;;) {
        const uint8_t type = kn::seg_rd8(c, 0);
        std::snprintf(item, sizeof item, " %04X%c%u/%04X", c, type, kn::seg_rd16(c, 1), kn::seg_rd16(c, 3));
        line += item;
        if (type != 'M') break;
        c = static_cast<uint16_t>(c + kn::seg_rd16(c, 3) + 1);
    }
    return line;
}

// Run at exit in a death test's child.
void report_far_blocks() { std::fprintf(stderr, "%s\n", far_blocks_text().c_str()); }
void report_arena() { std::fprintf(stderr, "%s\n", arena_text().c_str()); }

class FarBlocksDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(kn::mem + kn::DS_BASE + 0xF000, 0, 0x640);
        kn::dos_heap_init();
    }
};

TEST_F(FarBlocksDeathTest, FourteenBlocksThenTheDictionary) {
    // Each block takes its bytes rounded up to paragraphs plus one MCB, one after the other from
    // 3B74h: 13,104 paragraphs in all, leaving 12,636 (315Ch) free. The dictionary then takes its
    // 768 paragraphs and an MCB: 13,873 in all.
    kn::mem_alloc_all();
    EXPECT_EQ(far_blocks_text(),
              "F0DA=3B74:0000 F0E0=4AB6:0000 F280=57B8:0000 F5BA=5B5D:0000 F5BE=5DA3:0000 "
              "F5C2=5FC4:0000 F5C6=61FE:0000 F5D0=6451:0000 F5D4=6601:0000 F5E4=67AA:0000 "
              "F61A=6A58:0000 F622=6B8A:0000 F0FC=6C5C:0000 F102=6DD6:0000 "
              "F612=67AA:1838 F616=67AA:0C1C F61E=6C5C:0AD2 ");
    const std::string arena = arena_text();
    EXPECT_TRUE(arena.starts_with("arena: 3B73M8/0F41 ")) << arena;
    EXPECT_TRUE(arena.ends_with(" 6DD5M8/00CD 6EA3M8/0300 71A4Z0/2E5B")) << arena;
    EXPECT_EQ(kn::ds_rd16(0x1078), 0x6EA4);
}

TEST_F(FarBlocksDeathTest, NoRoomForTheDictionaryEndsWithTheMemoryError) {
    // Room for the fourteen blocks and 767 paragraphs, one short of the dictionary.
    kn::seg_wr16(0x3B73, 3, 13104 + 767);
    kit::plant_ds_string(0x00A6, "Not enough memory");
    // The game's fatal exit 1 shows its text and gives the blocks taken so far back.
    EXPECT_EXIT(
        {
            std::atexit(report_arena);
            kn::mem_alloc_all();
        },
        ::testing::ExitedWithCode(1),
        "^Not enough memory\nkestrun: the game's memory blocks do not fit in the emulated PC's DOS memory\n"
        "arena: 3B73M0/0F41 .* 6DD5M0/00CD 6EA3Z0/02FF\n$");
}

TEST_F(FarBlocksDeathTest, ABlockThatDoesNotFitEndsWithTheMemoryError) {
    // Room for the first two blocks (3905 and 3329 paragraphs) and 100 more.
    kn::seg_wr16(0x3B73, 3, 3906 + 3330 + 100);
    kit::plant_ds_string(0x00A6, "Not enough memory");
    EXPECT_EXIT(
        {
            std::atexit(report_far_blocks);
            kn::mem_alloc_all();
        },
        ::testing::ExitedWithCode(1),
        "^Not enough memory\nkestrun: the game's memory blocks do not fit in the emulated PC's DOS memory\n"
        "F0DA=3B74:0000 F0E0=4AB6:0000 F280=0000:0000 ");
}

TEST_F(FarBlocksDeathTest, FreeAllGivesEveryBlockBackThenTheDictionary) {
    // Blocks of 1 paragraph each, with one more block taken before them that must stay taken,
    // and the dictionary's block last.
    const uint16_t other = kn::dos_alloc(2, nullptr);
    ASSERT_EQ(other, 0x3B74);
    uint16_t seg = 0x3B77;
    for (uint16_t p : BLOCK_POINTERS) {
        kn::ds_wr16(p, 0);
        kn::ds_wr16(p + 2, kn::dos_alloc(1, nullptr));
        ASSERT_EQ(kn::ds_rd16(p + 2), seg);
        seg += 2;
    }
    kn::ds_wr16(0x1078, kn::dos_alloc(1, nullptr));
    ASSERT_EQ(kn::ds_rd16(0x1078), 0x3B93);
    kn::mem_free_all();
    std::string expected = "arena: 3B73M8/0002";
    for (uint16_t s = 0x3B76; s < 0x3B76 + 30; s += 2) {
        char item[16];
        std::snprintf(item, sizeof item, " %04XM0/0001", s);
        expected += item;
    }
    const std::string arena = arena_text();
    EXPECT_TRUE(arena.starts_with(expected + " 3B94Z0/")) << arena;
}

}  // namespace
