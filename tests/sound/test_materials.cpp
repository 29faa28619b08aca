// Impact materials: every object type in every theatre against the material lists.
#include <set>

#include "kit/kit.h"
#include "kit/sound.h"
#include "machine/addresses.h"
#include "sound/materials.h"

namespace {

// The material lists, with the types that change with the theatre given per theatre.
int expected_material(int type, int theatre) {
    // No type number stands in two of these sets or in the single cases below, so the order of the
    // checks does not change a result. A type added to two lists would take the material of the
    // check that comes first.
    const std::set<int> flesh = {10, 11, 12, 25, 26, 36, 37, 38, 51, 52, 53};
    const std::set<int> metal = {1, 2, 3, 7, 18, 19, 23, 24, 34, 35, 40, 41, 55, 56};
    const std::set<int> wood = {13, 14, 15, 16, 22, 27, 28, 29, 32};
    const std::set<int> vietnam_wood = {4, 5, 6, 30, 31};
    const std::set<int> tree = {42, 43, 44, 45, 46};
    const std::set<int> bridge = {17, 33};
    if (flesh.count(type)) return 6;
    // The condition groups as (theatre 0 or 3) ? 6 : 0, so type 20 gives 6, 0, 0, 6 over theatres
    // 0 to 3.
    if (type == 20) return theatre == 0 || theatre == 3 ? 6 : 0;
    if (type == 47 || type == 50) return theatre == 0 ? 6 : 4;
    if (metal.count(type)) return 0;
    if (vietnam_wood.count(type)) return theatre == 0 ? 1 : 0;
    if (wood.count(type)) return 1;
    if (tree.count(type)) return 2;
    if (bridge.count(type)) return 3;
    if (type == 8) return 5;
    // Everything unlisted ends here: 0, 9, 21 and the other gaps, and all types from 57 up.
    return 4;
}

TEST(Materials, EveryTypeInEveryTheatre) {
    kit::sound_memory_clear();
    for (int theatre = 0; theatre < 4; ++theatre) {
        kn::ds_theatre.set(static_cast<uint16_t>(theatre));
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int type = 0; type < 256; ++type) {
            EXPECT_EQ(kn::material_of(static_cast<uint8_t>(type)), expected_material(type, theatre))
                << "type " << type << " theatre " << theatre;
        }
    }
}

TEST(Materials, SoldiersAreFleshInVietnamAndPracticeAndMetalElsewhere) {
    kit::sound_memory_clear();
    const int want[4] = {kn::MATERIAL_FLESH, kn::MATERIAL_METAL, kn::MATERIAL_METAL, kn::MATERIAL_FLESH};
    for (int theatre = 0; theatre < 4; ++theatre) {
        // Plants the theatre by raw address, not through ds_theatre, so this also pins the word
        // that material_of reads to DS:B503.
        kit::plant_ds_word(0xB503, static_cast<uint16_t>(theatre));
        EXPECT_EQ(kn::material_of(20), want[theatre]) << theatre;
    }
}

}  // namespace
