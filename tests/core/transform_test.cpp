#include <gtest/gtest.h>

#include "platform/core/curve.hpp"
#include "platform/core/runtime.hpp"

using namespace ardun;

namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, AxesFollowTheGameConvention) {
    // Positive yaw turns the nose to the right, positive pitch drops it, positive roll lifts
    // the right side... of the x axis toward y.
    expectNear(Quat::euler(0, 90, 0) * Vec3::forward(), {1, 0, 0});
    expectNear(Quat::euler(90, 0, 0) * Vec3::forward(), {0, -1, 0});
    expectNear(Quat::euler(0, 0, 90) * Vec3::right(), {0, 1, 0});
    for (Vec3 e : {Vec3{10, 20, 30}, Vec3{350, 100, 5}, Vec3{80, 0, 270}}) {
        Vec3 back = Quat::euler(e).eulerAngles();
        EXPECT_LT(angleBetween(Quat::euler(back), Quat::euler(e)), 0.1f);
    }
}

TEST(Transform, WorldAndLocalConversionsRoundTripThroughAHierarchy) {
    Scene s("T");
    auto& parent = s.createObject("p");
    auto& child = s.createObject("c", &parent);
    parent.transform().setLocalPosition({10, 0, 0});
    parent.transform().setLocalRotation(Quat::euler(0, 90, 0));
    parent.transform().setLocalScale({2, 2, 2});
    child.transform().setLocalPosition({0, 0, 1});
    expectNear(child.transform().position(), {12, 0, 0});
    expectNear(child.transform().forward(), {1, 0, 0});
    Vec3 p{3, 4, 5};
    expectNear(parent.transform().inverseTransformPoint(parent.transform().transformPoint(p)), p);
    expectNear(parent.transform().transformDirection({0, 0, 1}), {1, 0, 0});
    expectNear(parent.transform().transformVector({0, 0, 1}), {2, 0, 0});
    child.transform().setPosition({0, 0, 0});
    expectNear(child.transform().position(), {0, 0, 0});
    // Reparenting keeps the world pose.
    child.setParent(nullptr);
    expectNear(child.transform().position(), {0, 0, 0});
    expectNear(child.transform().forward(), {1, 0, 0});
    expectNear(child.transform().localScale(), {2, 2, 2});
}

// A craft kept under a group object at the origin must move to the bit as one at the scene
// root: the same pose set and read back through an unturned parent comes back unchanged.
TEST(Transform, AnUnturnedParentChangesNoBitOfAPose) {
    Scene s("T");
    auto& root = s.createObject("root");
    auto& group = s.createObject("group");
    auto& child = s.createObject("c", &group);
    // Turns whose unit quaternions a second normalisation would still change in the last bit.
    const Quat turns[] = {Quat::euler(0.37f, -98.87f, 0.071f), Quat::euler(43.29f, 32.21f, 8.307f),
                          Quat::euler(60.68f, 85.32f, 11.644f)};
    for (const Quat& q : turns) {
        const Vec3 p{6.74f, 0.88f, -27.15f};
        for (Transform* t : {&root.transform(), &child.transform()}) {
            t->setRotation(q);
            t->setPosition(p);
        }
        EXPECT_EQ(child.transform().rotation(), root.transform().rotation());
        EXPECT_EQ(child.transform().position(), root.transform().position());
        EXPECT_EQ(child.transform().forward(), root.transform().forward());
    }
}

TEST(Curve, HermiteBetweenKeysAndClampedEnds) {
    KeyedCurve c({{0, 0, 0, 1}, {1, 1, 1, 0}});
    EXPECT_FLOAT_EQ(c.evaluate(-5), 0);
    EXPECT_FLOAT_EQ(c.evaluate(5), 1);
    EXPECT_NEAR(c.evaluate(0.5f), 0.5f, 1e-6);
    KeyedCurve flat({{0, 0, 0, 0}, {1, 1, 0, 0}});
    EXPECT_NEAR(flat.evaluate(0.25f), 0.15625f, 1e-6);  // smoothstep
    EXPECT_FLOAT_EQ(KeyedCurve().evaluate(3), 0);
}

}  // namespace
