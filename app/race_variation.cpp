/*
 * Acts on each loaded scene that raceLevelNumber() maps to a non-zero level, and draws the
 * throttle factors first and the shuffle of start poses second from one generator, so changing the
 * order or number of draws changes what a seed produces.
 */
#include "app/race_variation.hpp"

#include <algorithm>
#include <random>
#include <vector>

#include "ai/ai_controller.hpp"
#include "state/scene_names.hpp"

namespace ardun {

void RaceVariation::sceneLoaded(Runtime& rt) {
    if (!rt.hasScene()) return;
    Scene& scene = rt.scene();
    const int level = raceLevelNumber(scene.name());
    if (!level) return;
    // Counting races_ into the mix gives a second race on the same level a different draw.
    std::seed_seq mix{seed_, static_cast<std::uint32_t>(level), races_++};
    std::mt19937 random(mix);
    std::uniform_real_distribution<float> factor(0.95f, 1.05f);
    std::vector<Transform*> rivals;
    for (auto* ai : scene.findObjectsOfType<AiController>(true)) {
        const float f = factor(random);
        ai->SpeedValue *= f;
        ai->SpeedOfAiVehicle *= f;
        if (ai->gameObject().tag != "Enemy") rivals.push_back(&ai->transform());
    }
    struct Pose {
        Vec3 position;
        Quat rotation;
    };
    std::vector<Pose> places;
    places.reserve(rivals.size());
    // The poses are copied out before one is written back.
    for (auto* t : rivals) places.push_back({t->position(), t->rotation()});
    std::shuffle(places.begin(), places.end(), random);
    for (size_t i = 0; i < rivals.size(); ++i) {
        rivals[i]->setPosition(places[i].position);
        rivals[i]->setRotation(places[i].rotation);
    }
}

}  // namespace ardun
