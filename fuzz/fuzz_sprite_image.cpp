// Sprites from hostile image files: byte 0 is the frame count (signed), byte 1 the options
// (precise, remove background, smooth, keep alpha, PNG only by its magic, separate masks, mask
// box mode), byte 2 the mask shape and tolerance; the rest is the file. The decoded image is cut
// into frames, then the sprite gets collision masks, is copied, merged with itself and with the
// copy, takes its alpha from the copy, gains a frame from a bitmap, and is laid out as a strip.
// Images of more than 2^20 pixels are skipped so one input stays quick.
#include "Fuzz_GameFile.h"
#include "drawing/Image_Files.h"
#include "drawing/Sprite_Class.h"
#include "graphics/Bitmap.h"
#include "graphics/Texture_Table.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_QuietHeadless();
    if (size < 3 || size > (1u << 20)) return 0;
    const uint8_t options = data[1];
    SpriteImageOptions o;
    o.frames = static_cast<int8_t>(data[0]);
    o.precise = (options & 1) != 0;
    o.transparent = (options & 2) != 0;
    o.smooth = (options & 4) != 0;
    o.keepAlpha = (options & 8) != 0;
    o.originX = data[2] % 16;
    o.originY = data[2] / 16;
    DecodedImage image;
    if (!Image_DecodeData(data + 3, size - 3, (options & 16) == 0, &image)) return 0;
    if (int64_t(image.width) * image.height > (1 << 20)) return 0;
    {
        CSprite s;
        if (!s.CreateFromImage(image.pixels, image.width, image.height, o)) {
            if (o.frames <= image.width && image.width > 0) __builtin_trap();
            return 0;
        }
        if (s.width * (o.frames < 1 ? 1 : o.frames) > image.width || s.frameCount < 1) __builtin_trap();
        s.CollisionMask((options & 32) != 0, options >> 6, 0, 0, s.width - 1, s.height - 1, data[2] % 4, data[2]);
        CSprite copy;
        copy.AssignFrom(s);
        s.Merge(s);
        s.Merge(copy);
        copy.SetAlphaFromSprite(s);
        std::unique_ptr<TBitmap> frame(copy.GetBitmap(0));
        s.AddFrameFromBitmap(frame.get(), o.transparent, o.smooth, o.keepAlpha);
        if (s.frameCount != 3 * copy.frameCount + 1) __builtin_trap();
        std::vector<uint32_t> strip;
        int32_t w = 0, h = 0;
        if (s.BuildStrip(&strip, &w, &h) && strip.size() != size_t(w) * size_t(h)) __builtin_trap();
    }
    Texture_FreeAll();
    return 0;
}
