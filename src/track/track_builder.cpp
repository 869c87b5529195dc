/*
 * Loads a track description, generates or reuses its geometry and turns that into child objects
 * with colliders, triggers and meshes. OnFieldsRead does this while the scene loads: it parses the
 * file, takes the build from a cache keyed by the description's hash or makes it, then calls
 * buildObjects, which hands the decoration to buildDressing. Awake later moves the listed objects
 * onto the start slots. The steps share track_ and wallHeight_, which must be set before
 * buildObjects runs; without a build, Awake and paintGround do nothing.
 */
#include "track/track_builder.hpp"

#include <fmt/format.h>

#include <map>

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "platform/render/shapes.hpp"
#include "track/track_dressing.hpp"
#include "track/track_generator.hpp"

namespace ardun {

namespace {

// A flat grid of cells on the ground plane, centred on the origin, as triangles for a
// collider: two per cell, (x0, z0)-(x0, z1)-(x1, z1) and (x0, z0)-(x1, z1)-(x1, z0), facing
// up, cells row by row. The corners are shared between cells; a drawn mesh keeps its own
// per face for normals and colours, which a collider has no use for.
void flatGrid(float sizeX, float sizeZ, int cellsX, int cellsZ, std::vector<Vec3>& corners,
              std::vector<int>& indices) {
    // The cell counts are divisors below, so each axis gets at least one cell.
    cellsX = std::max(cellsX, 1);
    cellsZ = std::max(cellsZ, 1);
    corners.clear();
    indices.clear();
    corners.reserve(size_t(cellsX + 1) * size_t(cellsZ + 1));
    for (int z = 0; z <= cellsZ; ++z)
        for (int x = 0; x <= cellsX; ++x)
            corners.push_back(
                {sizeX * (float(x) / cellsX - 0.5f), 0, sizeZ * (float(z) / cellsZ - 0.5f)});
    indices.reserve(size_t(cellsX) * size_t(cellsZ) * 6);
    auto at = [cellsX](int x, int z) { return z * (cellsX + 1) + x; };
    for (int z = 0; z < cellsZ; ++z)
        for (int x = 0; x < cellsX; ++x) {
            // A row holds cellsX + 1 corners. With cellsX = 2, cell (0, 0) has a = 0, b = 3, c =
            // 4, d = 1 and gives the triangles 0, 3, 4 and 0, 4, 1. Swapping two corners of a
            // triangle would turn it face down.
            const int a = at(x, z), b = at(x, z + 1), c = at(x + 1, z + 1), d = at(x + 1, z);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
}

// Builds of one description are shared: a retried race rebuilds nothing.
std::map<std::uint64_t, std::shared_ptr<const trackgen::TrackBuild>>& buildCache() {
    // Nothing erases entries, so a build stays in memory after the scene that first needed it is
    // gone.
    static std::map<std::uint64_t, std::shared_ptr<const trackgen::TrackBuild>> cache;
    return cache;
}

// Works from a const mesh, so the shared build is left unchanged for the next scene. The callers
// here pass white and put the surface colour on the renderer, where paintGround can replace it
// later.
Mesh toRenderMesh(const trackgen::Mesh& m, Colour colour) {
    Mesh out;
    out.setPositions(m.positions);
    out.setNormals(m.normals);
    out.setUvs(m.uvs);
    out.setIndices(m.indices);
    out.setColour(colour);
    out.recalculateBounds();
    return out;
}

// Colliders take signed indices, so the values must fit in an int.
std::vector<int> toIndices(const std::vector<std::uint32_t>& in) {
    return std::vector<int>(in.begin(), in.end());
}

SceneObject& child(SceneObject& parent, const std::string& name, const std::string& tag = {}) {
    // The parent's scene creates the object, so the parent must already belong to one. An empty
    // tag leaves the new object's tag as it was created.
    SceneObject& o = parent.scene()->createObject(name, &parent);
    if (!tag.empty()) o.tag = tag;
    return o;
}

// A trigger (or solid) box at an oriented box's pose, as a child of `parent`.
SceneObject& boxObject(SceneObject& parent, const trackgen::OrientedBox& box, bool trigger,
                       const std::string& name = {}) {
    SceneObject& o = child(parent, name.empty() ? box.name : name, box.tag);
    o.transform().setPosition(box.center);
    o.transform().setRotation(box.rotation);
    auto& c = o.addComponent<BoxCollider>();
    // The collider takes full edge lengths, while the box stores half of them: a half extent of 2
    // becomes a size of 4.
    c.size = box.halfExtents * 2.0f;
    c.isTrigger = trigger;
    return o;
}

void addVisual(SceneObject& o, Mesh mesh, Colour colour, Colour emission = Colour::black()) {
    o.addComponent<MeshFilter>().setMesh(std::move(mesh));
    auto& r = o.addComponent<MeshRenderer>();
    r.colour = colour;
    r.emission = emission;
}

// Road textures live for the run: renderers point at them, and a retried race or another level
// of the same colours reuses one.
const Texture& roadTextureFor(const dressing::RoadLook& look) {
    static std::map<std::string, std::unique_ptr<Texture>> made;
    // The key covers each input of the look that paintGround sets, including the seed. That seed
    // comes from the track's hash, so two tracks with the same colours still get separate textures
    // unless their seeds match.
    const std::string key =
        fmt::format("{} {} {} {} {} {} {} {}", look.surface.r, look.surface.g, look.surface.b,
                    look.lines.r, look.lines.g, look.lines.b, look.markings, look.seed);
    // A new key first gets a null pointer, which the next line fills. Later calls find the texture
    // and return the same object, so renderers can keep its address as long as no entry is
    // removed.
    auto& t = made[key];
    if (!t) t = std::make_unique<Texture>(dressing::roadTexture(look));
    return *t;
}

void addGlow(SceneObject& o, Mesh mesh) {
    // An empty mesh adds no components, so the object stays in the scene as a plain node.
    if (mesh.vertexCount() == 0) return;
    o.addComponent<MeshFilter>().setMesh(std::move(mesh));
    o.addComponent<MeshRenderer>().unlit = true;
}

// Leaves the renderer's colour alone, unlike addVisual: the kerb, arch and roadside colours are
// passed to the functions that make those meshes.
void addLit(SceneObject& o, Mesh mesh) {
    if (mesh.vertexCount() == 0) return;
    o.addComponent<MeshFilter>().setMesh(std::move(mesh));
    o.addComponent<MeshRenderer>();
}

// Adds a component registered by another part of the game, by its type name.
Component* addByName(SceneObject& o, const std::string& type) {
    // Looking the type up at run time spares this code the other component's header. An
    // unregistered name gives null, and the caller decides whether that matters.
    const ComponentType* t = TypeRegistry::instance().find(type);
    if (!t) return nullptr;
    return &o.attach(t->create());
}

}  // namespace

void TrackBuilder::describe(TypeBuilder<TrackBuilder>& t) {
    t.field("description", &TrackBuilder::description)
        .field("groundColour", &TrackBuilder::groundColour)
        .field("wallColour", &TrackBuilder::wallColour)
        .field("obstacleColour", &TrackBuilder::obstacleColour)
        .field("obstacleBandColour", &TrackBuilder::obstacleBandColour)
        .field("terrainColour", &TrackBuilder::terrainColour)
        .field("buildTerrain", &TrackBuilder::buildTerrain)
        .field("roadMarkings", &TrackBuilder::roadMarkings)
        .field("markingColour", &TrackBuilder::markingColour)
        .field("kerbs", &TrackBuilder::kerbs)
        .field("kerbColour", &TrackBuilder::kerbColour)
        .field("finishArch", &TrackBuilder::finishArch)
        .field("archColour", &TrackBuilder::archColour)
        .field("postSpacing", &TrackBuilder::postSpacing)
        .field("postColour", &TrackBuilder::postColour)
        .field("glowColour", &TrackBuilder::glowColour)
        .field("placeOnGrid", &TrackBuilder::placeOnGrid)
        .field("placeOnLastSlot", &TrackBuilder::placeOnLastSlot);
}

TrackBuilder* TrackBuilder::inScene() { return findObjectOfType<TrackBuilder>(); }

// Returns an empty string on success and the error text otherwise. The checks run from cheap to
// costly: the name, the file, then the build.
std::string TrackBuilder::OnFieldsRead() {
    if (description.empty()) return "no track description named";
    if (!SceneLoader::isPlainName(description))
        return "track description names are plain file names, not \"" + description + "\"";
    std::string path = SceneLoader::loadingScenesDir() + "/tracks/" + description + ".track.json";
    auto parsed = trackgen::loadTrackFile(path);
    if (!parsed.ok()) {
        std::string all;
        // Joins the messages with "; ", so errors "a" and "b" read "a; b" after the path.
        for (auto& e : parsed.errors) all += (all.empty() ? "" : "; ") + e;
        return path + ": " + all;
    }
    // Taken from the description on every load, even when the build comes from the cache, because
    // buildDressing needs it for the arch and the roadside.
    wallHeight_ = parsed.description.settings.wallHeight;
    std::uint64_t hash = trackgen::trackHash(parsed.description);
    auto& cache = buildCache();
    auto it = cache.find(hash);
    // Only a successful build enters the cache; a failed one returns below and is tried again at
    // the next load.
    if (it == cache.end()) {
        auto built = trackgen::buildTrack(parsed.description);
        if (!built.ok()) {
            std::string all;
            for (auto& e : built.errors) all += (all.empty() ? "" : "; ") + e;
            return path + ": " + all;
        }
        it = cache
                 .emplace(hash,
                          std::make_shared<const trackgen::TrackBuild>(std::move(*built.track)))
                 .first;
    }
    // Must come before buildObjects, which dereferences track_ without a check.
    track_ = it->second;
    buildObjects();
    return {};
}

void TrackBuilder::buildObjects() {
    const trackgen::TrackBuild& tb = *track_;
    SceneObject& root = gameObject();

    SceneObject& ground = child(root, "Ground", "Ground");
    addVisual(ground, toRenderMesh(tb.ground, Colour::white()), groundColour);
    // Has to follow addVisual, because paintGround looks for the ground's renderer and returns
    // early when there is none.
    buildDressing(root, ground);
    ground.addComponent<MeshCollider>().setTriangles(tb.ground.positions,
                                                     toIndices(tb.ground.indices));
    for (auto* wallMesh : {&tb.leftWall, &tb.rightWall}) {
        SceneObject& wall = child(root, wallMesh == &tb.leftWall ? "LeftWall" : "RightWall");
        addVisual(wall, toRenderMesh(*wallMesh, Colour::white()), wallColour);
        wall.addComponent<MeshCollider>().setTriangles(wallMesh->positions,
                                                       toIndices(wallMesh->indices));
    }
    // Fences get a collider but no mesh to draw, so they stop a craft without being seen. A side
    // with no triangles gets no object at all.
    for (auto* fenceMesh : {&tb.leftFence, &tb.rightFence}) {
        if (fenceMesh->triangleCount() == 0) continue;
        SceneObject& fence = child(root, fenceMesh == &tb.leftFence ? "LeftFence" : "RightFence");
        fence.addComponent<MeshCollider>().setTriangles(fenceMesh->positions,
                                                        toIndices(fenceMesh->indices));
    }

    SceneObject& waypoints = child(root, "Waypoints");
    for (auto& b : tb.waypoints) boxObject(waypoints, b, true);

    SceneObject& ai = child(root, "AiWayPoints");
    int k = 0;
    for (auto& w : tb.aiWaypoints) {
        // Counts from 1 because k is raised before use; the wrong-way points below count from 0.
        // Scene files refer to these objects by name, so the numbering must not shift.
        SceneObject& p = child(ai, "AiWayPoint" + std::to_string(++k));
        p.transform().setPosition(w.position);
        boxObject(p, w.trigger, true, "Trigger");
    }

    SceneObject& wrong = child(root, "WrongWay");
    k = 0;
    for (Vec3 p : tb.wrongWayPoints) child(wrong, std::to_string(k++)).transform().setPosition(p);
    SceneObject& wrongTriggers = child(root, "WrongWayTriggers");
    for (auto& b : tb.wrongWayTriggers) boxObject(wrongTriggers, b, true);

    SceneObject& brakes = child(root, "BrakeZones");
    k = 0;
    for (auto& b : tb.brakeZones) {
        SceneObject& z = boxObject(brakes, b, true, "BrakeZone" + std::to_string(++k));
        // A missing component type is only logged: the trigger box stays, and the track still
        // loads.
        if (!addByName(z, "BrakeZone")) logLine("Track: no BrakeZone component type registered");
    }

    SceneObject& finish = child(root, "Finish");
    for (auto& b : tb.finishTriggers) boxObject(finish, b, true);

    SceneObject& pickups = child(root, "Pickups");
    for (auto& b : tb.pickups) {
        SceneObject& p = boxObject(pickups, b, true);
        SceneObject& look = child(p, "Look");
        // The smaller horizontal half extent sets the radius, so the sphere stays within the box's
        // sides: half extents of 2 and 1.5 give 0.9.
        float r = std::min(b.halfExtents.x, b.halfExtents.z) * 0.6f;
        bool time = b.tag == "AddTime";
        Colour c = time ? Colour{0.35f, 0.85f, 1.0f} : Colour{1.0f, 0.85f, 0.25f};
        addVisual(look, shapes::sphere(r, 10, 6), c, Colour{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f});
    }

    SceneObject& obstacles = child(root, "Obstacles");
    for (auto& b : tb.obstacles) {
        SceneObject& o = boxObject(obstacles, b, false);
        addVisual(o, shapes::box(b.halfExtents * 2.0f), obstacleColour);
        SceneObject& band = child(o, "Band");
        // The band covers the top 0.4 of the obstacle, or its upper half if that is less. With a
        // half height of 1 its centre sits at 0.8 and it spans 0.6 to 1.0. The extra 0.1 in width
        // makes it stand out by 0.05 on each side, so its sides do not coincide with the
        // obstacle's.
        const float depth = std::min(0.4f, b.halfExtents.y);
        band.transform().setLocalPosition({0, b.halfExtents.y - depth * 0.5f, 0});
        const Vec3 size{b.halfExtents.x * 2 + 0.1f, depth, b.halfExtents.z * 2 + 0.1f};
        addVisual(band, shapes::box(size), obstacleBandColour, obstacleBandColour * 0.8f);
    }

    SceneObject& grid = child(root, "Grid");
    k = 0;
    for (auto& pose : tb.grid) {
        SceneObject& slot = child(grid, "Slot" + std::to_string(++k));
        slot.transform().setPosition(pose.position);
        slot.transform().setRotation(pose.rotation);
    }

    if (buildTerrain) {
        // A wide flat plain below the lowest road point, so a craft that leaves the road still
        // finds ground; not tagged "Ground", so the computer drivers' paths keep to the road.
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        // The bounds start inside out, so the first point replaces both of them.
        for (Vec3 p : tb.ground.positions) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        // The plain is drawn out to the horizon but only solid near the road: a craft that
        // jumps a wall lands within a few dozen metres, and the solid part is a fine grid.
        const float drawnMargin = 400, solidMargin = 100;
        // The margin counts on both sides: a road 300 wide gives a drawn plain of 1100 and a solid
        // one of 500.
        Vec3 size{hi.x - lo.x + 2 * drawnMargin, 0, hi.z - lo.z + 2 * drawnMargin};
        Vec3 solid{hi.x - lo.x + 2 * solidMargin, 0, hi.z - lo.z + 2 * solidMargin};
        SceneObject& terrain = child(root, "Terrain", "Terrain");
        // Lies 1.5 below the lowest road point, so the plain does not cut through the road
        // surface.
        terrain.transform().setPosition({(lo.x + hi.x) / 2, lo.y - 1.5f, (lo.z + hi.z) / 2});
        // Collides as a fine triangle grid, not one huge box or a few huge triangles: contacts
        // against shapes tens of metres across lose accuracy, so fast craft slipped through
        // and hover heights wobbled. The drawn plain can stay coarse.
        int cellsX = static_cast<int>(solid.x / 8.0f) + 1;
        // Adding one after the division keeps cells no larger than 8: a length of 500 gives 63
        // cells of about 7.9.
        int cellsZ = static_cast<int>(solid.z / 8.0f) + 1;
        std::vector<Vec3> corners;
        std::vector<int> idx;
        flatGrid(solid.x, solid.z, cellsX, cellsZ, corners, idx);
        terrain.addComponent<MeshCollider>().setTriangles(std::move(corners), std::move(idx));
        addVisual(terrain, shapes::plane(size.x, size.z, 24, 24), terrainColour);
    }
}

void TrackBuilder::paintGround(SceneObject& ground, Colour surface) {
    auto* renderer = ground.getComponent<MeshRenderer>();
    // Does nothing before the track is built, since the seed below comes from it.
    if (!renderer || !track_) return;
    dressing::RoadLook look;
    look.surface = surface;
    look.lines = markingColour;
    look.markings = roadMarkings;
    // Keeps the low 32 bits of the hash, so one track gets the same seed on every load.
    look.seed = std::uint32_t(track_->hash);
    // Replaces the groundColour that buildObjects gave the renderer; the surface colour now comes
    // from the texture alone.
    renderer->colour = Colour::white();
    renderer->texture = &roadTextureFor(look);
}

void TrackBuilder::buildDressing(SceneObject& root, SceneObject& ground) {
    const trackgen::TrackBuild& tb = *track_;
    paintGround(ground, groundColour);

    SceneObject& dressed = child(root, "Dressing");
    if (kerbs) addLit(child(dressed, "Kerbs"), dressing::kerbs(tb, kerbColour));
    if (roadMarkings) addLit(child(dressed, "StartLine"), dressing::startLine(tb));
    if (finishArch) {
        dressing::Arch arch = dressing::finishArch(tb, wallHeight_, archColour, glowColour);
        // Lit posts and unlit glow need different renderer settings, so the glow goes on a child
        // object of its own. The roadside below is split in the same way.
        SceneObject& a = child(dressed, "FinishArch");
        addLit(a, std::move(arch.posts));
        addGlow(child(a, "Glow"), std::move(arch.glow));
    }
    // A negative spacing counts as none, just like 0.
    if (postSpacing > 0) {
        dressing::Roadside side =
            dressing::roadside(tb, wallHeight_, postSpacing, postColour, glowColour);
        SceneObject& r = child(dressed, "Roadside");
        addLit(r, std::move(side.poles));
        addGlow(child(r, "Markers"), std::move(side.bands));
        addGlow(child(r, "Lamps"), std::move(side.lamps));
    }
}

void TrackBuilder::Awake() {
    if (!track_) return;
    const auto& grid = track_->grid;
    auto place = [](SceneObject* o, const trackgen::Pose& pose) {
        // A reference without an object is skipped, but its slot is not given to the next one.
        if (!o) return;
        o->transform().setPosition(pose.position);
        o->transform().setRotation(pose.rotation);
    };
    // Stops at the shorter list: surplus objects keep the pose they had, and surplus slots stay
    // empty.
    for (size_t i = 0; i < std::min(placeOnGrid.size(), grid.size()); ++i)
        place(placeOnGrid[i].get(), grid[i]);
    // The test is needed because back() on an empty grid is undefined.
    if (!grid.empty())
        for (auto& o : placeOnLastSlot) place(o.get(), grid.back());
    // The last-slot objects count as one place, since they all stand on the same spot. With five
    // objects in placeOnGrid, some in placeOnLastSlot and five slots, 6 are wanted: the shortage
    // is logged, and the last-slot objects share slot 5 with the fifth.
    const size_t wanted = placeOnGrid.size() + (placeOnLastSlot.empty() ? 0 : 1);
    if (wanted > grid.size())
        logLine("Track " + description + ": " + std::to_string(wanted) + " start places for " +
                std::to_string(grid.size()) + " grid slots");
}

}  // namespace ardun
