// Enhancement routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the enhancements are completed. Every stub's name stands in the list.
#include "enhanced/pending.h"

#include <algorithm>
#include <string>

#include "enhanced/debris.h"
#include "enhanced/overlays.h"
#include "enhanced/presenter.h"
#include "enhanced/quicksave.h"
#include "enhanced/scene.h"
#include "enhanced/view3d.h"
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "quicksave_install",
    "quicksave_set_note",
    "quicksave_set_after_load",
    "quicksave_prompt",
    "quicksave_answer",
    "quicksave_request_save",
    "quicksave_request_load",
    "quicksave_in_mission",
    "quicksave_saves_left",
    "quicksave_have",
    "quicksave_time",
    "screenshot_save",
    "keyboard_overlay_draw",
    "resume_prompt_draw",
    "note_draw",
    "hd_snapshot_save"};
}  // namespace

std::span<const std::string_view> pending_enhanced_routines() { return kPending; }

std::vector<std::string_view> pending_routines() {
    std::vector<std::string_view> names;
    for (auto list : {pending_graphics_routines(), pending_game_routines(), pending_enhanced_routines()})
        names.insert(names.end(), list.begin(), list.end());
    return names;
}

bool is_pending(std::string_view name) {
    const auto names = pending_routines();
    return std::find(names.begin(), names.end(), name) != names.end();
}

void quicksave_install() { KN_PENDING("quicksave_install"); }
void quicksave_set_note(void (*)(const char*)) { KN_PENDING("quicksave_set_note"); }
void quicksave_set_after_load(void (*)()) { KN_PENDING("quicksave_set_after_load"); }
bool quicksave_prompt(std::string&) { KN_PENDING("quicksave_prompt"); }
void quicksave_answer(bool) { KN_PENDING("quicksave_answer"); }
void quicksave_request_save() { KN_PENDING("quicksave_request_save"); }
void quicksave_request_load() { KN_PENDING("quicksave_request_load"); }
bool quicksave_in_mission() { KN_PENDING("quicksave_in_mission"); }
int quicksave_saves_left() { KN_PENDING("quicksave_saves_left"); }
bool quicksave_have() { KN_PENDING("quicksave_have"); }
std::string quicksave_time() { KN_PENDING("quicksave_time"); }
void screenshot_save(SDL_Renderer*, const uint32_t*, int, int) { KN_PENDING("screenshot_save"); }
void keyboard_overlay_draw(SDL_Renderer*, int, int) { KN_PENDING("keyboard_overlay_draw"); }
void resume_prompt_draw(SDL_Renderer*, int, int) { KN_PENDING("resume_prompt_draw"); }
void note_draw(SDL_Renderer*, int, int) { KN_PENDING("note_draw"); }
void hd_snapshot_save(SDL_Renderer*) { KN_PENDING("hd_snapshot_save"); }

}  // namespace kn
