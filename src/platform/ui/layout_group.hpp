// Lays the active children of a UI object out in a row or a column, centred in its rect,
// each at its own size with `spacing` between them (a panel whose entries arrive one by
// one). Children are placed by their anchored position around the parent's centre.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun::ui {

enum class LayoutDirection { Horizontal, Vertical };

class LayoutGroup : public Component {
  public:
    LayoutDirection direction = LayoutDirection::Horizontal;
    float spacing = 24;  // canvas units

    static void describe(TypeBuilder<LayoutGroup>& t);

    void LateUpdate() override;
    // Places the children now (LateUpdate does it every frame, before drawing).
    void arrange();
};

}  // namespace ardun::ui

namespace ardun {

template <>
struct EnumNames<ui::LayoutDirection> {
    static constexpr const char* names[] = {"Horizontal", "Vertical"};
};

}  // namespace ardun
