// The test programs' own temporary folders: every process removes the folders it made as it
// ends, a death-test child its own and never its parent's, and a test program whose run leaves one
// behind fails. Checked on this test program run again as a child, with a death test of its own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/child.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;

// The temporary folders whose names start with `prefix`.
std::vector<fs::path> folders_named(const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(fs::temp_directory_path(ec), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
    }
    return found;
}

// What the program run again does (KN_TEST_TEMP_FOLDERS names it): a folder of its own, then a
// death-test child that makes one too and ends through exit, or through _exit, which runs no
// clean-up. Standard output names the parent's folder and the child's.
void run_again_as(const std::string& how) {
    const fs::path parent = kit::temp_dir("parent");
    const fs::path named = parent / "child.txt";
    EXPECT_EXIT(
        {
            kit::write_text(named, kit::temp_dir("child").string());
            if (how == "_exit") ::_exit(0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's end left the parent's folder as it was.
    EXPECT_TRUE(fs::exists(named));
    std::printf("parent %s\nchild %s\n", parent.c_str(), kit::read_text(named).c_str());
}

TEST(TempFolders, EachProcessRemovesItsOwnAndARunThatLeavesOneFails) {
    if (const char* how = std::getenv("KN_TEST_TEMP_FOLDERS")) return run_again_as(how);
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec) << ec.message();
    const struct {
        const char* how;
        int code;
        bool child_left;  // reported, then removed by the check
    } rows[] = {{"exit", 0, false}, {"_exit", 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        kit::Child child(self.string(), {"--gtest_filter=TempFolders.*"},
                         {std::string("KN_TEST_TEMP_FOLDERS=") + row.how});
        ASSERT_TRUE(child.started());
        const std::string run = "kn-test-" + std::to_string(child.pid()) + "-";
        int code = -1;
        ASSERT_TRUE(child.wait(60000, code)) << "the program did not end";
        EXPECT_EQ(code, row.code) << child.out() << child.err();
        // Both folders were made as the run's, the child's by the child.
        const std::string out = child.out();
        const size_t parent_at = out.find("parent " + fs::temp_directory_path(ec).string() + "/" + run);
        const size_t child_at = out.find("child " + fs::temp_directory_path(ec).string() + "/" + run);
        EXPECT_NE(parent_at, std::string::npos) << out;
        EXPECT_NE(child_at, std::string::npos) << out;
        // A child that ran no clean-up left its folder: the check names it and the program fails.
        const bool reported = child.err().find("a test left the temporary folder " +
                                               fs::temp_directory_path(ec).string() + "/" + run) != std::string::npos;
        EXPECT_EQ(reported, row.child_left) << child.err();
        // Nothing of the run is left, whichever way the child ended.
        EXPECT_TRUE(folders_named(run).empty());
    }
}

}  // namespace
