// The 3-D primitive builder: lit, textured vertices collected between D3D_PrimitiveBegin and
// D3D_PrimitiveEnd in a fixed store and submitted in runs to the vertex batch, or to the
// recording model's buffer; and the solid shapes built on it.
#pragma once

#include "graphics/Graphics_Batch.h"

#include <cstdint>

constexpr int32_t kD3DStoreSize = 1000;

// kind 1..6; texture -1, a live texture index or a page-entry handle (anything else is the
// fatal "Illegal texture supplied.", and the builder has no texture).
void D3D_PrimitiveBegin(int32_t kind, int64_t texture);
void D3D_Vertex(float x, float y, float z);
void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void D3D_VertexTexture(float x, float y, float z, float u, float v);
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha);
void D3D_PrimitiveEnd();

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);

// Sees every run the builder submits (kind, count, vertices), before it goes on; tests only.
extern void (*D3D_RunObserver)(int32_t kind, int32_t n, const Vertex36* v);
