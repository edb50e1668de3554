/*
 * Controls the mode, depth, camera and world matrix of 3-D drawing, and keeps a fixed-size stack
 * of saved world matrices. The current world matrix has no copy here: the add functions read it
 * from the graphics layer, combine it with a new one and write it back. The functions that replace
 * the projection matrix also record the near and far planes and whether the projection is
 * orthographic.
 */
#include "graphics/D3D_Transform.h"

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Light_Table.h"

#include <cmath>

bool g_ScriptOrthographic = false;
LightTable g_LightTable;

namespace {

constexpr float kPi = 3.1415927410125732f;

Matrix s_stack[kWorldStackSize];
int32_t s_top = -1;

Matrix World() {
    Matrix m;
    Graphics_GetTransform(TRANSFORM_WORLD, m);
    return m;
}

void SetWorld(const Matrix& m) {
    Graphics_SetTransform(TRANSFORM_WORLD, m);
    Graphics_MarkWorldChanged();
}

void AddToWorld(const Matrix& m) {
    Matrix w = World();
    // Here w is both operand and result, so Matrix_Multiply must allow that. The old world comes
    // first and the new matrix second; swapping them generally gives a different transform.
    Matrix_Multiply(w, w, m);
    SetWorld(w);
}

Matrix Translation(float x, float y, float z) {
    Matrix m;
    Matrix_Identity(m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix Scaling(float x, float y, float z) {
    Matrix m;
    Matrix_Identity(m);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

Matrix RotationAxis(float x, float y, float z, float angle) {
    Matrix m;
    Vec3 axis{x, y, z};
    // The angle is negated here but passed on unchanged by Rotation. Without the minus, turns
    // about a free axis would reverse.
    Matrix_RotationAxis(m, axis, -angle);
    return m;
}

Matrix Rotation(void (*build)(Matrix&, float), float angle) {
    Matrix m;
    build(m, angle);
    return m;
}

void SetView(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Matrix view;
    Matrix_LookAt(view, eye, target, up);
    Graphics_SetTransform(TRANSFORM_VIEW, view);
    Graphics_MarkWorldChanged();
}

void SetProjectionMatrix(const Matrix& m) {
    Graphics_SetTransform(TRANSFORM_PROJECTION, m);
    Graphics_MarkWorldChanged();
}

}  // namespace

bool D3D_SetEnabled(bool on) {
    if (on == g_3DMode) return true;
    // Vertices already batched belong to the old mode, so they go out before the switch.
    GraphicsFlush();
    g_3DMode = on;
    D3D_SetPerspective(on);
    D3D_SetHidden(on);
    return true;
}

void D3D_SetDepth(float z) {
    if (!g_3DMode) {
        g_DrawDepth = 0.0f;
        return;
    }
    // A NaN depth is no depth at all: it lands on 0 rather than on the device.
    if (!(z == z)) z = 0.0f;
    // NaN fails both comparisons and would come through unclamped, so it has to be replaced before
    // this line. A depth of 20000 becomes 16000.
    g_DrawDepth = z < -16000.0f ? -16000.0f : (z > 16000.0f ? 16000.0f : z);
}

void D3D_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                       float zup) {
    // Only the view changes; the near and far planes and the projection matrix stay as they were.
    SetView(Vec3{xfrom, yfrom, zfrom}, Vec3{xto, yto, zto}, Vec3{xup, yup, zup});
}

void D3D_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                          float zup, float angle, float aspect, float znear, float zfar) {
    D3D_SetProjection(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
    g_Transforms.nearZ = znear;
    g_Transforms.farZ = zfar;
    g_Transforms.orthographic = false;
    Matrix proj;
    Matrix_PerspectiveFov(proj, angle * 0.0174533f, aspect, znear, zfar);
    SetProjectionMatrix(proj);
    g_ScriptOrthographic = false;
}

void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    const float cx = w * 0.5f + x, cy = h * 0.5f + y;
    const float a = -angle * kPi / 180.0f;
    // The eye is at z -16000 over the centre of the rectangle, so the planes at 1 and 32000 cover
    // z from -15999 to 16000, nearly the whole range D3D_SetDepth allows.
    SetView(Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
    g_Transforms.nearZ = 1.0f;
    g_Transforms.farZ = 32000.0f;
    g_Transforms.orthographic = true;
    Matrix proj;
    Matrix_Ortho(proj, w, -h, 1.0f, 32000.0f);
    SetProjectionMatrix(proj);
    g_ScriptOrthographic = true;
}

void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    const float cx = w * 0.5f + x, cy = h * 0.5f + y;
    const float a = -angle * 0.0174533f;
    SetView(Vec3{cx, cy, -w}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
    g_Transforms.nearZ = 1.0f;
    g_Transforms.farZ = 32000.0f;
    g_Transforms.orthographic = false;
    Matrix proj;
    // The eye stands w away from z 0. For 640 x 480 the window at the near plane is 1 x 0.75,
    // which at distance 640 grows to 640 x 480, so the rectangle just fills the view at z 0.
    Matrix_Perspective(proj, 1.0f, h / w, 1.0f, 32000.0f);
    SetProjectionMatrix(proj);
    g_ScriptOrthographic = false;
}

void D3D_TransformSetIdentity() {
    Matrix m;
    Matrix_Identity(m);
    SetWorld(m);
}
void D3D_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void D3D_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void D3D_TransformSetRotationX(float angle) { SetWorld(Rotation(Matrix_RotationX, angle)); }
void D3D_TransformSetRotationY(float angle) { SetWorld(Rotation(Matrix_RotationY, angle)); }
void D3D_TransformSetRotationZ(float angle) { SetWorld(Rotation(Matrix_RotationZ, angle)); }
void D3D_TransformSetRotationAxis(float x, float y, float z, float angle) { SetWorld(RotationAxis(x, y, z, angle)); }
void D3D_TransformAddTranslation(float x, float y, float z) { AddToWorld(Translation(x, y, z)); }
void D3D_TransformAddScaling(float x, float y, float z) { AddToWorld(Scaling(x, y, z)); }
void D3D_TransformAddRotationX(float angle) { AddToWorld(Rotation(Matrix_RotationX, angle)); }
void D3D_TransformAddRotationY(float angle) { AddToWorld(Rotation(Matrix_RotationY, angle)); }
void D3D_TransformAddRotationZ(float angle) { AddToWorld(Rotation(Matrix_RotationZ, angle)); }
void D3D_TransformAddRotationAxis(float x, float y, float z, float angle) { AddToWorld(RotationAxis(x, y, z, angle)); }

void D3D_TransformStackReset() { s_top = -1; }
bool D3D_TransformStackEmpty() { return s_top < 0; }
int32_t D3D_TransformStackDepth() { return s_top + 1; }

// Saves a copy of the world matrix, which itself stays in force. A full stack saves nothing and
// gives false.
bool D3D_TransformStackPush() {
    if (s_top >= kWorldStackSize - 1) return false;
    s_stack[++s_top] = World();
    return true;
}

bool D3D_TransformStackPop() {
    if (s_top < 0) return false;
    SetWorld(s_stack[s_top]);
    --s_top;
    return true;
}

bool D3D_TransformStackTop() {
    if (s_top < 0) return false;
    Graphics_SetTransform(TRANSFORM_WORLD, s_stack[s_top]);
    return true;
}

// Drops the last saved matrix without restoring it, so the current world stays as it is.
bool D3D_TransformStackDiscard() {
    if (s_top < 0) return false;
    --s_top;
    return true;
}

void D3D_TransformVertex(float* x, float* y, float* z) {
    const Matrix w = World();
    const float* m = w.m;
    // The inputs are copied because *x is overwritten before *y and *z are computed from it.
    // Elements 12 to 14 hold the translation: a world of Translation(10, 0, 0) takes (1, 2, 3) to
    // (11, 2, 3).
    const float px = *x, py = *y, pz = *z;
    *x = px * m[0] + py * m[4] + pz * m[8] + m[12];
    *y = px * m[1] + py * m[5] + pz * m[9] + m[13];
    *z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}
