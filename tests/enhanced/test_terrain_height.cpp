// The height of the loaded terrain at a world point, from planted vertices.
#include <vector>

#include <gtest/gtest.h>

#include "enhanced/debris.h"
#include "kit/terrain.h"

namespace {

// One vertex to plant. The index v is stored explicitly, so a case can start at any index, such as
// 509, 510 or 512.
struct Planted {
    uint16_t v;
    uint8_t attr;  // colour in bits 0-5, primitive type in bits 6-7
    uint8_t height;
    uint16_t x, z;
};

// A triangle starting at vertex v (type 0, colour 1): heights 10, 20, 40 at (x0, z0), (x0 + 100, z0)
// and (x0, z0 + 100); inside it the height is 10 + 0.1 (x - x0) + 0.3 (z - z0).
std::vector<Planted> triangle_at(uint16_t v, uint16_t x0 = 1000, uint16_t z0 = 1000, uint8_t attr = 0x01) {
    // The second and third vertices get attribute 0, so they have no colour and start no triangle
    // of their own when the count covers them too. The casts wrap at 65536: with x0 = 65486 the
    // second vertex lands at x = 50.
    return {{v, attr, 10, x0, z0},
            {static_cast<uint16_t>(v + 1), 0, 20, static_cast<uint16_t>(x0 + 100), z0},
            {static_cast<uint16_t>(v + 2), 0, 40, x0, static_cast<uint16_t>(z0 + 100)}};
}

// Indices are not renumbered, so the two lists must use different ones: the second triangle starts
// at 3 because the first takes 0 to 2.
std::vector<Planted> join(std::vector<Planted> a, const std::vector<Planted>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TerrainHeight, TrianglesOfTheLoadedVertices) {
    struct Case {
        const char* name;
        std::vector<Planted> vertices;
        // Counts cover starting vertices only: a count of 1 is enough for a triangle at vertex 0,
        // though it also reads vertices 1 and 2.
        uint16_t count_a, count_b;
        double x, z;
        // 0 where no triangle is expected to cover the point.
        double height;
    };
    // Across the wrap, x = 10 lies 60 past 65486, so the height is 10 + 6 + 3 = 19. With two
    // triangles, the sloped one gives 27.5 against the flat 25 at (1025, 1050), but only 14 at
    // (1010, 1010).
    const Case cases[] = {
        {"inside", triangle_at(0), 1, 0, 1025, 1050, 27.5},
        {"on the long edge", triangle_at(0), 1, 0, 1050, 1050, 30},
        {"at a corner", triangle_at(0), 1, 0, 1100, 1000, 20},
        {"just beyond the long edge", triangle_at(0), 1, 0, 1051, 1050, 0},
        {"off the loaded cells", triangle_at(0), 1, 0, 5000, 5000, 0},
        {"a line primitive", triangle_at(0, 1000, 1000, 0x41), 1, 0, 1025, 1050, 0},
        {"no colour", triangle_at(0, 1000, 1000, 0xC0), 1, 0, 1025, 1050, 0},
        {"type 2 takes the vertex before as its first",
         {{0, 0, 10, 1000, 1000}, {1, 0x81, 90, 9000, 9000}, {2, 0, 20, 1100, 1000}, {3, 0, 40, 1000, 1100}},
         2, 0, 1025, 1050, 27.5},
        {"type 3 at vertex 0 has no first vertex", triangle_at(0, 1000, 1000, 0xC1), 1, 0, 1025, 1050, 0},
        {"beyond count A", triangle_at(0), 0, 0, 1025, 1050, 0},
        {"count A above 510 still ends at 509", triangle_at(509), 512, 0, 1025, 1050, 27.5},
        {"vertex 510 is never a first", triangle_at(510), 512, 0, 1025, 1050, 0},
        {"half B", triangle_at(512), 0, 1, 1025, 1050, 27.5},
        {"half B beyond its count", triangle_at(512), 0, 0, 1025, 1050, 0},
        {"across x 65535/0, inside", triangle_at(0, 65486), 1, 0, 65526, 1050, 29},
        {"across x 65535/0, the other side", triangle_at(0, 65486), 1, 0, 10, 1010, 19},
        {"the highest of two triangles (sloped one)",
         join(triangle_at(0), {{3, 0x01, 25, 900, 900}, {4, 0, 25, 1300, 900}, {5, 0, 25, 900, 1300}}), 4, 0,
         1025, 1050, 27.5},
        {"the highest of two triangles (flat one)",
         join(triangle_at(0), {{3, 0x01, 25, 900, 900}, {4, 0, 25, 1300, 900}, {5, 0, 25, 900, 1300}}), 4, 0,
         1010, 1010, 25},
        {"collinear vertices", {{0, 0x01, 50, 1000, 1000}, {1, 0, 50, 1100, 1000}, {2, 0, 50, 1200, 1000}}, 1, 0,
         1050, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::fresh_terrain();
        for (const Planted& p : c.vertices) kit::put_vertex(p.v, p.attr, p.height, p.x, p.z);
        kit::set_vertex_counts(c.count_a, c.count_b);
        // The tolerance absorbs rounding, as slopes like 0.1 have no exact binary form.
        EXPECT_NEAR(kn::terrain_height(c.x, c.z), c.height, 1e-9);
    }
}

}  // namespace
