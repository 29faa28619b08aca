// The KN.EXE loader: plain and EXEPACK files, relocation, and every refusal.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/child.h"

#include "kit/file_sync.h"
#include "kit/kit.h"
#include "machine/exe_loader.h"

namespace {

namespace fs = std::filesystem;
using kit::Bytes;

struct LoadResult {
    bool ok;
    kn::ExeInfo info;
    std::string error;
};

LoadResult load_bytes(const Bytes& file, const std::string& name = "KN.EXE") {
    const fs::path dir = kit::temp_dir("loader");
    kit::write_file(dir / name, file);
    LoadResult r{};
    r.ok = kn::mem_load_exe((dir / name).string(), r.info, r.error);
    // Messages carry the path as given; tests compare what follows it.
    const std::string path = (dir / name).string();
    if (r.error.rfind(path, 0) == 0) r.error = "<path>" + r.error.substr(path.size());
    return r;
}

void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

bool memory_matches(const Bytes& image) {
    return std::memcmp(kn::mem + kn::KN_IMAGE_LINEAR, image.data(), image.size()) == 0;
}

TEST(Loader, PlainAndPackedCopiesLoadToTheSameMemory) {
    const kit::SyntheticExe exe = kit::synthetic_exe();
    const Bytes expected = kit::relocated_image(exe);

    const LoadResult plain = load_bytes(kit::plain_mz(exe));
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_FALSE(plain.info.exepack);
    EXPECT_EQ(plain.info.image_bytes, 172304u);
    EXPECT_EQ(plain.info.relocations, 1584u);
    EXPECT_TRUE(memory_matches(expected));
    std::vector<uint8_t> plain_mem(kn::mem, kn::mem + kn::MEM_SIZE);

    kn::mem[0x500] = 0xAB;  // a load starts from zeroed memory
    const LoadResult packed = load_bytes(kit::exepack_mz(exe));
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_TRUE(packed.info.exepack);
    EXPECT_EQ(packed.info.relocations, 1584u);
    EXPECT_TRUE(std::memcmp(plain_mem.data(), kn::mem, kn::MEM_SIZE) == 0);
    EXPECT_EQ(kn::mem[0x500], 0);
}

TEST(Loader, RelocationAddsTheLoadSegmentAndLosesTheCarry) {
    kit::SyntheticExe exe = kit::synthetic_exe();
    // A word F234h at image offset 100h (a relocation site) becomes 0234h.
    exe.image[0x100] = 0x34;
    exe.image[0x101] = 0xF2;
    // The last entry points at 172,303: counted, not applied (its word would end past the image).
    exe.relocations.back() = {0x2000, static_cast<uint16_t>(172303 - 0x20000)};
    exe.image[172303] = 0x55;
    ASSERT_TRUE(load_bytes(kit::plain_mz(exe)).ok);
    EXPECT_EQ(kn::rd16(0x10100), 0x0234);
    EXPECT_EQ(kn::mem[0x10000 + 172303], 0x55);
    // The same through EXEPACK, whose table holds the same entry.
    const LoadResult packed = load_bytes(kit::exepack_mz(exe));
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_EQ(packed.info.relocations, 1584u);
    EXPECT_EQ(kn::mem[0x10000 + 172303], 0x55);
}

TEST(Loader, RefusesFilesThatAreNotTheBuild) {
    const kit::SyntheticExe exe = kit::synthetic_exe();
    const Bytes good = kit::plain_mz(exe);

    Bytes short_mz(27, 0);
    short_mz[0] = 'M';
    short_mz[1] = 'Z';
    Bytes zm = good;
    zm[0] = 'Z';
    zm[1] = 'M';
    Bytes header_is_end = good;  // header paragraphs x 16 == image end
    put16(header_is_end, 2, 0);
    put16(header_is_end, 4, 1);
    put16(header_is_end, 8, 32);
    Bytes one_short = kit::mz_wrap(exe.image, 0, {exe.relocations.begin(), exe.relocations.end() - 1});
    kit::SyntheticExe no_r6003 = exe;
    kit::image_put(no_r6003, 0xE72E, {'R', '6', '0', '0', '4'});
    Bytes truncated_relocs = good;  // the table stops early at the end of the file
    truncated_relocs.resize(0x1C + 10 * 4 + 2);
    put16(truncated_relocs, 2, 0);
    put16(truncated_relocs, 4, 0x200);
    put16(truncated_relocs, 8, 1);
    Bytes huge(1u << 21, 0);  // 2 MiB of zeros behind "MZ": a header of no pages
    huge[0] = 'M';
    huge[1] = 'Z';
    // A good header over a module of 4,096 pages (2 MiB) in a file that long: the module reaches
    // past what is read of a file.
    Bytes past_read = good;
    put16(past_read, 2, 0);
    put16(past_read, 4, 4096);
    past_read.resize(1u << 21, 0);
    const size_t header_bytes = size_t{good[8]} * 16 + size_t{good[9]} * 4096;

    const std::string unexpected_tail = " relocations); expected KN.EXE of Kestrun (Halverin, 1990)";
    const struct {
        const char* what;
        Bytes file;
        std::string error;
    } cases[] = {
        {"27 bytes", short_mz, "<path> is not a DOS executable"},
        {"ZM", zm, "<path> is not a DOS executable"},
        {"header equal to the image end", header_is_end, "<path>: bad MZ header"},
        {"1,583 relocations", one_short, "<path>: unexpected load image (172304 bytes, 1583" + unexpected_tail},
        {"R6003 missing", kit::plain_mz(no_r6003), "<path> is not the expected KN.EXE (Kestrun, Halverin 1990)"},
        {"truncated relocation table", truncated_relocs, "<path>: unexpected load image (54 bytes, 10" + unexpected_tail},
        {"zeros over 1 MiB", huge, "<path>: bad MZ header"},
        {"a module past the first MiB", past_read,
         "<path>: unexpected load image (" + std::to_string((1u << 21) - header_bytes) + " bytes, 1584" + unexpected_tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadResult r = load_bytes(c.file);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(Loader, BytesBehindTheLoadModuleAreNotLookedAt) {
    // KN.EXE with 2 MiB of zeros behind it: the module its header describes is the build's.
    const kit::SyntheticExe exe = kit::synthetic_exe();
    for (const Bytes& file : {kit::plain_mz(exe), kit::exepack_mz(exe)}) {
        Bytes longer = file;
        longer.resize(file.size() + (2u << 20), 0);
        const LoadResult r = load_bytes(longer);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.info.image_bytes, 172304u);
        EXPECT_EQ(r.info.relocations, 1584u);
        EXPECT_TRUE(memory_matches(kit::relocated_image(exe)));
    }
}

TEST(Loader, AFileFarLargerThanMemoryIsReadOnlyToItsFirstMiB) {
    // KN.EXE with 2 TiB behind it (a sparse file, no disk taken): no process could hold the
    // file, and the loader reads no more of it than the first MiB that the module lies in.
    const kit::SyntheticExe exe = kit::synthetic_exe();
    const fs::path dir = kit::temp_dir("loader-vast");
    const fs::path path = dir / "KN.EXE";
    kit::write_file(path, kit::plain_mz(exe));
    std::error_code ec;
    fs::resize_file(path, uint64_t{2} << 40, ec);
    if (ec) {
        fs::remove_all(dir, ec);
        GTEST_SKIP() << "this file system keeps no sparse file of 2 TiB: " << ec.message();
    }
    kn::ExeInfo info;
    std::string error;
    EXPECT_TRUE(kn::mem_load_exe(path.string(), info, error)) << error;
    EXPECT_EQ(info.image_bytes, 172304u);
    EXPECT_EQ(info.relocations, 1584u);
    EXPECT_TRUE(memory_matches(kit::relocated_image(exe)));
    fs::remove_all(dir, ec);
}

TEST(Loader, PageCountZeroTakesTheFileSize) {
    const kit::SyntheticExe exe = kit::synthetic_exe();
    Bytes file = kit::plain_mz(exe);
    put16(file, 4, 0);  // 0 pages, last-page count non-zero: the end is the file's size
    put16(file, 2, 7);
    const LoadResult r = load_bytes(file);
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(Loader, MissingFileOrFolder) {
    kn::ExeInfo info;
    std::string error;
    EXPECT_FALSE(kn::mem_load_exe("/nonexistent/KN.EXE", info, error));
    EXPECT_EQ(error, "cannot read /nonexistent/KN.EXE: not found");
    EXPECT_FALSE(info.read);
    const fs::path dir = kit::temp_dir("folder");
    EXPECT_FALSE(kn::mem_load_exe(dir.string(), info, error));
    EXPECT_EQ(error, "cannot read " + dir.string() + ": it is a folder");
    EXPECT_FALSE(info.read);
    // A file that is there but is refused was read.
    kit::write_text(dir / "KN.EXE", "this is no executable");
    EXPECT_FALSE(kn::mem_load_exe((dir / "KN.EXE").string(), info, error));
    EXPECT_TRUE(info.read);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A file without read permission, loaded where permissions bind (a death test's child that gives
// the superuser's rights up): the host's reason, and nothing was read.
TEST(LoaderDeathTest, AFileWithoutReadPermissionGivesTheReason) {
    const fs::path dir = kit::temp_dir("unreadable");
    kit::write_file(dir / "KN.EXE", kit::plain_mz(kit::synthetic_exe()));
    fs::permissions(dir / "KN.EXE", fs::perms::none);
    const auto load = [&dir] {
        if (!kit::leave_superuser()) std::_Exit(99);
        kn::ExeInfo info;
        std::string error;
        const bool loaded = kn::mem_load_exe((dir / "KN.EXE").string(), info, error);
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(loaded || info.read ? 1 : 0);
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(0),
                kit::stderr_is("cannot read " + (dir / "KN.EXE").string() + ": no permission to read\n"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A pipe or a device at KN.EXE's name (or where its link leads) is never read: the loader does not
// wait on it, reads nothing and gives the host's reason.
TEST(LoaderDeathTest, APipeOrADeviceIsNotRead) {
    const fs::path dir = kit::temp_dir("loader-pipe");
    std::string error;
    kit::expect_pipe_not_read(
        dir / "KN.EXE",
        [&] {
            kn::ExeInfo info;
            return kn::mem_load_exe((dir / "KN.EXE").string(), info, error) || info.read;
        },
        [&] { return error; });
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(Loader, RefusalBeforeTheCopyLeavesMemoryAlone) {
    kn::mem[0x12345] = 0x42;
    Bytes zm(64, 0);
    EXPECT_FALSE(load_bytes(zm).ok);
    EXPECT_EQ(kn::mem[0x12345], 0x42);
}

// ---- EXEPACK streams built by hand.

// A module of `packed` data followed by an EXEPACK header at paragraph CS with an empty
// relocation table; `dest_paras` is the unpacked size.
Bytes packed_module(Bytes packed, uint16_t dest_paras, uint16_t skip = 1, bool short_form = false) {
    while (packed.size() % 16) packed.push_back(0xFF);
    Bytes block(short_form ? 16 : 18, 0);
    put16(block, 12, dest_paras);
    if (short_form) {
        block[14] = 'R';
        block[15] = 'B';
    } else {
        put16(block, 14, skip);
        block[16] = 'R';
        block[17] = 'B';
    }
    const char text[] = "Packed file is corrupt";
    block.insert(block.end(), text, text + 22);
    for (int j = 0; j < 16; ++j) {
        block.push_back(0);
        block.push_back(0);
    }
    put16(block, 6, static_cast<uint16_t>(block.size()));
    packed.insert(packed.end(), block.begin(), block.end());
    return packed;
}

struct Unpacked {
    bool ok;
    Bytes image;
    std::string error;
};

Unpacked unpack(const Bytes& module, uint16_t cs) {
    Unpacked u{};
    std::vector<kn::Relocation> relocs;
    u.ok = kn::exepack_unpack(module, cs, u.image, relocs, u.error);
    return u;
}

TEST(Exepack, CommandsFillCopyAndKeepTheLiteralStart) {
    // Image of 32 bytes: "AB" literal, then 14 x 'z' (fill), then 16 bytes copied.
    Bytes packed{'A', 'B'};
    packed.insert(packed.end(), {'z', 14, 0, 0xB1});           // last command: fill 14
    for (int i = 0; i < 16; ++i) packed.push_back(static_cast<uint8_t>(0x60 + i));
    packed.insert(packed.end(), {16, 0, 0xB2});                 // first command: copy 16
    const Bytes module = packed_module(packed, 2);
    const Unpacked u = unpack(module, static_cast<uint16_t>((packed.size() + 15) / 16));
    ASSERT_TRUE(u.ok) << u.error;
    Bytes expected{'A', 'B'};
    expected.insert(expected.end(), 14, 'z');
    for (int i = 0; i < 16; ++i) expected.push_back(static_cast<uint8_t>(0x60 + i));
    EXPECT_EQ(u.image, expected);
}

TEST(Exepack, Refusals) {
    Bytes three{5, 0, 0xB1};
    const Bytes bad_command{'x', 4, 0, 0xB7};
    const Bytes copy_too_long{1, 2, 9, 0, 0xB3};

    struct Case {
        const char* what;
        Bytes module;
        uint16_t cs;
        std::string error;
    };
    Bytes tiny(20, 0);
    Bytes no_rb = packed_module(three, 1);
    no_rb[16 + 16] = 'X';  // break "RB" at h + 16
    Bytes no_text = packed_module(three, 1);
    no_text[16 + 18] = 'p';
    Bytes truncated = packed_module(three, 1);
    put16(truncated, 16 + 6, static_cast<uint16_t>(18 + 22 + 5));  // block ends inside the table
    const Case cases[] = {
        {"header beyond the module", tiny, 2, "EXEPACK header out of range"},
        {"no RB", no_rb, 1, "not an EXEPACK file"},
        {"no corrupt-file text", no_text, 1, "EXEPACK relocation table not found"},
        {"table cut short", truncated, 1, "EXEPACK relocation table truncated"},
        {"fill with three bytes left", packed_module(three, 1), 1, "EXEPACK data is corrupt"},
        {"unknown command", packed_module(bad_command, 1), 1, "EXEPACK data is corrupt"},
        {"copy longer than the data", packed_module(copy_too_long, 1), 1, "EXEPACK data is corrupt"},
        {"skip count beyond CS + 1", packed_module(three, 1, 3), 1, "EXEPACK data is corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Unpacked u = unpack(c.module, c.cs);
        EXPECT_FALSE(u.ok);
        EXPECT_EQ(u.error, c.error);
    }
}

TEST(Exepack, TrailingPaddingIsIgnoredAndTheShortFormWorks) {
    // One fill of 16 'q' bytes, padded with 0xFF to two paragraphs.
    Bytes packed{'q', 16, 0, 0xB1};
    packed.insert(packed.end(), 20, 0xFF);
    const Unpacked u = unpack(packed_module(packed, 1), 2);
    ASSERT_TRUE(u.ok) << u.error;
    EXPECT_EQ(u.image, Bytes(16, 'q'));
    const Unpacked s = unpack(packed_module(Bytes{'q', 16, 0, 0xB1}, 1, 1, true), 1);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.image, Bytes(16, 'q'));
}

TEST(Exepack, LoaderReportsTheUnpackersMessage) {
    const Bytes module = packed_module(Bytes{'x', 4, 0, 0xB7}, 1);
    const LoadResult r = load_bytes(kit::mz_wrap(module, 1));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.info.exepack);
    EXPECT_EQ(r.error, "<path>: EXEPACK data is corrupt");
}

}  // namespace
