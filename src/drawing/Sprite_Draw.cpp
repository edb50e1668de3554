// Drawing sprite frames: which frame, whether it is culled against the view, and which
// textured-quad core draws it.
#include "drawing/Sprite_Class.h"

#include "drawing/Skeleton_Sprite.h"

#include "foundation/Console.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Surface.h"
#include "graphics/Texture_Draw.h"

#include <cmath>

namespace {

// The product is worked out in double and narrowed once at the end, so 90 degrees gives about
// 1.570796. Only the page-entry and texture cores get radians; the vector and skeleton calls below
// are handed the angle in degrees.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * 3.141592653589793 / 180.0); }

// Reached when a core returns false. The draw methods return nothing, so this log line is the only
// sign their callers get.
void Failed(const CSprite* s) { g_pRunnerLog->Output("Error attempting to draw sprite %s\n", s->name.c_str()); }

// True when the square of half-size (mx, my) around (x, y) lies wholly outside the culling
// rectangle.
bool Culled(float x, float y, float mx, float my) {
    // The rectangle is cached and recomputed only after the world transform has changed. Testing
    // against a stale one would drop sprites that are in view.
    if (g_Transforms.worldChanged) Graphics_UpdateCullRect();
    const int32_t* r = g_Transforms.cullRect;
    // The rectangle is read as left, top, right, bottom. The comparisons are strict, so a square
    // that just touches an edge is still drawn: with left 0 and mx 10, x = -10 gives 10 > 10 and
    // stays, while x = -11 is culled.
    return r[1] - y > my || y - r[3] > my || r[0] - x > mx || x - r[2] > mx;
}

// Wider than FramesFromGameFile(): generated entries that the sprite owns count too, so its own
// frames also draw through the page-entry cores once those entries exist. The texture cores serve
// sprites whose entry list is empty.
bool GameFileFrames(const CSprite* s) { return !s->frames.empty(); }

}  // namespace

void SpriteDraw(CSprite* s, int32_t frame, float x, float y, float xs, float ys, float angle, int32_t colour,
                float alpha) {
    // ReduceFrame needs at least one frame, as there is no valid index in an empty range.
    if (s == nullptr || s->frameCount < 1) return;
    frame = s->ReduceFrame(frame);
    // The larger scaled radius serves both axes because the sprite may be turned: radius 10 at
    // scales 3 and 1 gives 30 each way, enough for the long side at any angle. The absolute values
    // keep mirrored sprites, with negative scales, from getting a negative size.
    const float m = std::fmax(std::fabs(static_cast<float>(s->radius * xs)), std::fabs(static_cast<float>(s->radius * ys)));
    if (!g_3DMode && s->kind != SPRITE_SKELETON && Culled(x, y, m, m)) return;
    if (s->kind == SPRITE_VECTOR) {
        s->DrawVector(frame, static_cast<float>(s->originX), static_cast<float>(s->originY), x, y, xs, ys, angle,
                      colour, alpha);
        return;
    }
    if (s->kind == SPRITE_SKELETON) return Skeleton_DrawFrame(s->skeleton, frame, x, y, xs, ys, angle, colour, alpha);
    if (s->kind != SPRITE_BITMAP) return;
    const bool ok = GameFileFrames(s)
                        ? TPageEntry_DrawExt(s->FrameEntry(frame), static_cast<float>(s->originX),
                                             static_cast<float>(s->originY), x, y, xs, ys, Radians(angle), colour, alpha)
                        : Texture_DrawExt(s->FrameTexture(frame), static_cast<float>(s->originX),
                                          static_cast<float>(s->originY), x, y, xs, ys, Radians(angle), colour, alpha);
    if (!ok) Failed(s);
}

void SpriteDrawSimple(CSprite* s, int32_t frame, float x, float y) {
    if (s == nullptr || s->frameCount < 1) return;
    frame = s->ReduceFrame(frame);
    // The cull test runs only while Surface_BoundId(0) is negative; otherwise the sprite is drawn
    // without it.
    if (Surface_BoundId(0) < 0 && s->kind != SPRITE_SKELETON) {
        const float m = static_cast<float>(s->radius);
        if (Culled(x, y, m, m)) return;
    }
    if (s->kind == SPRITE_VECTOR) {
        // Unscaled and unrotated, with colour -1 (white) and full alpha.
        s->DrawVector(frame, static_cast<float>(s->originX), static_cast<float>(s->originY), x, y, 1, 1, 0, -1, 1);
        return;
    }
    if (s->kind == SPRITE_SKELETON) return Skeleton_DrawFrame(s->skeleton, frame, x, y, 1, 1, 0, -1, 1);
    if (s->kind != SPRITE_BITMAP) return;
    // The plain cores take no origin, so it is subtracted here: x = 100 with originX 16 draws from
    // 84.
    const float px = x - static_cast<float>(s->originX), py = y - static_cast<float>(s->originY);
    const bool ok = GameFileFrames(s) ? TPageEntry_Draw(s->FrameEntry(frame), px, py)
                                      : Texture_Draw(s->FrameTexture(frame), px, py);
    if (!ok) Failed(s);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, int32_t colour, float alpha) {
    // A zero or negative target size draws nothing, so this call cannot mirror. The checks on the
    // sprite's own size protect the divisions below.
    if (frameCount < 1 || w <= 0 || h <= 0 || width <= 0 || height <= 0 || kind == SPRITE_SKELETON) return;
    // The target size becomes a scale: a sprite 64 wide stretched to 160 gets 2.5. The origin is
    // then passed as 0, 0, so the sprite's own origin does not shift the result.
    const float xs = static_cast<float>(static_cast<double>(w) / width);
    const float ys = static_cast<float>(static_cast<double>(h) / height);
    if (kind == SPRITE_VECTOR) {
        DrawVector(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    const bool ok = GameFileFrames(this) ? TPageEntry_DrawExt(FrameEntry(frame), 0, 0, x, y, xs, ys, 0, colour, alpha)
                                         : Texture_DrawExt(FrameTexture(frame), 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (!ok) Failed(this);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                       int32_t colour, float alpha) {
    // Vector and skeleton sprites have no part drawing and leave silently, without a log line.
    if (frameCount < 1 || kind != SPRITE_BITMAP) return;
    const bool ok = GameFileFrames(this)
                        ? TPageEntry_DrawPart(FrameEntry(frame), left, top, w, h, x, y, xs, ys, 0, colour, alpha)
                        : Texture_DrawPart(FrameTexture(frame), left, top, w, h, x, y, xs, ys, 0, colour, alpha);
    if (!ok) Failed(this);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    if (frameCount < 1 || kind != SPRITE_BITMAP) return;
    frame = ReduceFrame(frame);
    if (Surface_BoundId(0) < 0 &&
        Culled(x, y, std::fabs(static_cast<float>(radius * xs)), std::fabs(static_cast<float>(radius * ys))))
        return;
    const float a = Radians(angle);
    const bool ok = GameFileFrames(this) ? TPageEntry_DrawGeneral(FrameEntry(frame), left, top, w, h, x, y, xs, ys, a,
                                                                  c1, c2, c3, c4, alpha)
                                         : Texture_DrawGeneral(FrameTexture(frame), left, top, w, h, x, y, xs, ys, a,
                                                               c1, c2, c3, c4, alpha);
    if (!ok) Failed(this);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      int32_t colour, float alpha) {
    // This goes through page entries alone, with no texture fallback, so a sprite with an empty
    // entry list draws nothing and logs nothing.
    if (frameCount < 1 || frames.empty()) return;
    if (!TPageEntry_DrawPos(FrameEntry(frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) Failed(this);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xs, float ys, bool tileX, bool tileY, float left,
                        float top, float w, float h, int32_t colour, float alpha) {
    if (frameCount < 1) return;
    if (kind == SPRITE_VECTOR) {
        // The vector path takes the area but neither tileX nor tileY.
        DrawVectorTiled(frame, x, y, xs, ys, left, top, w, h, colour, alpha);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    // The area (left, top, w, h) reaches only the texture core; the page-entry core gets just the
    // two tiling flags.
    const bool ok = GameFileFrames(this)
                        ? TPageEntry_DrawTiled(FrameEntry(frame), static_cast<float>(originX),
                                               static_cast<float>(originY), x, y, xs, ys, tileX, tileY, colour, alpha)
                        : Texture_DrawTiled(FrameTexture(frame), static_cast<float>(originX),
                                            static_cast<float>(originY), x, y, xs, ys, tileX, tileY, left, top, w, h,
                                            colour, alpha);
    if (!ok) Failed(this);
}
