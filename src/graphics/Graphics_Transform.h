// The device transforms (view, projection, world and the two products shaders use), the
// viewport, the screen size and the view area with its view bounds and culling rectangle.
// Matrices are 4 x 4 floats in row-vector order.
#pragma once

#include "foundation/Matrix.h"

#include <cstdint>

enum TransformIndex : int32_t { TRANSFORM_VIEW = 0, TRANSFORM_PROJECTION = 1, TRANSFORM_WORLD = 2 };

struct GraphicsTransforms {
    // view, projection, world, world-view, world-view-projection (the order of the shader upload)
    Matrix matrices[5];
    bool halfPixelOffset = true;
    int32_t viewport[4] = {-1, -1, -1, -1};
    int32_t screenWidth = 640, screenHeight = 480;
    float viewArea[5] = {-1, -1, -1, -1, -1};
    int32_t viewBounds[4] = {};
    int32_t cullRect[4] = {};
    bool worldChanged = true;
    bool orthographic = true;
    float nearZ = 1.0f, farZ = 32000.0f;
    // The view and projection map room coordinates one to one onto the viewport's pixels: a 2-D
    // view area at the origin, unturned, of the viewport's size, set while the viewport was at the
    // origin, and neither changed since.
    bool oneToOne = false;
};
extern GraphicsTransforms g_Transforms;

void Graphics_SetTransform(int32_t index, const Matrix& m);
void Graphics_GetTransform(int32_t index, Matrix& out);
void Graphics_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void Graphics_GetScreenSize(int32_t* width, int32_t* height);
void Graphics_SetScreenSize(int32_t width, int32_t height);
void Graphics_SetViewArea(float x, float y, float w, float h, float angle);
void Graphics_ComputeViewBounds(float x, float y, float w, float h, float angle);
void Graphics_MarkWorldChanged();
void Graphics_UpdateCullRect();
// Cofactor inverse in place; a matrix whose determinant is exactly 0 is left unchanged (false).
bool Matrix_Inverse(Matrix& m);
