// Stored 32-bit bitmap records (versions 540 and 800) and BMP streams from hostile bytes, then
// the bitmap's own operations on whatever came out.
#include <cstdint>
#include <memory>

#include "foundation/Stream.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CStream stream(static_cast<int32_t>(size));
    if (size > 0) stream.WriteBuffer(data, static_cast<int32_t>(size));
    stream.SetPosition(0);
    CBitmap32 b;
    b.InitFromStream(&stream);
    if (b.IsValid()) {
        if (int64_t(b.GetWidth()) * b.GetHeight() > (int64_t(1) << 22)) return 0;
        b.SmoothEdges();
        b.RemoveBackground();
        std::unique_ptr<int32_t[]> bounds(b.GetOpaqueBounds());
        std::unique_ptr<TBitmap> t(b.ToTBitmap32());
        CBitmap32 back;
        back.InitFromTBitmapAlpha(t.get(), false, false);
    }
    TBitmap bmp;
    bmp.LoadFromStream(&stream);
    return 0;
}
