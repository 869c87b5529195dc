// Turns a track description (scenes/tracks/<name>.track.json) into the scene objects a race
// needs, while the scene file loads, so the rest of the file can refer to them:
//
//   @track/Ground                   road surface, tag "Ground", mesh collider
//   @track/LeftWall, RightWall      side walls
//   @track/Waypoints/1 .. n         numbered waypoint triggers in driving order
//   @track/AiWayPoints              the computer drivers' WayPointsParent
//   @track/WrongWay                 the wrong-way chain's WayPointsParent (points 0 .. n-1)
//   @track/WrongWayTriggers/0 .. n  triggers tagged "WrongwayTrig"
//   @track/BrakeZones/BrakeZone<k>  triggers carrying BrakeZone
//   @track/Finish/<name>            finish triggers ("LevelCompleteobj", ...)
//   @track/Pickups/<name>           pickup triggers tagged "AddTime" / "Collectable"
//   @track/Obstacles/<name>         solid props tagged "Obstacle"
//   @track/Grid/Slot1 .. k          start slots; `placeOnGrid` objects are moved onto them,
//                                   `placeOnLastSlot` objects all onto the last one
//   @track/Terrain                  the moon's surface around the track
//   @track/Dressing/...             kerbs, start line, arch, lamp posts (drawn only)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace ardun {

namespace trackgen {
struct TrackBuild;
}

class TrackBuilder : public Component {
  public:
    std::string description;  // file name under scenes/tracks/, without ".track.json"
    Colour groundColour{0.78f, 0.46f, 0.25f};
    Colour wallColour{0.42f, 0.30f, 0.36f};
    Colour obstacleColour{0.55f, 0.33f, 0.28f};
    // The glowing band round each obstacle's top, so a prop on the racing line reads as one
    // from afar against a road of much the same colour.
    Colour obstacleBandColour{1.0f, 0.78f, 0.2f};
    Colour terrainColour{0.62f, 0.36f, 0.22f};
    bool buildTerrain = true;
    // The dressing: road markings and grain, kerbs on bends, the start/finish line and arch,
    // and lamp posts with wall markers every `postSpacing` metres (0: none).
    bool roadMarkings = true;
    Colour markingColour{0.95f, 0.93f, 0.88f};
    bool kerbs = true;
    Colour kerbColour{0.86f, 0.16f, 0.12f};
    bool finishArch = true;
    Colour archColour{0.2f, 0.19f, 0.24f};
    float postSpacing = 30;
    Colour postColour{0.32f, 0.31f, 0.36f};
    Colour glowColour{1.0f, 0.78f, 0.36f};
    // Objects set on the start grid, slot by slot, when the scene starts.
    std::vector<Ref<SceneObject>> placeOnGrid;
    // Objects all set on the grid's last slot: the copies of the player's vehicle, of which the
    // countdown wakes one.
    std::vector<Ref<SceneObject>> placeOnLastSlot;

    static void describe(TypeBuilder<TrackBuilder>& t);
    std::string OnFieldsRead() override;
    void Awake() override;

    // The track as built (null before the fields are read or when the build failed).
    const trackgen::TrackBuild* track() const { return track_.get(); }
    // The builder of the current scene, for code that needs the centreline (progress, autopilot).
    static TrackBuilder* inScene();
    // Paints the road in `surface` (a planet's ground colour) under its markings and grain;
    // the road's colour lives in its texture, so a tint on the renderer would dim the paint.
    void paintGround(SceneObject& ground, Colour surface);

  private:
    void buildObjects();
    void buildDressing(SceneObject& root, SceneObject& ground);
    float wallHeight_ = 0;
    std::shared_ptr<const trackgen::TrackBuild> track_;
};

}  // namespace ardun
