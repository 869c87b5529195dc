// The house ad's full-screen overlay: a canvas object, kept across scene loads, with a
// "Close" button that calls `onClose` and shows after the setting "AdCloseDelaySeconds"
// (2 s). While it shows it owns the input: nothing beneath it hears keys, pad, mouse or
// touch, and Enter, Escape or the pad's B press its close button once that is shown.
#pragma once

#include <functional>
#include <string>

namespace ardun {
class SceneObject;
}

namespace ardun::ads {

// Null when there is no scene to put it in.
SceneObject* createHouseAdOverlay(const std::string& caption, std::function<void()> onClose);
void destroyHouseAdOverlay(SceneObject* overlay);

}  // namespace ardun::ads
