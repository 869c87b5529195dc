/*
 * Lists the tint, both rectangles and the touch flag by name; the texture is not among them, so
 * code supplies it.
 */
#include "platform/ui/raw_image.hpp"

#include "platform/core/types.hpp"

namespace ardun::ui {

void RawImage::describe(TypeBuilder<RawImage>& t) {
    t.field("color", &RawImage::color)
        .field("pixelRect", &RawImage::pixelRect)
        .field("uvRect", &RawImage::uvRect)
        .field("raycastTarget", &RawImage::raycastTarget);
}

}  // namespace ardun::ui
