// The enhancements' install: the settings copy, the two scenes, the view check's variables, the
// window's starting size and full screen, the hooks registered with the host in their fixed order,
// and the handlers of keys, clicks, notes and quickloads.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "enhanced/debris.h"
#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "enhanced/presenter.h"
#include "enhanced/quicksave.h"
#include "enhanced/sfx_fm_install.h"
#include "host/controller.h"
#include "host/host.h"

namespace kn {

WindowSize enhanced_window_size(const Settings& settings, bool have_usable, int usable_width, int usable_height) {
    // Port: the shape followed the picture and widescreen settings on every card, so the other
    // cards than VGA, whose picture the presenter letterboxes 4:3 whatever those settings say,
    // opened a 16:9 window around it; their window now has the 4:3 shape of what it shows.
    const bool vga = settings.video == Video::Vga;
    const int h0 = vga && settings.aspect == Aspect::Square ? 200 : 240;
    const int w0 = !vga || settings.widescreen == Wide::Off ? 320 : 16 * h0 / 9;
    WindowSize size{w0 * settings.window_scale, h0 * settings.window_scale};
    if (have_usable && settings.window_scale >= 2) {
        while ((size.width > usable_width || size.height > usable_height - 40) && size.height > h0) {
            size.width -= w0;
            size.height -= h0;
        }
    }
    return size;
}

namespace {

constexpr uint64_t NOTE_NS = 3000000000ull;

void size_window(const Settings& settings) {
    SDL_Window* window = host_window();
    if (!window) return;
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    SDL_Rect usable{};
    const bool have_usable = display != 0 && SDL_GetDisplayUsableBounds(display, &usable);
    const WindowSize size = enhanced_window_size(settings, have_usable, usable.w, usable.h);
    if (settings.fullscreen || host_fullscreen()) {
        // Port: a window in full screen was not sized, so leaving full screen gave it back the
        // size it had before: the start's 320 x 240 times the scale, whatever the picture's
        // shape, or the launcher's least size where the launcher went to full screen after its
        // window had grown. The window now takes its scale's size when it leaves full screen.
        host_set_windowed_size(size.width, size.height);
        return;
    }
    SDL_SetWindowSize(window, size.width, size.height);
    // Port: the first picture after the resize (the resume question's, before the title) was
    // drawn into the renderer's buffer of the old size and cut off at its edge; the new size is
    // waited for, and one black frame presented, which gives the buffer the window's new size.
    host_window_resized(true, 0, 0, 0);
}

void invalidate_scenes() {
    EnhancedModule& m = enhanced_module();
    if (m.current_scene) m.current_scene->valid = false;
    if (m.previous_scene) m.previous_scene->valid = false;
}

// The keyboard list goes away and the game runs on.
void hide_keyboard_list() {
    EnhancedModule& m = enhanced_module();
    if (!m.keyboard_overlay_shown) return;
    m.keyboard_overlay_shown = false;
    host_set_paused(false);
}

// F11 and F12 act the same with or without Ctrl and while the resume question is open.
bool picture_key(int scancode) {
    EnhancedModule& m = enhanced_module();
    if (scancode == SDL_SCANCODE_F11) {
        m.enhanced_picture = !m.enhanced_picture;
        invalidate_scenes();
        return true;
    }
    if (scancode == SDL_SCANCODE_F12) {
        m.screenshot_requested = true;
        return true;
    }
    return false;
}

}  // namespace

void enhanced_install(const Settings& settings) {
    EnhancedModule& m = enhanced_module();
    m.enhanced_settings = settings;
    // The sprite scale factors come from the image this start loaded: built again at its first render.
    m.sprite_factors_built = false;

    // Any earlier pair goes first; a new scene is all zero and not valid.
    m.current_scene = m.previous_scene = nullptr;
    m.scene_storage[0].reset();
    m.scene_storage[1].reset();
    m.scene_storage[0] = std::make_unique<Scene>();
    m.scene_storage[1] = std::make_unique<Scene>();
    m.current_scene = m.scene_storage[0].get();
    m.previous_scene = m.scene_storage[1].get();

    m.view_check = env_on("KN_VIEW_CHECK");
    const char* dir = std::getenv("KN_VIEW_CHECK_DIR");
    m.has_view_check_dir = dir != nullptr;
    m.view_check_dir = dir ? dir : "";
    if (m.view_check) {
        // One summary at exit, however often the install runs.
        static bool report_registered = false;
        if (!report_registered) report_registered = std::atexit(enhanced_report) == 0;
    }

    size_window(settings);
    host_set_fullscreen(settings.fullscreen);

    host_set_frame_hook(enhanced_on_frame);
    host_set_hotkey_handler(enhanced_on_hotkey);
    host_set_click_handler(enhanced_on_click);
    quicksave_set_note(enhanced_on_note);
    quicksave_set_after_load(enhanced_on_load);
    quicksave_install();
    host_set_presenter(enhanced_present);
    // The debris observers stand whatever the debris setting: the presenter decides what shows.
    debris_install();
    if (settings.hills_stop_bullets) gameplay_install(settings);
    controller_install();
    if (settings.effects == Effects::Adlib) sfx_adlib_install();
}

bool enhanced_on_hotkey(int scancode) {
    EnhancedModule& m = enhanced_module();
    std::string question;
    if (quicksave_prompt(question)) {
        // The question takes every key; only its answers, F11 and F12 do anything.
        if (scancode == SDL_SCANCODE_N || scancode == SDL_SCANCODE_ESCAPE) quicksave_answer(false);
        else if (scancode == SDL_SCANCODE_Y || scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)
            quicksave_answer(true);
        else picture_key(scancode);
        return true;
    }
    if (picture_key(scancode)) return true;
    if (!host_ctrl_held()) return false;
    switch (scancode) {
    case SDL_SCANCODE_H:
        m.keyboard_overlay_shown = !m.keyboard_overlay_shown;
        host_set_paused(m.keyboard_overlay_shown);
        return true;
    case SDL_SCANCODE_S:
        hide_keyboard_list();
        quicksave_request_save();
        return true;
    case SDL_SCANCODE_L:
        hide_keyboard_list();
        quicksave_request_load();
        return true;
    default:
        return false;
    }
}

bool enhanced_on_click(float x, float y) {
    EnhancedModule& m = enhanced_module();
    std::string question;
    if (quicksave_prompt(question)) {
        if (m.resume_button.contains(x, y)) quicksave_answer(true);
        else if (m.not_now_button.contains(x, y)) quicksave_answer(false);
        return true;
    }
    if (!m.keyboard_overlay_shown) return false;
    // The buttons act whether or not they are drawn as enabled: the quicksave says why it cannot.
    if (m.quicksave_button.contains(x, y)) {
        hide_keyboard_list();
        quicksave_request_save();
        return true;
    }
    if (m.quickload_button.contains(x, y)) {
        hide_keyboard_list();
        quicksave_request_load();
        return true;
    }
    return false;
}

void enhanced_on_note(const char* text) {
    EnhancedModule& m = enhanced_module();
    std::strncpy(m.note_text, text ? text : "", sizeof m.note_text - 1);
    m.note_text[sizeof m.note_text - 1] = '\0';
    m.note_until = host_now_ns() + NOTE_NS;
}

std::string failure_note(const std::string& lead, const FileFailure& failure) {
    const std::string reason = host_failure_reason(failure);
    const std::string what = failure.of == FileFailure::Of::Folder ? "the folder " : "";
    std::string name = std::filesystem::path(failure.path).filename().string();
    const size_t used = lead.size() + what.size() + 2 + reason.size();
    const size_t room = used < NOTE_MOST ? NOTE_MOST - used : 0;
    if (name.size() > room) name = "..." + name.substr(name.size() - std::min(name.size(), room > 3 ? room - 3 : 0));
    return lead + what + name + ": " + reason;
}

void enhanced_on_load() { invalidate_scenes(); }

}  // namespace kn
