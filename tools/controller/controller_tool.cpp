// The controller-mapping tool's window: start-up, the frame loop, the drawn controller, the table
// of controls and the question before leaving with unsaved changes.
#include "controller_tool.h"

#include <SDL3/SDL.h>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <thread>

#include "host/file_write.h"
#include "host/icon.h"
#include "host/leak_check.h"
#include "host/signal_pipe.h"

namespace kn::tool {

namespace {

constexpr uint64_t STATUS_NS = 4000000000ull;
// After an event the window is drawn for this long before the loop rests: the interface places
// new popups, scrolls and fades over a few frames.
constexpr uint64_t SETTLE_NS = 300000000ull;
constexpr int SNAPSHOT_FRAME = 5;
constexpr const char* QUESTION = "Unsaved changes";
constexpr const char* TITLE = "Kestrun - controller mapping";
constexpr int WINDOW_WIDTH = 1060;
constexpr int WINDOW_HEIGHT = 640;

ToolState g_state;

uint64_t platform_now() { return SDL_GetTicksNS(); }
void platform_wait(int32_t timeout_ms) { SDL_WaitEventTimeout(nullptr, timeout_ms); }
ToolClock g_clock{platform_now, platform_wait};

const ImVec4 GOOD(0.5f, 0.9f, 0.6f, 1.0f);
const ImVec4 BAD(1.0f, 0.4f, 0.4f, 1.0f);

ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

float sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

size_t at(int control) { return static_cast<size_t>(control); }

void show_status(const std::string& text, bool error = false) {
    g_state.status_text = text;
    g_state.status_error = error;
    g_state.status_until = g_clock.now_ns() + STATUS_NS;
}

void push_quit() {
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
}

void select_control(int control) {
    g_state.selected_control = control;
    g_state.scroll_to_selected = true;
}

// The gamepad's buttons and axes into `pressed`; a new press selects its control.
void read_pad() {
    g_state.pressed_before = g_state.pressed;
    g_state.pressed = Pressed{};
    if (SDL_Gamepad* pad = g_state.pad) {
        PadReading reading;
        for (int b = 0; b < static_cast<int>(reading.buttons.size()); ++b) {
            // The Guide button is not read.
            if (b == SDL_GAMEPAD_BUTTON_GUIDE) continue;
            reading.buttons[static_cast<size_t>(b)] = SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(b));
        }
        for (int a = 0; a < static_cast<int>(reading.axes.size()); ++a) {
            reading.axes[static_cast<size_t>(a)] = SDL_GetGamepadAxis(pad, static_cast<SDL_GamepadAxis>(a));
        }
        g_state.pressed = pressed_from(reading, g_state.edited_map.deadzone);
    }
    const int started = newly_pressed(g_state.pressed, g_state.pressed_before);
    if (started >= 0) select_control(started);
}

// The shape of one control at screen point u.
void draw_shape(ImDrawList* dl, const LayoutRecord& r, ImVec2 u, float k) {
    const int c = r.control;
    const bool down = g_state.pressed[at(c)];
    const bool selected = g_state.selected_control == c;
    const ImU32 fill = down ? rgb(255, 200, 60) : selected ? rgb(80, 130, 220) : rgb(30, 32, 38);
    const ImU32 outline = rgb(95, 100, 112);
    if (c <= 3) {
        static constexpr const char* letters[4] = {"A", "B", "X", "Y"};
        const ImU32 colours[4] = {rgb(90, 200, 90), rgb(220, 70, 70), rgb(80, 130, 230), rgb(230, 200, 60)};
        dl->AddCircleFilled(u, 13.0f * k, fill);
        dl->AddCircle(u, 13.0f * k, colours[c], 0, 2.5f);
        dl->AddText(u + ImVec2(-4.0f, -7.0f), colours[c], letters[c]);
    } else if (c <= 7) {
        const ImVec2 half(44.0f * k, (c <= 5 ? 7.0f : 11.0f) * k);
        static constexpr const char* names[4] = {"LB", "RB", "LT", "RT"};
        dl->AddRectFilled(u - half, u + half, fill, 6.0f * k);
        dl->AddRect(u - half, u + half, outline, 6.0f * k, 0, 1.0f);
        dl->AddText(u + ImVec2(-7.0f, -7.0f), rgb(200, 200, 210), names[c - 4]);
    } else if (c <= 9) {
        dl->AddCircleFilled(u, 8.0f * k, fill, 16);
        dl->AddCircle(u, 8.0f * k, outline, 16, 1.0f);
    } else if (c <= 11) {
        dl->AddCircleFilled(u, 30.0f * k, rgb(24, 26, 30), 32);
        dl->AddCircleFilled(u, 20.0f * k, fill);
        dl->AddCircle(u, 20.0f * k, outline, 0, 2.0f);
    } else if (c <= 15) {
        const ImVec2 half(11.0f * k, 11.0f * k);
        dl->AddRectFilled(u - half, u + half, fill, 3.0f);
        dl->AddRect(u - half, u + half, outline, 3.0f, 0, 1.0f);
    } else {
        const ImU32 arrow = down ? rgb(255, 200, 60) : selected ? rgb(80, 130, 220) : rgb(150, 155, 165);
        const ImVec2 d(7.0f * k * sign(r.label_dx), 7.0f * k * sign(r.label_dy));
        const ImVec2 across(d.y, d.x);
        dl->AddTriangleFilled(u + d, u - d - across, u - d + across, arrow);
    }
}

void draw_label(ImDrawList* dl, const LayoutRecord& r, ImVec2 u, float k) {
    const int c = r.control;
    const std::string label = action_label(g_state.edited_map.action[at(c)]);
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    const Vec2 p = label_position({u.x, u.y}, control_extent(c), k, r.label_dx, r.label_dy, {size.x, size.y});
    const bool selected = g_state.selected_control == c;
    dl->AddRectFilled(ImVec2(p.x - 3.0f, p.y - 1.0f), ImVec2(p.x + size.x + 3.0f, p.y + size.y + 1.0f),
                      selected ? rgb(40, 70, 130, 230) : rgb(15, 17, 22, 200), 3.0f);
    dl->AddText(ImVec2(p.x, p.y), g_state.pressed[at(c)] ? rgb(255, 220, 90) : rgb(230, 232, 238), label.c_str());
}

void draw_controller() {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float k = drawing_scale(available.x, available.y);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    g_state.drawing_origin = {o.x, o.y};
    g_state.drawing_k = k;
    const auto point = [&](float x, float y) { return ImVec2(o.x + x * k, o.y + y * k); };

    ImGui::InvisibleButton("controller", ImVec2(DESIGN_WIDTH * k, DESIGN_HEIGHT * k));
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const ImVec2 mouse = ImGui::GetIO().MousePos;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 body = rgb(52, 56, 64);
    dl->AddCircleFilled(point(195, 168), 105.0f * k, body, 48);
    dl->AddCircleFilled(point(505, 168), 105.0f * k, body, 48);
    dl->AddRectFilled(point(195, 70), point(505, 272), body, 40.0f * k);
    dl->AddCircleFilled(point(165, 252), 72.0f * k, body, 40);
    dl->AddCircleFilled(point(535, 252), 72.0f * k, body, 40);
    dl->AddCircle(point(350, 100), 16.0f * k, rgb(95, 100, 112), 24, 2.0f);

    for (const LayoutRecord& r : CONTROL_LAYOUT) {
        const ImVec2 u = point(r.x, r.y);
        draw_shape(dl, r, u, k);
        draw_label(dl, r, u, k);
        if (clicked && click_reaches({mouse.x, mouse.y}, {u.x, u.y}, r.control, k)) select_control(r.control);
    }
}

Rect item_rect() {
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    return {a.x, a.y, b.x, b.y};
}

// The height of a combo box of the given width whose preview is `text` wrapped over as many
// lines as it needs.
float wrapped_combo_height(const char* text, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float wrap = std::max(1.0f, width - ImGui::GetFrameHeight() - style.FramePadding.x * 2.0f);
    const float text_height = ImGui::CalcTextSize(text, nullptr, false, wrap).y;
    return std::max(ImGui::GetFrameHeight(), text_height + style.FramePadding.y * 2.0f);
}

// The list's longest height: eight entries, as a combo box's list, then it scrolls.
float list_max_height() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return (ImGui::GetFontSize() + style.ItemSpacing.y) * 8.0f - style.ItemSpacing.y + style.WindowPadding.y * 2.0f;
}

// A full-width combo box drawn as a combo box looks, except that the preview is wrapped over the
// box's lines, with its list of choices under it (over it when there is no room below). True
// while the list is open (end it with ImGui::EndPopup); `box` is where the box is.
// Port: the one-line combo box cut most descriptions at the column's edge; the box now grows to
// show each whole, and its row with it.
bool begin_wrapped_combo(const char* id, const char* preview, float height, Rect& box) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::GetContentRegionAvail().x;
    const float arrow = ImGui::GetFrameHeight();
    // The box is a button in the colours of a combo box's field (the interface's own combo box is
    // one line tall): it takes the clicks and draws the frame, its border and the keyboard cursor;
    // its label is an identifier only.
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_FrameBg));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetColorU32(ImGuiCol_FrameBgHovered));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImGui::GetColorU32(ImGuiCol_FrameBgHovered));
    const bool pressed = ImGui::Button(id, ImVec2(width, height));
    ImGui::PopStyleColor(3);
    box = item_rect();
    if (!ImGui::IsItemVisible()) return false;
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min(box.x0, box.y0);
    const ImVec2 max(box.x1, box.y1);
    constexpr const char* LIST = "##list";
    if (pressed && !ImGui::IsPopupOpen(LIST)) ImGui::OpenPopup(LIST);
    const bool open = ImGui::IsPopupOpen(LIST);

    // The arrow's square at the right, in the button colours, its arrow at the top.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float value_x2 = std::max(min.x, max.x - arrow);
    dl->AddRectFilled(ImVec2(value_x2, min.y), max,
                      ImGui::GetColorU32(open || hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button),
                      style.FrameRounding, ImDrawFlags_RoundCornersRight);
    const float font = ImGui::GetFontSize();
    const float r = font * 0.4f;
    const ImVec2 centre(value_x2 + style.FramePadding.y + font * 0.5f, min.y + style.FramePadding.y + font * 0.5f);
    dl->AddTriangleFilled(ImVec2(centre.x, centre.y + 0.75f * r), ImVec2(centre.x - 0.866f * r, centre.y - 0.75f * r),
                          ImVec2(centre.x + 0.866f * r, centre.y - 0.75f * r), ImGui::GetColorU32(ImGuiCol_Text));
    if (style.FrameBorderSize > 0.0f) {
        dl->AddRect(ImVec2(min.x + 1.0f, min.y + 1.0f), ImVec2(max.x + 1.0f, max.y + 1.0f),
                    ImGui::GetColorU32(ImGuiCol_BorderShadow), style.FrameRounding, 0, style.FrameBorderSize);
        dl->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0, style.FrameBorderSize);
    }
    const float wrap = std::max(1.0f, value_x2 - min.x - style.FramePadding.x * 2.0f);
    dl->AddText(nullptr, 0.0f, ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y),
                ImGui::GetColorU32(ImGuiCol_Text), preview, nullptr, wrap);

    if (!open) return false;
    // The list is at least as wide as the box and right-aligned with it, so that a list wider than
    // the box grows to the left, into the window.
    const float list_height = list_max_height();
    const ImGuiViewport* view = ImGui::GetMainViewport();
    const bool below = max.y + list_height <= view->WorkPos.y + view->WorkSize.y;
    ImGui::SetNextWindowPos(ImVec2(max.x, below ? max.y : min.y), ImGuiCond_Always, ImVec2(1.0f, below ? 0.0f : 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(FLT_MAX, list_height));
    ImGui::PushStyleVarX(ImGuiStyleVar_WindowPadding, style.FramePadding.x);
    const bool listed = ImGui::BeginPopup(LIST, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    ImGui::PopStyleVar();
    if (listed) {
        const ImVec2 pos = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        g_state.action_list = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    return listed;
}

void draw_table() {
    g_state.action_list = {};
    if (!ImGui::BeginTable("map", 2, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupColumn("Control", ImGuiTableColumnFlags_WidthFixed, 150.0f * g_state.ui_scale);
    ImGui::TableSetupColumn("Presses", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (int c = 0; c < CONTROL_COUNT; ++c) {
        int32_t& chosen = g_state.edited_map.action[at(c)];
        const char* preview = chosen >= 0 ? action(chosen).description : "(nothing)";
        // The row is as tall as the wrapped description in its second column, whose width is
        // read in that column before the first is drawn.
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(1);
        const float height = wrapped_combo_height(preview, ImGui::GetContentRegionAvail().x);
        ImGui::TableSetColumnIndex(0);
        ImGui::PushID(c);
        if (ImGui::Selectable(control_name(c), g_state.selected_control == c,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
                              ImVec2(0.0f, height))) {
            g_state.selected_control = c;
        }
        if (g_state.selected_control == c && g_state.scroll_to_selected) {
            ImGui::SetScrollHereY(0.5f);
            g_state.scroll_to_selected = false;
        }
        if (g_state.pressed[at(c)]) {
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "*");
        }
        ImGui::TableSetColumnIndex(1);
        const bool listed = begin_wrapped_combo("##act", preview, height, g_state.action_boxes[at(c)]);
        if (listed) {
            const int32_t current = chosen;
            if (ImGui::Selectable("(nothing)", current < 0)) chosen = -1;
            if (current < 0) ImGui::SetItemDefaultFocus();
            const char* group = nullptr;
            for (int a = 0; a < action_count(); ++a) {
                const ActionDef& row = action(a);
                if (!group || std::strcmp(group, row.group) != 0) {
                    group = row.group;
                    ImGui::SeparatorText(group);
                }
                ImGui::PushID(a);
                if (ImGui::Selectable(row.description, current == a)) chosen = a;
                if (current == a) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void draw_question() {
    g_state.question_open = false;
    if (!ImGui::BeginPopupModal(QUESTION, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    g_state.question_open = true;
    ImGui::TextUnformatted("Save the changed mapping before leaving?");
    const bool save = ImGui::Button("Save");
    g_state.question_buttons[0] = item_rect();
    ImGui::SameLine();
    const bool dont_save = ImGui::Button("Don't save");
    g_state.question_buttons[1] = item_rect();
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel");
    g_state.question_buttons[2] = item_rect();
    if (save) {
        // Port: leaving after a failed write would lose the edits with the failure shown to no
        // one; the question closes, the failure shows, and the program stays open.
        if (save_mapping()) push_quit();
        ImGui::CloseCurrentPopup();
    } else if (dont_save) {
        g_state.saved_map = g_state.edited_map;
        push_quit();
        ImGui::CloseCurrentPopup();
    } else if (cancel) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_window(bool open_question) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("controller", nullptr, flags);

    const std::string path = controls_path();
    if (ImGui::Button("Save")) save_mapping();
    g_state.top_buttons[0] = item_rect();
    ImGui::SameLine();
    if (ImGui::Button("Revert")) {
        controls_load(path, g_state.edited_map);
        g_state.saved_map = g_state.edited_map;
        show_status("The saved mapping is back.");
    }
    g_state.top_buttons[1] = item_rect();
    ImGui::SameLine();
    if (ImGui::Button("Defaults")) {
        controls_defaults(g_state.edited_map);
        show_status("The default mapping (not saved yet).");
    }
    g_state.top_buttons[2] = item_rect();
    ImGui::SameLine();
    ImGui::TextDisabled("%s", path.c_str());

    if (g_state.pad) {
        const char* name = SDL_GetGamepadName(g_state.pad);
        ImGui::TextColored(GOOD, "Controller: %s. Press a control to select it.",
                           name ? name : "");
    } else {
        ImGui::TextColored(ImVec4(1.0f, 0.7f, 0.4f, 1.0f),
                           "No controller connected: connect an Xbox controller (or any the system knows).");
    }
    ImGui::Separator();

    ImGui::BeginChild("drawing", ImVec2(ImGui::GetContentRegionAvail().x * 0.58f, 0.0f));
    draw_controller();
    ImGui::SetNextItemWidth(220.0f * g_state.ui_scale);
    ImGui::SliderInt("Stick dead zone", &g_state.edited_map.deadzone, DEADZONE_MIN, DEADZONE_MAX, "%d%%");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("How far a stick must move to press its direction's key.");
    ImGui::TextWrapped(
        "The controller presses the game's keys: every function of the keyboard can be put on a control. "
        "The keyboard still works. The launcher is driven by the D-pad, A and B.");
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("table", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    draw_table();
    ImGui::EndChild();

    g_state.status_drawn = !g_state.status_text.empty() && g_clock.now_ns() < g_state.status_until;
    if (g_state.status_drawn) {
        ImGui::SetCursorPos(
            ImVec2(ImGui::GetStyle().WindowPadding.x, ImGui::GetWindowHeight() - ImGui::GetFrameHeight()));
        // Port: a failure was shown in the same green as a success; it has a colour of its own.
        ImGui::TextColored(g_state.status_error ? BAD : GOOD, "%s", g_state.status_text.c_str());
    }

    if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_S, false)) save_mapping();

    if (open_question) ImGui::OpenPopup(QUESTION);
    draw_question();
    ImGui::End();
}

void set_icon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateSurfaceFrom(ICON_SIZE, ICON_SIZE, SDL_PIXELFORMAT_RGBA32,
                                              const_cast<uint8_t*>(ICON_RGBA.data()), ICON_SIZE * 4);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_DestroySurface(icon);
}

// Termination requests (SIGTERM, SIGINT), taken by the tool's own handler: a thread reads them
// from the signal pipe and pushes an event of the tool's own for those read together, and a push
// wakes the loop's wait for events wherever the loop is.
struct Termination {
    bool taken = false;     // the signals come through the pipe
    uint32_t event = 0;     // the event type pushed; 0 before SDL's events are up
    std::thread reader;
};

// Takes the signals before SDL starts, so that SDL installs no handlers of its own: its handler
// only sets a flag that its next pump of events reads, and a signal that came between the loop's
// last pump and its wait left the tool asleep in the wait, which only an event or its time limit
// ends. Where the signals cannot be taken (Windows), SDL keeps its own handling, and a request
// comes as a quit request.
void take_signals(Termination& t) {
    t.taken = signal_pipe_start();
    if (t.taken) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// Puts the handlers back and ends the reading thread; before SDL stops.
void stop_signals(Termination& t) {
    if (!t.taken) return;
    signal_pipe_stop();
    if (t.reader.joinable()) t.reader.join();
    signal_pipe_close();
    t.taken = false;
}

// Once SDL's events are up: requests, those that came already included, become events. Without
// an event type of its own the tool leaves the signals to their defaults, which end it at once.
void start_reading_signals(Termination& t) {
    if (!t.taken) return;
    t.event = SDL_RegisterEvents(1);
    if (t.event == 0) return stop_signals(t);
    t.reader = std::thread([type = t.event] {
        for (;;) {
            const PipeByte byte = signal_pipe_next(-1);
            if (byte == PipeByte::Wake) return;
            if (byte != PipeByte::Request) continue;
            SDL_Event e;
            SDL_zero(e);
            e.type = type;
            SDL_PushEvent(&e);
        }
    });
}

// Reads the frame back and writes it as a BMP file; false (with the reason logged) on failure.
bool write_snapshot(SDL_Renderer* renderer, const std::string& path) {
    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    const bool written = shot && SDL_SaveBMP(shot, path.c_str());
    if (!written) SDL_Log("snapshot: %s", SDL_GetError());
    SDL_DestroySurface(shot);
    return written;
}

}  // namespace

bool save_mapping() {
    const std::string path = controls_path();
    FileFailure failure;
    if (controls_save(path, g_state.edited_map, &failure)) {
        g_state.saved_map = g_state.edited_map;
        show_status("Saved " + path + ". The game uses it from its next start.");
        return true;
    }
    // Port: the status was "Could not write " and the file's path alone; it now names what failed
    // (the file, or its folder when that takes no new file) and the host's reason, in the host's
    // words, which begin "cannot ".
    const std::string text = host_failure_text(failure);
    show_status("Could not " + text.substr(std::strlen("cannot ")), true);
    return false;
}

int tool_main(int argc, const char* const* argv, ToolHook hook, ToolClock clock) {
    g_state = ToolState{};
    g_clock = {clock.now_ns ? clock.now_ns : platform_now, clock.wait ? clock.wait : platform_wait};
    const std::string snapshot = snapshot_path(argc, argv);
    controls_load(controls_path(), g_state.edited_map);
    g_state.saved_map = g_state.edited_map;

    // The window's close button stays an event of its own: it makes no quit event as well.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    Termination termination;
    take_signals(termination);
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        SDL_Log("SDL_Init: %s", SDL_GetError());
        stop_signals(termination);
        SDL_Quit();
        return 1;
    }
    start_reading_signals(termination);
    float scale = SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay());
    if (!(scale >= 1.0f)) scale = 1.0f;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (!SDL_CreateWindowAndRenderer(TITLE, static_cast<int>(WINDOW_WIDTH * scale),
                                     static_cast<int>(WINDOW_HEIGHT * scale),
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY, &window, &renderer)) {
        SDL_Log("window: %s", SDL_GetError());
        stop_signals(termination);
        SDL_Quit();
        return 1;
    }
    SDL_SetRenderVSync(renderer, 1);
    set_icon(window);
    g_state.window = window;
    g_state.renderer = renderer;
    g_state.ui_scale = scale;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.ScaleAllSizes(scale);
    style.FontScaleDpi = scale;
    ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
    ImGui_ImplSDLRenderer3_Init(renderer);

    int exit_code = 0;
    int frame = 0;
    bool running = true;
    // A frame is drawn when something may have changed (an event, the window settling after one,
    // the status message going); in between the loop rests in the wait for events.
    uint64_t settle_until = g_clock.now_ns() + SETTLE_NS;
    uint64_t last_frame = 0;
    for (bool first = true; running; first = false) {
        // A snapshot is taken from frames drawn one after the other.
        if (!first && snapshot.empty()) {
            const int32_t rest = rest_ms(g_clock.now_ns(), settle_until, last_frame, g_state.status_until);
            if (rest != 0) g_clock.wait(rest);
        }
        last_frame = g_clock.now_ns();
        bool leave = false;
        bool ask = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            settle_until = g_clock.now_ns() + SETTLE_NS;
            ImGui_ImplSDL3_ProcessEvent(&e);
            switch (e.type) {
            case SDL_EVENT_GAMEPAD_ADDED:
                if (!g_state.pad) g_state.pad = SDL_OpenGamepad(e.gdevice.which);
                break;
            case SDL_EVENT_GAMEPAD_REMOVED:
                if (g_state.pad && SDL_GetGamepadID(g_state.pad) == e.gdevice.which) {
                    SDL_CloseGamepad(g_state.pad);
                    g_state.pad = nullptr;
                }
                break;
            case SDL_EVENT_QUIT:  // an application menu's Quit, Cmd+Q
            case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
                if (g_state.edited_map == g_state.saved_map) leave = true;
                else ask = true;
                break;
            default:
                // Port: a termination request (SIGTERM, SIGINT) was a quit request, answered with
                // the question, which nobody may be there to see, and the tool went on; it now
                // ends at once and leaves controller.ini as it was.
                if (termination.event != 0 && e.type == termination.event) leave = true;
                break;
            }
        }
        read_pad();

        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();
        draw_window(ask);
        ImGui::Render();

        SDL_SetRenderScale(renderer, io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y);
        SDL_SetRenderDrawColor(renderer, 12, 16, 28, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
        if (!snapshot.empty() && ++g_state.snapshot_frames == SNAPSHOT_FRAME) {
            // Port: a snapshot that could not be read back or written ends with code 1, so that
            // a caller waiting for the file learns why it is missing.
            if (!write_snapshot(renderer, snapshot)) exit_code = 1;
            running = false;
        }
        ++frame;
        if (hook && !hook(g_state, frame)) running = false;
        SDL_RenderPresent(renderer);
        if (leave) running = false;
    }

    stop_signals(termination);
    keep_libraries_loaded();
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    if (g_state.pad) SDL_CloseGamepad(g_state.pad);
    g_state.pad = nullptr;
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    g_state.window = nullptr;
    g_state.renderer = nullptr;
    SDL_Quit();
    return exit_code;
}

}  // namespace kn::tool
