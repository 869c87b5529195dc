/*
 * Stores a screen rect as the JSON array x, y, width, height; a failed read returns its error and
 * leaves the rect untouched.
 */
#include "platform/ui/ui_types.hpp"

#include "platform/core/types.hpp"

namespace ardun {

std::string FieldCodec<ui::ScreenRect>::read(ui::ScreenRect& v, const Json& j, FieldContext&) {
    float f[4];
    auto e = readFloats(j, f, 4, 4);
    if (e.empty()) v = {f[0], f[1], f[2], f[3]};
    return e;
}

Json FieldCodec<ui::ScreenRect>::write(const ui::ScreenRect& v) {
    return Json::array({v.x, v.y, v.width, v.height});
}

}  // namespace ardun
