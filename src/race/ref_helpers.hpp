// Setters for scene references that may be unset: a level without the object or text
// simply has nothing to show or hide.
#pragma once

#include <string>

#include "platform/core/object.hpp"
#include "platform/core/ref.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

inline void setActive(const Ref<SceneObject>& o, bool active) {
    if (o) o->setActive(active);
}

inline void setText(const Ref<ui::Text>& t, std::string value) {
    if (t) t->text = std::move(value);
}

}  // namespace ardun
