// Impact debris: the game's shot and hit events record impacts; when an impact comes into the
// high-resolution view it bursts into particles (spray, vegetation, clods, sparks, splinters, blood,
// stone chips, sand) that fly, fall and fade, drawn into the layer behind nearer terrain and the
// gun frame. Also the height of the game's loaded terrain at any point.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "enhanced/debris.h"
#include "enhanced/view3d.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "sound/materials.h"

namespace kn {

// Rows are indexed by the KIND_ values, so the order of both must match. Row 0 stays blank because
// spawn turns KIND_PICTURE into another kind before it reads the table, and the earth row has no
// colours because spawn takes them from the picture.
const DebrisKind debris_kinds[9] = {
    {0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {16, {0xFFFFFF, 0xDDEEFF, 0xB0D4F0}, 5, 16, 24, 44, 85, 0.8, 0.55, 0.9, 0.65, false},  // water spray
    {14, {0xD2E87E, 0x9AD24E, 0x6B4A2A}, 8, 22, 14, 30, 26, 1.6, 0.8, 1.4, 0.8, false},    // vegetation
    {13, {0, 0, 0}, 6, 18, 7, 18, 28, 2.5, 0.7, 1.2, 0.95, false},                         // earth
    {12, {0xFFF4C8, 0xFFD050, 0xFF9A28}, 30, 70, 14, 36, 56, 0, 0.3, 0.6, 0.5, true},      // sparks
    {12, {0xE8CC94, 0xA87840, 0x5C3A1C}, 14, 34, 14, 30, 48, 0.5, 0.75, 1.3, 0.9, false},  // splinters
    {16, {0xE01C1C, 0xFF3A3A, 0xA80C0C}, 12, 30, 8, 24, 50, 0.5, 0.55, 0.95, 0.8, false},  // blood
    {10, {0x9A968C, 0xBAB6AC, 0x6C6862}, 16, 38, 12, 26, 52, 0.3, 0.6, 1.05, 0.7, false},  // stone chips
    {13, {0xC8B07A, 0xB09460, 0xDCC894}, 8, 20, 6, 16, 24, 2.0, 0.7, 1.2, 1.05, false},    // sand
};

namespace {

constexpr size_t IMPACT_LIMIT = 64;
constexpr size_t PARTICLE_LIMIT = 2000;     // a burst is added while at most this many live
constexpr uint64_t IMPACT_WAIT_NS = 300000000;  // an impact out of view is forgotten after 0.3 s
// Must not be zero: the shifts and exclusive-ors of debris_random would then give zero for ever. A
// fixed seed makes the bursts repeatable after debris_reset.
constexpr uint32_t RANDOM_SEED = 0x13579BDF;
constexpr double NS = 1e9;

// KIND_PICTURE leaves the choice to spawn, which looks at the pixel where the impact appears.
enum : uint8_t { KIND_PICTURE = 0, KIND_SPRAY = 1, KIND_VEGETATION = 2, KIND_EARTH = 3, KIND_SPARKS = 4,
                 KIND_SPLINTERS = 5, KIND_BLOOD = 6, KIND_STONE = 7, KIND_SAND = 8 };

// The impact kind of each material: metal, wood, tree, bridge, stone, sandbags, flesh.
constexpr uint8_t KIND_OF_MATERIAL[7] = {KIND_SPARKS, KIND_SPLINTERS, KIND_SPLINTERS, KIND_SPARKS,
                                         KIND_STONE,  KIND_SAND,      KIND_BLOOD};

constexpr uint8_t TYPE_TREE_FIRST = 42, TYPE_TREE_LAST = 46;
constexpr uint8_t TYPE_HULK = 48, TYPE_HULK_LARGE = 49;  // the shot passes on: no debris of their own

// New impacts go to the back, and debris_on_object_hit and debris_move_last amend the one at the
// back, so the order must be kept.
std::vector<DebrisImpact> g_impacts;      // oldest first
std::vector<DebrisParticle> g_particles;
uint32_t g_random = RANDOM_SEED;

struct Motion {
    double x, z, y;
};

// Where a particle is T seconds after its birth: drag slows the horizontal travel, gravity pulls
// it down to its floor.
Motion motion_at(const DebrisParticle& p, double t) {
    // This is the integral of a speed that decays as exp(-drag * t); without drag the formula
    // would divide by zero, so plain time is used. With drag 2 and t 0.5 the factor is about 0.316
    // instead of 0.5.
    const double s = p.drag > 0 ? (1.0 - std::exp(-p.drag * t)) / p.drag : t;
    return {p.x + p.vx * s, p.z + p.vz * s, std::max(p.height + p.vup * t - p.gravity * t * t / 2, p.floor)};
}

// Scales each of the three colour bytes by itself, so that none carries into its neighbour: 0x80
// times 1.25 gives 0xA0, while 0xF0 times 1.25 would be 300 and stops at 255. The top byte comes
// out zero.
uint32_t scaled_colour(uint32_t rgb, double factor) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double c = std::floor(static_cast<double>((rgb >> shift) & 0xFF) * factor);
        out |= static_cast<uint32_t>(std::clamp(c, 0.0, 255.0)) << shift;
    }
    return out;
}

// Holds the target by reference, so a Layer must not outlive it. The pitch is in bytes, not
// pixels.
struct Layer {
    const ViewTarget& target;
    uint32_t* argb;
    int pitch;
};

// One square of n x n pixels, its top-left corner at (left, top) truncated towards zero, blended
// where nothing nearer than the test value stands.
void blend_square(const Layer& layer, double left, double top, int n, uint32_t rgb, double alpha, double test) {
    const ViewTarget& t = layer.target;
    const int x0 = std::max(0, static_cast<int>(std::trunc(left)));
    const int y0 = std::max(0, static_cast<int>(std::trunc(top)));
    // The far edges are counted from the unclipped corner, so a square that hangs over the border
    // is cut off and not shifted: left -2 with n 4 covers columns 0 and 1.
    const int x1 = std::min(t.width, static_cast<int>(std::trunc(left)) + n);
    const int y1 = std::min(t.height, static_cast<int>(std::trunc(top)) + n);
    const double keep = 1.0 - alpha;
    // The particle's share of the blend is the same for the whole square, so it is worked out once
    // before the loops.
    const double cr = static_cast<double>((rgb >> 16) & 0xFF) * alpha;
    const double cg = static_cast<double>((rgb >> 8) & 0xFF) * alpha;
    const double cb = static_cast<double>(rgb & 0xFF) * alpha;
    // Rounded half up, kept to 0-255.
    auto channel = [](double v) { return v <= 0 ? 0u : std::min(static_cast<uint32_t>(v + 0.5), 255u); };
    for (int j = y0; j < y1; ++j) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(layer.argb) + static_cast<ptrdiff_t>(j) * layer.pitch);
        const uint16_t* depth = t.depth ? t.depth + static_cast<ptrdiff_t>(j) * t.width : nullptr;
        for (int i = x0; i < x1; ++i) {
            // Larger depth values are nearer. A particle with a value equal to the stored one is
            // still drawn, and a target without a depth buffer hides nothing.
            if (depth && test < depth[i]) continue;
            const uint32_t old = row[i];
            row[i] = 0xFF000000u | channel(cr + static_cast<double>((old >> 16) & 0xFF) * keep) << 16 |
                     channel(cg + static_cast<double>((old >> 8) & 0xFF) * keep) << 8 |
                     channel(cb + static_cast<double>(old & 0xFF) * keep);
        }
    }
}

// The burst of one impact that has come into view at target pixel (p, q).
void spawn(const DebrisImpact& impact, const ViewTarget& target, double p, double q, const uint32_t palette[256],
           uint8_t water) {
    uint8_t kind = impact.kind;
    uint32_t picture = 0;
    // An earth impact reads the pixel too, for its colours only. The index stays inside the
    // picture because debris_draw calls this only when p and q lie within the target.
    if (kind == KIND_PICTURE || kind == KIND_EARTH) {
        const uint8_t c = target.pixels[static_cast<ptrdiff_t>(std::floor(q)) * target.width +
                                        static_cast<ptrdiff_t>(std::floor(p))];
        picture = palette[c] & 0xFFFFFF;
        if (kind == KIND_PICTURE) {
            const int r = static_cast<int>(picture >> 16), g = static_cast<int>((picture >> 8) & 0xFF),
                      b = static_cast<int>(picture & 0xFF);
            // Two palette indexes count as water: the given one, and the same with its low three
            // bits set. Green must then beat blue by more than 8 and red by more than 12 to be
            // vegetation: (90, 110, 95) passes, (100, 110, 90) is earth.
            if (c == water || c == (water | 7)) kind = KIND_SPRAY;
            else if (g > b + 8 && g > r + 12) kind = KIND_VEGETATION;
            else kind = KIND_EARTH;
        }
    }
    const DebrisKind& row = debris_kinds[kind];
    uint32_t colours[3] = {row.colours[0], row.colours[1], row.colours[2]};
    // The clods take the colour of the ground they come from, plus a shade a quarter lighter and
    // one a quarter darker.
    if (kind == KIND_EARTH) {
        colours[0] = picture;
        colours[1] = scaled_colour(picture, 1.25);
        colours[2] = scaled_colour(picture, 0.75);
    }
    // The burst is dropped, not put off, since debris_draw does not keep an impact it has handed
    // over. The test comes before the burst is added, so the largest one (16 * 3 = 48) can take
    // the list from 2000 to 2048.
    if (g_particles.size() > PARTICLE_LIMIT) return;
    const int count = row.count * (impact.big ? 3 : 1);
    const double speed_factor = impact.big ? 1.7 : 1.0;
    const double size_factor = impact.big ? 1.5 : 1.0;
    // Each particle takes seven random numbers in a fixed order; adding or moving a draw changes
    // every later burst of the sequence.
    for (int m = 0; m < count; ++m) {
        const double angle = 2 * std::numbers::pi * debris_random();
        const double speed = (row.speed_min + debris_random() * (row.speed_max - row.speed_min)) * speed_factor;
        DebrisParticle particle;
        // Spreads the starting points by up to 2 units either way on both axes, so the burst does
        // not leave from a single point.
        particle.x = impact.x + 4 * debris_random() - 2;
        particle.z = impact.z + 4 * debris_random() - 2;
        particle.vup = (row.up_min + debris_random() * (row.up_max - row.up_min)) * speed_factor;
        particle.life = row.life_min + debris_random() * (row.life_max - row.life_min);
        particle.size = (0.7 + 0.6 * debris_random()) * row.size * 2.5 * size_factor;
        particle.vx = std::cos(angle) * speed;
        particle.vz = std::sin(angle) * speed;
        particle.height = impact.height;
        particle.floor = impact.floor;
        particle.gravity = row.gravity;
        particle.drag = row.drag;
        // Birth is the time of the impact, not of this call, so a burst that comes into view 0.2 s
        // late is shown 0.2 s into its flight.
        particle.birth = impact.time;
        particle.colour = colours[m % 3];
        particle.streak = kind == KIND_SPARKS;
        particle.vanish_on_landing = kind == KIND_SPRAY;
        g_particles.push_back(particle);
    }
}

void draw_particle(const DebrisParticle& particle, const ViewProjection& projection, const Layer& layer,
                   uint64_t now) {
    const ViewTarget& target = layer.target;
    // Both times become doubles before the subtraction; as unsigned numbers, a birth later than
    // now would wrap to a huge age.
    const double t = (static_cast<double>(now) - static_cast<double>(particle.birth)) / NS;
    const Motion at = motion_at(particle, t);
    double alpha = 1.0;
    // A particle from a ground impact starts exactly at its floor, so the first 0.05 s are left
    // out or it would count as landed at birth.
    if (t > 0.05 && at.y <= particle.floor) {
        // The later root of the height equation gives the moment of landing. Started at its floor
        // with vup 8 and gravity 50, a particle lands after 2 * 8 / 50 = 0.32 s; it then fades
        // over a quarter of a second, so alpha is 0.6 at 0.42 s.
        const double landing =
            particle.gravity > 0
                ? (particle.vup + std::sqrt(particle.vup * particle.vup +
                                            2 * particle.gravity * std::max(particle.height - particle.floor, 0.0))) /
                      particle.gravity
                : 1e9;
        if (particle.vanish_on_landing) return;
        alpha = 1.0 - 4.0 * (t - landing);
        if (alpha <= 0) return;
    }
    double sx = 0, sy = 0;
    const double w = projection.point(at.x, at.z, at.y, sx, sy);
    const double p = (sx - target.origin_x) * target.scale_x;
    const double q = (sy - target.origin_y) * target.scale_y;
    // Only the centre is tested, so a particle goes as soon as its centre leaves the target.
    // Written as a negation, the test also turns away a NaN position.
    if (!(p >= 0 && p < target.width && q >= 0 && q < target.height)) return;
    // The last 40% of the life fades out, on top of any landing fade: with a life of 1 s, alpha is
    // halved at 0.8 s.
    if (t >= 0.6 * particle.life) alpha *= std::max(0.0, (particle.life - t) / (0.4 * particle.life));
    // Size grows with w, the nearness returned by the projection, and never falls below one pixel,
    // so distant particles stay visible. With scale 4, size 1.6 and w 64 the result is 1.6,
    // rounded to 2.
    const int n = std::max(1, static_cast<int>(std::lround(target.scale_y * particle.size * w / 256)));
    // Port: the nearest particles (w above 232) would reach a test value above the gun frame's
    // depth 0xFFFF and show through the frame; the test value stops just below it, so the frame
    // always hides them.
    const double test = std::min(w * 256 * 1.1, 65534.0);
    const double half = n / 2.0;
    blend_square(layer, p - half, q - half, n, particle.colour, alpha, test);
    if (!particle.streak) return;
    // The tail points to where the particle was 0.04 s ago, or to its birthplace if it is younger
    // than that.
    const Motion before = motion_at(particle, std::max(t - 0.04, 0.0));
    double bx = 0, by = 0;
    projection.point(before.x, before.z, before.y, bx, by);
    const double ox = (bx - target.origin_x) * target.scale_x - p;
    const double oy = (by - target.origin_y) * target.scale_y - q;
    // About one square per pixel of the tail, at most 12, each fainter than the last. A tail 3.6
    // pixels long gives k = 3, with squares at 1/4, 1/2 and 3/4 of the way and alpha times 0.75,
    // 0.5 and 0.25.
    const int k = static_cast<int>(std::min(std::floor(std::hypot(ox, oy)), 12.0));
    for (int i = 1; i <= k; ++i) {
        const double f = static_cast<double>(i) / (k + 1);
        blend_square(layer, p + ox * f - half, q + oy * f - half, n, particle.colour, alpha * (1.0 - f), test);
    }
}

}  // namespace

// A xorshift generator whose upper 24 bits are divided by 2^24, so the result can be 0 but never
// 1. The state is shared by spawn and debris_on_object_hit.
double debris_random() {
    g_random ^= g_random << 13;
    g_random ^= g_random >> 17;
    g_random ^= g_random << 5;
    return static_cast<double>(g_random >> 8) / 16777216.0;
}

const std::vector<DebrisImpact>& debris_impacts() { return g_impacts; }
const std::vector<DebrisParticle>& debris_particles() { return g_particles; }

// Unlike debris_clear alone, this also restarts the random sequence.
void debris_reset() {
    debris_clear();
    g_random = RANDOM_SEED;
}

void debris_add_particle(const DebrisParticle& particle) { g_particles.push_back(particle); }

void debris_install() {
    host_add_shot_landed_observer(debris_on_shot_landed);
    host_add_object_hit_observer(debris_on_object_hit);
}

void debris_on_shot_landed(uint16_t x, uint16_t z, uint8_t kind) {
    // When the list is full the oldest impact makes room, so the newest is always at the back for
    // a following object hit to amend.
    if (g_impacts.size() >= IMPACT_LIMIT) g_impacts.erase(g_impacts.begin());
    DebrisImpact impact;
    // The event's coordinates are in steps of 4 units; impacts, particles and terrain_height use
    // single units.
    impact.x = 4.0 * x;
    impact.z = 4.0 * z;
    impact.height = impact.floor = terrain_height(impact.x, impact.z);
    impact.kind = KIND_PICTURE;
    impact.big = kind == SHOT_GRENADE || kind == SHOT_MORTAR;
    impact.time = host_now_ns();
    g_impacts.push_back(impact);
}

// Turns the impact recorded last into a hit on an object, so the landing must have been reported
// first. Place, time and size stay as debris_on_shot_landed set them; height, floor and kind are
// replaced.
void debris_on_object_hit(uint8_t type, uint16_t) {
    if (type == TYPE_HULK || type == TYPE_HULK_LARGE || g_impacts.empty()) return;
    DebrisImpact& impact = g_impacts.back();
    const double r = debris_random();
    // Trees are struck 3 to 14 units up, other objects 1 to 4.
    impact.height = type >= TYPE_TREE_FIRST && type <= TYPE_TREE_LAST ? 3 + 11 * r : 1 + 3 * r;
    impact.floor = 0;
    // The clamp keeps a material number above MATERIAL_FLESH from reading past the table; it is
    // treated as flesh.
    impact.kind = KIND_OF_MATERIAL[std::min<uint8_t>(material_of(type), MATERIAL_FLESH)];
}

void debris_move_last(double x, double z, double height) {
    if (g_impacts.empty()) return;
    DebrisImpact& impact = g_impacts.back();
    impact.x = x;
    impact.z = z;
    impact.height = impact.floor = height;
    // Any object kind is dropped, so the pixel at the new place decides what flies up. The time
    // and the big flag are kept.
    impact.kind = KIND_PICTURE;
}

void debris_clear() {
    g_impacts.clear();
    g_particles.clear();
}

void debris_draw(const ViewProjection& projection, const ViewTarget& target, uint32_t* argb, int pitch,
                 const uint32_t palette[256], uint8_t water) {
    const uint64_t now = host_now_ns();
    // Waiting impacts are packed towards the front of the same vector. The write position never
    // passes the read position, so no unread impact is overwritten and the order stays oldest
    // first.
    size_t kept = 0;
    for (size_t i = 0; i < g_impacts.size(); ++i) {
        const DebrisImpact impact = g_impacts[i];
        double sx = 0, sy = 0;
        projection.point(impact.x, impact.z, impact.height, sx, sy);
        const double p = (sx - target.origin_x) * target.scale_x;
        const double q = (sy - target.origin_y) * target.scale_y;
        if (p >= 0 && p < target.width && q >= 0 && q < target.height) {
            spawn(impact, target, p, q, palette, water);
        } else if (now - impact.time <= IMPACT_WAIT_NS) {
            g_impacts[kept++] = impact;
        }
    }
    g_impacts.resize(kept);

    // Runs after the spawning and before the drawing: an impact first seen long after its time
    // gets particles that have already outlived their life, and they are removed here undrawn.
    std::erase_if(g_particles, [now](const DebrisParticle& p) {
        return p.birth + static_cast<uint64_t>(std::floor(p.life * NS)) < now;
    });

    const Layer layer{target, argb, pitch};
    for (const DebrisParticle& particle : g_particles) draw_particle(particle, projection, layer, now);
}

double terrain_height(double x, double z) {
    // The vertex arrays hold two halves, starting at 0 and 512. Capping each count at 510 keeps i
    // + 2 inside its half: at most 511 and 1023.
    const int halves[2][2] = {{0, std::min<int>(ds_vertex_count.get(0), 510)},
                              {512, 512 + std::min<int>(ds_vertex_count.get(1), 510)}};
    bool covered = false;
    double best = 0;
    for (const auto& half : halves) {
        for (int i = half[0]; i < half[1]; ++i) {
            const uint8_t attr = ds_vertex_attr.get(static_cast<uint16_t>(i));
            const int type = attr >> 6;
            if ((attr & 0x3F) == 0 || type == 1 || i > 1021) continue;
            // Each vertex that passes stands for a triangle with the two after it. When the upper
            // bit of the type is set, the first corner is the vertex before instead, so i = 0 has
            // none and is skipped.
            const int f = (type & 2) ? i - 1 : i;
            if (f < 0) continue;
            const int v[3] = {f, i + 1, i + 2};
            double vx[3], vz[3], vh[3];
            for (int k = 0; k < 3; ++k) {
                // Corners are taken relative to the asked point, which puts that point at the
                // origin and handles coordinates that wrap around.
                const auto n = static_cast<uint16_t>(v[k]);
                vx[k] = wrapped_difference(ds_vertex_x.get(n), x);
                vz[k] = wrapped_difference(ds_vertex_z.get(n), z);
                vh[k] = ds_rd8(ds_vertex_height.at(n));
            }
            // Twice the signed area of the triangle seen from above; near zero it has no inside
            // and the divisions below would blow up.
            const double det = (vz[1] - vz[2]) * (vx[0] - vx[2]) + (vx[2] - vx[1]) * (vz[0] - vz[2]);
            if (std::fabs(det) < 1e-9) continue;
            // Weights of the three corners at the origin. All are non-negative when the point is
            // inside; the small tolerance keeps a point on a shared edge from being missed by both
            // triangles.
            const double lf = ((vz[1] - vz[2]) * -vx[2] + (vx[2] - vx[1]) * -vz[2]) / det;
            const double l1 = ((vz[2] - vz[0]) * -vx[2] + (vx[0] - vx[2]) * -vz[2]) / det;
            const double l2 = 1 - lf - l1;
            if (lf < -1e-6 || l1 < -1e-6 || l2 < -1e-6) continue;
            const double h = lf * vh[0] + l1 * vh[1] + l2 * vh[2];
            // Where triangles overlap, the highest surface wins.
            if (!covered || h > best) best = h;
            covered = true;
        }
    }
    // A point that no triangle covers counts as height 0.
    return covered ? best : 0;
}

}  // namespace kn
