// Named float parameters for the object's animation (the hover vehicles' "steer"). Nothing
// else reads them yet; unknown names read as 0.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class Animator : public Component {
  public:
    static void describe(TypeBuilder<Animator>&) {}

    void setFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
    float getFloat(std::string_view name) const {
        auto it = floats_.find(std::string(name));
        return it == floats_.end() ? 0.0f : it->second;
    }
    bool hasParameter(std::string_view name) const { return floats_.count(std::string(name)) != 0; }

  private:
    std::unordered_map<std::string, float> floats_;
};

}  // namespace ardun
