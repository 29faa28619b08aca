// The port's own overlays over a presented picture: the F12 screenshot, the keyboard list, the
// resume question, the note, and the periodic high-resolution snapshots of KN_SNAPSHOT_DIR.
#pragma once

#include <cstdint>

struct SDL_Renderer;

namespace kn {

void screenshot_save(SDL_Renderer* renderer, const uint32_t* pixels, int width, int height);
void keyboard_overlay_draw(SDL_Renderer* renderer, int ow, int oh);
void resume_prompt_draw(SDL_Renderer* renderer, int ow, int oh);
void note_draw(SDL_Renderer* renderer, int ow, int oh);
void hd_snapshot_save(SDL_Renderer* renderer);

}  // namespace kn
