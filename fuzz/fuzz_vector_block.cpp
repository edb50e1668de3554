// Vector sprite blocks (".qvs" files and the records of the sprite chunk) from hostile bytes: the
// block is read and checked, and every frame of a block that reads is drawn, anti-aliased, into
// a batch held in memory (no device), whose triangles the vector drawing counts.
#include <cstdint>

#include "drawing/Function_Display.h"
#include "drawing/Sprite_Class.h"
#include "drawing/Sprite_Vector.h"
#include "graphics/Graphics_Batch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const bool prepared = [] {
        Graphics_SetVertexBufferMethod(2);
        g_SwfAA.enabled = true;
        return true;
    }();
    (void)prepared;
    CSprite sprite;
    VectorBlockError error;
    if (!sprite.LoadVectorData(data, size, 3, 4, &error)) return 0;
    for (int32_t frame = 0; frame < sprite.frameCount && frame < 64; ++frame) {
        sprite.DrawVector(frame, 3, 4, 10, 20, 1.5f, -2, 30, 0xFFFFFF, 1);
        if (frame == 0) sprite.DrawVectorTiled(frame, 0, 0, 0.5f, 0.5f, 0, 0, 64, 64, 0xFF, 0.5f);
    }
    GraphicsFlush();
    return 0;
}
