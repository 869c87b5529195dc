/*
 * Answers from the remembered controller while it still qualifies, and searches the scene
 * otherwise.
 */
#include "vehicle/player_lookup.hpp"

#include "ai/ai_controller.hpp"
#include "platform/core/runtime.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

OrvaHovercraftController* PlayerLookup::find(Scene& scene) {
    if (OrvaHovercraftController* c = cached_.get();
        c && scene_ == &scene && c->gameObject().activeInHierarchy() &&
        !c->gameObject().destroyPending() && c->isPlayer())
        return c;
    // Cleared before the search, so a search that finds no player leaves nothing stale and the
    // next call searches again.
    cached_.reset();
    scene_ = &scene;
    for (auto* c : scene.findObjectsOfType<OrvaHovercraftController>())
        if (c->isPlayer()) {
            cached_.reset(c);
            return c;
        }
    return nullptr;
}

}  // namespace ardun
