// The scene's view: the active camera with the lowest depth renders. Game code may change
// fieldOfView every frame; the next drawn frame uses it.
#pragma once

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/render/camera.hpp"

namespace ardun {

class CameraComponent : public Component {
  public:
    float fieldOfView = 60;  // vertical, degrees
    float nearPlane = 0.3f;
    float farPlane = 1000;
    // Used when the scene has no Environment (whose sky colour wins otherwise).
    Colour clearColour{0.1f, 0.1f, 0.15f, 1};
    float depth = 0;  // lower renders first; the lowest active camera is the one drawn
    // > 0: an orthographic view this many units above and below the centre (see Camera).
    float orthographicSize = 0;
    float orthographicMinHalfWidth = 0;

    static void describe(TypeBuilder<CameraComponent>& t);
    void Awake() override;

    // The render camera at this object's world position and rotation (looking along +z).
    Camera renderCamera() const;
    Mat4 viewMatrix() const { return renderCamera().viewMatrix(); }
    Mat4 projectionMatrix(float aspect) const { return renderCamera().projectionMatrix(aspect); }
};

}  // namespace ardun
