// The textured-quad drawing cores: every sprite frame, background, surface and font image ends
// in one of them. Each core exists twice: for a whole texture-table entry (images that own their
// texture) and for a texture-page entry (an image packed on a page, with trimmed margins, placed
// at its target offset inside its untrimmed frame). They write into the vertex batch and answer
// false, drawing nothing, for a bad index, a free slot or no entry. Angles are in radians;
// colours are script colours 0xBBGGRR; alphas 0..1.
#pragma once

#include <cstdint>

struct TPageEntry;
struct TextureObject;

// The state the cores read: the depth of the drawn quads, the corner-id switch of shaders and
// the draw alpha used by the plain cores.
struct TextureDrawState {
    float depth = 0.0f;
    bool cornerIds = false;
    float (*drawAlpha)() = nullptr;  // null: opaque
};
extern TextureDrawState g_TextureDraw;
// The draw alpha of the moment (1 until the drawing state supplies it).
inline float TextureDraw_Alpha() { return g_TextureDraw.drawAlpha != nullptr ? g_TextureDraw.drawAlpha() : 1.0f; }

// 0xAARRGGBB from a script colour and an alpha 0..1 (alpha x 255 truncated and clamped).
uint32_t Colour_PackARGB(int32_t colour, float alpha);

bool Texture_Draw(int32_t texture, float x, float y);
bool Texture_DrawExt(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, int32_t colour, float alpha);
bool Texture_DrawPart(int32_t texture, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, float angle, int32_t colour, float alpha);
bool Texture_DrawGeneral(int32_t texture, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha);
bool Texture_DrawTiled(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileX, bool tileY, float viewX, float viewY, float viewWidth, float viewHeight,
                       int32_t colour, float alpha);

bool TPageEntry_Draw(TPageEntry* entry, float x, float y);
bool TPageEntry_DrawExt(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, int32_t colour, float alpha);
bool TPageEntry_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, int32_t colour, float alpha);
bool TPageEntry_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                            float alpha);
bool TPageEntry_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, int32_t colour, float alpha);
bool TPageEntry_DrawTiled(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                          float yScale, bool tileX, bool tileY, int32_t colour, float alpha);

// The texture object and coordinate scales of an entry's page; false when the page is no
// texture of the table.
bool TPageEntry_Texture(const TPageEntry* entry, TextureObject** object, float* uScale, float* vScale);
