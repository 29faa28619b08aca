// Impact materials of the game's object types: people and animals, vehicles, wooden buildings,
// trees, bridges, sandbags and stone. A few types change with the theatre.
#include "sound/materials.h"

#include "machine/addresses.h"

namespace kn {

uint8_t material_of(uint8_t type) {
    const uint16_t theatre = ds_theatre.get();  // 0 Vietnam, 1 Colombia, 2 Panama, 3 practice
    switch (type) {
    case 10: case 11: case 12: case 25: case 26: case 36: case 37: case 38: case 51: case 52: case 53:
        return MATERIAL_FLESH;
    case 20:  // soldiers in Vietnam and practice, a vehicle in Colombia and Panama
        return theatre == 0 || theatre == 3 ? MATERIAL_FLESH : MATERIAL_METAL;
    case 47: case 50:  // animals in Vietnam, stone elsewhere
        return theatre == 0 ? MATERIAL_FLESH : MATERIAL_STONE;
    case 1: case 2: case 3: case 7: case 18: case 19: case 23: case 24: case 34: case 35: case 40: case 41:
    case 55: case 56:
        return MATERIAL_METAL;
    case 4: case 5: case 6: case 30: case 31:  // wooden in Vietnam, built of metal elsewhere
        return theatre == 0 ? MATERIAL_WOOD : MATERIAL_METAL;
    case 13: case 14: case 15: case 16: case 22: case 27: case 28: case 29: case 32:
        return MATERIAL_WOOD;
    case 42: case 43: case 44: case 45: case 46:
        return MATERIAL_TREE;
    case 17: case 33:
        return MATERIAL_BRIDGE;
    case 8:
        return MATERIAL_SANDBAGS;
    default:
        return MATERIAL_STONE;
    }
}

}  // namespace kn
