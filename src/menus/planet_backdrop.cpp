#include "menus/planet_backdrop.hpp"

#include <cctype>
#include <cmath>

#include "menus/planet_look.hpp"
#include "menus/planet_scenery.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/core/types.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/environment.hpp"
#include "platform/present/light_component.hpp"

namespace ardun {

namespace {

// The diorama is built for a flat view: fog starts behind the level buttons and swallows
// no more than a third of the body in the sky.
constexpr float kFogStart = 40;
constexpr float kFogEnd = 220;

}  // namespace

std::string PlanetBackdrop::OnFieldsRead() {
    if (Planet < 0 || Planet > kPlanetCount)
        return "Planet must be 0 (all) or 1.." + std::to_string(kPlanetCount);
    std::string error;
    const auto* all = planetsOf(SceneLoader::loadingScenesDir(), error);
    if (!all) return error;
    planets_ = *all;
    for (int p = 1; p <= kPlanetCount; ++p) {
        if (Planet != 0 && p != Planet) continue;
        float x = Planet == 0 ? float(p - 1) * PageSpacing : 0;
        SceneObject& page =
            gameObject().scene()->createObject(planets_[size_t(p - 1)].name, &gameObject());
        // A page meets its neighbours edge to edge; a planet on its own reaches past any
        // screen's sides.
        buildPlanetScenery(page, planets_[size_t(p - 1)], {x, 0, 0},
                           Planet == 0 ? PageSpacing / 2 : PageSpacing);
    }
    return {};
}

int PlanetBackdrop::shownPlanet() const {
    if (Planet != 0) return Planet;
    auto* cam = findObjectOfType<CameraComponent>();
    float x = cam ? cam->transform().position().x - transform().position().x : 0;
    int p = int(std::lround(x / PageSpacing)) + 1;
    return std::clamp(p, 1, kPlanetCount);
}

void PlanetBackdrop::Start() {
    if (ApplyLook) applyLook(shownPlanet());
}

void PlanetBackdrop::LateUpdate() {
    if (ApplyLook && shownPlanet() != applied_) applyLook(shownPlanet());
}

void PlanetBackdrop::applyLook(int planet) {
    applied_ = planet;
    if (planets_.empty()) return;
    const ardun::Planet& p = planets_[size_t(planet - 1)];
    applyPlanetSky(*gameObject().scene(), p);
    // The diorama's own fog distances, not the race's.
    if (auto* env = findObjectOfType<Environment>()) {
        env->fogStart = kFogStart;
        env->fogEnd = kFogEnd;
    }
    if (auto* t = TitleText.get()) {
        t->text = "PLANET " + std::to_string(planet) + "  " + p.name;
        for (auto& c : t->text) c = char(std::toupper(static_cast<unsigned char>(c)));
        t->color = p.accent;
    }
    if (auto* t = SubtitleText.get()) t->text = p.subtitle;
}

void PlanetBackdrop::describe(TypeBuilder<PlanetBackdrop>& t) {
    t.field("Planet", &PlanetBackdrop::Planet)
        .field("PageSpacing", &PlanetBackdrop::PageSpacing)
        .field("ApplyLook", &PlanetBackdrop::ApplyLook)
        .field("TitleText", &PlanetBackdrop::TitleText)
        .field("SubtitleText", &PlanetBackdrop::SubtitleText);
}

}  // namespace ardun
