/*
 * Turns draw requests for images into coloured, textured quads in the vertex batch. Each core
 * first resolves its texture, through UsedEntry for a table index or TPageEntry_Texture for a page
 * entry, and gives up with false if that fails. It then computes corners, usually with Place, adds
 * texture coordinates and packed colours, and hands the Quad to Emit, which applies the shared
 * depth and the corner-id switch of g_TextureDraw. TPageEntry_DrawTiled writes its vertices itself
 * so that many tiles share one request. Some cores repair zero sizes in the entry they draw, so
 * entries can change.
 */
#include "graphics/Texture_Draw.h"

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"

#include <algorithm>
#include <cmath>

// Starts with a live alpha source, unlike the null default of the struct, so the plain cores
// follow Draw_GetAlpha from the start.
TextureDrawState g_TextureDraw = {0.0f, false, Draw_GetAlpha};

namespace {

// Quads written per batch request by the tiled core (4 vertices each, under 65,536 vertices).
constexpr int32_t kTilesPerRequest = 10000;

// The gate for table indices: out of range, an empty slot and a slot not in use all come back as
// null, so callers need one test.
TextureEntry* UsedEntry(int32_t index) {
    if (index < 0 || index >= g_TextureCount) return nullptr;
    TextureEntry* e = g_TextureEntries[index];
    return (e != nullptr && e->inUse) ? e : nullptr;
}

// Truncates, so 0.5 gives 127 where AlphaByteRounded gives 128. The negated test also sends NaN to
// 0, and large values are caught before the cast, which would be undefined for them.
uint32_t AlphaByteTruncated(float alpha) {
    const float a = alpha * 255.0f;
    if (!(a > 0.0f)) return 0;
    return a >= 256.0f ? 255u : static_cast<uint32_t>(a) > 255u ? 255u : static_cast<uint32_t>(a);
}

// Rounds to the nearest byte, halves to the even one in the default rounding mode: 0.5 x 255 =
// 127.5 gives 128. The cores choose between this and truncation, so swapping the helpers shifts
// alphas by one.
uint32_t AlphaByteRounded(float alpha) {
    const float a = std::nearbyint(alpha * 255.0f);
    if (!(a > 0.0f)) return 0;
    return a >= 255.0f ? 255u : static_cast<uint32_t>(a);
}

uint32_t WhiteWithDrawAlpha() {
    return AlphaByteTruncated(TextureDraw_Alpha()) << 24 | 0xFFFFFFu;
}

// Swaps the red and blue bytes: 0x112233 becomes 0x332211. Bits above 24 are dropped, which leaves
// room to OR in the alpha.
uint32_t Rgb(int32_t colour) {
    const uint32_t c = static_cast<uint32_t>(colour);
    return (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

// Corner order of the quads: top-left, top-right, bottom-right, bottom-left.
struct Quad {
    // Two u and two v values suffice for four corners because the texture area is always an
    // upright rectangle; only the positions can be rotated.
    float x[4], y[4];
    float u0, v0, u1, v1;
    uint32_t colour[4];
};

// The corners of a rectangle (left, top, right, bottom, relative to (x, y)) rotated about (x, y).
void Place(Quad& q, float x, float y, float left, float top, float right, float bottom, float angle, float threshold) {
    const float dx[4] = {left, right, right, left}, dy[4] = {top, top, bottom, bottom};
    // Below the threshold the corners are plain sums, free of sine and cosine rounding. Callers
    // that pass angle 0 with threshold 1 always take this path.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            q.x[i] = x + dx[i];
            q.y[i] = y + dy[i];
        }
        return;
    }
    // With y growing downwards a positive angle turns counter-clockwise: at a quarter turn the
    // corner (10, 0) lands at (x, y - 10).
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        q.x[i] = x + dx[i] * c + dy[i] * s;
        q.y[i] = y - dx[i] * s + dy[i] * c;
    }
}

void TagCorners(uint32_t* colour) {
    // red bit / blue bit: top-left 0/0, top-right 0/1, bottom-right 1/0, bottom-left 1/1
    static const uint32_t kSet[4] = {0, 0x1, 0x10000, 0x10001};
    // Overwrites the lowest bit of red and of blue, so a colour channel moves by one step at most:
    // 0xFFFFFFFF at the top-left becomes 0xFFFEFFFE.
    for (int i = 0; i < 4; ++i) colour[i] = (colour[i] & ~0x10001u) | kSet[i];
}

// Corner ids need both the core's consent and the global switch. The colours are copied before
// tagging, so a caller can emit the same Quad again. If no vertices can be had the quad is
// dropped, and the calling core still answers true.
void Emit(TextureObject* texture, const Quad& q, bool cornerIds) {
    uint32_t c[4] = {q.colour[0], q.colour[1], q.colour[2], q.colour[3]};
    if (cornerIds && g_TextureDraw.cornerIds) TagCorners(c);
    Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, texture, 24, 4));
    if (v == nullptr) return;
    const float z = g_TextureDraw.depth;
    const Vertex24 tl{q.x[0], q.y[0], z, c[0], q.u0, q.v0}, tr{q.x[1], q.y[1], z, c[1], q.u1, q.v0},
        br{q.x[2], q.y[2], z, c[2], q.u1, q.v1}, bl{q.x[3], q.y[3], z, c[3], q.u0, q.v1};
    Batch_WriteQuadList(v, tl, tr, br, bl);
}

// A part (left, top, width, height) of a table entry's image, placed at (x, y) scaled and rotated.
void PlacePart(Quad& q, const TextureEntry* e, float left, float top, float width, float height, float x, float y,
               float xs, float ys, float angle, float threshold) {
    // The part's own top-left corner sits on (x, y) and is the pivot of the rotation; there is no
    // separate origin.
    Place(q, x, y, 0, 0, width * xs, height * ys, angle, threshold);
    // uScale and vScale turn pixels into texture coordinates: at 1/256, a part from 64 with width
    // 32 spans 0.25 to 0.375.
    q.u0 = left * e->uScale;
    q.v0 = top * e->vScale;
    q.u1 = (left + width) * e->uScale;
    q.v1 = (top + height) * e->vScale;
}

void OneColour(Quad& q, uint32_t argb) { q.colour[0] = q.colour[1] = q.colour[2] = q.colour[3] = argb; }

// The texture coordinates of an entry's whole packed image (us, vs: the page's texel size).
void WholeEntryUVs(Quad& q, const TPageEntry* entry, float us, float vs) {
    // Uses the packed size, not the target size, so an image packed smaller than it is drawn gets
    // stretched by the quad.
    q.u0 = entry->sourceX * us;
    q.v0 = entry->sourceY * vs;
    q.u1 = (entry->sourceX + entry->sourceWidth) * us;
    q.v1 = (entry->sourceY + entry->sourceHeight) * vs;
}

// Repairs an entry whose drawn size is 0 (it is drawn 1 pixel wide and keeps the 1).
void RepairTarget(TPageEntry* e) {
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
}

// The part of an entry's trimmed image that a part (left, top, width, height of the untrimmed
// frame) covers: the offset into the trimmed image, the clipped size and the moved position.
struct PartClip {
    float offX, offY, width, height, x, y;
};
PartClip ClipPart(const TPageEntry* e, float left, float top, float width, float height, float x, float y,
                  float xs, float ys, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    // Example for x, unrotated at scale 1.5: with targetX 5, a part from 2 of width 10 starts 3
    // pixels inside the trimmed margin, so the width drops to 7 and x moves by trunc(4.5) = 4. A
    // part from 8 instead skips 3 pixels of the trimmed image through offX.
    PartClip p{0, 0, width, height, x, y};
    if (e->targetX > left) {
        const float m = e->targetX - left;
        p.width -= m;
        p.x += std::trunc(m * c * xs);
        p.y -= std::trunc(m * s * ys);
    } else {
        p.offX = left - e->targetX;
    }
    if (e->targetY > top) {
        const float m = e->targetY - top;
        p.height -= m;
        p.x += std::trunc(m * s * xs);
        p.y += std::trunc(m * c * ys);
    } else {
        p.offY = top - e->targetY;
    }
    // Never past the trimmed image: what lies beyond it on the page is another image.
    p.width = std::min(p.width, static_cast<float>(e->targetWidth) - p.offX);
    // A part lying wholly in the margin leaves a width or height of zero or less, which callers
    // must test before drawing.
    p.height = std::min(p.height, static_cast<float>(e->targetHeight) - p.offY);
    return p;
}

}  // namespace

uint32_t Colour_PackARGB(int32_t colour, float alpha) { return AlphaByteTruncated(alpha) << 24 | Rgb(colour); }

bool TPageEntry_Texture(const TPageEntry* entry, TextureObject** object, float* uScale, float* vScale) {
    if (entry == nullptr) return false;
    // Read as unsigned, so indices above 32767 stay usable and a stored -1 becomes 65535, which
    // must still pass the range check.
    const TextureEntry* t = UsedEntry(static_cast<uint16_t>(entry->texture));
    if (t == nullptr) return false;
    *object = t->object;
    *uScale = t->uScale;
    *vScale = t->vScale;
    return true;
}

// ---- By texture-table index ----

bool Texture_Draw(int32_t texture, float x, float y) {
    const TextureEntry* e = UsedEntry(texture);
    if (e == nullptr) return false;
    Quad q;
    Place(q, x, y, 0, 0, e->imageWidth, e->imageHeight, 0, 1);
    q.u0 = q.v0 = 0;
    // The image may fill only part of its texture: 100 pixels on a 128-pixel texture end at
    // 0.78125.
    q.u1 = e->imageWidth * e->uScale;
    q.v1 = e->imageHeight * e->vScale;
    OneColour(q, WhiteWithDrawAlpha());
    Emit(e->object, q, true);
    return true;
}

bool Texture_DrawExt(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, int32_t colour, float alpha) {
    TextureEntry* e = UsedEntry(texture);
    if (e == nullptr) return false;
    // If either side is 0, both become 8, with scales of 1/8 so that the quad spans the whole
    // texture. The change is stored in the table entry and holds for later draws.
    if (e->imageWidth == 0 || e->imageHeight == 0) {
        e->imageWidth = e->imageHeight = 8;
        e->uScale = e->vScale = 0.125f;
    }
    // The origin is given in unscaled image pixels and ends up on (x, y), the pivot: origin 16 at
    // scale 2 puts the left edge at -32, and a 32-pixel image then reaches to +32.
    const float left = -xOrigin * xScale, top = -yOrigin * yScale;
    Quad q;
    Place(q, x, y, left, top, left + e->imageWidth * xScale, top + e->imageHeight * yScale, angle, 0.001f);
    q.u0 = q.v0 = 0;
    q.u1 = e->imageWidth * e->uScale;
    q.v1 = e->imageHeight * e->vScale;
    OneColour(q, Colour_PackARGB(colour, alpha));
    Emit(e->object, q, false);
    return true;
}

bool Texture_DrawPart(int32_t texture, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, float angle, int32_t colour, float alpha) {
    const TextureEntry* e = UsedEntry(texture);
    if (e == nullptr) return false;
    Quad q;
    // The part is not clipped to the image; coordinates outside it simply run past the image's
    // area of the texture.
    PlacePart(q, e, left, top, width, height, x, y, xScale, yScale, angle, 0.001f);
    OneColour(q, Colour_PackARGB(colour, alpha));
    Emit(e->object, q, false);
    return true;
}

bool Texture_DrawGeneral(int32_t texture, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha) {
    const TextureEntry* e = UsedEntry(texture);
    if (e == nullptr) return false;
    Quad q;
    // The threshold is ten times that of Texture_DrawPart: an angle of 0.005 is drawn upright here
    // but rotated there.
    PlacePart(q, e, left, top, width, height, x, y, xScale, yScale, angle, 0.01f);
    const uint32_t a = AlphaByteTruncated(alpha) << 24;
    // c1 to c4 follow the Quad's corner order, clockwise from the top-left, and share one alpha.
    q.colour[0] = a | Rgb(c1);
    q.colour[1] = a | Rgb(c2);
    q.colour[2] = a | Rgb(c3);
    q.colour[3] = a | Rgb(c4);
    Emit(e->object, q, false);
    return true;
}

bool Texture_DrawTiled(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileX, bool tileY, float viewX, float viewY, float viewWidth, float viewHeight,
                       int32_t colour, float alpha) {
    const TextureEntry* e = UsedEntry(texture);
    if (e == nullptr) return false;
    const float fw = e->imageWidth * xScale, fh = e->imageHeight * yScale;
    // A size under one pixel would truncate to a step of 0 and make the remainder below divide by
    // zero. The negated tests also refuse NaN, and negative scales fail here too.
    if (!(fw >= 1.0f) || !(fh >= 1.0f) || fw > 2147483647.0f || fh > 2147483647.0f) return false;
    // Positions are turned into whole pixels below: only finite ones of a sane range are.
    for (float v : {x, y, viewX, viewY, viewWidth, viewHeight})
        if (!(std::fabs(v) < 1e9f)) return false;
    const int64_t w = static_cast<int64_t>(fw), h = static_cast<int64_t>(fh);
    // Finds the first tile position. For pos 37 and step 32 the remainder 5 is moved back to -27;
    // with the view at 100 it then jumps three steps to 69, the tile that spans 69 to 101. An
    // untiled direction just returns the rounded position.
    auto start = [](bool tile, float pos, int64_t step, float view) {
        const int64_t r = static_cast<int64_t>(std::rint(pos));
        if (!tile) return r;
        int64_t k = r % step;
        if (k > 0) k -= step;
        // Jumps by division, so a distant view does not cost one loop pass per skipped tile.
        if (view > static_cast<float>(k + step)) k += (static_cast<int64_t>(view) - k) / step * step;
        while (view > static_cast<float>(k + step)) k += step;
        return k;
    };
    const int64_t kx = start(tileX, x, w, viewX), ky = start(tileY, y, h, viewY);
    Quad q;
    q.u0 = q.v0 = 0;
    q.u1 = e->imageWidth * e->uScale;
    q.v1 = e->imageHeight * e->vScale;
    // Rounded here, while the other table cores truncate.
    uint32_t a = AlphaByteRounded(alpha);
    OneColour(q, a << 24 | Rgb(colour));
    // A direction without tiling runs once: its condition holds only for the start value, and the
    // step is at least 1.
    for (int64_t col = kx; tileX ? static_cast<float>(col) < viewX + viewWidth : col == kx; col += w) {
        for (int64_t row = ky; tileY ? static_cast<float>(row) < viewY + viewHeight : row == ky; row += h) {
            const float left = static_cast<float>(col) - xOrigin * xScale, top = static_cast<float>(row) - yOrigin * yScale;
            // The corners are already absolute, so they are placed relative to (0, 0) without
            // rotation.
            Place(q, 0, 0, left, top, left + fw, top + fh, 0, 1);
            Emit(e->object, q, false);
        }
    }
    return true;
}

// ---- By texture-page entry ----

bool TPageEntry_Draw(TPageEntry* entry, float x, float y) {
    TextureObject* object;
    float us, vs;
    if (!TPageEntry_Texture(entry, &object, &us, &vs)) return false;
    // Must come before the corners are computed, since they read the target size.
    RepairTarget(entry);
    const float left = x + entry->targetX, top = y + entry->targetY;
    Quad q;
    Place(q, 0, 0, left, top, left + entry->targetWidth, top + entry->targetHeight, 0, 1);
    WholeEntryUVs(q, entry, us, vs);
    OneColour(q, WhiteWithDrawAlpha());
    Emit(object, q, true);
    return true;
}

bool TPageEntry_DrawExt(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, int32_t colour, float alpha) {
    TextureObject* object;
    float us, vs;
    if (!TPageEntry_Texture(entry, &object, &us, &vs)) return false;
    RepairTarget(entry);
    // The origin counts from the untrimmed frame, so the trimmed margin is taken off it: targetX 4
    // with origin 16 at scale 2 puts the left edge at -24.
    const float left = (entry->targetX - xOrigin) * xScale, top = (entry->targetY - yOrigin) * yScale;
    Quad q;
    Place(q, x, y, left, top, left + entry->targetWidth * xScale, top + entry->targetHeight * yScale, angle, 0.001f);
    WholeEntryUVs(q, entry, us, vs);
    OneColour(q, Colour_PackARGB(colour, alpha));
    Emit(object, q, true);
    return true;
}

bool TPageEntry_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, int32_t colour, float alpha) {
    TextureObject* object;
    float us, vs;
    if (!TPageEntry_Texture(entry, &object, &us, &vs)) return false;
    // The target size is a divisor below, so zero is refused here rather than repaired.
    if (entry->targetWidth <= 0 || entry->targetHeight <= 0) return false;
    const PartClip p = ClipPart(entry, left, top, width, height, x, y, xScale, yScale, angle);
    // True, not false: the entry was valid, and the part merely covers nothing but trimmed margin.
    if (p.width <= 0 || p.height <= 0) return true;
    // Source pixels per drawn pixel: an image packed 50 wide for a target of 100 gives 0.5, so an
    // offset of 20 starts 10 pixels into the packed image.
    const float kx = static_cast<float>(entry->sourceWidth) / entry->targetWidth;
    const float ky = static_cast<float>(entry->sourceHeight) / entry->targetHeight;
    Quad q;
    Place(q, p.x, p.y, 0, 0, p.width * xScale, p.height * yScale, angle, 0.001f);
    q.u0 = (entry->sourceX + p.offX * kx) * us;
    q.v0 = (entry->sourceY + p.offY * ky) * vs;
    q.u1 = (entry->sourceX + p.offX * kx + p.width * kx) * us;
    q.v1 = (entry->sourceY + p.offY * ky + p.height * ky) * vs;
    OneColour(q, Colour_PackARGB(colour, alpha));
    Emit(object, q, true);
    return true;
}

bool TPageEntry_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                            float alpha) {
    TextureObject* object;
    float us, vs;
    if (!TPageEntry_Texture(entry, &object, &us, &vs)) return false;
    const PartClip p = ClipPart(entry, left, top, width, height, x, y, xScale, yScale, angle);
    if (p.width <= 0 || p.height <= 0) return true;
    Quad q;
    Place(q, p.x, p.y, 0, 0, p.width * xScale, p.height * yScale, angle, 0.01f);
    // Offsets and sizes count directly as source pixels here, without the source-to-target ratio
    // that TPageEntry_DrawPart applies.
    q.u0 = (entry->sourceX + p.offX) * us;
    q.v0 = (entry->sourceY + p.offY) * vs;
    q.u1 = (entry->sourceX + p.offX + p.width) * us;
    q.v1 = (entry->sourceY + p.offY + p.height) * vs;
    // Rounded, where TPageEntry_DrawPart truncates through Colour_PackARGB.
    const uint32_t a = AlphaByteRounded(alpha) << 24;
    q.colour[0] = a | Rgb(c1);
    q.colour[1] = a | Rgb(c2);
    q.colour[2] = a | Rgb(c3);
    q.colour[3] = a | Rgb(c4);
    Emit(object, q, true);
    return true;
}

bool TPageEntry_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, int32_t colour, float alpha) {
    TextureObject* object;
    float us, vs;
    if (!TPageEntry_Texture(entry, &object, &us, &vs)) return false;
    // The corners are taken as given, clockwise from the top-left. The whole packed image is
    // stretched over them; target offset and size play no part, so no repair is needed.
    Quad q{{x1, x2, x3, x4}, {y1, y2, y3, y4}, 0, 0, 0, 0, {}};
    WholeEntryUVs(q, entry, us, vs);
    OneColour(q, Colour_PackARGB(colour, alpha));
    Emit(object, q, true);
    return true;
}

bool TPageEntry_DrawTiled(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                          float yScale, bool tileX, bool tileY, int32_t colour, float alpha) {
    if (xScale < 0.0001f || yScale < 0.0001f) return false;
    // Without tiling this is one plain quad, and the view bounds are not consulted.
    if (!tileX && !tileY) return TPageEntry_DrawExt(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
    TextureObject* object;
    float us, vs;
    if (!TPageEntry_Texture(entry, &object, &us, &vs)) return false;
    RepairTarget(entry);
    // Tiles are spaced by the untrimmed frame, not the trimmed image, so the transparent margins
    // stay between neighbours.
    const float w = entry->boundWidth * xScale, h = entry->boundHeight * yScale;
    // A step under one pixel in a tiled direction would cover the view with endless tiles.
    if ((tileX && !(w >= 1.0f)) || (tileY && !(h >= 1.0f)) || !(w > 0.0f) || !(h > 0.0f)) return false;
    const int32_t* b = g_Transforms.viewBounds;
    int64_t cols = 1, rows = 1;
    if (tileX) {
        // Moves x to the same grid phase just before the view's left edge: x 37, edge 0 and width
        // 32 give 5 - 32 = -27. fmod keeps the sign of its argument, so the start can lie almost
        // two tiles before the edge.
        x = b[0] + std::fmod(x - b[0], w) - w;
        // The two extra columns make up for that early start: a view 100 wide with 32-pixel tiles
        // gives 4 + 2 = 6 columns, which from -27 reach 165.
        cols = static_cast<int64_t>(std::floor((static_cast<float>(b[2] - b[0]) + (w - 1)) / w)) + 2;
    }
    if (tileY) {
        y = b[1] + std::fmod(y - b[1], h) - h;
        rows = static_cast<int64_t>(std::floor((static_cast<float>(b[3] - b[1]) + (h - 1)) / h)) + 2;
    }
    const uint32_t argb = Colour_PackARGB(colour, alpha);
    // bottom-left 0/0, top-left 0/1, top-right 1/0, bottom-right 1/1 (red bit / blue bit)
    uint32_t c[4] = {argb, argb, argb, argb};
    if (g_TextureDraw.cornerIds) {
        static const uint32_t kSet[4] = {0, 0x1, 0x10000, 0x10001};
        for (int i = 0; i < 4; ++i) c[i] = (c[i] & ~0x10001u) | kSet[i];
    }
    const float u0 = entry->sourceX * us, v0 = entry->sourceY * vs;
    const float u1 = (entry->sourceX + entry->sourceWidth) * us, v1 = (entry->sourceY + entry->sourceHeight) * vs;
    const float tw = entry->targetWidth * xScale, th = entry->targetHeight * yScale;
    const float z = g_TextureDraw.depth;
    // Whole rows go into one request while they fit; a row longer than a request is split.
    for (int64_t row = 0; row < rows; ++row) {
        // Each position is computed from the row number instead of being added up, so rounding
        // errors do not grow across the view.
        const float top = y + entry->targetY * yScale + static_cast<float>(row) * h;
        // The inner loop advances `col`, so this loop has no step of its own: 25,000 columns go
        // out as 10,000, 10,000 and 5,000 tiles.
        for (int64_t col = 0; col < cols;) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(cols - col, kTilesPerRequest));
            Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, object, 24, n * 4));
            // Tiles of earlier requests stay in the batch when a later request fails.
            if (v == nullptr) return false;
            for (int32_t i = 0; i < n; ++i, ++col, v += 4) {
                const float left = x + entry->targetX * xScale + static_cast<float>(col) * w;
                const Vertex24 bl{left, top + th, z, c[0], u0, v1}, tl{left, top, z, c[1], u0, v0},
                    tr{left + tw, top, z, c[2], u1, v0}, br{left + tw, top + th, z, c[3], u1, v1};
                Batch_WriteQuadList(v, bl, tl, tr, br);
            }
        }
    }
    return true;
}
