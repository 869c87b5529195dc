// Small value types shared by the UI elements: pixel rectangles, text alignment and the
// listener lists that buttons and pointer triggers call.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun::ui {

// A rectangle in screen pixels, origin top-left, y growing downward.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const ScreenRect&) const = default;
    constexpr bool contains(Vec2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    constexpr bool empty() const { return width <= 0 || height <= 0; }
};

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
// Column (0 left .. 2 right) and row (0 upper .. 2 lower) of an alignment.
constexpr int alignmentColumn(TextAlignment a) { return static_cast<int>(a) % 3; }
constexpr int alignmentRow(TextAlignment a) { return static_cast<int>(a) / 3; }
// 0 left/upper, 0.5 center/middle, 1 right/lower.
constexpr float alignmentX(TextAlignment a) { return alignmentColumn(a) * 0.5f; }
constexpr float alignmentY(TextAlignment a) { return alignmentRow(a) * 0.5f; }

// One entry of a button's or trigger's listener list: calls `handler` with `argument` on the
// target. A target written as a component id calls that component; an object id calls the
// first of its components that offers the handler. A handler name that is a registered
// method without argument (a close button's "closemenuad") is called as such.
struct UiListener {
    Ref<SceneObject> object;
    Ref<Component> component;
    std::string handler;
    std::string argument;
    std::string targetText;  // the reference as written, for writing the field back

    // False when nothing took the call.
    bool invoke() const;
};
using UiListenerList = std::vector<UiListener>;

}  // namespace ardun::ui

namespace ardun {

// Scene files write rectangles as [x, y, width, height].
template <>
struct FieldCodec<ui::ScreenRect> {
    static std::string typeName() { return "rect"; }
    static std::string read(ui::ScreenRect& v, const Json& j, FieldContext&);
    static Json write(const ui::ScreenRect& v);
};

template <>
struct EnumNames<ui::TextAlignment> {
    static constexpr const char* names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                            "MiddleLeft", "MiddleCenter", "MiddleRight",
                                            "LowerLeft",  "LowerCenter",  "LowerRight"};
};
// {"target": "@pause", "handler": "PauseFunction", "argument": "Pause"}
template <>
struct FieldCodec<ui::UiListener> {
    static std::string typeName() { return "listener"; }
    static std::string read(ui::UiListener& v, const Json& j, FieldContext& ctx);
    static Json write(const ui::UiListener& v);
};

}  // namespace ardun
