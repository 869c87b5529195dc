#include "menus/test_drive.hpp"

#include <string_view>

#include "menus/planets.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/core/types.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/environment.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "state/keys.hpp"
#include "state/scene_names.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"
#include "vehicle/orva_hovercraft_controller1.hpp"

namespace ardun {

namespace {

// What a race craft carries for the race that the arena's craft leaves behind: its race
// controller (the sister takes its tuning first), the race bookkeeping and the race craft's
// own engine note and effects, which the sister makes for itself.
constexpr std::string_view kRaceOnly[] = {"OrvaHovercraftController",
                                          "Car",
                                          "Rescue",
                                          "CheckingWrongWay",
                                          "ForTheProgress",
                                          "EnginePitch",
                                          "DustTrail",
                                          "WallSparks",
                                          "BoostFlame",
                                          "HullLean",
                                          "OrvaHovercraftAnimator"};

}  // namespace

void TestDrive::describe(TypeBuilder<TestDrive>& t) {
    t.field("Vehicles", &TestDrive::Vehicles)
        .field("camera", &TestDrive::camera)
        .field("environment", &TestDrive::environment)
        .field("sun", &TestDrive::sun)
        .field("groundParts", &TestDrive::groundParts)
        .field("wallParts", &TestDrive::wallParts)
        .handler("TestDriveFunction", &TestDrive::TestDriveFunction);
}

void TestDrive::Awake() {
    paintPlanet();
    int n = VehicleOnShow;
    if (n < 1 || n > int(Vehicles.size())) n = keys::SelectedVehicleNo.get();
    if (n < 1 || n > int(Vehicles.size())) n = 1;
    SceneObject* v = n <= int(Vehicles.size()) ? Vehicles[size_t(n - 1)].get() : nullptr;
    if (!v) {
        logLine("TestDrive: no vehicle " + std::to_string(n));
        return;
    }
    vehicle_ = n;
    auto* sister = v->getComponent<OrvaHovercraftController1>();
    if (auto* race = v->getComponent<OrvaHovercraftController>(); race && sister)
        sister->takeTuningOf(*race);
    // On a phone the craft answers the on-screen buttons, as in a race.
    if (sister && !Input::current().isDevelopmentBuild())
        sister->_controllerType = OrvaHovercraftController1::ControllerType::MobileUIController;
    std::vector<Component*> leave;
    for (auto& c : v->components())
        for (std::string_view name : kRaceOnly)
            if (c->typeName() == name) leave.push_back(c.get());
    // The race craft's own engine sound: the sister plays one of its own.
    if (auto* engine = v->getComponent<AudioSourceComponent>()) leave.push_back(engine);
    for (Component* c : leave) Runtime::get().destroy(*c);
    craft_ = sister;
    startPosition_ = v->transform().position();
    startRotation_ = v->transform().rotation();
    v->setActive(true);
    if (OrvaHovercraftCamera* cam = camera.get()) {
        cam->player = &v->transform();
        cam->distance = n == 1 ? 6.0f : 8.0f;
        cam->height = n == 1 ? 3.0f : 3.5f;
    }
}

std::string TestDrive::OnFieldsRead() {
    // The planets file is found beside the scene being read, so it is read now.
    std::string error;
    const auto* planets = planetsOf(SceneLoader::loadingScenesDir(), error);
    if (!planets || planets->empty()) return error;
    planets_ = *planets;
    return {};
}

void TestDrive::paintPlanet() {
    if (planets_.empty()) return;
    const int p = planetOfLevel(std::max(1, keys::SelectedLevel.get()));
    const Planet& planet = planets_[size_t(std::min<int>(p, int(planets_.size())) - 1)];
    if (Environment* e = environment.get()) {
        e->skyColour = planet.sky;
        e->fogColour = planet.fog;
        e->ambientColour = planet.ambient;
    }
    if (OrvaHovercraftCamera* c = camera.get())
        if (auto* view = c->getComponent<CameraComponent>()) view->clearColour = planet.sky;
    if (LightComponent* s = sun.get()) {
        s->colour = planet.sun;
        s->intensity = planet.sunIntensity;
    }
    for (auto& r : groundParts)
        if (r) r->colour = planet.ground;
    for (auto& r : wallParts)
        if (r) r->colour = planet.wall;
}

void TestDrive::Update() {
    if (Input::current().getKeyDown(Key::Escape)) TestDriveFunction("BackBtn");
    // A craft that somehow left the arena and fell starts again where it began.
    OrvaHovercraftController1* c = craft_.get();
    if (!c || c->transform().position().y > -30) return;
    c->transform().setPosition(startPosition_);
    c->transform().setRotation(startRotation_);
    if (auto* body = c->getComponent<Rigidbody>()) {
        body->setVelocity({});
        body->setAngularVelocity({});
    }
}

void TestDrive::TestDriveFunction(const std::string& ButtonClick) {
    if (ButtonClick == "BackBtn") {
        Runtime::get().loadScene(scenes::VehicleSel);
    } else if (ButtonClick == "Repair") {
        if (OrvaHovercraftController1* c = craft_.get()) c->repairNow = true;
    }
}

}  // namespace ardun
