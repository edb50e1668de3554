// 3-float vectors and 4x4 float matrices in the row-vector convention of a left-handed
// coordinate system: points are row vectors multiplied on the left (p' = p x M), element
// (row r, column c) is m[4r + c], and the translation lives in m[12], m[13], m[14].
// Angles of the rotation builders are in degrees.
#pragma once

struct Vec3 {
    float x, y, z;
    // out = v scaled to unit length; a zero vector gives non-finite components.
    static void Normalise(const Vec3& v, Vec3& out);
};

struct Matrix {
    float m[16];
};

void Matrix_Identity(Matrix& out);
// out = A x B (A applied first, then B). out may be A or B.
void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b);
// Rotation about an axis; the caller's axis is normalised in place first.
void Matrix_RotationAxis(Matrix& out, Vec3& axis, float degrees);
// The single-axis rotations keep their own sign convention: for the same angle they turn the
// opposite way to Matrix_RotationAxis about the matching unit axis. Callers rely on both.
void Matrix_RotationX(Matrix& out, float degrees);
void Matrix_RotationY(Matrix& out, float degrees);
void Matrix_RotationZ(Matrix& out, float degrees);
void Matrix_LookAt(Matrix& out, const Vec3& eye, const Vec3& target, const Vec3& up);
// fov in radians (vertical), aspect = width / height.
void Matrix_PerspectiveFov(Matrix& out, float fov, float aspect, float zNear, float zFar);
void Matrix_Perspective(Matrix& out, float width, float height, float zNear, float zFar);
void Matrix_Ortho(Matrix& out, float width, float height, float zNear, float zFar);
// p x M for a point (w = 1); used to check where a matrix sends a point.
Vec3 Matrix_TransformPoint(const Matrix& m, const Vec3& p);
