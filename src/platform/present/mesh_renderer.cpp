/*
 * Describes how an object's mesh is drawn. Awake() registers the renderer with its scene's present
 * service, material() packs the current fields into a new Material on each call, and filter()
 * looks up the mesh source on the same object each time instead of keeping a pointer.
 */
#include "platform/present/mesh_renderer.hpp"

#include "platform/core/types.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    // texture is not a scene field, so it stays null until code sets it.
    t.field("colour", &MeshRenderer::colour)
        .field("emission", &MeshRenderer::emission)
        .field("transparent", &MeshRenderer::transparent)
        .field("unlit", &MeshRenderer::unlit)
        .field("doubleSided", &MeshRenderer::doubleSided);
}

void MeshRenderer::Awake() { PresentService::of(*gameObject().scene()).add(*this); }

Material MeshRenderer::material() const {
    Material m;
    m.colour = colour;
    m.emission = emission;
    m.texture = texture;
    m.transparent = transparent;
    m.unlit = unlit;
    m.doubleSided = doubleSided;
    return m;
}

MeshFilter* MeshRenderer::filter() const { return getComponent<MeshFilter>(); }

}  // namespace ardun
