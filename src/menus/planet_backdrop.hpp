// A planet's backdrop for a menu screen, built from scenes/planets.json while the scene
// loads: one planet, or all four side by side one page apart (the level selection). With
// `ApplyLook` it also gives the scene the sky, fog, ambient light and sun of the planet the
// camera looks at, and names that planet in the title texts.
#pragma once

#include <string>
#include <vector>

#include "menus/planets.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class PlanetBackdrop : public Component {
  public:
    int Planet = 1;          // 1..4; 0 builds all four, planet p centred at x = (p-1) × spacing
    float PageSpacing = 22;  // the level selection's camera jump per page
    bool ApplyLook = true;
    Ref<ui::Text> TitleText;     // "PLANET 2  FROSTVEIL"
    Ref<ui::Text> SubtitleText;  // "THE CRYSTAL ICE FIELDS"

    std::string OnFieldsRead() override;
    void Start() override;
    void LateUpdate() override;

    // The planet (1..4) the main camera is looking at.
    int shownPlanet() const;

    static void describe(TypeBuilder<PlanetBackdrop>& t);

  private:
    void applyLook(int planet);

    std::vector<ardun::Planet> planets_;
    int applied_ = 0;
};

}  // namespace ardun
