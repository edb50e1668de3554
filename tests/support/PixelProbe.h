// Pixels read back by game code for end-to-end drawing tests: Probe prints "tag value" of the
// pixel at (x, y) as the game's own draw_getpixel_ext answers it (0xAABBGGRR, red in the low
// byte), reading what is being drawn.
#pragma once

#include "graphics/Graphics_Transform.h"
#include "support/GameCode.h"

#include <string>

namespace e2e {

inline std::string Probe(const std::string& tag, int x, int y) {
    return Show(Sum(Text(tag + " "), Call("string", {Call("draw_getpixel_ext", {Num(x), Num(y)})})));
}

// Once a game has started: a 2-D view of the whole w x h window with no world transform for a
// step event that draws straight into the window.
inline void ProbeInWindowView(int32_t w, int32_t h) {
    Graphics_SetViewport(0, 0, w, h);
    Graphics_SetViewArea(0, 0, w, h, 0);
    Matrix identity;
    Matrix_Identity(identity);
    Graphics_SetTransform(TRANSFORM_WORLD, identity);
}

}  // namespace e2e
