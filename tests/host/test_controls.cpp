// The controller map: its tables, the defaults and the file controller.ini.
#include <SDL3/SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/controls.h"
#include "host/file_write.h"
#include "kit/controller_ini.h"
#include "kit/file_sync.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;
using kn::ControllerMap;

// The default mapping by action index, stated from the defaults table (A Enter, B Space, X F10,
// Y M, LB Z, RB C, LT +, RT Backspace, View /, Menu Esc, stick clicks . and X, the D-pad and the
// left stick the arrows, the right stick V, B, N and ,).
ControllerMap expected_defaults() {
    // A position in the list is a control's index and its value an action's index: position 6, the
    // left trigger, holds 28, plus. The last four read 10, 12, 11, 13 because the controls run up,
    // down, left, right, while the action table has n (11) before b (12).
    ControllerMap m;
    m.action = {4, 25, 5, 14, 8, 9, 28, 27, 15, 26, 16, 7, 0, 1, 2, 3, 0, 1, 2, 3, 10, 12, 11, 13};
    m.deadzone = 50;
    return m;
}

const std::string DEFAULT_FILE = kit::controller_ini_text();


// Gives a test a folder of its own and the path of a controller.ini inside it. The file itself is
// not made here, so a test that writes nothing sees a missing file.
class ControllerFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("controls");
        path_ = (dir_ / "controller.ini").string();
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code passed in, a folder that cannot be removed does not throw out of the
        // tear-down and fails no test.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::string path_;
};

// The order matters as much as the words: a control's row number is its index in
// ControllerMap::action, and the tests below address controls by it, such as 4 for lb.
TEST(ControllerTables, ControlsHaveTheirNamesAndIdsInOrder) {
    const struct {
        const char* name;
        const char* id;
    } rows[24] = {
        {"A", "a"}, {"B", "b"}, {"X", "x"}, {"Y", "y"},
        {"Left bumper (LB)", "lb"}, {"Right bumper (RB)", "rb"},
        {"Left trigger (LT)", "lt"}, {"Right trigger (RT)", "rt"},
        {"View / Back", "back"}, {"Menu / Start", "start"},
        {"Left stick click", "left_stick_click"}, {"Right stick click", "right_stick_click"},
        {"D-pad up", "dpad_up"}, {"D-pad down", "dpad_down"}, {"D-pad left", "dpad_left"},
        {"D-pad right", "dpad_right"}, {"Left stick up", "left_stick_up"},
        {"Left stick down", "left_stick_down"}, {"Left stick left", "left_stick_left"},
        {"Left stick right", "left_stick_right"}, {"Right stick up", "right_stick_up"},
        {"Right stick down", "right_stick_down"}, {"Right stick left", "right_stick_left"},
        {"Right stick right", "right_stick_right"},
    };
    for (int i = 0; i < 24; ++i) {
        EXPECT_STREQ(kn::control_name(i), rows[i].name) << i;
        EXPECT_STREQ(kn::control_id(i), rows[i].id) << i;
    }
    // One below the range, the first index past it and one far out: the answer is a printable "?"
    // and not a null pointer.
    for (int i : {-1, 24, 1000}) {
        EXPECT_STREQ(kn::control_name(i), "?") << i;
        EXPECT_STREQ(kn::control_id(i), "?") << i;
    }
}

// A row number here is the value that a map stores for a control, so moving a row changes what the
// defaults and the other tests' numbers mean. A key2 of 0 means that the action has a single key.
// Actions 11 and 40 both press N and differ by id and group.
TEST(ControllerTables, ActionsPressTheirKeysInOrder) {
    const struct {
        const char* id;
        const char* group;
        int key;
        int key2;
    } rows[47] = {
        {"up", "Move", SDL_SCANCODE_UP, 0}, {"down", "Move", SDL_SCANCODE_DOWN, 0},
        {"left", "Move", SDL_SCANCODE_LEFT, 0}, {"right", "Move", SDL_SCANCODE_RIGHT, 0},
        {"enter", "Weapons", SDL_SCANCODE_RETURN, 0}, {"f10", "Weapons", SDL_SCANCODE_F10, 0},
        {"f9", "Weapons", SDL_SCANCODE_F9, 0}, {"x", "Stations", SDL_SCANCODE_X, 0},
        {"z", "Stations", SDL_SCANCODE_Z, 0}, {"c", "Stations", SDL_SCANCODE_C, 0},
        {"v", "Stations", SDL_SCANCODE_V, 0}, {"n", "Stations", SDL_SCANCODE_N, 0},
        {"b", "Stations", SDL_SCANCODE_B, 0}, {"comma", "Stations", SDL_SCANCODE_COMMA, 0},
        {"m", "Stations", SDL_SCANCODE_M, 0}, {"slash", "Stations", SDL_SCANCODE_SLASH, 0},
        {"period", "Stations", SDL_SCANCODE_PERIOD, 0}, {"f1", "Crew", SDL_SCANCODE_F1, 0},
        {"f2", "Crew", SDL_SCANCODE_F2, 0}, {"f3", "Crew", SDL_SCANCODE_F3, 0}, {"f4", "Crew", SDL_SCANCODE_F4, 0},
        {"f5", "Crew", SDL_SCANCODE_F5, 0}, {"f6", "Crew", SDL_SCANCODE_F6, 0}, {"f7", "Crew", SDL_SCANCODE_F7, 0},
        {"f8", "Crew", SDL_SCANCODE_F8, 0}, {"space", "Game", SDL_SCANCODE_SPACE, 0},
        {"esc", "Game", SDL_SCANCODE_ESCAPE, 0}, {"backspace", "Game", SDL_SCANCODE_BACKSPACE, 0},
        {"plus", "Game", SDL_SCANCODE_EQUALS, 0}, {"minus", "Game", SDL_SCANCODE_MINUS, 0},
        {"tab", "Game", SDL_SCANCODE_TAB, 0}, {"d", "Game", SDL_SCANCODE_D, 0}, {"s", "Game", SDL_SCANCODE_S, 0},
        {"ctrl_q", "Game", SDL_SCANCODE_LCTRL, SDL_SCANCODE_Q}, {"f11", "Game", SDL_SCANCODE_F11, 0},
        {"f12", "Game", SDL_SCANCODE_F12, 0}, {"ctrl_h", "Game", SDL_SCANCODE_LCTRL, SDL_SCANCODE_H},
        {"ctrl_s", "Game", SDL_SCANCODE_LCTRL, SDL_SCANCODE_S},
        {"ctrl_l", "Game", SDL_SCANCODE_LCTRL, SDL_SCANCODE_L}, {"y", "Keys", SDL_SCANCODE_Y, 0},
        {"key_n", "Keys", SDL_SCANCODE_N, 0}, {"a", "Keys", SDL_SCANCODE_A, 0}, {"e", "Keys", SDL_SCANCODE_E, 0},
        {"q", "Keys", SDL_SCANCODE_Q, 0}, {"1", "Keys", SDL_SCANCODE_1, 0}, {"2", "Keys", SDL_SCANCODE_2, 0},
        {"3", "Keys", SDL_SCANCODE_3, 0},
    };
    // A wrong count ends the test here, before the loop asks for an action past the end of a
    // shorter table.
    ASSERT_EQ(kn::action_count(), 47);
    for (int i = 0; i < 47; ++i) {
        const kn::ActionDef& a = kn::action(i);
        EXPECT_STREQ(a.id, rows[i].id) << i;
        EXPECT_STREQ(a.group, rows[i].group) << i;
        EXPECT_EQ(a.key, rows[i].key) << i;
        EXPECT_EQ(a.key2, rows[i].key2) << i;
        // The way back from id to index also shows that no two actions share an id: a search could
        // give only one index for both.
        EXPECT_EQ(kn::action_index(rows[i].id), i);
    }
    EXPECT_STREQ(kn::action(4).description, "Enter: fire (guns), slow down (pilot), select");
    EXPECT_STREQ(kn::action(28).description, "+ : time compression");
    EXPECT_STREQ(kn::action(40).description, "N (answers; the midship gun in a mission)");
    // Ids match exactly, with letter case and blanks counted. The answer -1 is also the value of a
    // control without an action, and "none" gets it as a word that names no action.
    for (const char* id : {"ENTER", "Enter", "enter ", "", "none", "f13"}) EXPECT_EQ(kn::action_index(id), -1) << id;
}

TEST(ControllerTables, DefaultsAndAFreshMap) {
    ControllerMap m;
    EXPECT_EQ(m.deadzone, 50);
    for (int32_t a : m.action) EXPECT_EQ(a, -1);
    // The fresh map already has the default dead zone of 50, so it is moved away first: the
    // defaults must set it again and not only fill in the actions.
    m.deadzone = 12;
    kn::controls_defaults(m);
    EXPECT_EQ(m, expected_defaults());
}

// Space, tab, carriage return and line feed go from the ends. Blanks between words stay, and so
// does a vertical tab.
TEST(ControllerTables, TrimTakesBlanksAndLineEndsFromBothEnds) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"", ""}, {" \t\r\n", ""}, {"a", "a"}, {" \ta b\t \r\n", "a b"}, {"\r\nx\n", "x"}, {"\va\v", "\va\v"},
    };
    for (const auto& r : rows) EXPECT_EQ(kn::controls_trim(r.in), r.out) << '"' << r.in << '"';
}

TEST_F(ControllerFile, AMissingFileGivesTheDefaults) {
    ControllerMap m;
    // A value that is no default shows that a failed load still overwrites the whole map: the
    // false result reports the missing file, and the caller can use the map all the same.
    m.deadzone = 77;
    EXPECT_FALSE(kn::controls_load(path_, m));
    EXPECT_EQ(m, expected_defaults());
}

TEST_F(ControllerFile, EachFileIsTheDefaultsChangedAsItSays) {
    struct Change {
        int control;  // -1: the dead zone
        int32_t value;
    };
    // A known control with an unknown action loses its default and becomes -1, while a line with
    // an unknown key changes nothing. 4294967346 is 2^32 + 50: cut to 32 bits it would pass as 50,
    // so 90 shows that it is clamped as the large number it is. In "a = f9 = f1" the value is "f9
    // = f1", which names no action.
    const struct {
        const char* what;
        std::string text;
        std::vector<Change> changes;
    } rows[] = {
        {"empty file", "", {}},
        {"dead zone 5 reads 10", "deadzone = 5\n", {{-1, 10}}},
        {"dead zone 95 reads 90", "deadzone = 95\n", {{-1, 90}}},
        {"dead zone without digits reads 10", "deadzone = abc\n", {{-1, 10}}},
        {"leading digits", "deadzone = 42abc\n", {{-1, 42}}},
        {"a huge dead zone clamps to 90", "deadzone = 99999999999999999999999\n", {{-1, 90}}},
        {"a huge negative one clamps to 10", "deadzone = -99999999999999999999999\n", {{-1, 10}}},
        {"one past the int range", "deadzone = 4294967346\n", {{-1, 90}}},
        {"none", "a = none\n", {{0, -1}}},
        {"None names no action", "a = None\n", {{0, -1}}},
        {"an unknown action", "a = ENTER\n", {{0, -1}}},
        {"blanks and tabs", " \t lb \t=\t ctrl_s \t \n", {{4, 37}}},
        {"only the left bumper", "lb = ctrl_s", {{4, 37}}},
        {"an empty key", "=\n = f9\n", {}},
        {"no equals sign", "lb ctrl_s\n", {}},
        {"comments", "# a = f9\n; b = f9\n   # x = f9\n", {}},
        {"a control id in other letters", "A = f9\nLB = f9\n", {}},
        {"a key of no control", "guide = f9\ndead zone = 20\n", {}},
        {"the value is after the first equals", "a = f9 = f1\n", {{0, -1}}},
        {"CRLF lines", "deadzone = 30\r\na = f9\r\nright_stick_right = 3\r\n", {{-1, 30}, {0, 6}, {23, 46}}},
        {"no final line feed", "x = q\ndeadzone = 70", {{2, 43}, {-1, 70}}},
        {"the last of a key twice", "b = f1\nb = f2\n", {{1, 18}}},
        {"every control", "back = ctrl_l\nstart = key_n\nleft_stick_click = tab\nrt = none\n",
         {{8, 38}, {9, 40}, {10, 30}, {7, -1}}},
    };
    for (const auto& row : rows) {
        kit::write_text(path_, row.text);
        // The expectation starts from the full defaults for each row, so a change left by an
        // earlier row cannot hide. For "lb = ctrl_s" only action[4] becomes 37 and the other 23
        // controls must keep their defaults.
        ControllerMap expected = expected_defaults();
        for (const Change& c : row.changes) {
            if (c.control < 0) expected.deadzone = c.value;
            else expected.action[static_cast<size_t>(c.control)] = c.value;
        }
        // The map starts with each action at -1, so the defaults in the result can come only from
        // the load.
        ControllerMap m;
        // True means that the file was read, not that a line of it was understood: the empty file
        // gives true as well.
        EXPECT_TRUE(kn::controls_load(path_, m)) << row.what;
        EXPECT_EQ(m, expected) << row.what;
    }
}

TEST_F(ControllerFile, TheDefaultsFileIsWrittenWhole) {
    ControllerMap m;
    kn::controls_defaults(m);
    ASSERT_TRUE(kn::controls_save(path_, m));
    EXPECT_EQ(kit::read_text(path_), DEFAULT_FILE);
    // The temporary file must be gone after a successful save, having become the real one.
    EXPECT_EQ(kit::temp_files_of(path_ + ".tmp"), std::vector<fs::path>{});
    // An earlier, longer file is replaced whole.
    kit::write_text(path_, std::string(5000, '#'));
    ASSERT_TRUE(kn::controls_save(path_, m));
    EXPECT_EQ(kit::read_text(path_), DEFAULT_FILE);
}

TEST_F(ControllerFile, SaveThenLoadGivesTheMapBack) {
    ControllerMap m;
    // Controls 0, 5, 10, 15 and 20 get no action; the others get distinct ones, such as 7 for
    // control 1 and 161 % 47 = 20 for control 23. No control gets its default, so a line missing
    // from the saved file would show, since the load would put the default there.
    for (int c = 0; c < 24; ++c) m.action[static_cast<size_t>(c)] = c % 5 == 0 ? -1 : (c * 7) % 47;
    m.deadzone = 37;
    ASSERT_TRUE(kn::controls_save(path_, m));
    ControllerMap back;
    ASSERT_TRUE(kn::controls_load(path_, back));
    EXPECT_EQ(back, m);
    // A dead zone outside 10 to 90 comes back clamped.
    for (const auto& [saved, loaded] : {std::pair{5, 10}, std::pair{91, 90}, std::pair{-3, 10}}) {
        m.deadzone = saved;
        ASSERT_TRUE(kn::controls_save(path_, m));
        ASSERT_TRUE(kn::controls_load(path_, back));
        EXPECT_EQ(back.deadzone, loaded);
    }
}

TEST_F(ControllerFile, AFailingSaveLeavesTheOldFileWhole) {
    const std::string old = "deadzone = 20\nthe old file\n";
    kit::write_text(path_, old);
    // The disk refuses the flush: the new file never takes the name.
    ControllerMap m;
    kn::controls_defaults(m);
    {
        // The refusal lasts as long as this object, so the inner braces confine it to the one
        // save.
        const kit::FlushWatch refused({}, 1);
        EXPECT_FALSE(kn::controls_save(path_, m));
    }
    EXPECT_EQ(kit::read_text(path_), old);
    // A failed save also cleans up after itself: no half-made temporary file stays beside the old
    // one.
    EXPECT_EQ(kit::temp_files_of(path_ + ".tmp"), std::vector<fs::path>{});
    // A folder that does not exist cannot be written either.
    EXPECT_FALSE(kn::controls_save((dir_ / "missing" / "controller.ini").string(), m));
}

// The mapping reaches the disk whole before it takes the name, and its folder is flushed after;
// the files the player arranged are kept, and a failure names the file that failed.
TEST_F(ControllerFile, IsWrittenWholeThroughTheHost) {
    ControllerMap m;
    kn::controls_defaults(m);
    // A dead zone other than the default makes the text differ from the defaults file, so the last
    // check proves that this map was written.
    m.deadzone = 35;
    // Declared outside both lambdas, which hold it by reference: the save fills it and the second
    // lambda turns it into text.
    kn::FileFailure failure;
    kit::expect_written_whole({path_, path_ + ".tmp", [&] { return kn::controls_save(path_, m, &failure); }, true,
                               true, [&] { return kn::host_failure_text(failure); }});
    EXPECT_EQ(kit::read_text(path_), kn::controls_text(m));
}

// A pipe at the map's name (or where its link leads) is never read: the program does not wait on
// it, and the map stays the default one.
TEST_F(ControllerFile, APipeAtTheNameIsNotRead) {
    kit::expect_pipe_not_read(path_, [this] {
        // The map is dropped when the lambda returns; the kit gets just the load's result.
        ControllerMap m;
        return kn::controls_load(path_, m);
    });
}

TEST_F(ControllerFile, LivesInThePreferencesFolder) {
    const char* old = SDL_getenv("XDG_DATA_HOME");
    // Copied before the variable is changed, because the pointer belongs to the environment and
    // may not outlive the change.
    const std::string saved = old ? old : "";
    SDL_setenv_unsafe("XDG_DATA_HOME", dir_.c_str(), 1);
    // EXPECT rather than ASSERT, so that a mismatch does not leave the test before its last line
    // sets the variable again.
    EXPECT_EQ(kn::controls_path(), (dir_ / "Kestrun" / "controller.ini").string());
    // No preferences folder can be made below a plain file: the bare name.
    kit::write_text(dir_ / "plain", "x");
    SDL_setenv_unsafe("XDG_DATA_HOME", (dir_ / "plain").c_str(), 1);
    // The path is worked out anew on each call, as the second answer differs from the first. The
    // bare name has no folder, so it is relative to the current directory.
    EXPECT_EQ(kn::controls_path(), "controller.ini");
    SDL_setenv_unsafe("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
