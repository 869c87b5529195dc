// Procedural low-poly meshes. Every face has its own vertices, so the shading is flat.
// Solids are centred on the origin unless noted; uvs span 0..1 per face.
#pragma once

#include <vector>

#include "platform/render/mesh.hpp"

namespace ardun::shapes {

// `cellSize` > 0 cuts each rectangular face into cells at most that large, their corners shared
// inside the face, for meshes that are pushed out of shape (dents); 0 keeps one quad a face.
Mesh box(Vec3 size = Vec3::one(), Colour colour = Colour::white(), float cellSize = 0);
// A ramp inside the box of `size`: full height at +z, zero height at -z, flat bottom.
Mesh wedge(Vec3 size = Vec3::one(), Colour colour = Colour::white(), float cellSize = 0);
// Axis along y.
Mesh cylinder(float radius = 0.5f, float height = 1, int segments = 12,
              Colour colour = Colour::white());
// `segments` around the y axis, `rings` from pole to pole.
Mesh sphere(float radius = 0.5f, int segments = 12, int rings = 8, Colour colour = Colour::white());
// Lies in the xz plane facing +y, split into cellsX × cellsZ squares.
Mesh plane(float sizeX = 1, float sizeZ = 1, int cellsX = 1, int cellsZ = 1,
           Colour colour = Colour::white());

// A flat strip along a polyline, facing `up`, `widths[i]` wide at point i (one width for all
// when `widths` holds a single value). `closed` joins the last point back to the first.
// u runs 0..1 across the strip (left to right), v is the distance travelled along it.
struct RibbonOptions {
    bool closed = false;
    Vec3 up = Vec3::up();
    Colour colour = Colour::white();
};
Mesh ribbon(const std::vector<Vec3>& points, const std::vector<float>& widths,
            const RibbonOptions& options = {});

}  // namespace ardun::shapes
