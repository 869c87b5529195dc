/*
 * Turns a built track into the meshes and pixels that dress it, reading the track without changing
 * it. The mesh builders take frames from the stations or through frame() and push flat quads with
 * addQuad, a box being six of them. Once a mesh has its last quad, finish() marks it dirty and
 * works out its bounds. A track without stations gives empty meshes. The road texture needs no
 * track: its pixels come from integer hashes of texel and seed, so the same look gives the same
 * image.
 */
#include "track/track_dressing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "track/track_generator.hpp"

namespace ardun::dressing {

namespace {

// Flat faces, each owning its four corners so colours and normals stay crisp.
void addQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Colour colour, Vec3 facing) {
    // The corners must go round the quad in order, in either direction: facing decides the winding
    // below and is also the normal stored at all four. It may differ a little from the true face
    // normal, as with the sloped kerbs, which are lit like the road. Indices count from the
    // vertices already in the mesh.
    const auto base = std::uint32_t(m.positions().size());
    const Vec3 n = facing.normalized();
    m.positions().insert(m.positions().end(), {a, b, c, d});
    m.normals().insert(m.normals().end(), {n, n, n, n});
    m.colours().insert(m.colours().end(), {colour, colour, colour, colour});
    m.uvs().insert(m.uvs().end(), {Vec2{0, 0}, Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}});
    // Clockwise seen from the front: the face normal is cross(b - a, c - a).
    if (dot(cross(b - a, c - a), n) >= 0)
        m.indices().insert(m.indices().end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else
        m.indices().insert(m.indices().end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// A box at `centre` with edges along the unit axes x, y, z and half sizes `half`.
void addBox(Mesh& m, Vec3 centre, Vec3 x, Vec3 y, Vec3 z, Vec3 half, Colour colour) {
    // The axes must be unit length and at right angles. corner(i, j, k) takes -1 or 1 along each
    // axis, so corner(1, -1, -1) lies at the far end of x and the near ends of y and z.
    const Vec3 ax = x * half.x, ay = y * half.y, az = z * half.z;
    auto corner = [&](float i, float j, float k) { return centre + ax * i + ay * j + az * k; };
    addQuad(m, corner(1, -1, -1), corner(1, 1, -1), corner(1, 1, 1), corner(1, -1, 1), colour, x);
    addQuad(m, corner(-1, -1, 1), corner(-1, 1, 1), corner(-1, 1, -1), corner(-1, -1, -1), colour,
            -x);
    addQuad(m, corner(-1, 1, -1), corner(-1, 1, 1), corner(1, 1, 1), corner(1, 1, -1), colour, y);
    addQuad(m, corner(-1, -1, 1), corner(-1, -1, -1), corner(1, -1, -1), corner(1, -1, 1), colour,
            -y);
    addQuad(m, corner(-1, -1, 1), corner(1, -1, 1), corner(1, 1, 1), corner(-1, 1, 1), colour, z);
    addQuad(m, corner(1, -1, -1), corner(-1, -1, -1), corner(-1, 1, -1), corner(1, 1, -1), colour,
            -z);
}

// The quads are written straight into the mesh's arrays, so bounds worked out before the last one
// would miss it.
void finish(Mesh& m) {
    m.markDirty();
    m.recalculateBounds();
}

// A repeatable pseudo-random value from 0 to 1, both ends included. Only 24 bits are kept because
// a float holds integers of that size exactly.
float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h & 0xFFFFFFu) / float(0xFFFFFF);
}

// Smooth noise on a grid of `cell` texels that wraps at the texture's size.
float valueNoise(int x, int y, int cell, int w, int h, std::uint32_t seed) {
    // The wrap is seamless only if w and h are multiples of cell. The road's 256 by 160 texels
    // with cells of 16 give 16 by 10.
    const int cx = w / cell, cy = h / cell;
    const float fx = float(x) / float(cell), fy = float(y) / float(cell);
    const int x0 = int(fx), y0 = int(fy);
    const float tx = fx - float(x0), ty = fy - float(y0);
    // The modulo makes the last cell share corners with the first: at x = 250, x0 is 15 and its
    // right-hand neighbour 16 becomes 0.
    auto at = [&](int i, int j) {
        return hash01(std::uint32_t(i % cx), std::uint32_t(j % cy), seed);
    };
    // This curve is flat at 0 and 1, so the slope does not jump where two cells meet.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// How much of the texel [a, b) lies inside [lo, hi).
float cover(float a, float b, float lo, float hi) {
    // Gives the lines soft edges. With 256 texels, texel 7 spans 0.0273 to 0.03125, so a line
    // starting at 0.03 covers 0.32 of it. A texel clear of the line comes out negative and is
    // clamped to 0.
    return std::clamp((std::min(b, hi) - std::max(a, lo)) / (b - a), 0.0f, 1.0f);
}

std::uint8_t byte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

trackgen::TrackFrame frame(const trackgen::TrackBuild& t, float d) { return t.frameAt(t.wrap(d)); }

}  // namespace

Texture roadTexture(const RoadLook& look) {
    constexpr int w = 256, h = 160;  // 16 texels a metre along the road
    constexpr float metresPerRow = kRoadTileMetres / h;
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both noises lie in 0..1, so grain runs from 0.87 to 1 and can only darken the
            // surface colour.
            const float grain = 0.87f + 0.07f * hash01(x, y, look.seed) +
                                0.06f * valueNoise(x, y, 16, w, h, look.seed + 1);
            Colour c = look.surface * grain;
            if (look.markings) {
                const float u0 = float(x) / w, u1 = float(x + 1) / w;
                const float along = float(y) * metresPerRow;
                float line = cover(u0, u1, 0.03f, 0.052f) + cover(u0, u1, 0.948f, 0.97f);
                // A dash fills the first 4 m of each 10 m repeat, which is rows 0 to 63 at 0.0625
                // m a row.
                if (along < 4) line += cover(u0, u1, 0.4915f, 0.5085f);
                // line is a blend weight and must not pass 1, or the surface would be subtracted
                // below.
                line = std::min(line, 1.0f);
                const Colour paint = look.lines * (0.93f + 0.07f * grain);
                c = c * (1 - line) + paint * line;
            }
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = 255;
        }
    }
    // The texture is repeated along the road, so row 159 meets row 0 again; the wrapping noise
    // leaves no seam there.
    return Texture(w, h, TextureFormat::Rgba8, std::move(px), {.smooth = true, .repeat = true});
}

// Measures the bend at each station, marks the inside edge where it is tight enough, widens the
// marks, then lays one quad per marked station up to the next.
Mesh kerbs(const trackgen::TrackBuild& t, Colour colour, float minRadius) {
    Mesh m;
    const std::size_t n = t.stations.size();
    // The bend looks three stations each way, seven in all, which must be different stations.
    if (n < 8) return m;
    // The turn over a few stations each way, as signed curvature (positive: a right-hand bend).
    constexpr std::size_t reach = 3;
    std::vector<float> bend(n);
    for (std::size_t k = 0; k < n; ++k) {
        // n is added before subtracting because the index is unsigned and would wrap below zero.
        const auto& a = t.stations[(k + n - reach) % n];
        const auto& b = t.stations[(k + reach) % n];
        // For level unit vectors the cross product's y is the sine of the turn between them.
        // Rounding can push it just past 1, where asin would give NaN.
        const float turn = std::asin(std::clamp(cross(a.forward, b.forward).y, -1.0f, 1.0f));
        const float span = std::max(1e-3f, distance(a.position, b.position));
        // Radians per metre, which is one over the radius. A turn of 0.1 over 12 m is 0.0083,
        // tighter than the 0.0077 of a 130 m radius, so it gets a kerb.
        bend[k] = turn / span;
    }
    std::vector<int> side(n, 0);
    for (std::size_t k = 0; k < n; ++k)
        if (std::abs(bend[k]) > 1.0f / minRadius) side[k] = bend[k] > 0 ? 1 : -1;
    // Grown by a few stations, so a kerb starts before the apex and does not stutter.
    std::vector<int> grown = side;
    // Reads side and writes grown, so a mark spreads three stations and no further. Only empty
    // stations are filled, so a nearby bend the other way keeps its own side.
    for (std::size_t k = 0; k < n; ++k)
        if (side[k] != 0)
            for (std::size_t j = 1; j <= reach; ++j) {
                if (grown[(k + j) % n] == 0) grown[(k + j) % n] = side[k];
                if (grown[(k + n - j) % n] == 0) grown[(k + n - j) % n] = side[k];
            }
    const Colour white{0.95f, 0.95f, 0.93f};
    constexpr float kerbWidth = 1.1f;
    for (std::size_t k = 0; k < n; ++k) {
        const int s = grown[k];
        if (s == 0) continue;
        const auto& a = t.stations[k];
        const auto& b = t.stations[(k + 1) % n];
        // inset is measured inwards from the road edge, on the side s picks. On a 12 m road, an
        // inset of 1.1 is 4.9 m from the centre.
        auto at = [&](const trackgen::TrackFrame& f, float inset, float lift) {
            return f.position + f.right * (float(s) * (f.width * 0.5f - inset)) + f.up * lift;
        };
        // Raised toward the wall, like a kerb's slope.
        const Vec3 a0 = at(a, kerbWidth, 0.05f), a1 = at(a, 0, 0.16f);
        const Vec3 b0 = at(b, kerbWidth, 0.05f), b1 = at(b, 0, 0.16f);
        addQuad(m, a0, b0, b1, a1, k % 2 ? colour : white, a.up);
    }
    finish(m);
    return m;
}

Mesh startLine(const trackgen::TrackBuild& t) {
    Mesh m;
    if (t.stations.empty()) return m;
    const float width = t.stations.front().width;
    // Squares of about 1.2 m, adjusted to fit the width exactly: a 14 m road gets 12 columns of
    // 1.17 m.
    const int columns = std::max(4, int(std::lround(width / 1.2f)));
    const float square = width / float(columns);
    const Colour dark{0.07f, 0.07f, 0.09f}, light{0.96f, 0.96f, 0.94f};
    for (int row = 0; row < 2; ++row) {
        // Row 0 ends at the start line and row 1 begins there, so d0 is negative for row 0 and
        // frame() wraps it to the end of the lap.
        const float d0 = (float(row) - 1) * square, d1 = d0 + square;
        const auto f0 = frame(t, d0), f1 = frame(t, d1);
        for (int c = 0; c < columns; ++c) {
            const float l0 = -width * 0.5f + float(c) * square, l1 = l0 + square;
            auto p = [&](const trackgen::TrackFrame& f, float lateral) {
                return f.position + f.right * lateral + f.up * 0.06f;
            };
            addQuad(m, p(f0, l0), p(f1, l0), p(f1, l1), p(f0, l1), (row + c) % 2 ? dark : light,
                    f0.up);
        }
    }
    finish(m);
    return m;
}

Arch finishArch(const trackgen::TrackBuild& t, float wallHeight, Colour postColour,
                Colour glowColour) {
    Arch arch;
    if (t.stations.empty()) return arch;
    const auto f = frame(t, 0);
    const Vec3 up = Vec3::up();
    // Levelled, so the arch stands upright even where the road climbs or banks.
    const Vec3 fwd = Vec3{f.forward.x, 0, f.forward.z}.normalized();
    const Vec3 right = cross(up, fwd);
    // The banner's underside is at least 7 m up, and 1 m above walls taller than 6 m.
    const float clearance = std::max(wallHeight, 6.0f) + 1.0f;
    // The posts' centres stand 0.8 m outside the road edge. With their half width of 0.5 that
    // leaves 0.3 m beside the road.
    const float half = f.width * 0.5f + 0.8f;
    constexpr float bannerHeight = 1.8f;
    for (float s : {-1.0f, 1.0f}) {
        const Vec3 foot = f.position + right * (s * half);
        addBox(arch.posts, foot + up * ((clearance + bannerHeight) * 0.5f), right, up, fwd,
               {0.5f, (clearance + bannerHeight) * 0.5f, 0.5f}, postColour);
    }
    const Vec3 banner = f.position + up * (clearance + bannerHeight * 0.5f);
    addBox(arch.posts, banner, right, up, fwd, {half, bannerHeight * 0.5f, 0.35f}, postColour);
    // A bright chequered strip on both faces of the banner, seen coming and going.
    const int squares = std::max(6, int(std::lround(half * 2 / 0.9f)));
    // On a 12 m road the banner is 13.6 m wide and gets 15 squares of 0.91 m.
    const float size = half * 2 / float(squares);
    for (float face : {-1.0f, 1.0f}) {
        // Just in front of the banner's face at 0.35, so the two do not lie in one plane.
        const Vec3 front = banner + fwd * (face * 0.37f);
        for (int row = 0; row < 2; ++row)
            for (int c = 0; c < squares; ++c) {
                // Only the bright squares are made; the banner behind shows through as the dark
                // ones.
                if ((row + c) % 2) continue;
                const float l0 = -half + float(c) * size, h0 = (float(row) - 1) * size;
                const Vec3 o = front + right * l0 + up * h0;
                addQuad(arch.glow, o, o + up * size, o + up * size + right * size, o + right * size,
                        glowColour, fwd * face);
            }
    }
    finish(arch.posts);
    finish(arch.glow);
    return arch;
}

Roadside roadside(const trackgen::TrackBuild& t, float wallHeight, float spacing, Colour poleColour,
                  Colour glowColour) {
    Roadside r;
    if (spacing <= 0 || t.stations.empty()) return r;
    // Rounded down and then spread evenly, so the gap where the lap closes matches the others. A
    // 1000 m lap with spacing 30 gets 33 markers 30.3 m apart.
    const int count = std::max(1, int(t.length / spacing));
    const float step = t.length / float(count);
    for (int i = 0; i < count; ++i) {
        // Half a step from the start line: the arch stands there.
        const auto f = frame(t, (float(i) + 0.5f) * step);
        const Vec3 fwd = f.forward;
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 out = f.right * s;
            const Vec3 edge = f.position + out * (f.width * 0.5f);
            // The band runs from 0.5 m up to top, and top passes 0.5 only for walls above 0.8 m.
            // Lower walls get no band.
            if (wallHeight > 0.8f) {
                const float top = std::min(2.4f, wallHeight - 0.3f);
                // Brought 0.04 m off the wall's face toward the road, to keep the two surfaces
                // apart.
                const Vec3 a = edge - out * 0.04f + f.up * 0.5f;
                addQuad(r.bands, a - fwd * 0.35f, a - fwd * 0.35f + f.up * (top - 0.5f),
                        a + fwd * 0.35f + f.up * (top - 0.5f), a + fwd * 0.35f, glowColour, -out);
            }
            // A lamp post on the wall's crest (or just off the road's edge), its lamp hanging
            // over the road.
            const Vec3 foot = edge + out * 0.5f + f.up * wallHeight;
            constexpr float pole = 3.2f;
            addBox(r.poles, foot + Vec3::up() * (pole * 0.5f), f.right, Vec3::up(), fwd,
                   {0.14f, pole * 0.5f, 0.14f}, poleColour);
            // The foot is 0.5 m outside the road edge, so an arm of 1.4 m ends 0.9 m inside it.
            const Vec3 armEnd = foot + Vec3::up() * pole - out * 1.4f;
            // Half a length of 0.75 m on a 1.4 m span makes the arm overlap the pole's axis and
            // the lamp's centre by 0.05 m.
            addBox(r.poles, (foot + Vec3::up() * pole + armEnd) * 0.5f, f.right, Vec3::up(), fwd,
                   {0.75f, 0.1f, 0.12f}, poleColour);
            addBox(r.lamps, armEnd - Vec3::up() * 0.16f, f.right, Vec3::up(), fwd,
                   {0.3f, 0.09f, 0.22f}, glowColour);
        }
    }
    finish(r.poles);
    finish(r.bands);
    finish(r.lamps);
    return r;
}

}  // namespace ardun::dressing
