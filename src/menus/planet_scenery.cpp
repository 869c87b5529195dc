/*
 * Builds a planet's diorama out of simple shapes, gathered into a few coloured meshes under one
 * parent object. Each part of the scenery opens a layer, adds its shapes to the layer's mesh and
 * finishes it, which hands the mesh to the object. Sizes and places come from one generator seeded
 * by the planet, so the order of the draws is part of the result: an extra draw shifts all that
 * follow. Positions are relative to the centre passed in, with larger z further from the view.
 */
#include "menus/planet_scenery.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/runtime.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "platform/render/shapes.hpp"

namespace ardun {

namespace {

// Seen from the side, depth shows as bands: the near ground, a plain further back carrying
// the rocks or towers, and a low ridge on the horizon, each paler in the fog.
constexpr float kGroundTop = -3.4f;  // the near ground's edge, in view units below the centre
// Higher than the near ground's edge, so the plain shows as a band above it.
constexpr float kPlainTop = -2.3f;   // where the rocks or towers stand
constexpr float kHorizon = -1.5f;    // the foot of the far ridge
// The order in depth, nearest first. The features stand between kPlainZ and the far plain, which
// begins at kRidgeZ - 12.
constexpr float kNearZ = 8, kPlainZ = 34, kRidgeZ = 70, kSkyZ = 90;

// A small deterministic generator: the same planet always looks the same.
struct Dice {
    // The unsigned arithmetic wraps around on overflow, which is well defined and part of the
    // sequence.
    unsigned state;
    float next() {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits and divides the other 24 by 2^24. A float holds 24 bits exactly, so
        // the result runs from 0 up to but never reaching 1.
        return float(state >> 8) / float(1u << 24);
    }
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }
};

// t = 0 gives `a` and t = 1 gives `b`. The result is opaque whatever alpha the two had.
Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}
// A factor above 1 brightens, and each channel stops at 1. Alpha is kept.
Colour scaled(Colour c, float k) {
    return {std::min(1.0f, c.r * k), std::min(1.0f, c.g * k), std::min(1.0f, c.b * k), c.a};
}

// A flat ring in the xz plane, from `inner` to `outer` radius.
Mesh annulus(float inner, float outer, int segments, Colour colour) {
    Mesh m;
    std::vector<Vec3> pos;
    std::vector<std::uint32_t> idx;
    // Runs one step past the last segment, so the final pair of points lies on the first and
    // closes the ring: 64 segments make 65 pairs.
    for (int i = 0; i <= segments; ++i) {
        float a = float(i) / float(segments) * 2 * kPi;
        pos.push_back({std::cos(a) * inner, 0, std::sin(a) * inner});
        pos.push_back({std::cos(a) * outer, 0, std::sin(a) * outer});
    }
    for (int i = 0; i < segments; ++i) {
        std::uint32_t k = std::uint32_t(i * 2);
        // Two triangles per segment, between the inner and outer points of this pair and the next;
        // the first segment uses 0, 1, 3 and 0, 3, 2.
        idx.insert(idx.end(), {k, k + 1, k + 3, k, k + 3, k + 2});
    }
    m.setPositions(std::move(pos));
    m.setIndices(std::move(idx));
    m.setColour(colour);
    m.recalculateNormals();
    m.recalculateBounds();
    return m;
}

// A scene object with its mesh still under construction. Shapes that share render settings go into
// one layer, since unlit and transparent are set per renderer.
struct Layer {
    SceneObject* object;
    MeshRenderer* renderer;
    Mesh mesh;
};

class Builder {
  public:
    // Keeps references to the parent and the planet, so both must outlive the builder. The large
    // multiplier sends neighbouring seeds to distant starting states.
    Builder(SceneObject& parent, const Planet& p, Vec3 centre, float halfWidth)
        : parent_(parent),
          planet_(p),
          centre_(centre),
          halfWidth_(halfWidth),
          dice_{p.seed * 2654435761u + 17} {}

    // The order also fixes which draws each part gets, so swapping two calls changes the look of
    // every planet.
    void build() {
        stars();
        skyBody();
        ridge();
        features();
        ground();
    }

  private:
    // How many of something a page holds, for the width built.
    int spread(int perPage) const {
        // Scales with the width: for a half width of 11 the count is `perPage` itself, for 22 it
        // doubles, so 7 becomes 14. At least one is built.
        return std::max(1, int(std::lround(perPage * halfWidth_ / 11)));
    }

    // The object sits at the centre, which lets the shapes use coordinates around 0. Its mesh
    // filter gets no mesh until finish is called.
    Layer layer(const std::string& name) {
        Scene& scene = *parent_.scene();
        SceneObject& o = scene.createObject(name, &parent_);
        o.transform().setLocalPosition(centre_);
        o.addComponent<MeshFilter>();
        auto& r = o.addComponent<MeshRenderer>();
        return {&o, &r, Mesh{}};
    }
    // Moves the mesh out of the layer, so it must come after the last add and just once for each
    // layer.
    static void finish(Layer& l) {
        l.mesh.recalculateBounds();
        l.object->getComponent<MeshFilter>()->setMesh(std::move(l.mesh));
    }
    static void add(Layer& l, const Mesh& m, Vec3 at, Quat rot = Quat::identity(),
                    Vec3 scale = Vec3::one()) {
        l.mesh.append(m, Mat4::trs(at, rot, scale));
    }

    void stars() {
        // A planet without stars gets no layer and uses up no draws.
        if (planet_.stars <= 0) return;
        Layer l = layer("Stars");
        l.renderer->unlit = true;
        const auto& b = planet_.skyBody;
        // `n` is an upper limit, as stars too close to the sky body are skipped: with a radius of
        // 2, those within 2.6 of its centre.
        for (int i = 0, n = spread(planet_.stars); i < n; ++i) {
            Vec3 at{dice_.range(-halfWidth_, halfWidth_), dice_.range(-1.0f, 5.4f), 96};
            // Not in front of the body in the sky.
            if (std::hypot(at.x - b.position.x, at.y - b.position.y) < b.radius * 1.3f) continue;
            float s = dice_.range(0.03f, 0.09f);
            float glow = dice_.range(0.55f, 1.0f);
            add(l, shapes::box({s, s, s}, {glow, glow, glow * 1.05f, 1}), at);
        }
        finish(l);
    }

    void skyBody() {
        const auto& b = planet_.skyBody;
        Vec3 at{b.position.x, b.position.y, kSkyZ};
        Layer body = layer("SkyBody");
        add(body, shapes::sphere(b.radius, 44, 28, b.colour), at);
        if (b.glows) {
            body.renderer->unlit = true;
            Layer halo = layer("Halo");
            halo.renderer->unlit = true;
            halo.renderer->transparent = true;
            halo.renderer->colour = {1, 1, 1, 0.22f};
            // A sphere 35 percent larger, set slightly further back, shows as a faint rim around
            // the body; the renderer's alpha of 0.22 makes it see-through.
            add(halo, shapes::sphere(b.radius * 1.35f, 32, 20, b.colour), at + Vec3{0, 0, 1});
            finish(halo);
        }
        finish(body);
        if (b.ring) {
            Layer ring = layer("Ring");
            ring.renderer->unlit = true;
            ring.renderer->transparent = true;
            ring.renderer->doubleSided = true;
            ring.renderer->colour = {1, 1, 1, b.ring->a};
            // The ring's alpha goes to the renderer, and the mesh colour is made opaque so that
            // the transparency is not given twice.
            Colour c = *b.ring;
            c.a = 1;
            // The annulus lies flat in the xz plane; the 78 degree turn brings it almost face-on
            // to the view along z.
            add(ring, annulus(b.radius * 1.3f, b.radius * 1.8f, 64, c), at, Quat::euler(78, 0, 16));
            finish(ring);
        }
    }

    // A low far range, faded toward the fog.
    void ridge() {
        Layer l = layer("Ridge");
        Colour c = mix(planet_.wall, planet_.fog, 0.45f);
        // Has no fixed count, as each pass moves x on by its own amount.
        for (float x = -halfWidth_; x < halfWidth_ - 1.5f;) {
            float w = dice_.range(2.5f, 5.5f), h = dice_.range(0.5f, 1.6f);
            Colour k = scaled(c, dice_.range(0.9f, 1.08f));
            // Two ramps back to back make a peak.
            add(l, shapes::wedge({1, h, w / 2}, k), {x + w / 4, kHorizon + h / 2, kRidgeZ},
                Quat::euler(0, 90, 0));
            // With w = 4 the two ramps are centred at x + 1 and x + 3 and meet at x + 2. The
            // opposite turns of 90 degrees lay their slopes along x, facing away from each other.
            add(l, shapes::wedge({1, h, w / 2}, k), {x + 3 * w / 4, kHorizon + h / 2, kRidgeZ},
                Quat::euler(0, -90, 0));
            // Moves on by less than the peak's width, so the next one overlaps it and no gap
            // opens. The smallest step is 2.5 * 0.5 = 1.25, so the loop always ends.
            x += w * dice_.range(0.5f, 0.8f);
        }
        // The far plain the ridge rises from.
        add(l, shapes::box({2 * halfWidth_, 4, 24}, mix(planet_.ground, planet_.fog, 0.45f)),
            {0, kHorizon - 2, kRidgeZ});
        finish(l);
    }

    void features() {
        Layer solid = layer("Features");
        // Made for every planet, though mesas add nothing to it; it is then finished with an empty
        // mesh.
        Layer glow = layer("Glow");
        glow.renderer->unlit = true;
        switch (planet_.feature) {
            case PlanetFeature::Mesas:
                mesas(solid);
                break;
            case PlanetFeature::Crystals:
                crystals(solid, glow);
                break;
            case PlanetFeature::Basalt:
                basalt(solid, glow);
                break;
            case PlanetFeature::Towers:
                towers(solid, glow);
                break;
        }
        finish(solid);
        finish(glow);
    }

    void mesas(Layer& l) {
        Colour cap = mix(planet_.wall, planet_.ground, 0.55f);
        for (int i = 0, n = spread(7); i < n; ++i) {
            // Each mesa gets its own slot and a random place inside it, which avoids both clumps
            // and wide gaps. With 7 on a half width of 11 a slot is about 3.14 wide, and the first
            // x falls between -10.69 and -8.17.
            float x = -halfWidth_ + (i + dice_.range(0.1f, 0.9f)) * (2 * halfWidth_ / float(n));
            float r = dice_.range(0.45f, 1.2f), h = dice_.range(0.5f, 1.9f);
            float z = kPlainZ + dice_.range(1, 12);
            int sides = dice_.next() < 0.5f ? 6 : 5;
            Colour k = scaled(planet_.wall, dice_.range(0.85f, 1.1f));
            add(l, shapes::cylinder(r, h, sides, k), {x, kPlainTop + h / 2, z});
            // The cap is 0.1 high and centred 0.05 above the top, so it rests on the mesa.
            add(l, shapes::cylinder(r * 0.82f, 0.1f, sides, cap), {x, kPlainTop + h + 0.05f, z});
        }
    }

    void crystals(Layer& l, Layer& glow) {
        Colour light = mix(planet_.wall, Colour::white(), 0.45f);
        for (int i = 0, n = spread(11); i < n; ++i) {
            float x = -halfWidth_ + (i + dice_.range(0.1f, 0.9f)) * (2 * halfWidth_ / float(n));
            float z = kPlainZ + dice_.range(1, 12);
            // The draw stays below 1, so this gives 2, 3 or 4 shards.
            int shards = 2 + int(dice_.next() * 3);
            for (int k = 0; k < shards; ++k) {
                float w = dice_.range(0.14f, 0.32f), h = dice_.range(0.6f, 2.4f);
                float lean = dice_.range(-24, 24);
                // At 0.45 of its height instead of half, the centre sinks the foot slightly into
                // the plain, which hides the lower edge of a leaning shard.
                Vec3 at{x + dice_.range(-0.5f, 0.5f), kPlainTop + h * 0.45f, z + k * 0.3f};
                Colour c = dice_.next() < 0.5f ? planet_.wall : light;
                // The thin core that follows is moved 0.6 w toward the view; at the shard's own
                // centre the opaque box would enclose it.
                add(l, shapes::box({w, h, w}, c), at, Quat::euler(0, 45, lean));
                // A bright core shows through the ice.
                add(glow, shapes::box({w * 0.3f, h * 0.8f, w * 0.3f}, light),
                    at + Vec3{0, 0, -w * 0.6f}, Quat::euler(0, 45, lean));
            }
        }
    }

    void basalt(Layer& l, Layer& glow) {
        for (int i = 0, n = spread(9); i < n; ++i) {
            float x = -halfWidth_ + (i + dice_.range(0.1f, 0.9f)) * (2 * halfWidth_ / float(n));
            float z = kPlainZ + dice_.range(1, 12);
            // Gives 4 to 7 columns. They stand 1.7 radii apart, less than their diameter, so they
            // run into one another as a cluster.
            int columns = 4 + int(dice_.next() * 4);
            for (int k = 0; k < columns; ++k) {
                float r = dice_.range(0.14f, 0.26f), h = dice_.range(0.4f, 2.4f);
                Colour c = scaled(planet_.wall, dice_.range(0.8f, 1.25f));
                add(l, shapes::cylinder(r, h, 6, c),
                    {x + (k - columns / 2.0f) * r * 1.7f, kPlainTop + h / 2,
                     z + dice_.range(0, 1)});
            }
        }
        // Lava seams glowing across the ground's face, and one flow down from the ridge.
        Colour lava = planet_.accent, hot = mix(planet_.accent, {1, 0.9f, 0.5f, 1}, 0.6f);
        for (int i = 0, n = spread(8); i < n; ++i) {
            // The range lies below the near ground's top edge at -3.4, and the seams are placed
            // 0.1 in front of its face, so the ground does not cover them.
            float x = dice_.range(-halfWidth_, halfWidth_), y = dice_.range(-4.9f, -3.6f);
            float w = dice_.range(0.8f, 3.2f);
            add(glow, shapes::box({w, dice_.range(0.05f, 0.12f), 0.05f}, (i % 2 ? lava : hot)),
                {x, y, kNearZ - 0.1f}, Quat::euler(0, 0, dice_.range(-12, 12)));
        }
    }

    void towers(Layer& l, Layer& glow) {
        const Colour lights[] = {{0.25f, 0.78f, 1.0f, 1}, planet_.accent, {1.0f, 0.70f, 0.28f, 1}};
        for (int i = 0, n = spread(15); i < n; ++i) {
            float x = -halfWidth_ + (i + dice_.range(0.05f, 0.95f)) * (2 * halfWidth_ / float(n));
            float w = dice_.range(0.5f, 1.2f), h = dice_.range(1.2f, 5.2f), d = w;
            float z = kPlainZ + dice_.range(1, 14);
            Colour c = scaled(planet_.wall, dice_.range(0.7f, 1.2f));
            add(l, shapes::box({w, h, d}, c), {x, kPlainTop + h / 2, z});
            // Lit windows on the face toward the view.
            const Colour& lit = lights[i % 3];
            // Windows start 0.3 above the foot and stop 0.2 below the roof. Each spot takes one
            // draw, lit or not, so a tower's size decides how many draws it uses. The panes sit
            // just off the wall, which keeps the two surfaces from flickering.
            for (float wy = kPlainTop + 0.3f; wy < kPlainTop + h - 0.2f; wy += 0.3f)
                for (float wx = x - w / 2 + 0.12f; wx < x + w / 2 - 0.08f; wx += 0.2f)
                    if (dice_.next() < 0.45f)
                        add(glow, shapes::box({0.1f, 0.12f, 0.02f}, lit),
                            {wx + 0.05f, wy, z - d / 2 - 0.02f});
            // Applies to every tower above 4, not just one; heights go up to 5.2.
            if (h > 4)  // a warning light on the tallest
                add(glow, shapes::box({0.1f, 0.1f, 0.1f}, {1, 0.25f, 0.25f, 1}),
                    {x, kPlainTop + h + 0.25f, z});
        }
    }

    void ground() {
        Layer l = layer("Ground");
        // Reaches from kNearZ to kPlainZ with its top at kGroundTop; the height of 16 carries it
        // well below the edge.
        add(l, shapes::box({2 * halfWidth_, 16, kPlainZ - kNearZ}, scaled(planet_.ground, 0.82f)),
            {0, kGroundTop - 8, (kPlainZ + kNearZ) / 2});
        // Continues from kPlainZ to z 58, where the far plain of the ridge layer begins, so no gap
        // shows between them.
        add(l,
            shapes::box({2 * halfWidth_, 6, kRidgeZ - 12 - kPlainZ},
                        mix(planet_.ground, planet_.fog, 0.2f)),
            {0, kPlainTop - 3, (kRidgeZ - 12 + kPlainZ) / 2});
        // Stones along the near edge break the line.
        Colour stone = scaled(planet_.ground, 0.68f);
        for (int i = 0, n = spread(16); i < n; ++i) {
            // A stone's centre is 0.3 of its height above the ground, so about a fifth of it is
            // buried before the tilt.
            float s = dice_.range(0.15f, 0.55f);
            add(l, shapes::box({s * 1.6f, s, s}, stone),
                {dice_.range(-halfWidth_, halfWidth_), kGroundTop + s * 0.3f,
                 kNearZ + dice_.range(0.5f, 3)},
                Quat::euler(0, dice_.range(0, 90), dice_.range(-15, 15)));
        }
        finish(l);
    }

    SceneObject& parent_;
    const Planet& planet_;
    Vec3 centre_;
    float halfWidth_;
    Dice dice_;
};

}  // namespace

// The builder lives only for this call, while the objects stay with the parent. The parent must
// already belong to a scene, because the layers are created through it.
void buildPlanetScenery(SceneObject& parent, const Planet& planet, Vec3 centre, float halfWidth) {
    Builder(parent, planet, centre, halfWidth).build();
}

}  // namespace ardun
