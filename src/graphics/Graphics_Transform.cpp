/*
 * Keeps the view, projection and world matrices, the viewport, the screen size and the view area
 * in one shared state, g_Transforms, and passes changes on to the device and the shaders. A new
 * screen size sets the viewport and then the view area, which builds a view and a projection and
 * stores them through Graphics_SetTransform, where the combined matrices are redone. The viewport
 * must be right before a projection is set, because the projection is adjusted by its size. The
 * culling rectangle is worked out separately, on request, from the view bounds and the world
 * matrix.
 */
#include "graphics/Graphics_Transform.h"

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_States.h"
#include "host/Host_Device.h"
#include "graphics/Shader_Resource.h"

#include <cmath>
#include <cstring>

GraphicsTransforms g_Transforms;

void Graphics_SetTransform(int32_t index, const Matrix& m) {
    if (g_pDevice == nullptr || index < 0 || index > 2) return;
    // Drawing still in the batch belongs to the old matrices, so it has to go out before one of
    // them changes.
    GraphicsFlush();
    Matrix& stored = g_Transforms.matrices[index];
    stored = m;
    if (index != TRANSFORM_WORLD) g_Transforms.oneToOne = false;
    if (index == TRANSFORM_PROJECTION && g_Transforms.halfPixelOffset) {
        // The projection carries the half-pixel shift of the design's devices, whose pixel
        // centres lie on whole coordinates; the device layer's vertex stage moves every vertex
        // back by half a pixel, so the same pixels and texels result.
        const float vw = static_cast<float>(g_Transforms.viewport[2]);
        const float vh = static_cast<float>(g_Transforms.viewport[3]);
        // Clip space is 2 units across, so 1 / vw is half a pixel: at 640 wide a pixel is 2 / 640
        // and the shift 1 / 640. Y grows upward there, hence the opposite sign below.
        if (vw != 0.0f) stored.m[12] -= 1.0f / vw;
        if (vh != 0.0f) stored.m[13] += 1.0f / vh;
    }
    Matrix* mats = g_Transforms.matrices;
    // Row vectors put the world matrix first. Entry 4 is built from entry 3, so the order matters,
    // and both are redone whichever matrix changed.
    Matrix_Multiply(mats[3], mats[TRANSFORM_WORLD], mats[TRANSFORM_VIEW]);
    Matrix_Multiply(mats[4], mats[3], mats[TRANSFORM_PROJECTION]);
    Host_DeviceSetTransform(g_pDevice, index, stored.m);
    if (index == TRANSFORM_PROJECTION) D3D_ApplyFogRange();
    Shader_UploadMatrices(mats);
}

// The projection comes back as stored, with the half-pixel shift already in it. An index outside 0
// to 2 gives the identity.
void Graphics_GetTransform(int32_t index, Matrix& out) {
    if (index >= 0 && index <= 2)
        out = g_Transforms.matrices[index];
    else
        Matrix_Identity(out);
}

void Graphics_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (g_pDevice == nullptr) return;
    GraphicsFlush();
    int32_t* v = g_Transforms.viewport;
    // Setting the same viewport again keeps oneToOne. A changed one clears it, and the stored
    // projection keeps the shift of the old size until a projection is set again.
    if (v[0] != x || v[1] != y || v[2] != w || v[3] != h) g_Transforms.oneToOne = false;
    v[0] = x;
    v[1] = y;
    v[2] = w;
    v[3] = h;
    Graphics_SetDeviceViewport(x, y, w, h);
}

void Graphics_GetScreenSize(int32_t* width, int32_t* height) {
    if (width != nullptr) *width = g_Transforms.screenWidth;
    if (height != nullptr) *height = g_Transforms.screenHeight;
}

void Graphics_SetScreenSize(int32_t width, int32_t height) {
    const int32_t dw = Display_GetWidth(), dh = Display_GetHeight();
    if (dw > 0 && width > dw) width = dw;
    if (dh > 0 && height > dh) height = dh;
    // Compared after clamping to the display, so asking again for 2560 on a display 1920 wide ends
    // here, with viewport and view area untouched.
    if (width == g_Transforms.screenWidth && height == g_Transforms.screenHeight) return;
    g_Transforms.screenWidth = width;
    g_Transforms.screenHeight = height;
    if (g_pDevice != nullptr) {
        GraphicsFlush();
        // Goes before the view area, whose projection and oneToOne test both read the viewport.
        Graphics_SetViewport(0, 0, width, height);
    }
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void Graphics_ComputeViewBounds(float x, float y, float w, float h, float angle) {
    int32_t* b = g_Transforms.viewBounds;
    if (std::fabs(angle) < 0.001f) {
        // The casts cut toward zero, so the 0.999 widens the box to whole units: for positive
        // values a left edge of 10.5 gives 9 and a right edge of 640.5 gives 641.
        b[0] = static_cast<int32_t>(x - 0.999f);
        b[1] = static_cast<int32_t>(y - 0.999f);
        b[2] = static_cast<int32_t>(x + w + 0.999f);
        b[3] = static_cast<int32_t>(y + h + 0.999f);
        return;
    }
    const float a = angle * 0.0174532923847f;
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // A and B are the width and height of the upright box around the turned area, which keeps its
    // centre. An area of 640 x 480 at the origin turned by 90 degrees gives about 480 x 640, so x
    // runs from about 80 to 560 and y from about -80 to 560.
    const float A = c * w + s * h;
    const float B = s * w + c * h;
    b[0] = static_cast<int32_t>(x + (w - A) * 0.5f);
    b[1] = static_cast<int32_t>(y + (h - B) * 0.5f);
    b[2] = static_cast<int32_t>(x + (w + A) * 0.5f);
    b[3] = static_cast<int32_t>(y + (h + B) * 0.5f);
}

void Graphics_SetViewArea(float x, float y, float w, float h, float angle) {
    float* area = g_Transforms.viewArea;
    area[0] = x;
    area[1] = y;
    area[2] = w;
    area[3] = h;
    area[4] = angle;
    Graphics_ComputeViewBounds(x, y, w, h, angle);
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    const float a = angle * 0.0174532923847f;
    // The turn of the view lies wholly in this up vector; the eye looks straight along z at the
    // centre of the area.
    const Vec3 up{std::sin(-a), std::cos(-a), 0.0f};
    Matrix view, proj;
    if (g_3DMode && g_DrawFlags.perspective) {
        // The eye stands w away from the plane z = 0, so that a window 1 wide and h / w high at
        // distance 1 covers w by h on that plane.
        Matrix_LookAt(view, Vec3{cx, cy, -w}, Vec3{cx, cy, 0.0f}, up);
        g_Transforms.orthographic = false;
        Matrix_Perspective(proj, 1.0f, h / w, 1.0f, 32000.0f);
    } else {
        // With the eye at -16000 and depths 1 to 32000, z from -15999 to 16000 is in range.
        Matrix_LookAt(view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, up);
        g_Transforms.orthographic = true;
        // The negative height turns the picture over, so that y grows downward in 2-D.
        Matrix_Ortho(proj, w, g_3DMode ? h : -h, 1.0f, 32000.0f);
    }
    g_Transforms.nearZ = 1.0f;
    g_Transforms.farZ = 32000.0f;
    Graphics_SetTransform(TRANSFORM_VIEW, view);
    Graphics_SetTransform(TRANSFORM_PROJECTION, proj);
    const int32_t* vp = g_Transforms.viewport;
    // Must follow the two Graphics_SetTransform calls, as each of them clears the flag.
    g_Transforms.oneToOne = !g_3DMode && g_Transforms.halfPixelOffset && x == 0.0f && y == 0.0f && angle == 0.0f &&
                            vp[0] == 0 && vp[1] == 0 && w == static_cast<float>(vp[2]) && h == static_cast<float>(vp[3]);
}

// Graphics_UpdateCullRect does nothing until this is called. The setters here do not raise the
// flag, neither for a new world matrix nor for new view bounds.
void Graphics_MarkWorldChanged() { g_Transforms.worldChanged = true; }

void Graphics_UpdateCullRect() {
    if (!g_Transforms.worldChanged) return;
    Matrix m = g_Transforms.matrices[TRANSFORM_WORLD];
    // The inverse takes the view bounds back into the space before the world matrix: under a world
    // scale of 2, bounds of 0 to 640 become 0 to 320.
    Matrix_Inverse(m);
    const int32_t* b = g_Transforms.viewBounds;
    const float xs[4] = {static_cast<float>(b[0]), static_cast<float>(b[2]), static_cast<float>(b[2]), static_cast<float>(b[0])};
    const float ys[4] = {static_cast<float>(b[1]), static_cast<float>(b[1]), static_cast<float>(b[3]), static_cast<float>(b[3])};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = xs[i] * m.m[0] + ys[i] * m.m[4] + m.m[12];
        const float y = xs[i] * m.m[1] + ys[i] * m.m[5] + m.m[13];
        // The first corner seeds all four limits; starting from the zeros would stretch the box to
        // the origin. All corners are needed because a turn can make any of them the outermost.
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || y > maxY) maxY = y;
    }
    int32_t* r = g_Transforms.cullRect;
    r[0] = static_cast<int32_t>(minX);
    r[1] = static_cast<int32_t>(minY);
    r[2] = static_cast<int32_t>(maxX);
    r[3] = static_cast<int32_t>(maxY);
    g_Transforms.worldChanged = false;
}

bool Matrix_Inverse(Matrix& matrix) {
    const float* m = matrix.m;
    // m points into the matrix being replaced, so the results gather here until the last term has
    // been read.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row times the first column of cofactors. For a diagonal of 2, 4, 1, 1, inv[0] is 4
    // and det is 8, so the first entry ends as 4 / 8 = 0.5.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) matrix.m[i] = inv[i] * r;
    return true;
}
