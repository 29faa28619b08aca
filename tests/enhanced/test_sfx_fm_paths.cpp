// Where the FM effect bank is found: sfx.ini in the preferences folder, and data/sfx.ini of the
// source tree when the program runs from a build folder inside it.
#include <filesystem>
#include <string>

#include "enhanced/sfx_fm_install.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;

TEST(SfxPaths, TheSourceBankIsFoundTwoFoldersUp) {
    const std::string root = KN_SOURCE_DIR;
    // A trailing separator's empty component counts as the first folder dropped.
    EXPECT_EQ(kn::sfx_source_bank_path((root + "/build/").c_str()), root + "/data/sfx.ini");
    EXPECT_EQ(kn::sfx_source_bank_path((root + "/build/tests").c_str()), root + "/data/sfx.ini");
    EXPECT_EQ(kn::sfx_source_bank_path((root + "/").c_str()), "");
    EXPECT_EQ(kn::sfx_source_bank_path(nullptr), "");
}

TEST(SfxPaths, TheSourceTreeIsKnownByItsBankBesideCMakeLists) {
    const fs::path r = kit::temp_dir("sfx-root");
    const std::string base = (r / "build").string() + "/";
    EXPECT_EQ(kn::sfx_source_bank_path(base.c_str()), "");
    // The tree is known by the bank itself beside CMakeLists.txt; neither alone is enough.
    kit::write_text(r / "CMakeLists.txt", "");
    EXPECT_EQ(kn::sfx_source_bank_path(base.c_str()), "");
    fs::create_directories(r / "data");
    kit::write_text(r / "data" / "sfx.ini", "");
    EXPECT_EQ(kn::sfx_source_bank_path(base.c_str()), r.string() + "/data/sfx.ini");
    std::error_code ec;
    fs::remove(r / "CMakeLists.txt", ec);
    EXPECT_EQ(kn::sfx_source_bank_path(base.c_str()), "");
    // The test program itself runs from build/tests: two folders up is the build folder.
    EXPECT_EQ(kn::sfx_source_bank_path(), "");
}

TEST(SfxPaths, TheBankLivesInThePreferencesFolder) {
    const std::string path = kn::sfx_bank_path();
    const std::string tail = "Kestrun/sfx.ini";
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
}

}  // namespace
