// The house ad's full-screen overlay: a canvas object, kept across scene loads, with a
// "Close" button that calls `onClose`.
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
