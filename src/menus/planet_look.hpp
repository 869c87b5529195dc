// A race scene's planet: the sky, fog, ambient light and sun of scenes/planets.json, the
// colours of the track's ground, walls and surrounding plain, and the objective panel's title
// ("LEVEL 6  -  FROSTVEIL"). The planet follows from the scene's level number (levels 1-4
// race on the first, 5-8 on the second, ...), so every race scene of a planet looks alike
// without copying its colours.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

struct Planet;

// Gives a scene the planet's sky colour, fog colour, ambient light and sun.
void applyPlanetSky(Scene& scene, const Planet& planet);

class PlanetLook : public Component {
  public:
    // 1..4; 0 takes it from the level number in the scene's name.
    int Planet = 0;
    Ref<ui::Text> TitleText;
    // The track whose "Ground", "LeftWall", "RightWall" and "Terrain" take the planet's colours.
    Ref<SceneObject> Track;

    std::string OnFieldsRead() override;
    void Awake() override;

    static void describe(TypeBuilder<PlanetLook>& t);

  private:
    std::string scenesDir_;  // the folder the scene was loaded from, for its planets file
};

}  // namespace ardun
