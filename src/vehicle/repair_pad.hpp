// A pad that mends a craft: any craft with the sister controller that enters its trigger
// volume gets `repairNow`, and its dents flow back over the next few seconds.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class RepairPad : public Component {
  public:
    int repairs = 0;  // how many times a craft was sent for repair here

    static void describe(TypeBuilder<RepairPad>& t);
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace ardun
