#include "platform/physics/lazy_mesh_shape.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/core/cache_file.hpp"
#include "platform/physics/ray_grid.hpp"

namespace ardun {

namespace {

// A triangle whose plane passes this far clear of the query box cannot come into contact:
// Bullet makes contacts only a few centimetres out.
constexpr float kClearOfPlane = 0.25f;

// A triangle this far clear of a box collider along one of the box's axes or the
// triangle's normal cannot come into contact either. Bullet reaches the box's margin plus
// its contact threshold (a few centimetres for a craft) past the surfaces.
constexpr float kClearOfBox = 0.2f;

// How much wider than the query box the columns are searched.
constexpr float kColumnReach = 0.1f;

// The pair Bullet's narrow phase is working on, while it is.
struct PairInQuery {
    const btCollisionObject* a = nullptr;
    const btCollisionObject* b = nullptr;
    const MeshRays* rays = nullptr;
};
thread_local PairInQuery tPair;

// A box in the mesh's own space: centre, axes and half extents (with the margin, which
// Bullet keeps inside the box).
struct MeshSpaceBox {
    btVector3 centre, axis[3];
    float half[3];
};

// The object of the pair in the narrow phase whose own shape is `mesh`, and the other party.
const btCollisionObject* meshInQuery(const btCollisionShape* mesh,
                                     const btCollisionObject*& other) {
    if (tPair.a && tPair.a->getCollisionShape() == mesh) {
        other = tPair.b;
        return tPair.a;
    }
    if (tPair.b && tPair.b->getCollisionShape() == mesh) {
        other = tPair.a;
        return tPair.b;
    }
    return nullptr;
}

// The box the mesh is being queried for, when the other party of the pair in the narrow
// phase is a box collider or a compound of exactly one box.
bool boxForQuery(const btCollisionObject* meshObject, const btCollisionObject* other,
                 MeshSpaceBox& out) {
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

// The triangles of a mesh that stands still near the query box, found in the rays' columns
// and handed on in the order Bullet's tree hands them on, which is the order of its leaves:
// the contacts come out the same as from the tree. False when the columns do not hold
// this mesh as it is.
bool trianglesFromRays(const btBvhTriangleMeshShape& shape, int rayIndex,
                       const std::vector<std::uint32_t>& leafOrder,
                       const btCollisionObject& meshObject, TrianglesNearBox& near) {
    // The query box in world space, wider by more than Bullet's reach past it (the margins
    // and the contact threshold, centimetres): a triangle the columns leave out can make no
    // contact. Those the tree would hand on besides are dropped by the exact test below.
    const btTransform& t = meshObject.getWorldTransform();
    const btMatrix3x3 abs = t.getBasis().absolute();
    const btVector3 centre = t(near.centre);
    const btVector3 reach =
        btVector3(abs[0].dot(near.half), abs[1].dot(near.half), abs[2].dot(near.half)) +
        btVector3(kColumnReach, kColumnReach, kColumnReach);
    static thread_local std::vector<std::uint32_t> found;
    if (!tPair.rays->trianglesNear(rayIndex, &shape, centre - reach, centre + reach, found))
        return false;
    std::sort(found.begin(), found.end(), [&leafOrder](std::uint32_t a, std::uint32_t b) {
        return leafOrder[a] < leafOrder[b];
    });
    const btStridingMeshInterface& mesh = *shape.getMeshInterface();
    const unsigned char* vertices = nullptr;
    const unsigned char* indices = nullptr;
    int vertexCount = 0, vertexStride = 0, indexStride = 0, faces = 0;
    PHY_ScalarType vertexType, indexType;
    mesh.getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, vertexStride,
                                          &indices, indexStride, faces, indexType, 0);
    const btVector3& scale = mesh.getScaling();
    for (std::uint32_t f : found) {
        const int* corners = reinterpret_cast<const int*>(indices + size_t(f) * indexStride);
        btVector3 tri[3];
        for (int j = 0; j < 3; ++j) {
            const float* v =
                reinterpret_cast<const float*>(vertices + size_t(corners[j]) * vertexStride);
            tri[j].setValue(v[0] * scale.x(), v[1] * scale.y(), v[2] * scale.z());
        }
        near.processTriangle(tri, 0, int(f));
    }
    mesh.unLockReadOnlyVertexBase(0);
    return true;
}

// The mesh with its bounds worked out here in one pass over its corners. Bullet would find
// them by walking every triangle six times, once per direction; the result is the same to
// the bit: per axis the lowest and highest corner, the first one met on a tie.
btStridingMeshInterface* withBounds(btStridingMeshInterface* mesh) {
    if (mesh->hasPremadeAabb() || mesh->getNumSubParts() != 1) return mesh;
    const unsigned char* vertices = nullptr;
    const unsigned char* indices = nullptr;
    int vertexCount = 0, vertexStride = 0, indexStride = 0, faces = 0;
    PHY_ScalarType vertexType, indexType;
    mesh->getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, vertexStride,
                                           &indices, indexStride, faces, indexType, 0);
    if (vertexType == PHY_FLOAT && indexType == PHY_INTEGER && faces > 0) {
        const btVector3& scale = mesh->getScaling();
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (int f = 0; f < faces; ++f) {
            const int* corners = reinterpret_cast<const int*>(indices + size_t(f) * indexStride);
            for (int j = 0; j < 3; ++j) {
                const float* v =
                    reinterpret_cast<const float*>(vertices + size_t(corners[j]) * vertexStride);
                for (int i = 0; i < 3; ++i) {
                    const float c = v[i] * scale[i];
                    if (c > hi[i]) hi[i] = c;
                    if (c < lo[i]) lo[i] = c;
                }
            }
        }
        mesh->setPremadeAabb(lo, hi);
    }
    mesh->unLockReadOnlyVertexBase(0);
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
    const btCollisionObject* other = nullptr;
    const btCollisionObject* meshObject = meshInQuery(this, other);
    near.haveBox = boxForQuery(meshObject, other, near.box);
    if (meshObject && tPair.rays && !leafOrder_.empty() &&
        trianglesFromRays(*this, rayIndex_, leafOrder_, *meshObject, near))
        return;
    btBvhTriangleMeshShape::processAllTriangles(&near, aabbMin, aabbMax);
}

namespace {

// Trees of smaller meshes are built each time: that is about as quick as reading a file.
constexpr int kCachedFrom = 1000;  // triangles

constexpr cache_file::Kind kTreeKind{{'A', 'R', 'D', 'B', 'V', 'H', 'T', '1'},
                                     1u << 16 | BT_BULLET_VERSION, "a collision tree file"};

std::mutex gDirLock;
std::optional<std::string> gDir;
std::atomic<int> gRead{0};

}  // namespace

LazyMeshShape::~LazyMeshShape() {
    if (!treeBuffer_) return;
    getOptimizedBvh()->~btOptimizedBvh();
    btAlignedFree(treeBuffer_);
}

void LazyMeshShape::setTreeCacheDir(std::optional<std::string> dir) {
    std::lock_guard<std::mutex> hold(gDirLock);
    gDir = std::move(dir);
}

std::string LazyMeshShape::treeCacheDir() {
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
    self->obtainTree();
    self->learnLeafOrder();
}

// Bullet walks its tree without a stack (its default, which nothing here changes), visiting
// the nodes in the order they are stored, so it hands on the triangles in the order of their
// leaves. Only for a plain mesh (one part, float corners, int indices) whose leaves name each
// triangle once; any other keeps walking the tree.
void LazyMeshShape::learnLeafOrder() {
    leafOrder_.clear();
    btOptimizedBvh* tree = getOptimizedBvh();
    if (!tree || !tree->isQuantized() || m_meshInterface->getNumSubParts() != 1) return;
    const unsigned char* vertices = nullptr;
    const unsigned char* indices = nullptr;
    int vertexCount = 0, vertexStride = 0, indexStride = 0, faces = 0;
    PHY_ScalarType vertexType, indexType;
    m_meshInterface->getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType,
                                                      vertexStride, &indices, indexStride, faces,
                                                      indexType, 0);
    m_meshInterface->unLockReadOnlyVertexBase(0);
    if (vertexType != PHY_FLOAT || indexType != PHY_INTEGER || faces <= 0) return;
    constexpr std::uint32_t kUnseen = ~std::uint32_t(0);
    std::vector<std::uint32_t> order(size_t(faces), kUnseen);
    std::uint32_t next = 0;
    const QuantizedNodeArray& nodes = tree->getQuantizedNodeArray();
    // The node array may end in a spare node that looks like a leaf of triangle 0.
    for (int i = 0; i < nodes.size() && next < std::uint32_t(faces); ++i) {
        const btQuantizedBvhNode& node = nodes[i];
        if (!node.isLeafNode()) continue;
        const int t = node.getTriangleIndex();
        if (node.getPartId() != 0 || t < 0 || t >= faces || order[size_t(t)] != kUnseen) return;
        order[size_t(t)] = next++;
    }
    if (next == std::uint32_t(faces)) leafOrder_ = std::move(order);
}

void LazyMeshShape::obtainTree() {
    std::string dir;
    if (m_meshInterface->getNumSubParts() == 1) {
        const unsigned char* vertices = nullptr;
        const unsigned char* indices = nullptr;
        int vertexCount = 0, vertexStride = 0, indexStride = 0, faces = 0;
        PHY_ScalarType vertexType, indexType;
        m_meshInterface->getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType,
                                                          vertexStride, &indices, indexStride,
                                                          faces, indexType, 0);
        m_meshInterface->unLockReadOnlyVertexBase(0);
        if (faces >= kCachedFrom) dir = treeCacheDir();
    }
    if (dir.empty()) {
        buildOptimizedBvh();
        return;
    }
    const std::uint64_t key = treeKey();
    const std::string file = (std::filesystem::path(dir) / fmt::format("{:016x}.tree", key)).string();
    if (readTree(file, key)) return;
    buildOptimizedBvh();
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
    const unsigned char* vertices = nullptr;
    const unsigned char* indices = nullptr;
    int vertexCount = 0, vertexStride = 0, indexStride = 0, faces = 0;
    PHY_ScalarType vertexType, indexType;
    m_meshInterface->getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType,
                                                      vertexStride, &indices, indexStride, faces,
                                                      indexType, 0);
    for (int v : {vertexCount, vertexStride, indexStride, faces, int(vertexType), int(indexType)})
        h.value(v);
    h.bytes(vertices, size_t(vertexCount) * size_t(vertexStride));
    h.bytes(indices, size_t(faces) * size_t(indexStride));
    m_meshInterface->unLockReadOnlyVertexBase(0);
    return h.finish();
}

bool LazyMeshShape::readTree(const std::string& file, std::uint64_t key) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    std::string why;
    auto payload = cache_file::read(file, kTreeKind, key, &why);
    if (!payload || payload->empty()) return false;
    void* buffer = btAlignedAlloc(payload->size(), 16);
    std::memcpy(buffer, payload->data(), payload->size());
    btOptimizedBvh* tree =
        btOptimizedBvh::deSerializeInPlace(buffer, unsigned(payload->size()), false);
    if (!tree) {
        btAlignedFree(buffer);
        return false;
    }
    setOptimizedBvh(tree, getLocalScaling());
    treeBuffer_ = buffer;
    gRead.fetch_add(1);
    return true;
}

// A tree that cannot be kept is built again next time; nothing else depends on it.
void LazyMeshShape::writeTree(const std::string& file, std::uint64_t key) const {
    const btOptimizedBvh* tree = const_cast<LazyMeshShape*>(this)->getOptimizedBvh();
    const unsigned size = tree->calculateSerializeBufferSize();
    void* buffer = btAlignedAlloc(size, 16);
    if (tree->serializeInPlace(buffer, size, false)) {
        std::string why;
        cache_file::write(file, kTreeKind, key,
                          std::span<const unsigned char>(static_cast<unsigned char*>(buffer), size),
                          &why);
    }
    btAlignedFree(buffer);
}

void LazyMeshShape::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                 const btDispatcherInfo& info, const MeshRays* rays) {
    tPair.a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    tPair.b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    tPair.rays = rays;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    tPair = {};
}

}  // namespace ardun
