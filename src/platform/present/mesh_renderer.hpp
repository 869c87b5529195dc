// Draws the MeshFilter of its object with a flat-shaded material, at the object's world
// transform.
#pragma once

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/render/material.hpp"
#include "platform/render/texture.hpp"

namespace ardun {

class MeshFilter;

class MeshRenderer : public Component {
  public:
    Colour colour = Colour::white();    // multiplies the vertex colours
    Colour emission = Colour::black();  // added after lighting
    bool transparent = false;           // alpha blended with the colour's alpha
    bool unlit = false;                 // ignores lights and fog
    bool doubleSided = false;
    const Texture* texture = nullptr;  // set by code; not owned, must outlive the frame

    static void describe(TypeBuilder<MeshRenderer>& t);
    void Awake() override;

    Material material() const;
    MeshFilter* filter() const;
};

}  // namespace ardun
