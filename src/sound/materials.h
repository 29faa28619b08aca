// Impact materials of the game's object types, shared by the impact debris and the FM effects.
#pragma once

#include <cstdint>

namespace kn {

enum Material : uint8_t {
    MATERIAL_METAL = 0,
    MATERIAL_WOOD = 1,
    MATERIAL_TREE = 2,
    MATERIAL_BRIDGE = 3,
    MATERIAL_STONE = 4,
    MATERIAL_SANDBAGS = 5,
    MATERIAL_FLESH = 6,
};

// What a shot strikes on an object of this type, in the theatre of the live memory (ds_theatre).
uint8_t material_of(uint8_t type);

}  // namespace kn
