/*
 * Maps keys and controller buttons to names and back through two constant tables indexed by the
 * enum value. Going from value to name is a bounds-checked lookup; going from name to value is a
 * linear search that ignores case, with a short alias list tried last for keys.
 */
#include "platform/input/keys.hpp"

#include <array>
#include <cctype>

namespace ardun {

namespace {

// Entries must stand in the order of Key: 26 letters and 10 digits put "Up" at index 36, the value
// of Key::Up. A missing entry would still compile and leave an empty name at the end.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "A",       "B",         "C",         "D",          "E",           "F",
    "G",       "H",         "I",         "J",          "K",           "L",
    "M",       "N",         "O",         "P",          "Q",           "R",
    "S",       "T",         "U",         "V",          "W",           "X",
    "Y",       "Z",         "0",         "1",          "2",           "3",
    "4",       "5",         "6",         "7",          "8",           "9",
    "Up",      "Down",      "Left",      "Right",      "Space",       "Return",
    "Escape",  "Backspace", "Tab",       "Delete",     "Home",        "End",
    "PageUp",  "PageDown",  "LeftShift", "RightShift", "LeftControl", "RightControl",
    "LeftAlt", "RightAlt",  "F1",        "F2",         "F3",          "F4",
    "F5",      "F6",        "F7",        "F8",         "F9",          "F10",
    "F11",     "F12",
};

// Same order as PadButton, for the same reason.
constexpr std::array<std::string_view, kPadButtonCount> kPadNames = {
    "PadA",
    "PadB",
    "PadX",
    "PadY",
    "PadBack",
    "PadGuide",
    "PadStart",
    "PadLeftStick",
    "PadRightStick",
    "PadLeftShoulder",
    "PadRightShoulder",
    "PadDpadUp",
    "PadDpadDown",
    "PadDpadLeft",
    "PadDpadRight",
};

// The size check keeps b[i] in range. The casts matter because tolower() is undefined for negative
// char values.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string_view keyName(Key key) {
    int i = static_cast<int>(key);
    // Key::Count and values outside the enum give "?" instead of reading past the table.
    return i >= 0 && i < kKeyCount ? kKeyNames[i] : std::string_view("?");
}

std::optional<Key> keyFromName(std::string_view name) {
    for (int i = 0; i < kKeyCount; ++i)
        if (sameIgnoringCase(name, kKeyNames[i])) return static_cast<Key>(i);
    struct Alias {
        std::string_view name;
        Key key;
    };
    // Aliases work one way: "Enter" gives Key::Return, but keyName() answers "Return".
    static constexpr Alias kAliases[] = {
        {"Enter", Key::Return},    {"Esc", Key::Escape},       {"Back", Key::Escape},
        {"Shift", Key::LeftShift}, {"Ctrl", Key::LeftControl}, {"Control", Key::LeftControl},
        {"Alt", Key::LeftAlt},
    };
    for (const auto& a : kAliases)
        if (sameIgnoringCase(name, a.name)) return a.key;
    return std::nullopt;
}

std::string_view padButtonName(PadButton button) {
    int i = static_cast<int>(button);
    return i >= 0 && i < kPadButtonCount ? kPadNames[i] : std::string_view("?");
}

// Buttons have no aliases, so the "Pad" prefix is required.
std::optional<PadButton> padButtonFromName(std::string_view name) {
    for (int i = 0; i < kPadButtonCount; ++i)
        if (sameIgnoringCase(name, kPadNames[i])) return static_cast<PadButton>(i);
    return std::nullopt;
}

}  // namespace ardun
