// The race camera: follows the player's vehicle from behind and above, turns with it,
// swings round when it reverses, widens its field of view with speed and rolls with drift.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class CameraComponent;
class Rigidbody;

class OrvaHovercraftCamera : public Component {
  public:
    Ref<Transform> player;

  private:
    Ref<Rigidbody> playerRigid;
    Ref<CameraComponent> cam;

  public:
    float distance = 6;
    float height = 2;
    float heightOffset = 0.75f;
    float heightDamping = 5;
    float rotationDamping = 3;
    bool useSmoothRotation = true;
    float minimumFOV = 50;
    float maximumFOV = 80;

  private:
    float tiltAngle = 0;
    // Set behind the vehicle at its own height and heading on the first frame: a scene that
    // sets the vehicle down on its start grid need not place the camera as well.
    bool placed_ = false;

  public:
    Ref<Transform> Vehicle1;
    Ref<Transform> Vehicle2;
    Ref<Transform> Vehicle3;
    Ref<Transform> Vehicle4;
    Ref<Transform> Vehicle5;

    static void describe(TypeBuilder<OrvaHovercraftCamera>& t);

    void Start() override;
    void Update() override;
    void LateUpdate() override;

    float currentTiltAngle() const { return tiltAngle; }

  private:
    // Picks the followed vehicle by "SelectedVehicleNo"; false when none matches.
    bool choosePlayer(float distanceFirst, float heightFirst, float distanceOther,
                      float heightOther);
};

}  // namespace ardun
