// Bullet's dynamics world with the few changes the game's physics makes to how it steps: a
// step's collision detection may already have been done ahead of it, no predictive contacts
// are worked out (there is no continuous collision), and the island pass can go over the
// bodies alone. Private to src/platform/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace ardun {

class DynamicsWorld : public btDiscreteDynamicsWorld {
  public:
    // With `bodyIslandPass`, Bullet's island pass runs over the bodies alone while no objects
    // come or go (see calculateSimulationIslands).
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* config,
                  bool bodyIslandPass);

    // The coming step's collision detection is done: the step takes its contacts as they are.
    bool detected = false;

    void performDiscreteCollisionDetection() override;
    void createPredictiveContacts(btScalar timeStep) override;
    void addCollisionObject(btCollisionObject* o, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* o) override;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;
    void calculateSimulationIslands() override;
    void saveKinematicState(btScalar timeStep) override;

  private:
    void bodyIslands();

    const bool bodyIslandPass_;
    bool islandsFull_ = true;  // objects came or went: Bullet's own pass runs next
    std::vector<btRigidBody*> islandBodies_;
};

}  // namespace ardun
