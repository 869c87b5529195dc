/*
 * Colours a race scene while it wakes up. OnFieldsRead notes the scenes folder during loading,
 * then Awake works out the planet, reads its data and passes it on to the sky, the cameras, the
 * track and the title. applyPlanetSky stands apart from the component so that other code can use
 * it on any scene.
 */
#include "menus/planet_look.hpp"

#include <cctype>

#include "menus/planets.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/core/types.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/environment.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "state/scene_names.hpp"
#include "track/track_builder.hpp"

namespace ardun {

namespace {

void recolour(SceneObject* o, Colour c) {
    if (!o) return;
    if (auto* r = o->getComponent<MeshRenderer>()) r->colour = c;
}

// The cast matters: std::toupper is undefined for negative values, which a plain char can hold.
std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void applyPlanetSky(Scene& scene, const Planet& p) {
    if (auto* env = scene.findObjectOfType<Environment>()) {
        env->skyColour = p.sky;
        env->fog = true;
        env->fogColour = p.fog;
        env->ambientColour = p.ambient;
    }
    // The first light of the sun kind takes the planet's colour and the search stops; other lights
    // keep theirs.
    for (auto* light : scene.findObjectsOfType<LightComponent>())
        if (light->kind == LightKind::Sun) {
            light->colour = p.sun;
            light->intensity = p.sunIntensity;
            break;
        }
}

std::string PlanetLook::OnFieldsRead() {
    // Kept for Awake, which needs the folder later to find the planets.
    scenesDir_ = SceneLoader::loadingScenesDir();
    return {};
}

void PlanetLook::Awake() {
    const int level = raceLevelNumber(gameObject().scene()->name());
    // A planet set in the scene wins. Otherwise level 6 gives 5 / 4 + 1 = 2, and a scene without a
    // level number gives 0, which ends the method with the scene unchanged.
    const int planet = Planet ? Planet : (level ? (level - 1) / kLevelsPerPlanet + 1 : 0);
    if (planet < 1 || planet > kPlanetCount) return;
    std::string error;
    const auto* planets = planetsOf(scenesDir_, error);
    if (!planets) {
        logLine("PlanetLook: " + error);
        return;
    }
    const ardun::Planet& p = (*planets)[size_t(planet - 1)];
    applyPlanetSky(*gameObject().scene(), p);
    for (auto* cam : gameObject().scene()->findObjectsOfType<CameraComponent>(true))
        cam->clearColour = p.sky;
    if (SceneObject* track = Track.get()) {
        auto part = [track](const char* name) { return track->findChild(name); };
        SceneObject* ground = part("Ground");
        if (auto* builder = track->getComponent<TrackBuilder>(); builder && ground)
            builder->paintGround(*ground, p.ground);
        else
            recolour(ground, p.ground);
        recolour(part("LeftWall"), p.wall);
        recolour(part("RightWall"), p.wall);
        // The surrounding plain takes the ground colour at 82 percent, so the track stands out
        // from it.
        recolour(part("Terrain"), {p.ground.r * 0.82f, p.ground.g * 0.82f, p.ground.b * 0.82f, 1});
    }
    if (auto* t = TitleText.get(); t && level)
        t->text = "LEVEL " + std::to_string(level) + "  -  " + upper(p.name);
}

void PlanetLook::describe(TypeBuilder<PlanetLook>& t) {
    t.field("Planet", &PlanetLook::Planet)
        .field("TitleText", &PlanetLook::TitleText)
        .field("Track", &PlanetLook::Track);
}

}  // namespace ardun
