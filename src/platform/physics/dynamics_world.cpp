#include "platform/physics/dynamics_world.hpp"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>

namespace ardun {

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                             btConstraintSolver* solver, btCollisionConfiguration* config,
                             bool bodyIslandPass)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config),
      bodyIslandPass_(bodyIslandPass) {}

// Contacts depend only on where things are, and that is known as soon as the step before
// ends: the detection for the coming step may run then, beside the game's own work.
void DynamicsWorld::performDiscreteCollisionDetection() {
    if (detected) {
        detected = false;
        return;
    }
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
}

// Without continuous collision Bullet works out each body's next pose here only to throw it
// away: what is left is what it does to the bodies' hit fractions.
void DynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    if (getDispatchInfo().m_useContinuous) {
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        return;
    }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        m_nonStaticRigidBodies[i]->setHitFraction(1.f);
}

void DynamicsWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
    islandsFull_ = true;
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* o) {
    islandsFull_ = true;
    btDiscreteDynamicsWorld::removeCollisionObject(o);
}

void DynamicsWorld::addRigidBody(btRigidBody* body) {
    islandsFull_ = true;
    btDiscreteDynamicsWorld::addRigidBody(body);
}

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    islandsFull_ = true;
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
}

void DynamicsWorld::removeRigidBody(btRigidBody* body) {
    islandsFull_ = true;
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

// Bullet's island pass writes every collision object's island tag, companion and hit
// fraction each step, though for the static colliders (all but the bodies here) they come out
// the same every time: tag -1, companion -2, fraction 1. Nothing else writes them: the solver
// marks only the bodies it solves. Touching every collider each step was the dearest part of
// a step, the worker threads reading the same colliders as they find pairs. So after objects
// come or go (and while there are constraints or predictive contacts, which Bullet's pass
// also unites) Bullet's own pass runs; otherwise the same pass runs over the bodies alone.
void DynamicsWorld::calculateSimulationIslands() {
    if (islandsFull_ || m_constraints.size() > 0 || m_predictiveManifolds.size() > 0 ||
        !bodyIslandPass_) {
        btDiscreteDynamicsWorld::calculateSimulationIslands();
        // Only rigid bodies may move: every other object keeps what Bullet gave it.
        islandsFull_ = false;
        for (int i = 0; i < m_collisionObjects.size(); ++i)
            if (!btRigidBody::upcast(m_collisionObjects[i]) &&
                !m_collisionObjects[i]->isStaticOrKinematicObject())
                islandsFull_ = true;
        return;
    }
    bodyIslands();
}

// Bullet's island pass over the bodies alone, numbered in the order of the collision objects
// as Bullet numbers them.
void DynamicsWorld::bodyIslands() {
    btSimulationIslandManager& islands = *getSimulationIslandManager();
    islandBodies_.clear();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        islandBodies_.push_back(m_nonStaticRigidBodies[i]);
    std::sort(islandBodies_.begin(), islandBodies_.end(),
              [](const btRigidBody* a, const btRigidBody* b) {
                  return a->getWorldArrayIndex() < b->getWorldArrayIndex();
              });
    int index = 0;
    for (btRigidBody* b : islandBodies_) {
        if (!b->isStaticOrKinematicObject()) b->setIslandTag(index++);
        b->setCompanionId(-1);
        b->setHitFraction(1.f);
    }
    islands.initUnionFind(index);
    islands.findUnions(getDispatcher(), this);
    index = 0;
    for (btRigidBody* b : islandBodies_) {
        if (!b->isStaticOrKinematicObject()) {
            b->setIslandTag(islands.getUnionFind().find(index));
            islands.getUnionFind().getElement(index).m_sz = b->getWorldArrayIndex();
            b->setCompanionId(-1);
            ++index;
        } else {
            b->setIslandTag(-1);
            b->setCompanionId(-2);
        }
    }
}

// Bullet looks through every collision object for the kinematic bodies; they are all among
// the moving ones.
void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

}  // namespace ardun
