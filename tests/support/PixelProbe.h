// A probe of the bound render target for end-to-end drawing tests: installed in place of
// draw_getpixel_ext, it answers the pixel at (x, y) as 0xAARRGGBB once what the batch holds is
// drawn; Probe prints "tag value" of a pixel from game code.
#pragma once

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Transform.h"
#include "host/Host_Device.h"
#include "support/GameCode.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <string>

namespace e2e {

inline void ProbePixel(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    GraphicsFlush();
    uint8_t bgra[4] = {};
    Host_DeviceReadPixels(g_pDevice, Host_DeviceGetRenderTarget(g_pDevice, 0), static_cast<int32_t>(args[0].val),
                          static_cast<int32_t>(args[1].val), 1, 1, bgra);
    const uint32_t argb = uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
    RValue_SetReal(result, static_cast<double>(argb));
}

inline std::string Probe(const std::string& tag, int x, int y) {
    return Show(Sum(Text(tag + " "), Call("string", {Call("draw_getpixel_ext", {Num(x), Num(y)})})));
}

// Once a game has started: the probe in place of draw_getpixel_ext, and a 2-D view of the whole
// w x h window with no world transform for the step that draws.
inline void ProbeInWindowView(int32_t w, int32_t h) {
    Function_Replace("draw_getpixel_ext", ProbePixel);
    Graphics_SetViewport(0, 0, w, h);
    Graphics_SetViewArea(0, 0, w, h, 0);
    Matrix identity;
    Matrix_Identity(identity);
    Graphics_SetTransform(TRANSFORM_WORLD, identity);
}

}  // namespace e2e
