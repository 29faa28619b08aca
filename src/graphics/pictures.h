// Compressed pictures: the LZW decoder's dictionary on the DOS arena.
#pragma once

namespace kn {

// Takes the decoder's dictionary block from the arena; false when the arena has no room.
bool lzw_alloc();
// Gives the dictionary block back.
void lzw_free();

}  // namespace kn
