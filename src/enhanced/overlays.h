// The port's own overlays over a presented picture: the F12 screenshot, the keyboard list, the
// resume question, the note, and the periodic high-resolution snapshots of KN_SNAPSHOT_DIR.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Renderer;

namespace kn {

void screenshot_save(SDL_Renderer* renderer, const uint32_t* pixels, int width, int height);
void keyboard_overlay_draw(SDL_Renderer* renderer, int ow, int oh);
void resume_prompt_draw(SDL_Renderer* renderer, int ow, int oh);
void note_draw(SDL_Renderer* renderer, int ow, int oh);
void hd_snapshot_save(SDL_Renderer* renderer);

// The folder of the screenshots: "Screenshots/" in the preferences folder, or in the working
// folder when the platform has no preferences folder.
std::string screenshot_dir();
// The first free screenshot name "shot_%04d" of a folder (ending in a separator): the first n for
// which none of the .bmp, _original.bmp and .mem files exists.
std::string screenshot_name(const std::string& dir);
// The render scales of the keyboard list and the resume question for an output size (the
// question for a description of `length` characters): the panel's fit, taken down to a whole
// number when it is at least 1; 0 or less when the output has no room at all.
float keyboard_overlay_scale(int ow, int oh);
float resume_prompt_scale(int ow, int oh, int length);
// The note's scale for an output height: whole numbers, at least 1.
int note_scale(int oh);

// Saves width x height 0x00RRGGBB pixels as a BMP picture, written whole (aside, flushed to the
// disk, renamed); false when the picture could not be made or written.
bool picture_file_save(const uint32_t* pixels, int width, int height, const std::string& path);

// The snapshot folder in place of KN_SNAPSHOT_DIR (null: none), with the counter and the last
// attempt back at their start. A test seam: the game program reads KN_SNAPSHOT_DIR.
void hd_snapshot_set_dir(const char* dir);

}  // namespace kn
