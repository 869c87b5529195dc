// Wrong-way warning on a track volume: a player entering from its back side sees the
// warning, one entering from its front side has it hidden.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class SideDetection : public Component {
  public:
    std::string levelName;
    Ref<SceneObject> WrongWayObj;
    int wrongwaycount = 0;

    static void describe(TypeBuilder<SideDetection>& t);

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void CountWrongWay();
};

}  // namespace ardun
