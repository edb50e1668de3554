// The draw colour and alpha, the circle precision and the untextured 2-D shapes: each shape
// asks the vertex batch for one run of vertices without a texture and writes them in place.
// Script colours are 0xBBGGRR; vertex colours are 0xAARRGGBB.
#pragma once

#include <cstdint>

// The draw colour as a vertex colour; its alpha byte always equals the draw alpha.
extern uint32_t g_DrawColour;
// The drawing depth every 2-D vertex takes (d3d_set_depth; 0 outside 3-D mode).
extern float g_DrawDepth;

// ---- Colours ----
// Clamps alpha to 0..1 (NaN reads as 0) and truncates alpha x 255.
uint8_t Colour_AlphaToByte(float alpha);
// A script colour with an alpha byte as a vertex colour.
inline uint32_t Colour_BGRToARGB(int32_t colour, uint8_t alpha) {
    const uint32_t c = static_cast<uint32_t>(colour);
    return uint32_t(alpha) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t Colour_SetAlphaByte(uint32_t colour, uint8_t alpha) {
    return uint32_t(alpha) << 24 | (colour & 0xFFFFFF);
}
// red + green x 256 + blue x 65536, each masked to 8 bits first.
int32_t Colour_PackRGB(int32_t red, int32_t green, int32_t blue);
// Each of the three low bytes: b x t + a x (1 - t) rounded to nearest; alpha byte 0.
int32_t Colour_Merge(int32_t a, int32_t b, float t);

// ---- Draw colour, alpha and circle precision ----
void Draw_SetColour(int32_t colour);
void Draw_SetAlpha(float alpha);
// The draw colour as 0xAABBGGRR (the draw alpha in the top byte).
uint32_t Draw_GetColour();
float Draw_GetAlpha();
// Opaque black again (the text module's reset at game restart and shutdown).
void Draw_ResetColour();
// Clamps to 4..64 and rounds down to a multiple of 4; the cosine and sine tables follow.
void Draw_SetCirclePrecision(int32_t n);
int32_t Draw_GetCirclePrecision();
void Draw_InitCirclePrecision();

// ---- Clearing the bound targets (colour, depth 1.0, stencil 0) ----
// colour is 0xAABBGGRR.
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(int32_t colour, float alpha);

// ---- Shapes (colours given are script colours taken with the draw alpha) ----
void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, int32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                         int32_t c3, bool outline);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// c1..c4 at (left, top), (right, top), (right, bottom), (left, bottom).
void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                          bool outline);
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, int32_t centre, int32_t edge, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, int32_t centre, int32_t edge,
                          bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// direction: 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum,
                    int32_t middle, int32_t maximum, int32_t direction, bool showBack, bool showBorder);
