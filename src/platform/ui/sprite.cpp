#include "platform/ui/sprite.hpp"

#include "platform/render/texture.hpp"

namespace ardun::ui {

Sprite Sprite::fromPicture(Image picture) {
    Sprite s;
    if (picture.empty()) return s;
    s.rect = {0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height)};
    // The pixels move into the texture: a large picture is not held twice.
    s.texture = std::make_shared<const Texture>(picture.width, picture.height, TextureFormat::Rgba8,
                                                std::move(picture.pixels));
    return s;
}

}  // namespace ardun::ui
