#include "platform/physics/lazy_mesh_shape.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/core/cache_file.hpp"

namespace ardun {

namespace {

// A triangle whose plane passes this far clear of the query box cannot come into contact:
// Bullet makes contacts only a few centimetres out.
constexpr float kClearOfPlane = 0.25f;

// A triangle this far clear of a box collider along one of the box's axes or the
// triangle's normal cannot come into contact either. Bullet reaches the box's margin plus
// its contact threshold (a few centimetres for a craft) past the surfaces.
constexpr float kClearOfBox = 0.2f;

// The pair Bullet's narrow phase is working on, while it is.
struct PairInQuery {
    const btCollisionObject* a = nullptr;
    const btCollisionObject* b = nullptr;
};
thread_local PairInQuery tPair;

// A box in the mesh's own space: centre, axes and half extents (with the margin, which
// Bullet keeps inside the box).
struct MeshSpaceBox {
    btVector3 centre, axis[3];
    float half[3];
};

// The box the mesh `meshObject` is being queried for, when the other party of the pair in
// the narrow phase is a box collider or a compound of exactly one box.
bool boxForQuery(const btCollisionShape* mesh, MeshSpaceBox& out) {
    const btCollisionObject* meshObject = nullptr;
    const btCollisionObject* other = nullptr;
    if (tPair.a && tPair.a->getCollisionShape() == mesh) {
        meshObject = tPair.a;
        other = tPair.b;
    } else if (tPair.b && tPair.b->getCollisionShape() == mesh) {
        meshObject = tPair.b;
        other = tPair.a;
    }
    if (!meshObject || !other) return false;
    const btCollisionShape* s = other->getCollisionShape();
    btTransform t = other->getWorldTransform();
    if (s->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        auto* compound = static_cast<const btCompoundShape*>(s);
        if (compound->getNumChildShapes() != 1) return false;
        t = t * compound->getChildTransform(0);
        s = compound->getChildShape(0);
    }
    if (s->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    const btVector3 half = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
    const btTransform inMesh = meshObject->getWorldTransform().inverse() * t;
    out.centre = inMesh.getOrigin();
    for (int i = 0; i < 3; ++i) {
        out.axis[i] = inMesh.getBasis().getColumn(i);
        out.half[i] = half[i];
    }
    return true;
}

// The tree hands on every triangle in a node that meets the box, most of which lie beside
// or below it. Those whose box misses the query box, or whose plane passes clear of it (a
// banked road under a hovering craft), are dropped here: Bullet's contact search would
// drop them too, after a costlier test of its own.
struct TrianglesNearBox : btTriangleCallback {
    btTriangleCallback* next;
    btVector3 min, max, centre, half;
    bool haveBox = false;
    MeshSpaceBox box;

    // Separating axes of the box and the triangle: the triangle's normal and the box's
    // three axes. Missing the edge pairs only lets a few more triangles through.
    bool clearOfBox(const btVector3* tri, const btVector3& n) const {
        const btVector3 d = box.centre - tri[0];
        float reach = kClearOfBox * n.length();
        for (int i = 0; i < 3; ++i) reach += box.half[i] * std::fabs(n.dot(box.axis[i]));
        if (std::fabs(n.dot(d)) > reach) return true;
        for (int i = 0; i < 3; ++i) {
            const btVector3& a = box.axis[i];
            const float c = a.dot(box.centre);
            const float p0 = a.dot(tri[0]) - c, p1 = a.dot(tri[1]) - c, p2 = a.dot(tri[2]) - c;
            const float r = box.half[i] + kClearOfBox;
            if (std::min(p0, std::min(p1, p2)) > r || std::max(p0, std::max(p1, p2)) < -r)
                return true;
        }
        return false;
    }

    void processTriangle(btVector3* tri, int part, int index) override {
        if (!TestTriangleAgainstAabb2(tri, min, max)) return;
        const btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
        const float reach = half.x() * std::fabs(n.x()) + half.y() * std::fabs(n.y()) +
                            half.z() * std::fabs(n.z()) + kClearOfPlane * n.length();
        if (std::fabs(n.dot(centre - tri[0])) > reach) return;
        if (haveBox && clearOfBox(tri, n)) return;
        next->processTriangle(tri, part, index);
    }
};

// The first part of a mesh as Bullet keeps it, locked for reading while this lives.
struct MeshPart {
    explicit MeshPart(const btStridingMeshInterface& m) : mesh(m) {
        mesh.getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, vertexStride,
                                              &indices, indexStride, faces, indexType, 0);
    }
    ~MeshPart() { mesh.unLockReadOnlyVertexBase(0); }
    MeshPart(const MeshPart&) = delete;
    MeshPart& operator=(const MeshPart&) = delete;
    // Float corners and int indices, as the mesh colliders make them.
    bool plain() const { return vertexType == PHY_FLOAT && indexType == PHY_INTEGER; }
    const float* corner(int face, int j) const {
        const int* c = reinterpret_cast<const int*>(indices + size_t(face) * indexStride);
        return reinterpret_cast<const float*>(vertices + size_t(c[j]) * vertexStride);
    }

    const btStridingMeshInterface& mesh;
    const unsigned char* vertices = nullptr;
    const unsigned char* indices = nullptr;
    int vertexCount = 0, vertexStride = 0, indexStride = 0, faces = 0;
    PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
};

// The mesh with its bounds worked out here in one pass over its corners. Bullet would find
// them by walking every triangle six times, once per direction; the result is the same to
// the bit: per axis the lowest and highest corner, the first one met on a tie.
btStridingMeshInterface* withBounds(btStridingMeshInterface* mesh) {
    if (mesh->hasPremadeAabb() || mesh->getNumSubParts() != 1) return mesh;
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    {
        const MeshPart part(*mesh);
        if (!part.plain() || part.faces <= 0) return mesh;
        const btVector3& scale = mesh->getScaling();
        for (int f = 0; f < part.faces; ++f)
            for (int j = 0; j < 3; ++j) {
                const float* v = part.corner(f, j);
                for (int i = 0; i < 3; ++i) {
                    const float c = v[i] * scale[i];
                    if (c > hi[i]) hi[i] = c;
                    if (c < lo[i]) lo[i] = c;
                }
            }
    }
    mesh->setPremadeAabb(lo, hi);
    return mesh;
}

}  // namespace

LazyMeshShape::LazyMeshShape(btStridingMeshInterface* mesh)
    : btBvhTriangleMeshShape(withBounds(mesh), true, false) {}

void LazyMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                        const btVector3& aabbMax) const {
    ensureTree();
    TrianglesNearBox near;
    near.next = callback;
    near.min = aabbMin;
    near.max = aabbMax;
    near.centre = (aabbMin + aabbMax) * 0.5f;
    near.half = (aabbMax - aabbMin) * 0.5f;
    near.haveBox = boxForQuery(this, near.box);
    btBvhTriangleMeshShape::processAllTriangles(&near, aabbMin, aabbMax);
}

namespace {

// Trees of smaller meshes are built each time: that is about as quick as reading a file.
constexpr int kTreeCachedFrom = 1000;  // triangles

constexpr cache_file::Kind kTreeKind{{'A', 'R', 'D', 'B', 'V', 'H', 'T', '1'},
                                     2u << 16 | BT_BULLET_VERSION,
                                     "a collision tree file"};
// The tree is read where it lies in the mapped file, and Bullet wants it 16-byte aligned: the
// payload opens with this many bytes, so that the tree starts 32 bytes into the file.
constexpr size_t kTreePad = 12;

std::mutex gDirLock;
std::optional<std::string> gDir;
std::atomic<int> gRead{0};

}  // namespace

LazyMeshShape::~LazyMeshShape() {
    if (!treeFile_) return;
    // Bullet builds a tree read in place as its base class; it is ended as what it is.
    treeInPlace_->~btQuantizedBvh();
    treeFile_.reset();
}

void LazyMeshShape::setCollisionCacheDir(std::optional<std::string> dir) {
    std::lock_guard<std::mutex> hold(gDirLock);
    gDir = std::move(dir);
}

std::string LazyMeshShape::collisionCacheDir() {
    std::lock_guard<std::mutex> hold(gDirLock);
    if (gDir) return *gDir;
    const std::string root = cache_file::root();
    return root.empty() ? root : (std::filesystem::path(root) / "collision").string();
}

int LazyMeshShape::treesRead() { return gRead.load(); }

// The tree is lasting state of the shape, the same whenever it is built or read.
void LazyMeshShape::ensureTree() const {
    auto* self = const_cast<LazyMeshShape*>(this);
    if (self->getOptimizedBvh()) return;
    std::string dir;
    if (m_meshInterface->getNumSubParts() == 1 &&
        MeshPart(*m_meshInterface).faces >= kTreeCachedFrom)
        dir = collisionCacheDir();
    if (dir.empty()) {
        self->buildOptimizedBvh();
        return;
    }
    const std::uint64_t key = treeKey();
    const std::string file =
        (std::filesystem::path(dir) / fmt::format("{:016x}.tree", key)).string();
    if (self->readTree(file, key)) return;
    self->buildOptimizedBvh();
    writeTree(file, key);
}

// Everything the tree is made from: the triangles as Bullet reads them, their scaling and
// the kind of tree; and what its layout in memory depends on.
std::uint64_t LazyMeshShape::treeKey() const {
    cache_file::Hasher h;
    h.value(kTreeKind.format);
    h.value(std::uint32_t(sizeof(void*)));
    h.value(std::uint32_t(sizeof(btOptimizedBvh)));
    h.value(std::uint32_t(sizeof(btQuantizedBvhNode)));
    h.value(std::uint32_t(sizeof(btOptimizedBvhNode)));
    h.value(usesQuantizedAabbCompression());
    const btVector3& scale = m_meshInterface->getScaling();
    for (int i = 0; i < 3; ++i) h.value(float(scale[i]));
    const MeshPart part(*m_meshInterface);
    for (int v : {part.vertexCount, part.vertexStride, part.indexStride, part.faces,
                  int(part.vertexType), int(part.indexType)})
        h.value(v);
    h.bytes(part.vertices, size_t(part.vertexCount) * size_t(part.vertexStride));
    h.bytes(part.indices, size_t(part.faces) * size_t(part.indexStride));
    return h.finish();
}

namespace {

// Bullet keeps the fields that size a serialised tree protected; this names them, so that
// they can be read from a file before Bullet trusts them.
struct TreeFields : btQuantizedBvh {
    using btQuantizedBvh::m_bvhAabbMax;
    using btQuantizedBvh::m_bvhAabbMin;
    using btQuantizedBvh::m_bvhQuantization;
    using btQuantizedBvh::m_curNodeIndex;
    using btQuantizedBvh::m_subtreeHeaderCount;
    using btQuantizedBvh::m_traversalMode;
    using btQuantizedBvh::m_useQuantization;
};

// A header field of the serialised tree at `data`, at the place it has in Bullet's class.
template <class T>
void readField(const unsigned char* data, T btQuantizedBvh::*field, void* out, size_t size) {
    static const btQuantizedBvh probe;
    const auto* base = reinterpret_cast<const unsigned char*>(&probe);
    std::memcpy(out, data + (reinterpret_cast<const unsigned char*>(&(probe.*field)) - base), size);
}
template <class T>
T field(const unsigned char* data, T btQuantizedBvh::*f) {
    T v;
    readField(data, f, &v, sizeof v);
    return v;
}

bool finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// The nodes a subtree rooted at `node` spans: one for a leaf, its escape index otherwise.
std::int64_t spanOf(const btQuantizedBvhNode& node) {
    const std::int64_t v = node.m_escapeIndexOrTriangleIndex;
    return v >= 0 ? 1 : -v;
}

// Whether the serialised tree in `data` is one Bullet can walk without reading past it or
// past the mesh: Bullet takes its counts and indices as they are, so a file edited behind
// a correct checksum would otherwise send it anywhere. The header's counts must give
// exactly the data's size, the nodes must form one binary tree whose every escape index
// spans its subtree, every leaf must name one of the mesh's `faces` triangles, and every
// subtree header must name a subtree of the tree.
std::string treeError(const unsigned char* data, size_t size, int faces) {
    if (size < sizeof(btQuantizedBvh)) return "too short for a tree";
    unsigned char quantized = 0;
    readField(data, &TreeFields::m_useQuantization, &quantized, 1);
    const int nodeCount = field(data, &TreeFields::m_curNodeIndex);
    const int subtreeCount = field(data, &TreeFields::m_subtreeHeaderCount);
    int mode = -1;  // read as a number: the file may hold any
    readField(data, &TreeFields::m_traversalMode, &mode, sizeof mode);
    if (quantized != 1) return "not a quantised tree";
    if (nodeCount < 1 || nodeCount > 2 * std::int64_t(faces)) return "node count out of range";
    if (subtreeCount < 1 || subtreeCount > nodeCount) return "subtree count out of range";
    if (mode < btQuantizedBvh::TRAVERSAL_STACKLESS || mode > btQuantizedBvh::TRAVERSAL_RECURSIVE)
        return "unknown traversal mode";
    for (auto f :
         {&TreeFields::m_bvhAabbMin, &TreeFields::m_bvhAabbMax, &TreeFields::m_bvhQuantization})
        if (!finite(field(data, f))) return "bounds not finite";
    const size_t nodesAt =
        sizeof(btQuantizedBvh) + btQuantizedBvh::getAlignmentSerializationPadding();
    const size_t subtreesAt = nodesAt + size_t(nodeCount) * sizeof(btQuantizedBvhNode);
    if (subtreesAt + size_t(subtreeCount) * sizeof(btBvhSubtreeInfo) != size)
        return "counts do not match the size";

    const auto node = [&](std::int64_t i) {
        btQuantizedBvhNode n;
        std::memcpy(&n, data + nodesAt + size_t(i) * sizeof n, sizeof n);
        return n;
    };
    // Each entry: a subtree's root and the nodes it must span.
    std::vector<std::pair<std::int64_t, std::int64_t>> open{{0, nodeCount}};
    while (!open.empty()) {
        const auto [at, span] = open.back();
        open.pop_back();
        const btQuantizedBvhNode n = node(at);
        if (spanOf(n) != span) return "escape index does not span its subtree";
        if (n.isLeafNode()) {
            if (n.getPartId() != 0 || n.getTriangleIndex() >= faces)
                return "leaf names a triangle the mesh does not have";
            continue;
        }
        if (span < 3) return "inner node without two children";
        const std::int64_t left = spanOf(node(at + 1));
        if (left > span - 2) return "escape index does not span its subtree";
        open.push_back({at + 1, left});
        open.push_back({at + 1 + left, span - 1 - left});
    }
    for (int i = 0; i < subtreeCount; ++i) {
        btBvhSubtreeInfo info;
        std::memcpy(&info, data + subtreesAt + size_t(i) * sizeof info, sizeof info);
        if (info.m_rootNodeIndex < 0 || info.m_rootNodeIndex >= nodeCount ||
            spanOf(node(info.m_rootNodeIndex)) != info.m_subtreeSize)
            return "subtree header names no subtree";
    }
    return {};
}

}  // namespace

// The tree is taken in place from a private mapping of the file: Bullet writes only its own
// few fields at the start of it, which then live in a copy of that page.
bool LazyMeshShape::readTree(const std::string& file, std::uint64_t key) {
    std::string why;
    std::unique_ptr<cache_file::Mapping> mapped = cache_file::map(file, kTreeKind, key, &why, true);
    if (!mapped) return false;
    const std::span<unsigned char> payload = mapped->writablePayload();
    if (payload.size() <= kTreePad) return false;
    unsigned char* at = payload.data() + kTreePad;
    if (reinterpret_cast<std::uintptr_t>(at) % 16 != 0) return false;
    if (!treeError(at, payload.size() - kTreePad, MeshPart(*m_meshInterface).faces).empty())
        return false;
    btQuantizedBvh* tree =
        btQuantizedBvh::deSerializeInPlace(at, unsigned(payload.size() - kTreePad), false);
    if (!tree) return false;
    // The shape asks for Bullet's derived tree type, which adds nothing to the base class's
    // data; Bullet's own deSerializeInPlace hands the base over in the same way.
    setOptimizedBvh(reinterpret_cast<btOptimizedBvh*>(tree), getLocalScaling());
    treeInPlace_ = tree;
    treeFile_ = std::move(mapped);
    gRead.fetch_add(1);
    return true;
}

// A tree that cannot be kept is built again next time; nothing else depends on it.
void LazyMeshShape::writeTree(const std::string& file, std::uint64_t key) const {
    const btOptimizedBvh* tree = const_cast<LazyMeshShape*>(this)->getOptimizedBvh();
    const unsigned size = tree->calculateSerializeBufferSize();
    // Serialised 16 bytes in, where it is aligned, and written from the pad before it.
    auto* buffer = static_cast<unsigned char*>(btAlignedAlloc(16 + size, 16));
    unsigned char* pad = buffer + 16 - kTreePad;
    std::memset(pad, 0, kTreePad);
    if (tree->serializeInPlace(buffer + 16, size, false)) {
        std::string why;
        cache_file::write(file, kTreeKind, key,
                          std::span<const unsigned char>(pad, kTreePad + size), &why);
    }
    btAlignedFree(buffer);
}

void LazyMeshShape::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                 const btDispatcherInfo& info) {
    tPair.a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    tPair.b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    tPair = {};
}

}  // namespace ardun
