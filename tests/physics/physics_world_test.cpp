/*
 * Drives PhysicsWorld through small scenes built in code and compares poses, velocities and
 * received events with values worked out by hand or taken from another run. The flow is to build
 * objects, bring them to life, advance the scene by fixed steps and read results back through
 * Rigidbody, Transform or the EventLog components. Code that has to act inside a step, just before
 * physics, goes in an EveryStep component. The determinism and cache tests instead run a whole
 * scene several times and require pose text that is identical to the bit. The collision cache
 * folder is a process-wide setting, so the tests that set it clear it again at the end.
 */
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../cache_edit.hpp"
#include "physics_scene.hpp"
#include "platform/core/worker_pool.hpp"

namespace ardun::testing {
namespace {

// Must equal the frame time PhysicsScene::step passes to runFrame, since the expected values below
// count one physics step per frame.
constexpr float kDt = 0.02f;

TEST(PhysicsWorld, BoxFallsOntoGroundAndRests) {
    PhysicsScene s;
    s.staticBox("Ground", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody& box = s.bodyBox("Box", {0, 3, 0});
    // 25 steps are 0.5 s, in which free fall covers about 1.2 m. The box has 2.5 m to go before it
    // touches, so it is still in the air with a speed near 4.9 m/s.
    s.step(25);
    EXPECT_LT(box.transform().position().y, 3.0f - 0.5f);  // it fell
    EXPECT_LT(box.velocity().y, -1.0f);
    // Four seconds in all, enough to land and settle. The ground's top is at y = 0, so the centre
    // of a 1 m box rests at 0.5.
    s.step(175);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f);
    EXPECT_LT(box.velocity().length(), 0.05f);
    EXPECT_NEAR(angleBetween(box.transform().rotation(), Quat{}), 0.0f, 1.0f);
}

TEST(PhysicsWorld, OneStepOfEachForceMode) {
    struct Case {
        ForceMode mode;
        float expectedVx;  // force 10 on mass 2 for one 0.02 s step
    };
    // Expected speeds are 0.1, 0.2, 5 and 10 m/s. Mass divides only Force and Impulse, and the
    // step length scales only Force and Acceleration, so a mode handled as another gives a
    // different number.
    for (Case c : {Case{ForceMode::Force, 10.0f / 2 * kDt}, Case{ForceMode::Acceleration, 10 * kDt},
                   Case{ForceMode::Impulse, 10.0f / 2}, Case{ForceMode::VelocityChange, 10}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PhysicsScene s;
        Rigidbody& rb = s.bodyBox("Box", {});
        rb.mass = 2;
        rb.useGravity = false;
        auto& push = rb.gameObject().addComponent<EveryStep>();
        int steps = 0;
        // The counter limits the push to the first step, so that the second step can show whether
        // a force lingers.
        push.fn = [&] {
            if (steps++ == 0) rb.addForce({10, 0, 0}, c.mode);
        };
        s.step();
        EXPECT_NEAR(rb.velocity().x, c.expectedVx, 1e-4f);
        // The new velocity moves the body within the same step: Force gives 0.1 m/s and so 0.002
        // m. An integrator that moved the body before updating its velocity would leave it at 0.
        EXPECT_NEAR(rb.transform().position().x, c.expectedVx * kDt, 1e-5f);
        s.step();  // nothing added: the velocity holds (no drag)
        EXPECT_NEAR(rb.velocity().x, c.expectedVx, 1e-4f);
    }
}

TEST(PhysicsWorld, RelativeForceFollowsTheBodyAxes) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Box", {});
    rb.useGravity = false;
    rb.transform().setRotation(Quat::euler(0, 90, 0));  // forward is +x
    // The push repeats on every step, but only one is taken: 50 on a mass of 1 for 0.02 s gives 1
    // m/s, along world x because the body is turned.
    rb.gameObject().addComponent<EveryStep>().fn = [&] { rb.addRelativeForce({0, 0, 50}); };
    s.step();
    EXPECT_NEAR(rb.velocity().x, 50 * kDt, 1e-4f);
    EXPECT_NEAR(rb.velocity().z, 0, 1e-4f);
}

TEST(PhysicsWorld, ForceAtAnOffsetPointSpinsTheBody) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Box", {}, {2, 1, 4});
    rb.useGravity = false;
    // Damping would take a little off the spin and miss the tight tolerance below.
    rb.angularDrag = 0;
    int steps = 0;
    rb.gameObject().addComponent<EveryStep>().fn = [&] {
        if (steps++ == 0) rb.addForceAtPosition({0, 0, 10}, {1, 0, 0});
    };
    s.step();
    // Torque r x F = (1,0,0) x (0,0,10) = (0,-10,0).
    Vec3 inertia = rb.inertiaTensor();
    // For the 2 x 1 x 4 box this is 20 / 12 = 1.667, so the spin expected next is -10 / 1.667 *
    // 0.02 = -0.12 rad/s. The unequal sides also catch swapped axes.
    EXPECT_NEAR(inertia.y, 1.0f / 12 * (2 * 2 + 4 * 4), 1e-3f);  // box of mass 1
    EXPECT_NEAR(rb.angularVelocity().y, -10 / inertia.y * kDt, 1e-4f);
    EXPECT_NEAR(rb.angularVelocity().x, 0, 1e-5f);
    EXPECT_NEAR(rb.velocity().z, 10 * kDt, 1e-4f);
    // The same push at the centre gives no spin.
    PhysicsScene s2;
    Rigidbody& centred = s2.bodyBox("Box", {});
    centred.useGravity = false;
    centred.gameObject().addComponent<EveryStep>().fn = [&] {
        centred.addForceAtPosition({0, 0, 10}, centred.worldCenterOfMass());
    };
    s2.step();
    EXPECT_NEAR(centred.angularVelocity().length(), 0, 1e-6f);
}

TEST(PhysicsWorld, BodyTurnsAboutItsCentreOfMass) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Box", {0, 0, 0});
    rb.useGravity = false;
    rb.angularDrag = 0;
    // Puts the centre of mass 1 m from the object's origin, so that turning about the wrong point
    // shows up as a shift of the centre.
    rb.setCenterOfMass({0, 0, 1});
    rb.setAngularVelocity({0, 2, 0});
    s.step();
    EXPECT_NEAR(distance(rb.worldCenterOfMass(), {0, 0, 1}), 0, 1e-4f);
    // 40 steps at 2 rad/s turn the body by 1.6 rad, about 92 degrees.
    s.step(39);
    // Turned about (0,0,1): the centre stays, the object's origin swings on a unit circle.
    EXPECT_NEAR(distance(rb.worldCenterOfMass(), {0, 0, 1}), 0, 1e-3f);
    Vec3 p = rb.transform().position();
    EXPECT_NEAR(distance(p, {0, 0, 1}), 1, 1e-3f);
    // The distance of 1 above also holds for a body that never turned. This check shows that the
    // origin really moved: the chord for 1.6 rad is about 1.43 m.
    EXPECT_GT(distance(p, {0, 0, 0}), 0.5f);
    EXPECT_NEAR(rb.centerOfMass().z, 1, 1e-6f);
    EXPECT_NEAR(rb.getPointVelocity(rb.worldCenterOfMass()).length(), 0, 1e-3f);
}

TEST(PhysicsWorld, AutomaticCentreOfMassIsTheCollidersCentre) {
    PhysicsScene s;
    SceneObject& o = s.object("Body");
    auto& rb = o.addComponent<Rigidbody>();
    // No centre of mass is set by hand, so it has to come from the collider's offset. Gravity
    // stays on, but the fall is along y and only z is compared.
    o.addComponent<BoxCollider>().center = {0, 0, 2};
    s.live(o);
    s.step();
    EXPECT_NEAR(rb.centerOfMass().z, 2, 1e-5f);
    EXPECT_NEAR(rb.worldCenterOfMass().z, 2, 1e-3f);
}

TEST(PhysicsWorld, AngularVelocityIsClampedEveryStep) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Box", {});
    rb.useGravity = false;
    rb.maxAngularVelocity = 2;
    // Far more than the limit allows: a unit cube of mass 1 has an inertia of 1/6, so each step
    // would add 500 * 6 * 0.02 = 60 rad/s without the clamp.
    rb.gameObject().addComponent<EveryStep>().fn = [&] { rb.addTorque({0, 500, 0}); };
    for (int i = 0; i < 10; ++i) {
        s.step();
        EXPECT_LE(rb.angularVelocity().length(), 2 + 1e-4f);
    }
    // The limit caps the spin and keeps its direction; a clamp that stopped the body would pass
    // the loop above but fail here.
    EXPECT_NEAR(rb.angularVelocity().y, 2, 1e-3f);
}

TEST(PhysicsWorld, DragDampsVelocityPerStep) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Box", {});
    rb.useGravity = false;
    rb.drag = 5;
    rb.setVelocity({10, 0, 0});
    s.step();
    // Drag divides the speed: 10 / 1.1 = 9.091. The tolerance is tight enough to tell this from 10
    // * (1 - 0.1) = 9 and from exponential decay, 9.048.
    EXPECT_NEAR(rb.velocity().x, 10 / (1 + kDt * 5), 1e-3f);
}

TEST(PhysicsWorld, TimeScaleZeroTakesNoStep) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Box", {0, 5, 0});
    s.rt.setTimeScale(0);
    // Frames still run here, but no simulated time passes. The comparisons are exact because a
    // body that is not stepped must not change at all.
    s.step(10);
    EXPECT_EQ(rb.transform().position().y, 5);
    EXPECT_EQ(rb.velocity().y, 0);
    s.rt.setTimeScale(1);
    s.step();
    EXPECT_LT(rb.velocity().y, 0);
}

TEST(PhysicsWorld, TeleportedBodyKeepsItsNewPlace) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Box", {});
    rb.useGravity = false;
    rb.setVelocity({1, 0, 0});
    s.step();
    // The written transform has to replace the simulated position before the next step, while the
    // velocity is kept: 10 + 1 * 0.02 = 10.02. A world that ignored the write would put the body
    // at 0.04.
    rb.transform().setPosition({10, 0, 0});
    s.step();
    EXPECT_NEAR(rb.transform().position().x, 10 + kDt, 1e-4f);
    // Moved and pushed at its centre in the same step: the push does not spin it.
    bool moveNow = true;
    // Here the move and the push both come after the last step and before the next. If the push
    // were measured from the old centre near x = 10, its lever arm would be about 60 m and the
    // body would spin.
    rb.gameObject().addComponent<EveryStep>().fn = [&] {
        if (!moveNow) return;
        moveNow = false;
        rb.transform().setPosition({-50, 0, 0});
        rb.addForceAtPosition({0, 100, 0}, {-50, 0, 0});
    };
    s.step();
    EXPECT_NEAR(rb.transform().position().x, -50 + kDt, 1e-4f);
    EXPECT_NEAR(rb.angularVelocity().length(), 0, 1e-5f);
    EXPECT_NEAR(rb.velocity().y, 100 * kDt, 1e-4f);
}

TEST(PhysicsWorld, KinematicBodyFollowsItsTransformAndPushes) {
    PhysicsScene s;
    Rigidbody& pusher = s.bodyBox("Pusher", {-2, 0, 0});
    pusher.isKinematic = true;
    Rigidbody& box = s.bodyBox("Box", {0, 0, 0});
    box.useGravity = false;
    // The pusher moves 1.5 m in all, from -2 to -0.5, so its front face ends at x = 0. A 1 m box
    // ahead of it then has its centre near 0.5; the bound of 0.3 leaves room for some overlap.
    for (int i = 0; i < 30; ++i) {
        pusher.transform().translate({0.05f, 0, 0});
        s.step();
    }
    EXPECT_NEAR(pusher.transform().position().x, -0.5f, 1e-4f);
    EXPECT_GT(box.transform().position().x, 0.3f);  // pushed along
}

// ---- triggers ----

struct TriggerScene : PhysicsScene {
    // These point at components owned by the scene's objects. They must not be used once the
    // object they belong to has been destroyed.
    EventLog* gateLog;
    EventLog* ballLog;
    Rigidbody* ball;
    // The gate is a 2 m cube about the origin and the ball's radius is 0.25, so a ball travelling
    // along x overlaps it while its centre lies between -1.25 and 1.25.
    TriggerScene(Vec3 ballAt, Vec3 ballVelocity) {
        SceneObject& gate = object("Gate");
        auto& box = gate.addComponent<BoxCollider>();
        box.size = {2, 2, 2};
        box.isTrigger = true;
        gateLog = &gate.addComponent<EventLog>();
        live(gate);
        SceneObject& b = object("Ball", ballAt);
        ball = &b.addComponent<Rigidbody>();
        ball->useGravity = false;
        b.addComponent<SphereCollider>().radius = 0.25f;
        ballLog = &b.addComponent<EventLog>();
        live(b);
        ball->setVelocity(ballVelocity);
    }
};

using Lines = std::vector<std::string>;

TEST(PhysicsTriggers, BodyPassingThroughEntersAndExitsOnce) {
    TriggerScene s({-4, 0, 0}, {5, 0, 0});
    s.step(30);  // at x = -1: inside
    EXPECT_EQ(s.gateLog->lines, Lines{"enter Ball"});
    EXPECT_EQ(s.ballLog->lines, Lines{"enter Gate"});
    // 60 more steps carry the ball 6 m on to x = 5, well past the gate's far side. The steps spent
    // inside must add no further lines.
    s.step(60);
    EXPECT_EQ(s.gateLog->lines, (Lines{"enter Ball", "exit Ball"}));
    EXPECT_EQ(s.ballLog->lines, (Lines{"enter Gate", "exit Gate"}));
    EXPECT_NEAR(s.ball->velocity().x, 5, 1e-4f);  // a trigger does not push
}

TEST(PhysicsTriggers, LeavingTheWorldInsideSendsExitToTheOtherParty) {
    enum class How { DeactivateBody, DestroyBody, DisableCollider, DeactivateTrigger };
    for (How how :
         {How::DeactivateBody, How::DestroyBody, How::DisableCollider, How::DeactivateTrigger}) {
        SCOPED_TRACE(static_cast<int>(how));
        TriggerScene s({0, 0, 0}, {});
        // The enter event has to be in the log before the overlap is broken, or there would be
        // nothing to exit from.
        s.step(2);
        ASSERT_EQ(s.gateLog->lines, Lines{"enter Ball"});
        // Fetched before the switch because one case destroys the object; after that only the
        // deactivated case uses this reference again.
        SceneObject& ball = s.ball->gameObject();
        switch (how) {
            case How::DeactivateBody:
                ball.setActive(false);
                break;
            case How::DestroyBody:
                s.rt.destroy(ball);
                break;
            case How::DisableCollider:
                ball.getComponent<SphereCollider>()->setEnabled(false);
                break;
            case How::DeactivateTrigger:
                s.gateLog->gameObject().setActive(false);
                break;
        }
        s.step(3);
        // The side that was switched off hears nothing more, while the ball, still active, is told
        // that the gate is gone.
        if (how == How::DeactivateTrigger) {
            EXPECT_EQ(s.gateLog->lines, Lines{"enter Ball"});
            EXPECT_EQ(s.ballLog->lines, (Lines{"enter Gate", "exit Gate"}));
        } else {
            EXPECT_EQ(s.gateLog->lines, (Lines{"enter Ball", "exit Ball"}));
            // Only the collider is off here, so the ball's object is still active and gets its own
            // exit. In the destroyed case the ball's log belongs to the destroyed object, so it is
            // not read.
            if (how == How::DisableCollider) {
                EXPECT_EQ(s.ballLog->lines, (Lines{"enter Gate", "exit Gate"}));
            }
        }
        if (how == How::DeactivateBody) {
            s.ball->setVelocity({3, 0, 0});  // ignored while out of the world
            ball.setActive(true);
            s.step();
            // Exact zero is right because gravity is off: neither a velocity from before nor the
            // one set while inactive may come back with the body.
            EXPECT_EQ(s.ball->velocity(), Vec3{});
            // Coming back inside the gate counts as a new overlap, so a second enter follows the
            // exit.
            EXPECT_EQ(s.gateLog->lines, (Lines{"enter Ball", "exit Ball", "enter Ball"}));
        }
    }
}

TEST(PhysicsTriggers, StaticCollidersInStaticTriggersReportNothing) {
    PhysicsScene s;
    // Neither object has a Rigidbody. They overlap from the start, so silence here comes from both
    // being static and not from a missed overlap.
    SceneObject& gate = s.staticBox("Gate", {}, {4, 4, 4}, true);
    auto& log = gate.addComponent<EventLog>();
    SceneObject& post = s.staticBox("Post", {0, 0, 0}, {1, 1, 1});
    auto& postLog = post.addComponent<EventLog>();
    s.step(5);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(postLog.lines.empty());
}

TEST(PhysicsTriggers, KinematicBodyIsReported) {
    PhysicsScene s;
    SceneObject& gate = s.staticBox("Gate", {}, {2, 2, 2}, true);
    auto& log = gate.addComponent<EventLog>();
    Rigidbody& rb = s.bodyBox("Cart", {-3, 0, 0}, {0.5f, 0.5f, 0.5f});
    rb.isKinematic = true;
    // The cart goes from -3 to 3 in steps of 0.1 and overlaps the gate while its centre is within
    // 1.25 of the middle, so one enter and one exit are due.
    for (int i = 0; i < 60; ++i) {
        rb.transform().translate({0.1f, 0, 0});
        s.step();
    }
    EXPECT_EQ(log.lines, (Lines{"enter Cart", "exit Cart"}));
}

TEST(PhysicsTriggers, BodyOfSeveralCollidersEntersOnce) {
    PhysicsScene s;
    SceneObject& gate = s.staticBox("Gate", {}, {4, 4, 4}, true);
    auto& gateLog = gate.addComponent<EventLog>();
    SceneObject& car = s.object("Car", {0, 0, 0});
    auto& rb = car.addComponent<Rigidbody>();
    rb.useGravity = false;
    car.addComponent<BoxCollider>();
    auto& carLog = car.addComponent<EventLog>();
    // The child has no Rigidbody of its own, so its sphere belongs to the car's body. Both
    // colliders are inside the gate, and events counted per collider would give two enters.
    SceneObject& nose = s.object("Nose", {0, 0, 1}, &car);
    nose.addComponent<SphereCollider>();
    s.live(car);
    s.step(3);
    EXPECT_EQ(gateLog.lines.size(), 1u);
    EXPECT_EQ(carLog.lines, Lines{"enter Gate"});
    EXPECT_EQ(nose.getComponent<SphereCollider>()->attachedRigidbody(), &rb);
}

// ---- collisions ----

TEST(PhysicsCollisions, LandingBeginsOneCollisionWithVelocityAndNormal) {
    PhysicsScene s;
    SceneObject& ground = s.staticBox("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& groundLog = ground.addComponent<EventLog>();
    Rigidbody& box = s.bodyBox("Box", {0, 1.5f, 0});
    auto& boxLog = box.gameObject().addComponent<EventLog>();
    // Three seconds, most of it at rest: contact that merely continues must not be reported as
    // another hit.
    s.step(150);
    ASSERT_EQ(boxLog.lines, Lines{"hit Ground"});
    ASSERT_EQ(groundLog.lines, Lines{"hit Box"});
    // Seen from the box, the relative velocity is the other side's minus its own: 0 - (-4.43) =
    // +4.43. The normal points from the ground towards the box, and a static collider has no
    // rigidbody to give.
    const Collision& onBox = boxLog.collisions[0];
    EXPECT_EQ(onBox.collider, ground.getComponent<BoxCollider>());
    EXPECT_EQ(onBox.rigidbody, nullptr);
    EXPECT_EQ(onBox.transform, &ground.transform());
    // Fell 1 m: about sqrt(2 g h) = 4.4 m/s; the ground comes up at the box.
    EXPECT_NEAR(onBox.relativeVelocity.y, 4.43f, 0.3f);
    ASSERT_FALSE(onBox.contacts.empty());
    for (auto& c : onBox.contacts) {
        EXPECT_NEAR(c.normal.y, 1, 1e-3f);
        EXPECT_NEAR(c.point.y, 0, 0.05f);
    }
    // The same contact seen from the ground, so the velocity and the normal change sign and the
    // rigidbody is the box's.
    const Collision& onGround = groundLog.collisions[0];
    EXPECT_EQ(onGround.rigidbody, &box);
    EXPECT_NEAR(onGround.relativeVelocity.y, -4.43f, 0.3f);
    EXPECT_NEAR(onGround.contacts[0].normal.y, -1, 1e-3f);
}

// Triangles are dropped before Bullet's contact test when they lie clear of the box itself,
// and a craft's pair with a mesh is passed over while nothing of the mesh is near (known once
// rays have sorted the mesh, hence the ray every step). A craft turned across the world's
// axes, its box on a child, falling onto a mesh placed and turned in the world, must still
// land and rest on it.
TEST(PhysicsCollisions, TurnedBoxOnAChildRestsOnAPlacedMesh) {
    PhysicsScene s;
    // A floor with a tall fin at one corner, so that the mesh's bounds hold the craft from the
    // start while its triangles are far below.
    SceneObject& ground = s.object("Ground", {3, 1, -2});
    ground.transform().setRotation(Quat::angleAxis(30, {0, 1, 0}));
    // The first two triangles are the floor, at world height 1 once placed. The third is the fin,
    // which raises the mesh's bounds to y = 13, above the craft's start at 6.
    ground.addComponent<MeshCollider>().setTriangles(
        {{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {9, 0, 9}, {10, 12, 10}},
        {0, 2, 1, 1, 2, 3, 4, 5, 3});
    s.live(ground);
    SceneObject& prober = s.object("Prober");
    prober.addComponent<EveryStep>().fn = [] {
        RaycastHit hit;
        // The ray ends at y = 40, above the whole mesh, and its result is unused. It is cast only
        // so that the mesh gets sorted for rays.
        physicsRaycast({-20, 50, -20}, {0, -1, 0}, 10, hit);
    };
    s.live(prober);
    SceneObject& craft = s.object("Craft", {3, 6, -2});
    craft.transform().setRotation(Quat::angleAxis(45, {0, 1, 0}));
    craft.addComponent<Rigidbody>();
    SceneObject& hull = s.object("Hull", {}, &craft);
    // Overrides the world position given by object(), so the box sits off the craft's origin and
    // its offset turns with the craft.
    hull.transform().setLocalPosition({0, -0.2f, 0.3f});
    hull.addComponent<BoxCollider>().size = {2.6f, 0.6f, 5};
    auto& log = craft.addComponent<EventLog>();
    s.live(craft);
    s.step(200);
    EXPECT_EQ(log.lines, Lines{"hit Ground"});
    // The floor is at y = 1 and half the hull's height is 0.3, so the hull's centre rests at 1.3
    // and the craft's origin 0.2 above that.
    EXPECT_NEAR(hull.transform().position().y, 1.3f, 0.05f);
    EXPECT_LT(craft.getComponent<Rigidbody>()->velocity().length(), 0.05f);
}

// The narrow phase shares its pairs out among the worker threads; contacts made and lost
// on several threads at once must leave the solver what one thread alone leaves it.
TEST(PhysicsCollisions, APileComesDownTheSameOnAnyNumberOfThreads) {
    // Each call builds a fresh scene with the same input, so the thread count is the only
    // difference between runs.
    auto run = [](int threads) {
        PhysicsScene s(withThreads(threads));
        s.groundMesh("Ground", 10, 0, 8);
        std::vector<Rigidbody*> boxes;
        // The start heights climb from 1 to 17.9 m and the turns differ, so the boxes arrive one
        // after another and keep making and losing contacts during the 3 s.
        for (int i = 0; i < 14; ++i) {
            const float x = float(i % 3) * 0.7f - 0.7f, z = float(i % 2) * 0.6f;
            Rigidbody& b =
                s.bodyBox("Box" + std::to_string(i), {x, 1.0f + 1.3f * i, z}, {1, 0.6f, 0.8f});
            b.transform().setRotation(Quat::angleAxis(17.0f * i, {0.3f, 1, 0.2f}));
            boxes.push_back(&b);
        }
        // One thrown across the pile as it lands.
        Rigidbody& thrown = s.bodyBox("Thrown", {-8, 1.5f, 0});
        thrown.setVelocity({9, 2, 0.5f});
        boxes.push_back(&thrown);
        std::string poses;
        for (int step = 0; step < 150; ++step) {
            s.step();
            // Poses are kept for every step, not just the last, so a run that strays for a moment
            // and then settles in the same place still fails.
            poses += poseLines(boxes);
        }
        return poses;
    };
    // The run without workers is the reference. One worker and the shared pool's own count must
    // then match it as text, which means to the last bit.
    const std::string alone = run(0);
    EXPECT_EQ(run(1), alone);
    EXPECT_EQ(run(WorkerPool::shared().threads()), alone);
}

// Bullet's island pass run over the bodies alone steps a world exactly as Bullet's own pass
// over every object does: boxes piling up (islands merging and parting), a kinematic body
// pushing into them, static walls and a trigger, and a box taken away midway.
TEST(PhysicsCollisions, IslandsOverTheBodiesAloneStepAsBulletsOwnPass) {
    auto run = [](bool bodiesAlone) {
        PhysicsTuning tuning;
        tuning.bodyIslandPass = bodiesAlone;
        PhysicsScene s(tuning);
        s.groundMesh("Ground", 10, 0, 8);
        s.staticBox("Wall", {4, 1, 0}, {0.5f, 2, 6});
        s.staticBox("Zone", {0, 1, 0}, {3, 2, 3}, true);
        std::vector<Rigidbody*> boxes;
        for (int i = 0; i < 10; ++i) {
            Rigidbody& b = s.bodyBox("Box" + std::to_string(i),
                                     {float(i % 2) * 0.8f, 0.8f + 1.2f * i, float(i % 3) * 0.3f});
            b.transform().setRotation(Quat::angleAxis(23.0f * i, {0.2f, 1, 0.4f}));
            boxes.push_back(&b);
        }
        Rigidbody& pusher = s.bodyBox("Pusher", {-6, 0.6f, 0}, {1, 1, 1});
        pusher.isKinematic = true;
        SceneObject& director = s.object("Director");
        int step = 0;
        // Runs before each physics step and drives both changes from one counter, so the two runs
        // see them at the same step. The pusher goes from -6 to 1 over the 140 steps, and box 3
        // leaves at step 70, while the pusher is at -2.5.
        director.addComponent<EveryStep>().fn = [&] {
            ++step;
            pusher.transform().setPosition({-6 + 0.05f * step, 0.6f, 0});
            if (step == 70) boxes[3]->gameObject().setActive(false);
        };
        s.live(director);
        std::string poses;
        for (int k = 0; k < 140; ++k) {
            s.step();
            poses += poseLines(boxes);
        }
        return poses;
    };
    EXPECT_EQ(run(true), run(false));
}

// A big mesh's collision tree is kept on disk and read back the next time; a damaged file
// is passed over and written anew. The tree read back is the one that was built: bodies
// come to rest on it exactly as they did.
TEST(PhysicsCollisions, BigMeshTreesAreKeptOnDiskAndReadBackTheSame) {
    namespace fs = std::filesystem;
    auto run = [] {
        PhysicsScene s;
        s.groundMesh("Ground", 20, 0, 24);  // 1152 triangles
        Rigidbody& box = s.bodyBox("Box", {0.3f, 2, -0.4f});
        box.transform().setRotation(Quat::angleAxis(25, {1, 0.4f, 0.2f}));
        std::string poses;
        for (int step = 0; step < 80; ++step) {
            s.step();
            poses += poseLines({&box});
        }
        return poses;
    };
    const fs::path dir = fs::path(::testing::TempDir()) / "ardun-physics-trees";
    // Call this only after a run has created the folder: directory_iterator throws when the path
    // does not exist.
    auto files = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path());
        return found;
    };
    expectCacheRoundTrip(dir, run, &PhysicsWorld::treesReadFromCache, files);
}

// A tree file whose checksum is right but whose nodes were edited, or something other than
// a file at the tree's path: the tree is built again, never walked by Bullet or waited on,
// and bodies land on it as on the tree built.
TEST(PhysicsCollisions, EditedTreesAndOtherThingsAtThePathAreRebuilt) {
    namespace fs = std::filesystem;
    auto run = [] {
        PhysicsScene s;
        s.groundMesh("Ground", 20, 0, 24);  // 1152 triangles
        Rigidbody& box = s.bodyBox("Box", {0.3f, 2, -0.4f});
        std::string poses;
        for (int step = 0; step < 60; ++step) {
            s.step();
            poses += poseLines({&box});
        }
        return poses;
    };
    const fs::path dir = fs::path(::testing::TempDir()) / "ardun-physics-edited-trees";
    fs::remove_all(dir);
    PhysicsWorld::setCollisionCacheDir(dir.string());
    const std::string built = run();
    // With exactly one entry in the folder, the first one the iterator gives below must be the
    // tree file.
    ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    const fs::path file = fs::directory_iterator(dir)->path();
    std::vector<unsigned char> good;
    // Changes nothing in the payload; the edit hook is used only to take a copy, from which each
    // damaged version below starts.
    test::editCachePayload(file, [&](std::vector<unsigned char>& p) { good = p; });

    // The payload: a pad of 12 bytes, Bullet's tree object, its nodes, its subtree headers.
    const size_t nodes = 12 + sizeof(btQuantizedBvh);
    const auto nodeAt = [&](size_t i) { return nodes + i * sizeof(btQuantizedBvhNode); };
    const auto index = [&](size_t i) {
        return nodeAt(i) + offsetof(btQuantizedBvhNode, m_escapeIndexOrTriangleIndex);
    };
    // Bullet stores a triangle index, zero or more, in a leaf and a negated escape count in an
    // inner node, so the first non-negative value marks a leaf. Nodes are laid out depth first,
    // which makes the node just before the first leaf its parent.
    size_t leaf = 0;
    while (test::getAt<int>(good, index(leaf)) < 0) ++leaf;
    struct Edit {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> apply;
    };
    // The values lie well outside the tree: the mesh has 1152 triangles, so 5000 names none, and a
    // binary tree with that many leaves has 2303 nodes, far fewer than the million the root is
    // told to skip.
    const Edit edits[] = {
        {"a leaf past the mesh's triangles", [&](auto& p) { test::putAt(p, index(leaf), 5000); }},
        {"the root escaping past the end", [&](auto& p) { test::putAt(p, index(0), -1000000); }},
        {"an inner node escaping to itself", [&](auto& p) { test::putAt(p, index(leaf - 1), -1); }},
        {"a subtree header past the nodes",
         [&](auto& p) {
             // The subtree headers end the payload, so counting back one header from its end finds
             // the last of them.
             test::putAt(
                 p,
                 p.size() - sizeof(btBvhSubtreeInfo) + offsetof(btBvhSubtreeInfo, m_rootNodeIndex),
                 1 << 30);
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        // Restoring the good bytes first keeps to one fault at a time, and leaves `good` itself
        // untouched for the next edit.
        test::editCachePayload(file, [&](std::vector<unsigned char>& p) {
            p = good;
            e.apply(p);
        });
        // The counter runs on across scenes, so only its change matters: no increase means the
        // edited file was refused, and one more after the next run means the rewritten file was
        // accepted.
        const int read = PhysicsWorld::treesReadFromCache();
        EXPECT_EQ(run(), built);
        EXPECT_EQ(PhysicsWorld::treesReadFromCache(), read);
        EXPECT_EQ(run(), built);  // from the file written anew
        EXPECT_EQ(PhysicsWorld::treesReadFromCache(), read + 1);
    }
    // Only the result and the unchanged read count are required here, not that a new file takes
    // the place. The pipe matters because opening one for reading normally blocks until something
    // opens it for writing, which would hang the run.
    for (test::NotAFile what : {test::NotAFile::folder, test::NotAFile::pipe}) {
        SCOPED_TRACE(what == test::NotAFile::folder ? "a folder" : "a pipe");
        test::replaceWith(file, what);
        const int read = PhysicsWorld::treesReadFromCache();
        EXPECT_EQ(run(), built);
        EXPECT_EQ(PhysicsWorld::treesReadFromCache(), read);
    }
    // The folder is set on the class rather than on a scene, so without this later tests would go
    // on using it.
    PhysicsWorld::setCollisionCacheDir(std::nullopt);
    fs::remove_all(dir);
}

TEST(PhysicsCollisions, MoreContactsThanThePoolsHoldStillWork) {
    PhysicsScene s;
    s.staticBox("Ground", {0, -0.5f, 0}, {80, 1, 80});
    std::vector<Rigidbody*> boxes;
    // 32 columns by 20 rows, 2 m apart, so the 1 m boxes never touch each other. Each drops 0.2 m
    // and needs its own contact with the ground; one left without would fall through and fail its
    // height check.
    for (int i = 0; i < 640; ++i)
        boxes.push_back(&s.bodyBox("Box" + std::to_string(i),
                                   {float(i % 32) * 2 - 31, 0.7f, float(i / 32) * 2 - 19}));
    s.step(60);
    for (Rigidbody* b : boxes) EXPECT_NEAR(b->transform().position().y, 0.5f, 0.03f);
}

TEST(PhysicsCollisions, TwoBodiesMeetingTellBothObjects) {
    PhysicsScene s;
    Rigidbody& a = s.bodyBox("A", {-2, 0, 0});
    Rigidbody& b = s.bodyBox("B", {2, 0, 0});
    a.useGravity = b.useGravity = false;
    a.setVelocity({3, 0, 0});
    b.setVelocity({-3, 0, 0});
    auto& la = a.gameObject().addComponent<EventLog>();
    auto& lb = b.gameObject().addComponent<EventLog>();
    // The faces start 3 m apart and close at 6 m/s, so they meet after 0.5 s, or 25 steps, leaving
    // time for the events to arrive.
    s.step(40);
    ASSERT_EQ(la.lines, Lines{"hit B"});
    ASSERT_EQ(lb.lines, Lines{"hit A"});
    // For A this is B's velocity minus its own, -3 - 3 = -6, and the normal points from B back
    // towards A.
    EXPECT_NEAR(la.collisions[0].relativeVelocity.x, -6, 0.1f);
    EXPECT_NEAR(la.collisions[0].contacts[0].normal.x, -1, 1e-3f);
    EXPECT_EQ(la.collisions[0].rigidbody, &b);
}

TEST(PhysicsCollisions, ChildColliderEventsReachTheBodyObjectToo) {
    PhysicsScene s;
    s.staticBox("Ground", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject& car = s.object("Car", {0, 1, 0});
    car.addComponent<Rigidbody>();
    auto& carLog = car.addComponent<EventLog>();
    // object() takes a world position, so the hull lies exactly on the car's origin and not 1 m
    // above it. That is why the car itself ends at 0.5.
    SceneObject& hull = s.object("Hull", {0, 1, 0}, &car);
    hull.addComponent<BoxCollider>();
    auto& hullLog = hull.addComponent<EventLog>();
    s.live(car);
    s.step(60);
    EXPECT_EQ(carLog.lines, Lines{"hit Ground"});
    EXPECT_EQ(hullLog.lines, Lines{"hit Ground"});
    EXPECT_NEAR(car.transform().position().y, 0.5f, 0.05f);  // the child rests on the ground
}

TEST(PhysicsCollisions, ResizedColliderTakesEffect) {
    PhysicsScene s;
    s.staticBox("Ground", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody& box = s.bodyBox("Box", {0, 0.5f, 0});
    s.step(20);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f);
    // A plain field write with no call to announce it, so the world has to notice the new size by
    // itself. The larger box starts 1 m deep in the ground and must be pushed out until its centre
    // is at 1.5.
    box.getComponent<BoxCollider>()->size = {3, 3, 3};
    s.step(60);
    EXPECT_NEAR(box.transform().position().y, 1.5f, 0.03f);
}

}  // namespace
}  // namespace ardun::testing

namespace ardun::testing {
namespace {

TEST(PhysicsWorld, SurvivingBodyJoinsTheNextScene) {
    PhysicsScene s;
    Rigidbody& rb = s.bodyBox("Keeper", {0, 2, 0});
    // Without this the box would go away with the old scene when setScene replaces it.
    s.rt.dontDestroyOnLoad(rb.gameObject());
    s.staticBox("OldGround", {0, -0.5f, 0}, {20, 1, 20});
    s.step(60);
    EXPECT_NEAR(rb.transform().position().y, 0.5f, 0.03f);

    // The new ground's top is at -3.5 + 0.5 = -3, so the box has to fall 3 m once the old ground
    // is gone and comes to rest at -2.5.
    auto next = std::make_unique<Scene>("Next");
    SceneObject& ground = next->createObject("NewGround");
    ground.transform().setPosition({0, -3.5f, 0});
    ground.addComponent<BoxCollider>().size = {20, 1, 20};
    // The new ground needs no live() call, as it comes to life with its scene. From here on
    // PhysicsScene's own scene pointer still names the old scene, so its object(), scene() and
    // world() must not be used.
    s.rt.setScene(std::move(next));
    s.step(100);
    EXPECT_NEAR(rb.transform().position().y, -2.5f, 0.03f);
    // Asks the runtime for the current scene for that reason. A count of one shows that the box
    // joined the new world once and that the static ground is not counted as a body.
    EXPECT_EQ(s.rt.scene().service<PhysicsWorld>().bodyCount(), 1u);
}

}  // namespace
}  // namespace ardun::testing
