// A light. A sun shines along its object's forward axis (the scene's first active sun is
// used); point and spot lights sit at their object, spots shining along its forward axis.
// Switch a light on and off with setEnabled().
#pragma once

#include <string_view>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

enum class LightKind { Sun, Point, Spot };

template <>
struct EnumNames<LightKind> {
    static constexpr std::string_view names[] = {"sun", "point", "spot"};
};

class LightComponent : public Component {
  public:
    LightKind kind = LightKind::Point;
    Colour colour = Colour::white();
    float intensity = 1;
    float range = 10;      // point and spot: no light beyond this distance
    float spotAngle = 30;  // full cone angle, degrees

    static void describe(TypeBuilder<LightComponent>& t);
    void Awake() override;
};

}  // namespace ardun
