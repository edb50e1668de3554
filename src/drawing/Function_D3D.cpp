// The "3D.." family of built-ins: 3-D mode and its render states, 3-D primitives and shapes,
// projections, the world transform and its stack, matrices and the view frustum, lights and
// 3-D models, and four drawing switches registered with them (the order fixes the ids).
#include "drawing/Function_D3D.h"

#include "drawing/Function_Graphics.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "graphics/D3D_Primitive.h"
#include "graphics/D3D_Transform.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Light_Table.h"
#include "graphics/Model3D.h"
#include "graphics/RenderStateCache.h"
#include "vm/Argument_ByKind.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <cmath>
#include <iterator>
#include <string>

namespace {

// Unpacks script arguments and forwards them to the 3-D drawing, transform, light and model code,
// then registers the routines in one table. Most routines are thin; the matrix ones exchange
// 16-element arrays with the script, and the light ones write both the shared light table and the
// device state. The frustum test reads planes kept by the last frustum build, so a script must
// build again after moving the camera. Model routines append commands to a stored model that is
// drawn later by index. The macro below gives each routine the built-in signature and is dropped
// again before the table.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// Pi/180 already rounded to single precision, so the cast to float in F_MatrixBuild changes
// nothing.
constexpr double kDegreesToRadians = 0.01745329238474369;

// The kind field is masked before it is compared, because bits outside the mask are not part of
// the kind.
uint32_t KindOf(const RValue& v) { return v.kind & VALUE_KIND_MASK; }
// Strict: an integer or bool argument fails this test although Num would read it.
bool IsReal(const RValue& v) { return KindOf(v) == VALUE_REAL; }

// An argument as a number, by its kind: reals and bools as they are, integers converted;
// anything else reads as 0.
double Num(const RValue* args, int32_t i) { return Argument_NumberByKind(args, i); }
float F(const RValue* args, int32_t i) { return static_cast<float>(Num(args, i)); }
// True from one half upward: 0.5 and 1 are on, 0.4 and -1 are off, and NaN is off because the
// comparison fails.
bool Flag(const RValue* args, int32_t i) { return Num(args, i) >= 0.5; }
// Rounded to the nearest integer, halves to even; NaN and values outside int32 give 0.
int32_t Round(double d) {
    // Written as a negated range test so that NaN, which fails both comparisons, lands here too.
    // Past it, 2.5 gives 2 and 3.5 gives 4 under the default rounding mode.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 0;
    return static_cast<int32_t>(std::nearbyint(d));
}
int32_t R(const RValue* args, int32_t i) { return Round(Num(args, i)); }
// Truncated toward zero; NaN and values outside int32 give 0.
int32_t Trunc(double d) {
    // The open bounds reach one further than in Round, because truncation brings such values back
    // into range: 2147483647.9 still gives 2147483647.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
    return static_cast<int32_t>(d);
}
// Kept at 64 bits, since a texture argument may be a pointer as well as a number.
int64_t Tex(const RValue* args, int32_t i) { return Argument_GetPtrOrNumber(args, i); }

// ---- Mode, states and primitives ----
BUILTIN(F_D3DStart) {
    (void)argc, (void)args;
    D3D_SetEnabled(true);
    RValue_SetReal(result, 1);
}
BUILTIN(F_D3DEnd) {
    (void)argc, (void)args;
    D3D_SetEnabled(false);
    RValue_SetReal(result, 1);
}
// This and the setters after it write no result; the casts to void only mark parameters as unused.
BUILTIN(F_D3DSetPerspective) { (void)result, (void)argc, D3D_SetPerspective(Flag(args, 0)); }
BUILTIN(F_D3DSetHidden) { (void)result, (void)argc, D3D_SetHidden(Flag(args, 0)); }
BUILTIN(F_D3DSetDepth) { (void)result, (void)argc, D3D_SetDepth(F(args, 0)); }
BUILTIN(F_D3DSetLighting) {
    (void)result, (void)argc;
    // The flag is kept in the light table as well as passed to the device state, so the two have
    // to change together.
    g_LightTable.lighting = Flag(args, 0);
    D3D_SetLighting(Flag(args, 0));
}
BUILTIN(F_D3DSetShading) { (void)result, (void)argc, D3D_SetShading(Flag(args, 0)); }
BUILTIN(F_D3DSetFog) {
    (void)result, (void)argc;
    // Start and end pass their low 16 bits, as the device's 16-bit fields took them.
    const auto low16 = [](double d) { return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(Trunc(d)))); };
    // The colour is rounded, but the distances are truncated and then wrapped to signed 16 bits:
    // 1000.7 passes as 1000, 40000 as -25536 and 70000 as 4464.
    D3D_SetFog(Flag(args, 0), R(args, 1), low16(Num(args, 2)), low16(Num(args, 3)));
}
BUILTIN(F_D3DSetCulling) { (void)result, (void)argc, D3D_SetCulling(Flag(args, 0)); }
BUILTIN(F_D3DSetZWriteEnable) { (void)result, (void)argc, D3D_SetZWriteEnable(Flag(args, 0)); }
// The -1 stands for no texture; the textured form passes its second argument there.
BUILTIN(F_D3DPrimitiveBegin) { (void)result, (void)argc, D3D_PrimitiveBegin(R(args, 0), -1); }
BUILTIN(F_D3DPrimitiveBeginTexture) { (void)result, (void)argc, D3D_PrimitiveBegin(R(args, 0), Tex(args, 1)); }
BUILTIN(F_D3DPrimitiveEnd) { (void)result, (void)argc, (void)args, D3D_PrimitiveEnd(); }
BUILTIN(F_D3DVertex) { (void)result, (void)argc, D3D_Vertex(F(args, 0), F(args, 1), F(args, 2)); }
// The vertex routines share one field order: position, normal, texture coordinates, colour, alpha.
// A variant leaves out the groups it lacks and the rest move up. Colour is rounded to an integer,
// while alpha stays a float.
BUILTIN(F_D3DVertexColour) {
    (void)result, (void)argc;
    D3D_VertexColour(F(args, 0), F(args, 1), F(args, 2), R(args, 3), F(args, 4));
}
BUILTIN(F_D3DVertexTexture) {
    (void)result, (void)argc;
    D3D_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_D3DVertexTextureColour) {
    (void)result, (void)argc;
    D3D_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), R(args, 5), F(args, 6));
}
BUILTIN(F_D3DVertexNormal) {
    (void)result, (void)argc;
    D3D_VertexNormal(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5));
}
BUILTIN(F_D3DVertexNormalColour) {
    (void)result, (void)argc;
    D3D_VertexNormalColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), R(args, 6), F(args, 7));
}
BUILTIN(F_D3DVertexNormalTexture) {
    (void)result, (void)argc;
    D3D_VertexNormalTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7));
}
BUILTIN(F_D3DVertexNormalTextureColour) {
    (void)result, (void)argc;
    D3D_VertexNormalTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                  F(args, 7), R(args, 8), F(args, 9));
}
// The shapes share their first nine arguments: six floats, a texture at 6 and two more floats.
// Cylinder and cone add a flag at 9 and an integer at 10.
BUILTIN(F_D3DDrawBlock) {
    (void)result, (void)argc;
    D3D_DrawBlock(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7), F(args, 8));
}
BUILTIN(F_D3DDrawCylinder) {
    (void)result, (void)argc;
    D3D_DrawCylinder(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7),
                     F(args, 8), Flag(args, 9), R(args, 10));
}
BUILTIN(F_D3DDrawCone) {
    (void)result, (void)argc;
    D3D_DrawCone(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7),
                 F(args, 8), Flag(args, 9), R(args, 10));
}
BUILTIN(F_D3DDrawEllipsoid) {
    (void)result, (void)argc;
    // There is no flag here, so the integer sits at 9 and not at 10 as in the cylinder and cone.
    D3D_DrawEllipsoid(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7),
                      F(args, 8), R(args, 9));
}
BUILTIN(F_D3DDrawWall) {
    (void)result, (void)argc;
    D3D_DrawWall(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7), F(args, 8));
}
BUILTIN(F_D3DDrawFloor) {
    (void)result, (void)argc;
    D3D_DrawFloor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7), F(args, 8));
}
BUILTIN(F_D3DSetProjection) {
    (void)result, (void)argc;
    D3D_SetProjection(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8));
}
BUILTIN(F_D3DSetProjectionExt) {
    (void)result, (void)argc;
    // The first nine arguments are laid out as in F_D3DSetProjection; the extended form appends
    // four.
    D3D_SetProjectionExt(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                         F(args, 8), F(args, 9), F(args, 10), F(args, 11), F(args, 12));
}
BUILTIN(F_D3DSetProjectionOrtho) {
    (void)result, (void)argc;
    D3D_SetProjectionOrtho(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_D3DSetProjectionPerspective) {
    (void)result, (void)argc;
    D3D_SetProjectionPerspective(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

// ---- World transform ----
BUILTIN(F_TransformSetIdentity) { (void)result, (void)argc, (void)args, D3D_TransformSetIdentity(); }
BUILTIN(F_TransformSetTranslation) { (void)result, (void)argc, D3D_TransformSetTranslation(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_TransformSetScaling) { (void)result, (void)argc, D3D_TransformSetScaling(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_TransformSetRotationX) { (void)result, (void)argc, D3D_TransformSetRotationX(F(args, 0)); }
BUILTIN(F_TransformSetRotationY) { (void)result, (void)argc, D3D_TransformSetRotationY(F(args, 0)); }
BUILTIN(F_TransformSetRotationZ) { (void)result, (void)argc, D3D_TransformSetRotationZ(F(args, 0)); }
BUILTIN(F_TransformSetRotationAxis) {
    (void)result, (void)argc;
    D3D_TransformSetRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
BUILTIN(F_TransformAddTranslation) { (void)result, (void)argc, D3D_TransformAddTranslation(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_TransformAddScaling) { (void)result, (void)argc, D3D_TransformAddScaling(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_TransformAddRotationX) { (void)result, (void)argc, D3D_TransformAddRotationX(F(args, 0)); }
BUILTIN(F_TransformAddRotationY) { (void)result, (void)argc, D3D_TransformAddRotationY(F(args, 0)); }
BUILTIN(F_TransformAddRotationZ) { (void)result, (void)argc, D3D_TransformAddRotationZ(F(args, 0)); }
BUILTIN(F_TransformAddRotationAxis) {
    (void)result, (void)argc;
    D3D_TransformAddRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
BUILTIN(F_TransformStackClear) { (void)result, (void)argc, (void)args, D3D_TransformStackReset(); }
// The stack routines from here to discard turn the stack's bool into 1 or 0, so a script can test
// it.
BUILTIN(F_TransformStackEmpty) { (void)argc, (void)args, RValue_SetReal(result, D3D_TransformStackEmpty() ? 1 : 0); }
BUILTIN(F_TransformStackPush) { (void)argc, (void)args, RValue_SetReal(result, D3D_TransformStackPush() ? 1 : 0); }
BUILTIN(F_TransformStackPop) { (void)argc, (void)args, RValue_SetReal(result, D3D_TransformStackPop() ? 1 : 0); }
BUILTIN(F_TransformStackTop) { (void)argc, (void)args, RValue_SetReal(result, D3D_TransformStackTop() ? 1 : 0); }
BUILTIN(F_TransformStackDiscard) { (void)argc, (void)args, RValue_SetReal(result, D3D_TransformStackDiscard() ? 1 : 0); }

// Checks count and kinds itself and accepts reals only, so an integer or string argument is an
// error here, not a converted value.
BUILTIN(F_TransformVertex) {
    if (argc != 3) return Code_Error("Illegal argument count or type", true);
    for (int32_t i = 0; i < 3; ++i)
        if (!IsReal(args[i])) return Code_Error("Illegal argument type", true);
    float x = F(args, 0), y = F(args, 1), z = F(args, 2);
    // The point is transformed in place; the three floats are then widened to doubles for the
    // result array.
    D3D_TransformVertex(&x, &y, &z);
    const double out[3] = {x, y, z};
    Array_Create1D(result, 3, out);
}

// ---- Matrices and the frustum ----
void MatrixResult(RValue* result, const Matrix& m) {
    // The values go out in storage order, four to a row. Widening float to double is exact, so a
    // matrix that a script reads and hands back unchanged keeps its floats.
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = m.m[i];
    Array_Create1D(result, 16, values);
}

// The 16 values of an array argument's first row; false when it is no array of 16.
bool MatrixArgument(const RValue& v, Matrix* out) {
    // The kind is tested before the array pointer is followed, and the row count before the first
    // row is taken. Later rows are ignored.
    if (KindOf(v) != VALUE_ARRAY || v.pRefArray == nullptr || v.pRefArray->rowCount < 1) return false;
    const RefArrayRow& row = v.pRefArray->rows[0];
    if (row.length != 16) return false;
    // Elements are read by kind, so one that is not a number becomes 0 and does not reject the
    // matrix.
    for (int i = 0; i < 16; ++i) out->m[i] = static_cast<float>(Num(row.items, i));
    return true;
}

// Raises the script error itself, so callers only return on false. The number is truncated before
// the range test: 2.9 counts as type 2, while 3 is refused.
bool MatrixType(const RValue* args, int32_t* type) {
    const double d = Num(args, 0);
    *type = Trunc(d);
    if (*type < 0 || *type > 2) {
        Code_Error("Illegal matrix type", true);
        return false;
    }
    return true;
}

BUILTIN(F_MatrixGet) {
    if (argc != 1) return Code_Error("Illegal argument count", true);
    if (!IsReal(args[0])) return Code_Error("Illegal argument type", true);
    int32_t type = 0;
    if (!MatrixType(args, &type)) return;
    Matrix m;
    Graphics_GetTransform(type, m);
    MatrixResult(result, m);
}

BUILTIN(F_MatrixSet) {
    (void)result;
    if (argc != 2) return Code_Error("Illegal argument count", true);
    // A second argument that is no array is a type error; an array of the wrong length passes here
    // and is refused below as an illegal matrix. Nothing is set in either case.
    if (!IsReal(args[0]) || KindOf(args[1]) != VALUE_ARRAY) return Code_Error("Illegal argument type", true);
    int32_t type = 0;
    if (!MatrixType(args, &type)) return;
    Matrix m;
    if (!MatrixArgument(args[1], &m)) return Code_Error("Illegal matrix", true);
    Graphics_SetTransform(type, m);
    // Marked after the new matrix is in place, and for whichever of the three types was set.
    Graphics_MarkWorldChanged();
}

// Arguments are position (0 to 2), angles in degrees about x, y and z (3 to 5) and scale (6 to 8).
// For a row vector the matrix turns about y, then x, then z, then scales, then translates.
BUILTIN(F_MatrixBuild) {
    if (argc != 9) return Code_Error("Illegal argument count or type", true);
    for (int32_t i = 0; i < 9; ++i)
        if (!IsReal(args[i])) return Code_Error("Illegal argument type", true);
    const float k = static_cast<float>(kDegreesToRadians);
    // Angles are negated. With a z angle of 90, unit scale and no other turn, sc is -1 and cc
    // about 0, so m[1] is -1 and m[4] is 1: the x axis turns to (0, -1, 0).
    const float a = -(F(args, 3) * k), b = -(F(args, 4) * k), c = -(F(args, 5) * k);
    const float sx = F(args, 6), sy = F(args, 7), sz = F(args, 8);
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
    Matrix m;
    // Each scale multiplies a whole column, which is what puts scaling after rotation. In the 90
    // degree case with an x scale of 2, the point (0, 1, 0) first turns to (1, 0, 0) and then
    // becomes (2, 0, 0).
    m.m[0] = (cc * cb - sb * sa * sc) * sx;
    m.m[1] = (sb * sa * cc + sc * cb) * sy;
    m.m[2] = -sb * ca * sz;
    m.m[3] = 0;
    m.m[4] = -sc * ca * sx;
    m.m[5] = cc * ca * sy;
    m.m[6] = sa * sz;
    m.m[7] = 0;
    m.m[8] = (sa * sc * cb + cc * sb) * sx;
    m.m[9] = (sc * sb - sa * cc * cb) * sy;
    m.m[10] = cb * ca * sz;
    m.m[11] = 0;
    // The position fills the last row and is not scaled, since it is applied after everything
    // else.
    m.m[12] = F(args, 0);
    m.m[13] = F(args, 1);
    m.m[14] = F(args, 2);
    m.m[15] = 1;
    MatrixResult(result, m);
}

BUILTIN(F_MatrixMultiply) {
    if (argc != 2) return Code_Error("Illegal argument count", true);
    if (KindOf(args[0]) != VALUE_ARRAY || KindOf(args[1]) != VALUE_ARRAY) return Code_Error("Illegal argument type", true);
    Matrix a, b, out;
    // Both operands are copied into local matrices first, so the result array is written only
    // after the inputs have been read, and one array may serve as both operands.
    if (!MatrixArgument(args[0], &a) || !MatrixArgument(args[1], &b)) return Code_Error("Illegal matrix", true);
    Matrix_Multiply(out, a, b);
    MatrixResult(result, out);
}

// Six planes of four numbers each, written by F_FrustumBuild and read by F_FrustumTestSphere.
// Before the first build they are all zero, and a sphere with a radius of 0 or more then passes.
float s_frustum[6][4] = {};

BUILTIN(F_FrustumBuild) {
    (void)result, (void)args;
    if (argc != 0) return Code_Error("Illegal argument count or type", true);
    Matrix view, projection, m;
    Graphics_GetTransform(TRANSFORM_VIEW, view);
    Graphics_GetTransform(TRANSFORM_PROJECTION, projection);
    // Combines view and projection as they stand now; a later change to either does not reach the
    // stored planes.
    Matrix_Multiply(m, view, projection);
    // Points multiply the matrix from the left as rows, so each clip coordinate is the product of
    // the point with one column: c0 gives x, c1 y, c2 z and c3 w.
    const auto column = [&](int j, float out[4]) {
        for (int r = 0; r < 4; ++r) out[r] = m.m[r * 4 + j];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    for (int r = 0; r < 4; ++r) {
        // Each plane is one clip condition written as a sum that is not negative inside: x >= -w,
        // x <= w, y <= w, y >= -w, z >= 0 and z <= w. Depth therefore starts at 0, not at -w.
        s_frustum[0][r] = c3[r] + c0[r];
        s_frustum[1][r] = c3[r] - c0[r];
        s_frustum[2][r] = c3[r] - c1[r];
        s_frustum[3][r] = c3[r] + c1[r];
        s_frustum[4][r] = c2[r];
        s_frustum[5][r] = c3[r] - c2[r];
    }
    for (auto& p : s_frustum) {
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A plane with a zero normal is left as it is, because the division would produce
        // infinities or NaN.
        if (length == 0.0f) continue;
        for (int r = 0; r < 3; ++r) p[r] /= length;
    }
}

BUILTIN(F_FrustumTestSphere) {
    if (argc != 4) return Code_Error("Illegal argument count", true);
    if (!IsReal(args[0])) return Code_Error("Illegal argument type", true);
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2), r = F(args, 3);
    // One plane is enough to reject the sphere, and the loop stops there; a sum of exactly 0 still
    // counts as inside.
    for (const auto& p : s_frustum)
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + r < 0.0f) return RValue_SetReal(result, 0);
    RValue_SetReal(result, 1);
}

// ---- Lights ----
void LightColour(int32_t index, int32_t colour) {
    // The single-precision value of 1/255, which maps a colour byte to the range 0 to 1.
    constexpr float kByte = 0.003921568859368563f;
    float* c = g_LightTable.colour[index];
    // The lowest byte goes to the first component. Colour 0x0080FF becomes 1, about 0.502 and 0.
    // The fourth component does not come from the colour and works out to 1.
    c[0] = static_cast<float>(colour & 0xFF) * kByte;
    c[1] = static_cast<float>((colour >> 8) & 0xFF) * kByte;
    c[2] = static_cast<float>((colour >> 16) & 0xFF) * kByte;
    c[3] = 255.0f * kByte;
}

bool LightIndex(const RValue* args, int32_t* index) {
    *index = Trunc(Num(args, 0));
    // Truncated before the test, so 7.9 selects light 7 and -0.5 selects light 0. On failure the
    // error is already raised and the caller only returns.
    if (*index >= 0 && *index < kLightCount) return true;
    Code_Error("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
}

BUILTIN(F_LightDefineAmbient) {
    (void)result, (void)argc;
    // An argument that is not a real is ignored without an error, leaving table and device as they
    // were.
    if (!IsReal(args[0])) return;
    g_LightTable.ambient = Trunc(args[0].val);
    D3D_LightDefineAmbient(g_LightTable.ambient);
}

BUILTIN(F_LightDefineDirection) {
    (void)argc;
    // The light routines that take an index leave this -1 in place on success as well, so the
    // result does not tell whether the call worked.
    RValue_SetReal(result, -1);
    int32_t n = 0;
    if (!LightIndex(args, &n)) return;
    const float dx = F(args, 1), dy = F(args, 2), dz = F(args, 3);
    const int32_t colour = Trunc(Num(args, 4));
    // Scales the direction to unit length: (0, 3, 4) gives q = 0.2.
    const float q = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    LightColour(n, colour);
    float* d = g_LightTable.direction[n];
    // The table keeps the direction reversed, pointing toward the light, while the call below
    // passes it unreversed. For (0, 3, 4) the table holds (0, -0.6, -0.8) and the call gets (0,
    // 0.6, 0.8).
    d[0] = -dx * q, d[1] = -dy * q, d[2] = -dz * q, d[3] = 1.0f;
    // A slot is either a direction or a position. Clearing the other one removes what an earlier
    // definition of the same light left behind.
    for (float& p : g_LightTable.position[n]) p = 0.0f;
    D3D_LightDefineDirection(n, dx * q, dy * q, dz * q, colour);
}

BUILTIN(F_LightDefinePoint) {
    (void)argc;
    RValue_SetReal(result, -1);
    int32_t n = 0;
    if (!LightIndex(args, &n)) return;
    const float x = F(args, 1), y = F(args, 2), z = F(args, 3), range = F(args, 4);
    const int32_t colour = Trunc(Num(args, 5));
    float* p = g_LightTable.position[n];
    // The range travels in the fourth component next to the position.
    p[0] = x, p[1] = y, p[2] = z, p[3] = range;
    for (float& d : g_LightTable.direction[n]) d = 0.0f;
    LightColour(n, colour);
    D3D_LightDefinePoint(n, x, y, z, range, colour);
}

BUILTIN(F_LightEnable) {
    (void)argc;
    RValue_SetReal(result, -1);
    int32_t n = 0;
    if (!LightIndex(args, &n)) return;
    // Stored as a float like the rest of the light data, with the same threshold as the device
    // call below.
    g_LightTable.enabled[n] = Flag(args, 1) ? 1.0f : 0.0f;
    D3D_LightEnable(n, Flag(args, 1));
}

// ---- Models ----
BUILTIN(F_ModelCreate) { (void)argc, (void)args, RValue_SetReal(result, Model3D_Create()); }
BUILTIN(F_ModelDestroy) { (void)result, (void)argc, Model3D_Destroy(R(args, 0)); }
BUILTIN(F_ModelClear) { (void)result, (void)argc, Model3D_Clear(R(args, 0)); }

BUILTIN(F_ModelLoad) {
    (void)argc;
    RValue_SetReal(result, -1);
    // Wrong argument kinds leave the -1 from above, which sets them apart from the 0 of a missing
    // or unreadable file and the 1 of a loaded one.
    if (!IsReal(args[0]) || KindOf(args[1]) != VALUE_STRING) return;
    const char* name = RValue_GetString(&args[1]);
    if (name == nullptr) name = "";
    std::string path;
    // The save area is searched before the bundle, so a file saved by the game takes precedence
    // over a bundled one of the same name.
    if (LoadSave_SaveFileExists(name))
        path = LoadSave_ResolveSavePath(name);
    else if (LoadSave_BundleFileExists(name))
        path = LoadSave_ResolveBundlePath(name);
    if (path.empty()) {
        g_pRunnerLog->Output("d3d_model_load - unable to find file %s\n", name);
        return RValue_SetReal(result, 0);
    }
    // A file that is there but does not load answers 0 as well: the model is left empty.
    RValue_SetReal(result, Model3D_Load(R(args, 0), path.c_str()) ? 1 : 0);
}

BUILTIN(F_ModelSave) {
    (void)argc;
    RValue_SetReal(result, -1);
    if (!IsReal(args[0]) || KindOf(args[1]) != VALUE_STRING) return;
    const char* name = RValue_GetString(&args[1]);
    const std::string path = LoadSave_ResolveSavePath(name != nullptr ? name : "");
    // No path means nothing to write to, so the model is not touched.
    if (path.empty()) return;
    // The result stays -1 whatever happens; a save past the save budget writes nothing and the
    // runner log says so.
    Model3D_Save(R(args, 0), path.c_str());
}

BUILTIN(F_ModelDraw) {
    (void)result, (void)argc;
    // The texture is given here, at draw time; the shape commands stored in the model carry none.
    Model3D_Draw(R(args, 0), F(args, 1), F(args, 2), F(args, 3), Tex(args, 4));
}

// A model command from the arguments after the index: floats, the integer fields rounded.
void AddModelCommand(int32_t kind, const RValue* args, int32_t first, int32_t n) {
    // Starts at zero, so fields beyond the n given ones reach the model as 0.
    ModelCommand::Value values[10] = {};
    // The second bound protects the ten-slot array should a larger n be passed.
    for (int32_t k = 0; k < n && k < 10; ++k) {
        // A value is stored either as an integer or as a float, so it must be written in the form
        // its field calls for. Field 8 of a cylinder or cone is the flag, reduced to 1 or 0. With
        // first = 1 it comes from argument 9.
        if (Model3D_IsIntegerField(kind, k))
            values[k].i = kind == MODEL_CYLINDER || kind == MODEL_CONE ? (k == 8 ? (Flag(args, first + k) ? 1 : 0) : R(args, first + k))
                                                                       : R(args, first + k);
        else
            values[k].f = F(args, first + k);
    }
    Model3D_AddCommand(R(args, 0), kind, values);
}

// N counts the arguments after the model index, so a table row must declare N + 1: MODEL_VERTEX
// has three fields and registers four arguments.
template <int32_t Kind, int32_t N>
BUILTIN(F_ModelCommand) {
    (void)result, (void)argc;
    AddModelCommand(Kind, args, 1, N);
}

// The primitive begin keeps its kind as a float.
BUILTIN(F_ModelPrimitiveBegin) {
    (void)result, (void)argc;
    ModelCommand::Value values[10] = {};
    // Rounded before it is stored, so 3.6 becomes 4.0. It is written directly because
    // AddModelCommand chooses between integer and float by field.
    values[0].f = static_cast<float>(R(args, 1));
    Model3D_AddCommand(R(args, 0), MODEL_PRIMITIVE_BEGIN, values);
}

// ---- Drawing switches ----
BUILTIN(F_EnableAlphaBlend) {
    (void)result;
    if (argc != 1) return Code_Error("Illegal argument count", false);
    if (!IsReal(args[0])) return Code_Error("Illegal argument type: true/false expected", false);
    // Truncated, unlike the flags read through Flag: 0.7 gives 0 here, where Flag would take it as
    // on.
    g_RenderStateCache.SetRenderState(RS_AlphaBlendEnable, Trunc(args[0].val));
}
BUILTIN(F_DrawTextureFlush) {
    (void)result, (void)argc, (void)args;
    // Pending drawing goes out first, because it may still use the textures released next.
    GraphicsFlush();
    Texture_ForEachObjectRelease();
}
BUILTIN(F_DrawFlush) { (void)result, (void)argc, (void)args, GraphicsFlush(); }

#undef BUILTIN

// Each row holds the script name, the routine and its argument count. Both spellings of colour
// point to one routine, and the alpha blend switch also has two names.
const BuiltinRegistration kFunctions[] = {
    {"d3d_start", F_D3DStart, 0},
    {"d3d_end", F_D3DEnd, 0},
    {"d3d_set_perspective", F_D3DSetPerspective, 1},
    {"d3d_set_hidden", F_D3DSetHidden, 1},
    {"d3d_set_depth", F_D3DSetDepth, 1},
    {"d3d_set_lighting", F_D3DSetLighting, 1},
    {"d3d_set_shading", F_D3DSetShading, 1},
    {"d3d_set_fog", F_D3DSetFog, 4},
    {"d3d_set_culling", F_D3DSetCulling, 1},
    {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1},
    {"d3d_primitive_begin", F_D3DPrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_D3DPrimitiveEnd, 0},
    {"d3d_vertex", F_D3DVertex, 3},
    {"d3d_vertex_color", F_D3DVertexColour, 5},
    {"d3d_vertex_colour", F_D3DVertexColour, 5},
    {"d3d_vertex_texture", F_D3DVertexTexture, 5},
    {"d3d_vertex_texture_color", F_D3DVertexTextureColour, 7},
    {"d3d_vertex_texture_colour", F_D3DVertexTextureColour, 7},
    {"d3d_vertex_normal", F_D3DVertexNormal, 6},
    {"d3d_vertex_normal_color", F_D3DVertexNormalColour, 8},
    {"d3d_vertex_normal_colour", F_D3DVertexNormalColour, 8},
    {"d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_D3DVertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_colour", F_D3DVertexNormalTextureColour, 10},
    {"d3d_draw_block", F_D3DDrawBlock, 9},
    {"d3d_draw_cylinder", F_D3DDrawCylinder, 11},
    {"d3d_draw_cone", F_D3DDrawCone, 11},
    {"d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10},
    {"d3d_draw_wall", F_D3DDrawWall, 9},
    {"d3d_draw_floor", F_D3DDrawFloor, 9},
    {"d3d_set_projection", F_D3DSetProjection, 9},
    {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_TransformSetIdentity, 0},
    {"d3d_transform_set_translation", F_TransformSetTranslation, 3},
    {"d3d_transform_set_scaling", F_TransformSetScaling, 3},
    {"d3d_transform_set_rotation_x", F_TransformSetRotationX, 1},
    {"d3d_transform_set_rotation_y", F_TransformSetRotationY, 1},
    {"d3d_transform_set_rotation_z", F_TransformSetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F_TransformSetRotationAxis, 4},
    {"d3d_transform_add_translation", F_TransformAddTranslation, 3},
    {"d3d_transform_add_scaling", F_TransformAddScaling, 3},
    {"d3d_transform_add_rotation_x", F_TransformAddRotationX, 1},
    {"d3d_transform_add_rotation_y", F_TransformAddRotationY, 1},
    {"d3d_transform_add_rotation_z", F_TransformAddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F_TransformAddRotationAxis, 4},
    {"d3d_transform_stack_clear", F_TransformStackClear, 0},
    {"d3d_transform_stack_empty", F_TransformStackEmpty, 0},
    {"d3d_transform_stack_push", F_TransformStackPush, 0},
    {"d3d_transform_stack_pop", F_TransformStackPop, 0},
    {"d3d_transform_stack_top", F_TransformStackTop, 0},
    {"d3d_transform_stack_discard", F_TransformStackDiscard, 0},
    {"d3d_transform_vertex", F_TransformVertex, 3},
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"frustum_build", F_FrustumBuild, 0},
    {"frustum_test_sphere", F_FrustumTestSphere, 4},
    {"d3d_light_define_ambient", F_LightDefineAmbient, 1},
    {"d3d_light_define_direction", F_LightDefineDirection, 5},
    {"d3d_light_define_point", F_LightDefinePoint, 6},
    {"d3d_light_enable", F_LightEnable, 2},
    {"d3d_model_create", F_ModelCreate, 0},
    {"d3d_model_destroy", F_ModelDestroy, 1},
    {"d3d_model_clear", F_ModelClear, 1},
    {"d3d_model_load", F_ModelLoad, 2},
    {"d3d_model_save", F_ModelSave, 2},
    {"d3d_model_draw", F_ModelDraw, 5},
    {"d3d_model_primitive_begin", F_ModelPrimitiveBegin, 2},
    {"d3d_model_primitive_end", F_ModelCommand<MODEL_PRIMITIVE_END, 0>, 1},
    {"d3d_model_vertex", F_ModelCommand<MODEL_VERTEX, 3>, 4},
    {"d3d_model_vertex_color", F_ModelCommand<MODEL_VERTEX_COLOUR, 5>, 6},
    {"d3d_model_vertex_colour", F_ModelCommand<MODEL_VERTEX_COLOUR, 5>, 6},
    {"d3d_model_vertex_texture", F_ModelCommand<MODEL_VERTEX_TEXTURE, 5>, 6},
    {"d3d_model_vertex_texture_color", F_ModelCommand<MODEL_VERTEX_TEXTURE_COLOUR, 7>, 8},
    {"d3d_model_vertex_texture_colour", F_ModelCommand<MODEL_VERTEX_TEXTURE_COLOUR, 7>, 8},
    {"d3d_model_vertex_normal", F_ModelCommand<MODEL_VERTEX_NORMAL, 6>, 7},
    {"d3d_model_vertex_normal_color", F_ModelCommand<MODEL_VERTEX_NORMAL_COLOUR, 8>, 9},
    {"d3d_model_vertex_normal_colour", F_ModelCommand<MODEL_VERTEX_NORMAL_COLOUR, 8>, 9},
    {"d3d_model_vertex_normal_texture", F_ModelCommand<MODEL_VERTEX_NORMAL_TEXTURE, 8>, 9},
    {"d3d_model_vertex_normal_texture_color", F_ModelCommand<MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, 10>, 11},
    {"d3d_model_vertex_normal_texture_colour", F_ModelCommand<MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, 10>, 11},
    {"d3d_model_block", F_ModelCommand<MODEL_BLOCK, 8>, 9},
    {"d3d_model_cylinder", F_ModelCommand<MODEL_CYLINDER, 10>, 11},
    {"d3d_model_cone", F_ModelCommand<MODEL_CONE, 10>, 11},
    {"d3d_model_ellipsoid", F_ModelCommand<MODEL_ELLIPSOID, 9>, 10},
    {"d3d_model_wall", F_ModelCommand<MODEL_WALL, 8>, 9},
    {"d3d_model_floor", F_ModelCommand<MODEL_FLOOR, 8>, 9},
    {"Vostrel_EnableAlphaBlend", F_EnableAlphaBlend, 1},
    {"draw_enable_alphablend", F_EnableAlphaBlend, 1},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};
// Counts rows, aliases included, so adding or dropping a row means changing this number as well.
static_assert(std::size(kFunctions) == 95, "95 3-D built-ins");

}  // namespace

// The table has static lifetime, so it remains valid after registration.
void InitD3DFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }

// Frees the models a script created and did not destroy.
void D3D_Shutdown() { Model3D_FreeAll(); }
