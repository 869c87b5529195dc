// One reminder: its text and the hours after scheduling at which it fires. In scene files,
// {"Message": "...", "Delay": 24}.
#pragma once

#include <string>

#include "platform/core/types_fwd.hpp"

namespace ardun {

struct Notification {
    std::string Message;
    int Delay = 0;
};

template <>
struct FieldCodec<Notification> {
    static std::string typeName() { return "notification"; }
    static std::string read(Notification& v, const Json& j, FieldContext& ctx);
    static Json write(const Notification& v);
};

}  // namespace ardun
