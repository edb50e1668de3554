// Rectangles of the screen and of surfaces as platform bitmaps, and the prefetch rows' walk over
// an array of indices.
#include "drawing/Function_ImageResource.h"

#include "foundation/Console.h"
#include "drawing/Image_Files.h"
#include "graphics/Bitmap.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Image_Decode.h"
#include "graphics/Surface.h"
#include "graphics/Texture_Table.h"
#include "vm/Argument_Convert.h"
#include "vm/RValue.h"

#include <algorithm>
#include <cstring>


TBitmap* Image_GrabScreenRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    x = std::max(x, 0);
    y = std::max(y, 0);
    const int32_t* bounds = g_Transforms.viewBounds;
    // Widened to 64 bits before subtracting, so the difference of two extreme 32-bit bounds cannot
    // overflow.
    const int64_t viewW = int64_t(bounds[2]) - bounds[0], viewH = int64_t(bounds[3]) - bounds[1];
    // Cuts the size to what remains right of x and below y. With a view 640 wide, x = 600 and
    // width = 100 leave 40; x = 700 leaves -60, which the next check turns into null.
    const int64_t w = std::min<int64_t>(width, viewW - x), h = std::min<int64_t>(height, viewH - y);
    if (w < 1 || h < 1 || !Image_SizeAllowed(w, h)) return nullptr;
    // The casts lose nothing, since both sizes are at least 1 and no larger than the 32-bit
    // arguments. The capture gets their addresses, and the bitmap is built from the values they
    // hold afterwards.
    int32_t gotW = static_cast<int32_t>(w), gotH = static_cast<int32_t>(h);
    uint32_t* pixels = Graphics_CaptureScreen(static_cast<int32_t>(viewW), static_cast<int32_t>(viewH), x, y, &gotW, &gotH);
    if (pixels == nullptr) return nullptr;
    return Image_BitmapOfPixels(pixels, gotW, gotH);
}

TBitmap* Image_SurfaceToBitmap(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The surface is checked before its texture is looked up. Nothing is clipped here, so the
    // bitmap has the requested size.
    if (!Surface_Exists(surface) || width < 1 || height < 1 || !Image_SizeAllowed(width, height)) return nullptr;
    uint32_t* pixels = Graphics_CaptureTexture(Texture_GetObject(Surface_GetTexture(surface)), x, y, width, height);
    if (pixels == nullptr) return nullptr;
    return Image_BitmapOfPixels(pixels, width, height);
}

bool Image_ForEachArrayIndex(RValue* args, const char* row, const char* kind, bool (*visit)(int32_t index)) {
    const RValue& v = args[0];
    if (!RValue_IsArray(&v) || v.pRefArray == nullptr) {
        g_pRunnerLog->Output("%s: parameter should be array of %s indices\n", row, kind);
        return false;
    }
    const RefArray* array = v.pRefArray;
    // Also refuses an array with no rows, which makes reading rows[0] below valid.
    if (array->rowCount != 1) {
        g_pRunnerLog->Output("%s: array parameter invalid\n", row);
        return false;
    }
    const RefArrayRow& items = array->rows[0];
    for (int32_t i = 0; i < items.length; ++i) {
        const RValue& e = items.items[i];
        // An entry that is not a real is logged and skipped without failing the walk: for 3, a
        // text and 5, visit gets 3 and 5. An empty row visits nothing and answers true.
        if ((e.kind & VALUE_KIND_MASK) != VALUE_REAL) {
            g_pRunnerLog->Output("%s: array entry %d has wrong type\n", row, i);
            continue;
        }
        if (!visit(Argument_GetInt32(items.items, i))) return false;
    }
    return true;
}
