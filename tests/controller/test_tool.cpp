// The controller-mapping tool at work: its quit paths, Save, its status and table and the rests of
// its loop under SDL's dummy video driver; its snapshot, a virtual gamepad, the close button and a
// termination request on a private X server; and its failures as a program.
#include <SDL3/SDL.h>
#include <imgui.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller_tool.h"
#include "kit/child.h"
#include "kit/gamepad.h"
#include "kit/controller_ini.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using kn::tool::ToolState;

constexpr int FRAME_LIMIT = 300;  // a run that goes on this long has lost its way
constexpr uint64_t MS = 1000000;

std::function<bool(ToolState&, int)> g_script;
bool run_script(ToolState& state, int frame) { return frame < FRAME_LIMIT && g_script(state, frame); }

// The loop's clock in these runs: virtual time, and a wait that never blocks. By default the time
// asked for passes at once, a wait without limit as one frame, so that a run goes on frame after
// frame; a test may script the waits instead.
uint64_t g_now = 0;
std::function<void(int32_t)> g_wait;
uint64_t virtual_now() { return g_now; }
void virtual_wait(int32_t ms) {
    if (g_wait) return g_wait(ms);
    g_now += ms >= 0 ? static_cast<uint64_t>(ms) * MS : kn::tool::FRAME_NS;
}

// Runs the tool in this process with a per-frame script; returns its exit code.
int run_tool(std::function<bool(ToolState&, int)> script, std::function<void(int32_t)> wait = nullptr) {
    g_script = std::move(script);
    g_wait = std::move(wait);
    g_now = 0;
    const char* argv[] = {"kestrun_controller"};
    const int code = kn::tool::tool_main(1, argv, run_script, {virtual_now, virtual_wait});
    g_script = nullptr;
    g_wait = nullptr;
    return code;
}

void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError(); }

// A quit request that is no signal: an application menu's Quit, Cmd+Q.
void push_quit() {
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    push(e);
}

// The window's close button.
void push_close(const ToolState& s) {
    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    e.window.windowID = SDL_GetWindowID(s.window);
    push(e);
}

// The S key with left Ctrl held, pressed or let go.
void push_ctrl_s(const ToolState& s, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.windowID = SDL_GetWindowID(s.window);
    e.key.scancode = SDL_SCANCODE_S;
    e.key.key = SDLK_S;
    e.key.mod = SDL_KMOD_LCTRL;
    e.key.down = down;
    push(e);
}

// The mouse moved to a point and its left button pressed there, or let go.
void push_click_at(const ToolState& s, float x, float y, bool down) {
    const SDL_WindowID window = SDL_GetWindowID(s.window);
    if (down) {
        SDL_Event move{};
        move.type = SDL_EVENT_MOUSE_MOTION;
        move.motion.windowID = window;
        move.motion.x = x;
        move.motion.y = y;
        push(move);
    }
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.down = down;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

// The same in the middle of a rectangle.
void push_click(const ToolState& s, const kn::tool::Rect& r, bool down) {
    push_click_at(s, (r.x0 + r.x1) / 2.0f, (r.y0 + r.y1) / 2.0f, down);
}


// The defaults' file with the dead zone 37, A on F9, X on Ctrl+S and the right bumper on nothing.
const std::string EDITED_FILE = kit::controller_ini_text(37, {{"a", "f9"}, {"x", "ctrl_s"}, {"rb", "none"}});

void make_edits(kn::ControllerMap& m) {
    m.deadzone = 37;
    m.action[0] = kn::action_index("f9");
    m.action[2] = kn::action_index("ctrl_s");
    m.action[5] = -1;
}

// Each run keeps controller.ini in a preferences folder of its own.
class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        xdg_ = kit::temp_dir("tool");
        env_ = std::make_unique<kit::ScopedEnv>("XDG_DATA_HOME", xdg_.string());
        ini_ = xdg_ / "Kestrun" / "controller.ini";
    }
    void TearDown() override {
        env_.reset();
        std::error_code ec;
        fs::remove_all(xdg_, ec);
    }
    void write_ini(const std::string& text) {
        fs::create_directories(ini_.parent_path());
        kit::write_text(ini_, text);
    }

    fs::path xdg_;
    fs::path ini_;
    std::unique_ptr<kit::ScopedEnv> env_;
};

TEST_F(Tool, AQuitRequestOrTheCloseButtonEndsAtOnceWhenNothingChanged) {
    struct Row {
        const char* what;
        const char* ini;  // null: no file
        std::function<void(kn::ControllerMap&)> edit;
    };
    const Row rows[] = {
        {"right after start", nullptr, [](kn::ControllerMap&) {}},
        {"a combo changed and back", nullptr,
         [](kn::ControllerMap& m) {
             m.action[0] = 6;
             m.action[0] = 4;
         }},
        {"the defaults over a file of the defaults", "", [](kn::ControllerMap& m) { kn::controls_defaults(m); }},
    };
    for (const bool close_button : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(close_button ? "the close button" : "a quit request");
            if (row.ini) write_ini(row.ini);
            bool asked = false;
            int frames = 0;
            const int code = run_tool([&](ToolState& s, int frame) {
                frames = frame;
                asked = asked || s.question_open;
                if (frame == 1) {
                    row.edit(s.edited_map);
                    if (close_button) push_close(s);
                    else push_quit();
                }
                return true;
            });
            EXPECT_EQ(code, 0) << row.what;
            EXPECT_EQ(frames, 2) << row.what;
            EXPECT_FALSE(asked) << row.what;
            std::error_code ec;
            fs::remove(ini_, ec);
        }
    }
}

TEST_F(Tool, ATerminationRequestEndsWithoutAskingAndLeavesTheFile) {
    // The request comes as the loop rests, in the platform's own wait for events, which only an
    // event ends: with unsaved changes, and with the question about them open.
    const struct {
        const char* what;
        int signal;
        bool question;
        const char* ini;  // null: no file
    } rows[] = {
        {"SIGTERM, no file", SIGTERM, false, nullptr},
        {"SIGINT, a file of its own", SIGINT, false, "a = f9\n"},
        {"SIGTERM, the question open", SIGTERM, true, "a = f9\n"},
        {"SIGINT, the question open", SIGINT, true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.ini) write_ini(row.ini);
        bool asked = false;
        bool question_at_request = false;
        bool woken = false;
        int frames = 0;
        int requested_after = 0;  // the frame before the request
        const int code = run_tool(
            [&](ToolState& s, int frame) {
                frames = frame;
                if (requested_after == 0) question_at_request = s.question_open;
                asked = asked || s.question_open;
                if (frame == 1) {
                    make_edits(s.edited_map);
                    if (row.question) push_close(s);
                }
                return requested_after == 0 || frame < requested_after + 5;
            },
            [&](int32_t ms) {
                if (ms >= 0 || requested_after != 0) {
                    g_now += ms >= 0 ? static_cast<uint64_t>(ms) * MS : kn::tool::FRAME_NS;
                    return;
                }
                requested_after = frames;
                ::raise(row.signal);
                woken = SDL_WaitEventTimeout(nullptr, 10000);
            });
        EXPECT_EQ(code, 0);
        ASSERT_NE(requested_after, 0) << "the loop never rested";
        EXPECT_TRUE(woken) << "nothing woke the wait";
        EXPECT_EQ(frames, requested_after + 1) << "the tool went on after the request";
        EXPECT_EQ(question_at_request, row.question);
        EXPECT_EQ(asked, row.question);
        if (row.ini) {
            EXPECT_EQ(kit::read_text(ini_), row.ini);
        } else {
            EXPECT_FALSE(fs::exists(ini_));
        }
        std::error_code ec;
        fs::remove(ini_, ec);
    }
}

// A run that changes the mapping, asks to leave (the close button, or a quit request when
// `quit_event`), and answers the question with one of its buttons (0 Save, 1 Don't save,
// 2 Cancel; -1 none).
struct QuestionRun {
    int code = -1;
    bool asked = false;
    bool closed = false;  // the question was seen closed again after the answer, the program going on
    ToolState last;
};

QuestionRun run_question(std::function<void(kn::ControllerMap&)> edit, int answer, bool quit_event) {
    QuestionRun run;
    int opened = 0;
    run.code = run_tool([&](ToolState& s, int frame) {
        run.last = s;
        run.last.window = nullptr;
        run.last.renderer = nullptr;
        if (frame == 1) {
            edit(s.edited_map);
            if (quit_event) push_quit();
            else push_close(s);
        }
        if (s.question_open && opened == 0) opened = frame;
        run.asked = run.asked || s.question_open;
        if (opened == 0) return frame < 20;
        // The question is placed by its first frames; then its button is clicked.
        if (answer >= 0 && frame == opened + 3) push_click(s, s.question_buttons[static_cast<size_t>(answer)], true);
        if (answer >= 0 && frame == opened + 5) push_click(s, s.question_buttons[static_cast<size_t>(answer)], false);
        // Five frames after the click the program has either ended or goes on without the question.
        if (frame >= opened + 10 && !s.question_open) run.closed = true;
        return frame < opened + 20;
    });
    return run;
}

TEST_F(Tool, AChangedMappingAsksBeforeLeaving) {
    const auto slider = [](kn::ControllerMap& m) { m.deadzone = 51; };
    // The close button and a quit request that is no signal (an application menu's Quit) ask alike.
    for (const bool quit_event : {false, true}) {
        SCOPED_TRACE(quit_event ? "a quit request" : "the close button");

        // Don't save: the program ends without writing.
        QuestionRun run = run_question(slider, 1, quit_event);
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(run.asked);
        EXPECT_FALSE(run.closed) << "the program went on after Don't save";
        EXPECT_FALSE(fs::exists(ini_));

        // Save: written, then the program ends.
        run = run_question(slider, 0, quit_event);
        EXPECT_TRUE(run.asked);
        EXPECT_FALSE(run.closed) << "the program went on after Save";
        kn::ControllerMap back;
        ASSERT_TRUE(kn::controls_load(ini_.string(), back));
        EXPECT_EQ(back.deadzone, 51);
        fs::remove(ini_);

        // Cancel: the question closes and the program goes on.
        run = run_question(slider, 2, quit_event);
        EXPECT_TRUE(run.asked);
        EXPECT_TRUE(run.closed);
        EXPECT_FALSE(fs::exists(ini_));
        EXPECT_EQ(run.last.edited_map.deadzone, 51);
        EXPECT_EQ(run.last.saved_map.deadzone, 50);

        // The defaults over a file that differs from them.
        write_ini("a = f9\n");
        run = run_question([](kn::ControllerMap& m) { kn::controls_defaults(m); }, 1, quit_event);
        EXPECT_TRUE(run.asked);
        EXPECT_EQ(kit::read_text(ini_), "a = f9\n");
        fs::remove(ini_);
    }
}

TEST_F(Tool, CtrlSSavesTheMapping) {
    bool saved_seen = false;
    std::string status;
    const int code = run_tool([&](ToolState& s, int frame) {
        if (frame == 1) {
            make_edits(s.edited_map);
            push_ctrl_s(s, true);
        }
        if (frame == 3) {
            push_ctrl_s(s, false);
            saved_seen = s.saved_map == s.edited_map;
            status = s.status_text;
            push_quit();  // nothing changed since the save: no question
        }
        return frame < 10;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(saved_seen);
    EXPECT_EQ(status, "Saved " + ini_.string() + ". The game uses it from its next start.");
    EXPECT_EQ(kit::read_text(ini_), EDITED_FILE);
}

TEST_F(Tool, AFailingSaveKeepsTheProgramAndTheChange) {
    // The file's name is a link into a folder that does not exist: nothing can be written. The
    // status names the file and why.
    fs::create_directories(ini_.parent_path());
    fs::create_symlink(ini_.parent_path() / "gone" / "controller.ini", ini_);
    const std::string failure = "Could not write " + ini_.string() + ": its link leads to a missing folder";
    std::string status_after_key;
    bool saved_unchanged_after_key = false;
    int opened = 0;
    bool closed_after_save = false;
    ToolState last;
    const int code = run_tool([&](ToolState& s, int frame) {
        last.status_text = s.status_text;
        last.saved_map = s.saved_map;
        last.question_open = s.question_open;
        if (frame == 1) {
            s.edited_map.deadzone = 60;
            push_ctrl_s(s, true);
        }
        if (frame == 3) {
            push_ctrl_s(s, false);
            status_after_key = s.status_text;
            saved_unchanged_after_key = s.saved_map.deadzone == 50;
            s.status_text.clear();
            push_close(s);
        }
        if (s.question_open && opened == 0) opened = frame;
        if (opened != 0 && frame == opened + 3) push_click(s, s.question_buttons[0], true);
        if (opened != 0 && frame == opened + 5) push_click(s, s.question_buttons[0], false);
        if (opened != 0 && frame >= opened + 10 && !s.question_open) closed_after_save = true;
        return opened == 0 ? frame < 30 : frame < opened + 20;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status_after_key, failure);
    EXPECT_TRUE(saved_unchanged_after_key);
    ASSERT_NE(opened, 0) << "no question";
    EXPECT_TRUE(closed_after_save) << "the program ended after a failed Save";
    EXPECT_EQ(last.status_text, failure);
    EXPECT_EQ(last.saved_map.deadzone, 50);
    EXPECT_FALSE(fs::exists(ini_));
}

TEST_F(Tool, TheButtonsAndTheDrawingAnswerClicks) {
    write_ini("a = f9\ndeadzone = 30\n");
    kn::ControllerMap file_map;
    kn::controls_defaults(file_map);
    file_map.action[0] = 6;
    file_map.deadzone = 30;
    kn::ControllerMap defaults;
    kn::controls_defaults(defaults);

    // Each step clicks at frame 2 + 4n (pressed, let go two frames later) and looks at the state
    // two frames after that.
    struct Seen {
        kn::ControllerMap edited, saved;
        std::string status;
        int selected;
    };
    std::vector<Seen> seen;
    std::string title;
    int width = 0, height = 0;
    const int code = run_tool([&](ToolState& s, int frame) {
        if (frame == 1) {
            title = SDL_GetWindowTitle(s.window);
            SDL_GetWindowSize(s.window, &width, &height);
        }
        const auto design = [&](float x, float y) {
            return std::pair{s.drawing_origin.x + x * s.drawing_k, s.drawing_origin.y + y * s.drawing_k};
        };
        const auto middle = [](const kn::tool::Rect& r) { return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; };
        const int step = (frame - 2) / 4;
        const int phase = (frame - 2) % 4;
        if (frame >= 6 && phase == 0) seen.push_back({s.edited_map, s.saved_map, s.status_text, s.selected_control});
        if (frame < 2) return true;
        std::pair<float, float> at;
        switch (step) {
        case 0: at = middle(s.top_buttons[2]); break;  // Defaults
        case 1: at = middle(s.top_buttons[1]); break;  // Revert
        case 2: at = design(570, 138); break;  // B
        case 3: at = design(170, 29); break;   // between the left trigger and bumper
        default: return false;
        }
        if (phase == 0) push_click_at(s, at.first, at.second, true);
        if (phase == 2) push_click_at(s, at.first, at.second, false);
        return true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(title, "Kestrun - controller mapping");
    EXPECT_EQ(width, 1060);
    EXPECT_EQ(height, 640);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].edited, defaults);
    EXPECT_EQ(seen[0].saved, file_map);
    EXPECT_EQ(seen[0].status, "The default mapping (not saved yet).");
    EXPECT_EQ(seen[1].edited, file_map);
    EXPECT_EQ(seen[1].saved, file_map);
    EXPECT_EQ(seen[1].status, "The saved mapping is back.");
    EXPECT_EQ(seen[1].selected, 0);
    EXPECT_EQ(seen[2].selected, 1);
    EXPECT_EQ(seen[3].selected, 4);
}

// How many pixels of the frame drawn so far have each of two colours (0xRRGGBB).
std::pair<int, int> count_colours(SDL_Renderer* renderer, uint32_t a, uint32_t b) {
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    SDL_Surface* shot = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_XRGB8888) : nullptr;
    SDL_DestroySurface(read);
    std::pair<int, int> n{0, 0};
    if (!shot) return {-1, -1};
    for (int y = 0; y < shot->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shot->pixels) + y * shot->pitch);
        for (int x = 0; x < shot->w; ++x) {
            n.first += (row[x] & 0xFFFFFF) == a;
            n.second += (row[x] & 0xFFFFFF) == b;
        }
    }
    SDL_DestroySurface(shot);
    return n;
}

TEST_F(Tool, AFailedSaveIsShownInAColourOfItsOwn) {
    // The text colours as bytes: (0.5, 0.9, 0.6) and (1.0, 0.4, 0.4), each fraction x 255 rounded.
    const uint32_t green = 0x80E699;  // 128, 230, 153
    const uint32_t red = 0xFF6666;    // 255, 102, 102
    const struct {
        const char* what;
        bool fails;
    } rows[] = {{"written", false}, {"not written", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A folder at the file's name: nothing can be written.
        if (row.fails) fs::create_directories(ini_ / "inside");
        std::string status;
        std::pair<int, int> colours{-1, -1};
        run_tool([&](ToolState& s, int frame) {
            if (frame == 1) {
                s.edited_map.deadzone = 60;
                push_ctrl_s(s, true);
            }
            if (frame == 2) push_ctrl_s(s, false);
            if (frame == 4) {
                status = s.status_text;
                colours = count_colours(s.renderer, green, red);
                return false;
            }
            return true;
        });
        EXPECT_EQ(status.rfind(row.fails ? "Could not write " : "Saved ", 0), 0u) << status;
        // Without a gamepad nothing else on the window is drawn in either colour.
        EXPECT_EQ(colours.first > 20, !row.fails) << colours.first;
        EXPECT_EQ(colours.second > 20, row.fails) << colours.second;
        std::error_code ec;
        fs::remove_all(xdg_ / "Kestrun", ec);
    }
}

TEST_F(Tool, EachActionBoxHoldsItsWholeDescription) {
    // Every action once, on every control in turn: three runs map the 47 actions and none.
    for (int first = -1; first < kn::action_count(); first += kn::CONTROL_COUNT) {
        std::vector<std::string> cut;
        run_tool([&](ToolState& s, int frame) {
            if (frame == 1) {
                for (int c = 0; c < kn::CONTROL_COUNT; ++c) {
                    const int a = first + c;
                    s.edited_map.action[static_cast<size_t>(c)] = a < kn::action_count() ? a : -1;
                }
            }
            if (frame < 5) return true;
            // The box's inside: its frame padding all round and the arrow at its right, one square
            // frame height wide; the text wraps there in lines of the font's line height.
            const ImGuiStyle& style = ImGui::GetStyle();
            for (int c = 0; c < kn::CONTROL_COUNT; ++c) {
                const int a = s.edited_map.action[static_cast<size_t>(c)];
                const char* text = a >= 0 ? kn::action(a).description : "(nothing)";
                const kn::tool::Rect& r = s.action_boxes[static_cast<size_t>(c)];
                const float inner_width = r.x1 - r.x0 - ImGui::GetFrameHeight() - 2.0f * style.FramePadding.x;
                const float lines = std::floor((r.y1 - r.y0 - 2.0f * style.FramePadding.y) / ImGui::GetTextLineHeight());
                if (lines * inner_width < ImGui::CalcTextSize(text).x) cut.push_back(text);
            }
            return false;
        });
        EXPECT_TRUE(cut.empty()) << cut.size() << " cut, the first: " << cut.front();
    }
}

// How many pixels of a rectangle of the frame drawn so far are near white (each byte 200 or more):
// the text's colour, which the boxes' dark fill and the table's rows never reach.
int count_white(SDL_Renderer* renderer, int x0, int y0, int x1, int y1) {
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    SDL_Surface* shot = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_XRGB8888) : nullptr;
    SDL_DestroySurface(read);
    if (!shot) return -1;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, shot->h); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shot->pixels) + y * shot->pitch);
        for (int x = std::max(0, x0); x < std::min(x1, shot->w); ++x) {
            const uint32_t p = row[x];
            n += ((p >> 16) & 0xFF) >= 200 && ((p >> 8) & 0xFF) >= 200 && (p & 0xFF) >= 200;
        }
    }
    SDL_DestroySurface(shot);
    return n;
}

TEST_F(Tool, ALongDescriptionIsDrawnOnEveryLineOfItsBox) {
    // The longest descriptions first, so that several boxes need more than one line; each of those
    // shows text on its last line too, left of the arrow, and not only along its first.
    std::vector<int> longest(static_cast<size_t>(kn::action_count()));
    for (int a = 0; a < kn::action_count(); ++a) longest[static_cast<size_t>(a)] = a;
    std::stable_sort(longest.begin(), longest.end(), [](int a, int b) {
        return std::strlen(kn::action(a).description) > std::strlen(kn::action(b).description);
    });
    int checked = 0;
    std::vector<std::string> empty_lines;
    run_tool([&](ToolState& s, int frame) {
        if (frame == 1) {
            for (int c = 0; c < kn::CONTROL_COUNT; ++c)
                s.edited_map.action[static_cast<size_t>(c)] = longest[static_cast<size_t>(c)];
        }
        if (frame < 5) return true;
        const ImGuiStyle& style = ImGui::GetStyle();
        const float line = ImGui::GetTextLineHeight();
        int window_h = 0;
        SDL_GetWindowSizeInPixels(s.window, nullptr, &window_h);
        for (int c = 0; c < kn::CONTROL_COUNT; ++c) {
            const char* text = kn::action(s.edited_map.action[static_cast<size_t>(c)]).description;
            const kn::tool::Rect& r = s.action_boxes[static_cast<size_t>(c)];
            const float inner_width = r.x1 - r.x0 - ImGui::GetFrameHeight() - 2.0f * style.FramePadding.x;
            const int lines = static_cast<int>(std::lround(ImGui::CalcTextSize(text, nullptr, false, inner_width).y / line));
            // Boxes of one line, and boxes the table scrolled out of sight, show nothing of this.
            if (lines < 2 || r.y0 < 0.0f || r.y1 > static_cast<float>(window_h) - 2.0f * line) continue;
            ++checked;
            const float top = r.y0 + style.FramePadding.y + static_cast<float>(lines - 1) * line;
            const int white = count_white(s.renderer, static_cast<int>(r.x0 + style.FramePadding.x), static_cast<int>(top),
                                          static_cast<int>(r.x0 + style.FramePadding.x + inner_width),
                                          static_cast<int>(top + line));
            if (white < 4) empty_lines.push_back(text);
        }
        return false;
    });
    EXPECT_GE(checked, 3);
    EXPECT_TRUE(empty_lines.empty()) << empty_lines.size() << " with an empty last line, the first: "
                                     << empty_lines.front();
}

TEST_F(Tool, AnActionBoxOpensItsListBesideItAndAnEntryThereChoosesTheAction) {
    // The first box, near the top, has room for its list below; the lowest box in sight has none
    // and opens its list above. Each box is on Up; a click on the list's first entry, (nothing),
    // takes the control's action away and closes the list.
    for (const bool lowest : {false, true}) {
        SCOPED_TRACE(lowest ? "the lowest box in sight" : "the first box");
        int control = -1;
        kn::tool::Rect box{}, list{}, after_list{};
        float list_height = 0.0f, window_bottom = 0.0f, first_entry = 0.0f, entry_x = 0.0f;
        int chosen = 0;
        run_tool([&](ToolState& s, int frame) {
            if (frame == 1) {
                for (int c = 0; c < kn::CONTROL_COUNT; ++c)
                    s.edited_map.action[static_cast<size_t>(c)] = kn::action_index("up");
                return true;
            }
            if (frame == 4) {
                const ImGuiStyle& style = ImGui::GetStyle();
                const float line = ImGui::GetTextLineHeight();
                int window_h = 0;
                SDL_GetWindowSizeInPixels(s.window, nullptr, &window_h);
                window_bottom = static_cast<float>(window_h);
                list_height = (ImGui::GetFontSize() + style.ItemSpacing.y) * 8.0f - style.ItemSpacing.y +
                              style.WindowPadding.y * 2.0f;
                for (int c = 0; c < kn::CONTROL_COUNT; ++c) {
                    const kn::tool::Rect& r = s.action_boxes[static_cast<size_t>(c)];
                    if (r.y0 < 0.0f || r.y1 > window_bottom - 2.0f * line) continue;
                    if (control < 0 || (lowest && r.y0 > box.y0)) {
                        control = c;
                        box = r;
                    }
                }
                if (control < 0) return false;
                push_click(s, box, true);
            }
            if (frame == 6) push_click(s, box, false);
            if (frame == 10) {
                list = s.action_list;
                const ImGuiStyle& style = ImGui::GetStyle();
                first_entry = list.y0 + style.WindowPadding.y + ImGui::GetTextLineHeight() / 2.0f;
                entry_x = list.x0 + style.FramePadding.x + 20.0f;
                push_click_at(s, entry_x, first_entry, true);
            }
            if (frame == 12) push_click_at(s, entry_x, first_entry, false);
            if (frame == 16) {
                chosen = s.edited_map.action[static_cast<size_t>(control)];
                after_list = s.action_list;
                return false;
            }
            return true;
        });
        ASSERT_GE(control, 0);
        EXPECT_EQ(box.y1 + list_height > window_bottom, lowest) << box.y1 << " + " << list_height;
        // At least as wide as its box, right-aligned with it, and beside it.
        EXPECT_GT(list.y1 - list.y0, 0.0f);
        EXPECT_GE(list.x1 - list.x0 + 0.5f, box.x1 - box.x0);
        EXPECT_NEAR(list.x1, box.x1, 1.0f);
        if (lowest) {
            EXPECT_NEAR(list.y1, box.y0, 1.0f);
        } else {
            EXPECT_NEAR(list.y0, box.y1, 1.0f);
        }
        EXPECT_LE(list.y1 - list.y0, list_height + 1.0f);
        EXPECT_EQ(chosen, -1);
        EXPECT_EQ(after_list.y1 - after_list.y0, 0.0f);
    }
}

TEST_F(Tool, ItsLoopRestsUntilSomethingChanges) {
    // The waits are scripted: the time asked for passes at once; a wait without limit is a rest,
    // and the first rest ends after a second with Ctrl+S (a status for 4 s), the second with a
    // quit request.
    struct Frame {
        uint64_t at;
        bool status;
        uint64_t status_until;
    };
    std::vector<Frame> frames;
    std::vector<uint64_t> rests;  // when each wait without limit began
    int32_t longest_settling_wait = 0;
    SDL_WindowID window = 0;
    const int code = run_tool(
        [&](ToolState& s, int) {
            window = SDL_GetWindowID(s.window);
            frames.push_back({g_now, s.status_drawn, s.status_until});
            return true;
        },
        [&](int32_t ms) {
            if (ms >= 0) {
                if (rests.empty()) longest_settling_wait = std::max(longest_settling_wait, ms);
                g_now += static_cast<uint64_t>(ms) * MS;
                return;
            }
            rests.push_back(g_now);
            g_now += 1000 * MS;
            if (rests.size() == 1) {
                for (const bool down : {true, false}) {
                    SDL_Event e{};
                    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
                    e.key.windowID = window;
                    e.key.scancode = SDL_SCANCODE_S;
                    e.key.key = SDLK_S;
                    e.key.mod = SDL_KMOD_LCTRL;
                    e.key.down = down;
                    push(e);
                }
            } else {
                push_quit();
            }
        });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(rests.size(), 2u) << "the loop never rested: " << frames.size() << " frames";
    // Start-up: frames for 300 ms at 60 a second (waits of at most 17 ms), then the rest.
    EXPECT_LE(longest_settling_wait, 17);
    EXPECT_GE(rests[0], 300 * MS);
    EXPECT_LE(rests[0], 317 * MS);
    // Ctrl+S comes a second later and is saved in that frame; the status goes 4 s later.
    const uint64_t saved_at = rests[0] + 1000 * MS;
    const uint64_t gone_at = saved_at + 4000 * MS;
    // After the key: frames for 300 ms with the status (from the frame after the key's), one
    // frame when the status goes, the rest until the quit request, its frame.
    std::vector<uint64_t> without_status;
    int with_status = 0;
    for (const Frame& f : frames) {
        if (f.at <= saved_at) continue;
        EXPECT_EQ(f.status_until, gone_at);
        EXPECT_EQ(f.status, f.at < gone_at) << f.at;
        if (f.status) ++with_status;
        else without_status.push_back(f.at);
    }
    EXPECT_GE(with_status, 17);
    EXPECT_LE(with_status, 19);
    EXPECT_EQ(without_status, (std::vector<uint64_t>{gone_at, gone_at + 1000 * MS}));
    EXPECT_EQ(rests[1], gone_at);
}

// ---- As a program.

const char* controller_program() {
    const char* program = std::getenv("KN_TEST_CONTROLLER");
    return program;
}

TEST_F(Tool, WithoutADisplayItEndsWithCodeOne) {
    const char* program = controller_program();
    ASSERT_NE(program, nullptr);
    kit::Child child(program, {}, {"SDL_VIDEO_DRIVER=x11", "DISPLAY=", "XDG_DATA_HOME=" + xdg_.string(),
                                   "ASAN_OPTIONS=detect_leaks=0"});
    int code = -1;
    ASSERT_TRUE(child.wait(30000, code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(child.err().find("SDL_Init: "), std::string::npos) << child.err();
}

TEST_F(Tool, ASnapshotThatCannotBeWrittenEndsWithCodeOne) {
    const char* program = controller_program();
    ASSERT_NE(program, nullptr);
    const fs::path bmp = xdg_ / "missing" / "shot.bmp";
    kit::Child child(program, {"--snapshot", bmp.string()},
                     {"XDG_DATA_HOME=" + xdg_.string(), "ASAN_OPTIONS=detect_leaks=0"});
    int code = -1;
    ASSERT_TRUE(child.wait(30000, code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(child.err().find("snapshot: "), std::string::npos) << child.err();
    EXPECT_FALSE(fs::exists(bmp));
}

// Without a preferences folder the tool, which has of the host only what the two programs share,
// says so once on standard error, as the game does.
TEST_F(Tool, WithoutAPreferencesFolderItSaysOnceWhereItsFileGoes) {
    const char* program = controller_program();
    ASSERT_NE(program, nullptr);
    const fs::path blocked = xdg_ / "a-file";
    kit::write_text(blocked, "x");
    const fs::path bmp = xdg_ / "missing" / "shot.bmp";
    kit::Child child(program, {"--snapshot", bmp.string()},
                     {"XDG_DATA_HOME=" + blocked.string(), "ASAN_OPTIONS=detect_leaks=0"});
    int code = -1;
    ASSERT_TRUE(child.wait(30000, code));
    const std::string err = child.err();
    const std::string told =
        "): the settings and saved files go to the working folder " + fs::current_path().string() + "\n";
    EXPECT_EQ(err.rfind("no preferences folder (", 0), 0u) << err;
    const size_t end = err.find('\n') + 1;
    ASSERT_GE(end, told.size()) << err;
    EXPECT_EQ(err.substr(end - told.size(), told.size()), told) << err;
    EXPECT_EQ(err.find("preferences", end), std::string::npos) << err;
}

// ---- On a private X server.

using kit::LeakCheckOff;

uint32_t pixel_at(SDL_Surface* s, int x, int y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    return row[x] & 0xFFFFFF;
}

TEST_F(Tool, ItsSnapshotShowsTheDrawnController) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    const char* program = controller_program();
    ASSERT_NE(program, nullptr);
    kit::Xvfb server("1280x800x24");
    ASSERT_TRUE(server.ok()) << server.error();
    const fs::path bmp = xdg_ / "shot.bmp";
    {
        kit::Child child(program, {"--snapshot", bmp.string()},
                         {"DISPLAY=" + server.display(), "SDL_VIDEO_DRIVER=x11", "SDL_RENDER_DRIVER=software",
                          "XDG_DATA_HOME=" + xdg_.string(), "ASAN_OPTIONS=detect_leaks=0"});
        int code = -1;
        ASSERT_TRUE(child.wait(30000, code)) << "the tool did not end";
        ASSERT_EQ(code, 0) << child.err();
    }
    EXPECT_FALSE(fs::exists(ini_)) << "a snapshot wrote controller.ini";
    SDL_Surface* loaded = SDL_LoadBMP(bmp.c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    SDL_Surface* shot = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(loaded);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 1060);
    EXPECT_EQ(shot->h, 640);
    // The body fills a large area; A, selected at the start, is the one control filled in the
    // selection's blue.
    int body = 0, selected = 0;
    for (int y = 0; y < shot->h; ++y) {
        for (int x = 0; x < shot->w; ++x) {
            const uint32_t p = pixel_at(shot, x, y);
            body += p == 0x343840;      // 52, 56, 64
            selected += p == 0x5082DC;  // 80, 130, 220
        }
    }
    EXPECT_GT(body, 50000);
    EXPECT_GT(selected, 150);
    EXPECT_LT(selected, 1500);
    SDL_DestroySurface(shot);
}

TEST_F(Tool, UnderXAGamepadsPressesShowAndCtrlSWritesTheFile) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    kit::Xvfb server("1280x800x24");
    ASSERT_TRUE(server.ok()) << server.error();
    LeakCheckOff leaks;
    const kit::XDisplayEnv env(server.display());

    std::unique_ptr<kit::VirtualGamepad> pad;
    int pressed_at = 0;
    int selected = -1;
    std::vector<uint32_t> b_colours, stick_colours;
    std::string file;
    bool gamepad_seen = false;
    const int code = run_tool([&](ToolState& s, int frame) {
        if (frame == 1) pad = std::make_unique<kit::VirtualGamepad>();
        if (pressed_at == 0) {
            if (!s.pad) return frame < 100;
            gamepad_seen = true;
            pad->set_button(kit::VirtualGamepad::EAST, true);
            pad->set_axis(kit::VirtualGamepad::LEFT_X, 16384);
            pressed_at = frame;
            return true;
        }
        if (frame == pressed_at + 2) {
            selected = s.selected_control;
            SDL_Surface* read = SDL_RenderReadPixels(s.renderer, nullptr);
            SDL_Surface* shot = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_XRGB8888) : nullptr;
            SDL_DestroySurface(read);
            if (shot) {
                const float k = s.drawing_k;
                const auto at = [&](float dx, float dy, float ox, float oy) {
                    return pixel_at(shot, static_cast<int>(s.drawing_origin.x + dx * k + ox),
                                    static_cast<int>(s.drawing_origin.y + dy * k + oy));
                };
                // Inside B's circle, beside and below its letter; inside the stick's arrow.
                b_colours = {at(570, 138, -7, 0), at(570, 138, 0, 8)};
                stick_colours = {at(204, 137, 0, 0), at(204, 137, 2, 0)};
                SDL_DestroySurface(shot);
            }
            make_edits(s.edited_map);
            push_ctrl_s(s, true);
        }
        if (frame == pressed_at + 4) push_ctrl_s(s, false);
        if (frame == pressed_at + 6) {
            if (fs::exists(ini_)) file = kit::read_text(ini_);
            pad.reset();
            return false;
        }
        return true;
    });
    pad.reset();
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(gamepad_seen) << "the tool never opened the virtual gamepad";
    EXPECT_EQ(selected, 19) << "B and the stick started together: the stick's right, the higher, is selected";
    const uint32_t pressed = 0xFFC83C;  // 255, 200, 60
    EXPECT_EQ(b_colours, (std::vector<uint32_t>{pressed, pressed}));
    EXPECT_EQ(stick_colours, (std::vector<uint32_t>{pressed, pressed}));
    EXPECT_EQ(file, EDITED_FILE);
}

TEST_F(Tool, UnderXTheCloseButtonAsksOnlyAboutChanges) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    kit::Xvfb server("1280x800x24");
    ASSERT_TRUE(server.ok()) << server.error();
    kit::XClient x(server.display());
    ASSERT_TRUE(x.ok()) << "no X client";
    LeakCheckOff leaks;
    const kit::XDisplayEnv env(server.display());

    // The window manager's close button sends the window a message; the run is ended by the test
    // at frame 100 when the tool goes on.
    constexpr int LAST = 100;
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        bool asked = false;
        bool sent = false;
        int frames = 0;
        const int code = run_tool([&](ToolState& s, int frame) {
            frames = frame;
            asked = asked || s.question_open;
            if (frame == 1 && changed) s.edited_map.deadzone = 51;
            if (frame == 3) {
                const auto window = static_cast<unsigned long>(
                    SDL_GetNumberProperty(SDL_GetWindowProperties(s.window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
                sent = x.ask_to_close(window);
            }
            return frame < LAST;
        });
        EXPECT_EQ(code, 0);
        ASSERT_TRUE(sent);
        if (changed) {
            EXPECT_TRUE(asked);
            EXPECT_EQ(frames, LAST) << "the tool ended with the question open";
        } else {
            EXPECT_FALSE(asked);
            EXPECT_LT(frames, LAST) << "the tool did not end";
        }
    }
    EXPECT_FALSE(fs::exists(ini_));
}

TEST_F(Tool, UnderXATerminationRequestEndsItAndLeavesTheFile) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    const char* program = controller_program();
    ASSERT_NE(program, nullptr);
    kit::Xvfb server("1280x800x24");
    ASSERT_TRUE(server.ok()) << server.error();
    kit::XClient x(server.display());
    ASSERT_TRUE(x.ok()) << "no X client";
    const std::string file = "a = f9\n";  // not the defaults
    // At scale 1 the buttons Save, Revert and Defaults sit on the first line: 8 pixels in from
    // the window's corner, each its label's 7-pixel characters plus 4 pixels each side, 8 apart;
    // the status line is the window's last 19 pixels less its 8-pixel padding.
    const int defaults_x = 8 + 36 + 8 + 50 + 8 + 32, defaults_y = 17;
    const uint32_t status_green = 0x80E699;  // 128, 230, 153
    // The title bar of the question, the one window with a title, in the active title's colour.
    const uint32_t question_title = 0x294A7A;  // 41, 74, 122

    enum class Before { Nothing, Changes, Question };
    const struct {
        const char* what;
        Before before;
        int signal;
    } rows[] = {
        {"idle, SIGTERM", Before::Nothing, SIGTERM},
        {"unsaved changes, SIGINT", Before::Changes, SIGINT},
        {"the question open, SIGTERM", Before::Question, SIGTERM},
        {"the question open, SIGINT", Before::Question, SIGINT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        write_ini(file);
        // Its leaks are checked as it ends: a report would end it with code 1.
        std::vector<std::string> env = kit::leak_check_env();
        env.insert(env.end(), {"DISPLAY=" + server.display(), "SDL_VIDEO_DRIVER=x11", "SDL_RENDER_DRIVER=software",
                               "XDG_DATA_HOME=" + xdg_.string()});
        kit::Child child(program, {}, env);
        unsigned long window = 0;
        ASSERT_TRUE(kit::wait_until([&] { return (window = x.find_window("Kestrun - controller mapping")) != 0; },
                                    30000))
            << child.err();
        const auto count = [&](uint32_t colour, int left, int top, int width, int height) {
            int n = 0;
            for (uint32_t p : x.pixels(window, left, top, width, height)) n += p == colour;
            return n;
        };
        if (row.before != Before::Nothing) {
            // Defaults, clicked until its status shows: the mapping then differs from the file.
            bool changed = false;
            for (int attempt = 0; attempt < 20 && !changed; ++attempt) {
                x.click(window, defaults_x, defaults_y);
                changed = kit::wait_until([&] { return count(status_green, 0, 600, 400, 40) > 20; }, 1000);
            }
            ASSERT_TRUE(changed) << "Defaults never answered";
        }
        if (row.before == Before::Question) {
            bool asked = false;
            for (int attempt = 0; attempt < 20 && !asked; ++attempt) {
                x.ask_to_close(window);
                asked = kit::wait_until([&] { return count(question_title, 0, 0, 1060, 640) > 100; }, 1000);
            }
            ASSERT_TRUE(asked) << "the close button never asked";
        }
        // The request comes while the tool rests in its wait for events (where that can be seen).
        const auto rests = [&] { return kit::rests_in_poll(child.pid(), 100).value_or(true); };
        ASSERT_TRUE(kit::wait_until(rests, 30000)) << "the tool never rested";
        child.signal(row.signal);
        int code = -1;
        ASSERT_TRUE(child.wait(10000, code)) << "the tool did not end";
        EXPECT_EQ(code, 0) << child.err();
        EXPECT_EQ(kit::read_text(ini_), file);
    }
}

}  // namespace
