/*
 * Computes world poses from local ones by walking up the parents, and keeps the object tree and
 * its activation state consistent. A Transform stores local values alone and asks its owner for
 * the parent, so a moved parent carries its children along with no update to them. Changes to
 * local values or to the parent must end in touch(), or caches that compare stamps would keep
 * stale poses. Once an object is live, attaching components and switching activity also notify the
 * current Runtime, after the object's own fields are up to date.
 */
#include "platform/core/object.hpp"

#include <algorithm>

#include "platform/core/component.hpp"
#include "platform/core/runtime.hpp"

namespace ardun {

// ---- Transform ----

Transform* Transform::parent() const {
    SceneObject* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

Transform* Transform::root() { return &owner_.root()->transform(); }

const std::shared_ptr<LifeToken>& Transform::lifeToken() const { return owner_.lifeToken(); }

Vec3 Transform::position() const {
    Transform* p = parent();
    return p ? p->transformPoint(localPos_) : localPos_;
}

Quat Transform::rotation() const {
    Transform* p = parent();
    if (!p) return localRot_;
    const Quat turn = p->rotation();
    // Under an unturned parent (a group object at the origin) the rotation stays exactly as
    // set: an object there moves to the bit as it would at the scene root.
    if (turn == Quat::identity()) return localRot_;
    return (turn * localRot_).normalized();
}

Vec3 Transform::lossyScale() const {
    Transform* p = parent();
    return p ? scale(p->lossyScale(), localScale_) : localScale_;
}

void Transform::setPosition(Vec3 p) {
    Transform* par = parent();
    localPos_ = par ? par->inverseTransformPoint(p) : p;
    touch();
}

void Transform::setRotation(Quat q) {
    Transform* par = parent();
    // World rotation is parent * local, so the parent's inverse goes on the left.
    localRot_ = (par ? par->rotation().inverse() * q : q).normalized();
    touch();
}

std::uint64_t Transform::hierarchyStamp() const {
    std::uint64_t s = stamp_;
    for (const SceneObject* o = owner_.parent(); o; o = o->parent())
        s = std::max(s, o->transform_.stamp_);
    return s;
}

Mat4 Transform::localToWorld() const {
    Mat4 local = Mat4::trs(localPos_, localRot_, localScale_);
    Transform* p = parent();
    return p ? p->localToWorld() * local : local;
}

Vec3 Transform::transformPoint(Vec3 local) const {
    // Scale, then turn, then move; inverseTransformPoint undoes these in reverse, starting from
    // the outermost parent.
    Vec3 p = localPos_ + localRot_ * scale(localScale_, local);
    Transform* par = parent();
    return par ? par->transformPoint(p) : p;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    Transform* par = parent();
    Vec3 inParent = par ? par->inverseTransformPoint(world) : world;
    Vec3 d = localRot_.inverse() * (inParent - localPos_);
    // An axis scaled to 0 has lost its coordinate, and 0 is returned for it to keep infinities out
    // of the pose.
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {safeDiv(d.x, localScale_.x), safeDiv(d.y, localScale_.y), safeDiv(d.z, localScale_.z)};
}

Vec3 Transform::transformVector(Vec3 local) const {
    // Subtracting the transformed origin cancels the translation and leaves rotation and scale.
    return transformPoint(local) - transformPoint(Vec3{});
}

Vec3 Transform::inverseTransformVector(Vec3 world) const {
    return inverseTransformPoint(world) - inverseTransformPoint(Vec3{});
}

void Transform::rotate(Vec3 eulerDeg) {
    localRot_ = (localRot_ * Quat::euler(eulerDeg)).normalized();
    touch();
}

void Transform::lookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    // A target within about a millionth of a unit gives no usable direction, so the rotation stays
    // as it is.
    if (d.lengthSquared() > 1e-12f) setRotation(Quat::lookRotation(d, up));
}

size_t Transform::childCount() const { return owner_.children().size(); }

Transform* Transform::child(size_t i) const {
    auto& ch = owner_.children();
    return i < ch.size() ? &ch[i]->transform() : nullptr;
}

Transform* Transform::find(std::string_view path) const {
    SceneObject* o = owner_.findChild(path);
    return o ? &o->transform() : nullptr;
}

void Transform::setParent(Transform* parent, bool keepWorld) {
    owner_.setParent(parent ? &parent->gameObject() : nullptr, keepWorld);
}

// ---- SceneObject ----

SceneObject::SceneObject(Scene* scene, std::string n)
    : name(std::move(n)), scene_(scene), transform_(*this) {}

// This body runs before the members are destroyed, so the object is already marked dead while its
// components go.
SceneObject::~SceneObject() { markDead(); }

bool SceneObject::isDoomed(const Component& c) { return c.destroyPending_; }

Component& SceneObject::attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    // The owner is set before anything else learns of the component, since registration and the
    // runtime callback may ask for it.
    ref.object_ = this;
    components_.push_back(std::move(c));
    // Also drops remembered failures: a getComponent that found nothing before would otherwise go
    // on returning null.
    componentsChanged();
    if (scene_) scene_->registerComponent(&ref);
    if (live_ && activeInHierarchy_) {
        if (Runtime* rt = Runtime::current()) rt->componentAdded(ref);
    }
    return ref;
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // Before the object is live only its own flag is kept; activeInHierarchy stays false until the
    // scene brings it to life.
    if (!live_) return;
    refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::refreshActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_;
    bool changed = now != activeInHierarchy_;
    // Stored before the callbacks, so code they run already sees the new state.
    activeInHierarchy_ = now;
    if (changed && live_) {
        if (Runtime* rt = Runtime::current()) {
            if (now)
                rt->objectActivated(*this);
            else
                rt->objectDeactivated(*this);
        }
    }
    // Copy: activation callbacks may reparent or create children. The state is read again:
    // an Awake that switched its own object off leaves the children off too.
    auto kids = children_;
    for (auto* ch : kids) ch->refreshActiveInHierarchy(activeInHierarchy_);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    // Walks up from the new parent; meeting this object means the parent is one of its own
    // descendants.
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // The world pose is computed through parent_, so it must be read before the links change.
    Vec3 wp = transform_.position();
    Quat wr = transform_.rotation();
    Vec3 ws = transform_.lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    // Needed even without keepWorld: the local values stay, but the world pose changes with the
    // parent.
    transform_.touch();
    if (keepWorld) {
        transform_.setPosition(wp);
        transform_.setRotation(wr);
        Vec3 ps = parent_ ? parent_->transform_.lossyScale() : Vec3::one();
        // A world scale of 2 under a parent scale of 4 becomes a local 0.5. Under a parent scale
        // of 0 no local value can restore it, so the world value is kept as the local one.
        auto safeDiv = [](float a, float b) { return b != 0 ? a / b : a; };
        transform_.setLocalScale({safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)});
    }
    // The new parent may be inactive where the old one was active, or the reverse.
    if (live_) refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

SceneObject* SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* cur = this;
    // For "a/b" the first pass takes "a" and leaves "b"; the second finds no slash and empties the
    // path. An empty path returns this object. There is no going back: if the first "a" has no
    // "b", the result is null even when a second "a" has one.
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto* ch : cur->children_)
            if (ch->name == step && !ch->destroyPending_) {
                next = ch;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(cur);
}

std::string SceneObject::path() const { return parent_ ? parent_->path() + "/" + name : name; }

}  // namespace ardun
