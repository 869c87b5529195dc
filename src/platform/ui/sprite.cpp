#include "platform/ui/sprite.hpp"

#include "platform/render/texture.hpp"

namespace ardun::ui {

Sprite Sprite::fromPicture(Image picture) {
    Sprite s;
    if (picture.empty()) return s;
    s.rect = {0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height)};
    s.texture = std::make_shared<const Texture>(Texture::fromImage(picture));
    return s;
}

}  // namespace ardun::ui
