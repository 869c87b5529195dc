// On the player's vehicle: collects pickups tagged "Collectable" against the level's target,
// shows the count, and raises "CanLevelCompPonitsLevel" once the target is reached. It also
// knocks out props whose trigger is tagged "Destroy".
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class Ontrig : public Component {
  public:
    // Items collected in this race, shared by every instance.
    static inline int CollectedCount = 0;
    Ref<ui::Text> CollectedObjetext;
    int TargetCount = 0;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    static void describe(TypeBuilder<Ontrig>& t);
};

}  // namespace ardun
