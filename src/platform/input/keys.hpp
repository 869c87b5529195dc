// Keyboard keys and game controller buttons, with the names scripts and logs use.
#pragma once

#include <optional>
#include <string_view>

namespace ardun {

// clang-format off
enum class Key {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Up, Down, Left, Right,
    Space, Return, Escape,  // Escape is also the device's back key
    Backspace, Tab, Delete, Home, End, PageUp, PageDown,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

enum class PadButton {
    A, B, X, Y,
    Back, Guide, Start,
    LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight,
    Count
};
// clang-format on

constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kPadButtonCount = static_cast<int>(PadButton::Count);

// "A", "7", "Up", "Space", "Return", "Escape", "LeftShift", "F11", ...
std::string_view keyName(Key key);
// Case-insensitive; also takes "Enter", "Esc", "Back", "Shift" (left) and "Ctrl"/"Alt" (left).
std::optional<Key> keyFromName(std::string_view name);

// "PadA", "PadStart", "PadLeftShoulder", "PadDpadUp", ...
std::string_view padButtonName(PadButton button);
std::optional<PadButton> padButtonFromName(std::string_view name);

}  // namespace ardun
