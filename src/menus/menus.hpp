// Registers the menu screens' component types with the scene loader.
#pragma once

namespace ardun {

void registerMenusComponents();

}  // namespace ardun
