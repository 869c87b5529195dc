#include "app/game_app.hpp"

namespace ardun {

void registerAllComponentTypes() {}

}  // namespace ardun
