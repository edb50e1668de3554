/*
 * Builds rotation, view and projection matrices, multiplies them and sends points through them.
 * Each builder sets all sixteen elements, so the old contents of out do not matter. The
 * projections map view depth zNear to 0 and zFar to 1, and zNear must differ from zFar or they
 * divide by zero. No state is kept between calls.
 */
#include "foundation/Matrix.h"

#include <cmath>
#include <cstring>

namespace {
// Degrees to radians with pi/180 held in single precision, the product rounded to single
// precision before the sine and cosine are taken.
float Radians(float degrees) {
    const float kDegToRad = 0.0174532924f;
    float r = degrees * kDegToRad;
    return r;
}

void Zero(Matrix& out) { std::memset(out.m, 0, sizeof out.m); }

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Unit(const Vec3& v) {
    Vec3 out;
    Vec3::Normalise(v, out);
    return out;
}
}  // namespace

// The right-hand side is complete before out is assigned, so out may be v itself, as
// Matrix_RotationAxis needs. (3, 0, 4) gives (0.6, 0, 0.8).
void Vec3::Normalise(const Vec3& v, Vec3& out) {
    float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    out = {v.x * inv, v.y * inv, v.z * inv};
}

void Matrix_Identity(Matrix& out) {
    Zero(out);
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
}

void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b) {
    // Gathered apart from out, which may be a or b: writing early would change elements that later
    // sums still read.
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = sum;
        }
    out = r;
}

// For 90 degrees about (0, 0, 1), m[1] is 1 and the point (1, 0, 0) goes to (0, 1, 0);
// Matrix_RotationZ sends it to (0, -1, 0).
void Matrix_RotationAxis(Matrix& out, Vec3& axis, float degrees) {
    Vec3::Normalise(axis, axis);
    float angle = Radians(degrees);
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Zero(out);
    out.m[0] = c + t * x * x;
    out.m[1] = t * x * y + s * z;
    out.m[2] = t * x * z - s * y;
    out.m[4] = t * x * y - s * z;
    out.m[5] = c + t * y * y;
    out.m[6] = t * y * z + s * x;
    out.m[8] = t * x * z + s * y;
    out.m[9] = t * y * z - s * x;
    out.m[10] = c + t * z * z;
    out.m[15] = 1.0f;
}

void Matrix_RotationX(Matrix& out, float degrees) {
    float angle = Radians(degrees);
    float c = std::cos(angle), s = std::sin(angle);
    Matrix_Identity(out);
    out.m[5] = c;
    out.m[6] = -s;
    out.m[9] = s;
    out.m[10] = c;
}

void Matrix_RotationY(Matrix& out, float degrees) {
    float angle = Radians(degrees);
    float c = std::cos(angle), s = std::sin(angle);
    Matrix_Identity(out);
    out.m[0] = c;
    out.m[2] = s;
    out.m[8] = -s;
    out.m[10] = c;
}

void Matrix_RotationZ(Matrix& out, float degrees) {
    float angle = Radians(degrees);
    float c = std::cos(angle), s = std::sin(angle);
    Matrix_Identity(out);
    out.m[0] = c;
    out.m[1] = -s;
    out.m[4] = s;
    out.m[5] = c;
}

// The view axes fill the columns and the last row moves eye to the origin. With eye (0, 0, -10),
// target at the origin and up (0, 1, 0), m[14] is 10, so the target lands at depth 10. An eye
// equal to target, or an up parallel to the view direction, gives non-finite elements.
void Matrix_LookAt(Matrix& out, const Vec3& eye, const Vec3& target, const Vec3& up) {
    Vec3 z = Unit(Sub(target, eye));
    Vec3 u = Unit(up);
    Vec3 x = Unit(Cross(u, z));
    // Recomputed from z and x, so the caller's up need not be perpendicular to the view direction.
    Vec3 y = Unit(Cross(z, x));
    out.m[0] = x.x; out.m[1] = y.x; out.m[2] = z.x; out.m[3] = 0.0f;
    out.m[4] = x.y; out.m[5] = y.y; out.m[6] = z.y; out.m[7] = 0.0f;
    out.m[8] = x.z; out.m[9] = y.z; out.m[10] = z.z; out.m[11] = 0.0f;
    out.m[12] = -Dot(x, eye);
    out.m[13] = -Dot(y, eye);
    out.m[14] = -Dot(z, eye);
    out.m[15] = 1.0f;
}

void Matrix_PerspectiveFov(Matrix& out, float fov, float aspect, float zNear, float zFar) {
    float ys = 1.0f / std::tan(fov * 0.5f);
    Zero(out);
    out.m[0] = ys / aspect;
    out.m[5] = ys;
    out.m[10] = zFar / (zFar - zNear);
    // Copies view z into w, so depth reaches 0 to 1 only after the divide: with zNear 1 and zFar
    // 5, z = 5 gives 1.25 * 5 - 1.25 = 5, and 5 / 5 = 1.
    out.m[11] = 1.0f;
    out.m[14] = -zNear * zFar / (zFar - zNear);
}

// width and height are measured at the near plane: x = width / 2 at z = zNear gives x = w = zNear,
// which divides to 1.
void Matrix_Perspective(Matrix& out, float width, float height, float zNear, float zFar) {
    Zero(out);
    out.m[0] = 2.0f * zNear / width;
    out.m[5] = 2.0f * zNear / height;
    out.m[10] = zFar / (zFar - zNear);
    out.m[11] = 1.0f;
    out.m[14] = -zNear * zFar / (zFar - zNear);
}

void Matrix_Ortho(Matrix& out, float width, float height, float zNear, float zFar) {
    Zero(out);
    out.m[0] = 2.0f / width;
    out.m[5] = 2.0f / height;
    out.m[10] = 1.0f / (zFar - zNear);
    // The swapped denominator supplies the minus sign. w stays 1, so depth needs no divide.
    out.m[14] = zNear / (zNear - zFar);
    out.m[15] = 1.0f;
}

// The w column is ignored: after a perspective matrix the result is still undivided.
Vec3 Matrix_TransformPoint(const Matrix& m, const Vec3& p) {
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
            p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}
