// How a mesh's surface is shaded.
#pragma once

#include "platform/core/colour.hpp"
#include "platform/render/texture.hpp"

namespace ardun {

struct Material {
    Colour colour = Colour::white();    // multiplies the vertex colours and the texture
    Colour emission = Colour::black();  // added after lighting (rgb only)
    const Texture* texture = nullptr;   // not owned; must outlive the frame it is drawn in
    bool transparent = false;           // alpha blended, drawn after opaque meshes, far first
    bool unlit = false;                 // ignores lights and fog
    bool doubleSided = false;           // draws back faces too
};

}  // namespace ardun
