// Scripted input for headless runs: one action per line, at a time in seconds of unscaled
// time since start.
//
//   # comments and blank lines are skipped
//   at 2.0 press Up             hold a key (or a controller button: PadStart, PadA, ...)
//   at 5.5 release Up
//   at 6 tap 640 400            press the pointer there, release it the next frame
//   at 7 pointer down 100 300   pointer press, move and release for drags
//   at 7.5 pointer move 400 300
//   at 8 pointer up 400 300
//   at 9 axis Horizontal 0.5    hold an axis at a value, until "axis Horizontal clear"
//
// Pointer positions are window coordinates, origin at the top-left corner.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/input/keys.hpp"

namespace ardun {

struct InputScriptError {
    int line = 0;  // 1-based; 0 for problems with the file itself
    std::string message;
    std::string text() const;  // "line 3: unknown key \"Upp\""
};

struct InputAction {
    enum class Kind {
        PressKey,
        ReleaseKey,
        PressPadButton,
        ReleasePadButton,
        Tap,
        PointerPress,
        PointerMove,
        PointerRelease,
        SetAxis,
        ClearAxis,
    };
    double time = 0;
    Kind kind = Kind::PressKey;
    Key key = Key::Space;
    PadButton padButton = PadButton::A;
    Vec2 position;
    std::string axis;
    float value = 0;
    int line = 0;
};

class InputScript {
  public:
    // Every bad line is reported; the script holds the good ones either way.
    static InputScript parse(std::string_view text, std::vector<InputScriptError>& errors);
    static std::optional<InputScript> loadFile(const std::string& path,
                                               std::vector<InputScriptError>& errors);

    // Sorted by time; actions at the same time keep their file order.
    const std::vector<InputAction>& actions() const { return actions_; }
    bool empty() const { return actions_.empty(); }

  private:
    std::vector<InputAction> actions_;
};

}  // namespace ardun
