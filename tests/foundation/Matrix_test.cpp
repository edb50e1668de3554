/*
 * Pins the sign, layout and depth conventions of the matrix functions by checking single elements
 * and transformed points. Points act as row vectors: translation sits in elements 12 to 14, and
 * the left factor of a product applies first. Depth runs from 0 to 1 with the view looking along
 * positive z. The tests share no state beyond two helpers, one comparing matrices element by
 * element and one building a dense matrix.
 */
#include "foundation/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The tolerance is absolute. Neighbouring floats above 16 lie about 1.9e-6 apart, so with the
// default entries that large must match exactly.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tol = 1e-6f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}
// Entries run from -3.5 to 19 in steps of 1.5, all exact in float. No two are equal, so a swapped
// row or column shows up.
Matrix Sample() {
    Matrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i * 3 - 7) * 0.5f;
    return m;
}
}  // namespace

TEST(Matrix, SingleAxisRotationsTurnOppositeToAxisRotation) {
    Matrix z;
    Matrix_RotationZ(z, 90.0f);
    EXPECT_NEAR(z.m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(z.m[5], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(z.m[1], -1.0f);
    EXPECT_FLOAT_EQ(z.m[4], 1.0f);
    EXPECT_FLOAT_EQ(z.m[10], 1.0f);
    EXPECT_FLOAT_EQ(z.m[15], 1.0f);

    Vec3 axis{0.0f, 0.0f, 1.0f};
    Matrix a;
    Matrix_RotationAxis(a, axis, 90.0f);
    EXPECT_FLOAT_EQ(a.m[1], 1.0f);
    EXPECT_FLOAT_EQ(a.m[4], -1.0f);

    // X and Y: the same sign convention as Z (m6 and m8 negative for positive angles).
    Matrix x, y;
    Matrix_RotationX(x, 90.0f);
    EXPECT_FLOAT_EQ(x.m[6], -1.0f);
    EXPECT_FLOAT_EQ(x.m[9], 1.0f);
    Matrix_RotationY(y, 90.0f);
    EXPECT_FLOAT_EQ(y.m[2], 1.0f);
    EXPECT_FLOAT_EQ(y.m[8], -1.0f);
    Vec3 ax{1.0f, 0.0f, 0.0f};
    Matrix_RotationAxis(a, ax, 90.0f);
    EXPECT_FLOAT_EQ(a.m[6], 1.0f);
}

// The axis is passed by reference and rewritten: (0, 0, 2) comes back as (0, 0, 1).
TEST(Matrix, AxisRotationNormalisesTheCallersAxis) {
    Vec3 unit{0.0f, 0.0f, 1.0f}, longer{0.0f, 0.0f, 2.0f};
    Matrix a, b;
    Matrix_RotationAxis(a, unit, 37.0f);
    Matrix_RotationAxis(b, longer, 37.0f);
    ExpectMatrixNear(a, b);
    EXPECT_FLOAT_EQ(longer.x, 0.0f);
    EXPECT_FLOAT_EQ(longer.y, 0.0f);
    EXPECT_FLOAT_EQ(longer.z, 1.0f);
}

// The eye is 10 behind the origin, so the origin lands at view depth +10.
TEST(Matrix, LookAtAlongZIsATranslation) {
    Matrix m, id;
    Matrix_LookAt(m, {0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    Matrix_Identity(id);
    id.m[14] = 10.0f;
    ExpectMatrixNear(m, id);
}

TEST(Matrix, ProjectionsMapTheirEdges) {
    Matrix o;
    Matrix_Ortho(o, 640.0f, 480.0f, 0.0f, 1.0f);
    Vec3 p = Matrix_TransformPoint(o, {320.0f, 240.0f, 1.0f});
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);

    Matrix f;
    Matrix_PerspectiveFov(f, static_cast<float>(M_PI / 2), 2.0f, 1.0f, 101.0f);
    EXPECT_NEAR(f.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(f.m[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(f.m[10], 101.0f / 100.0f);
    EXPECT_FLOAT_EQ(f.m[11], 1.0f);
    EXPECT_FLOAT_EQ(f.m[14], -101.0f / 100.0f);
    EXPECT_FLOAT_EQ(f.m[15], 0.0f);

    Matrix q;
    // Width 4, height 2, near 1, far 3: 2*1/4 = 0.5, 2*1/2 = 1, 3/(3-1) = 1.5.
    Matrix_Perspective(q, 4.0f, 2.0f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(q.m[0], 0.5f);
    EXPECT_FLOAT_EQ(q.m[5], 1.0f);
    EXPECT_FLOAT_EQ(q.m[10], 1.5f);
    EXPECT_FLOAT_EQ(q.m[14], -1.5f);
    // A point on the near plane lands at depth 0, on the far plane at depth 1 (after the
    // divide by w = z).
    EXPECT_FLOAT_EQ(Matrix_TransformPoint(q, {0, 0, 1.0f}).z / 1.0f, 0.0f);
    // The transform leaves out the divide by w: z comes back as 3*1.5 - 1.5 = 3.
    EXPECT_FLOAT_EQ(Matrix_TransformPoint(q, {0, 0, 3.0f}).z / 3.0f, 1.0f);
}

TEST(Matrix, MultiplyAppliesTheLeftMatrixFirst) {
    Matrix id, m = Sample(), out;
    Matrix_Identity(id);
    Matrix_Multiply(out, id, m);
    ExpectMatrixNear(out, m);
    Matrix_Multiply(out, m, id);
    ExpectMatrixNear(out, m);

    // Rotate then translate: (1, 0, 0) turned 90 degrees about z by the axis form goes to
    // (0, 1, 0), then moves by (5, 0, 0).
    Vec3 axis{0, 0, 1};
    Matrix r, t, rt;
    Matrix_RotationAxis(r, axis, 90.0f);
    Matrix_Identity(t);
    t.m[12] = 5.0f;
    Matrix_Multiply(rt, r, t);
    Vec3 p = Matrix_TransformPoint(rt, {1, 0, 0});
    EXPECT_NEAR(p.x, 5.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    // Multiplying into one of the inputs gives the same result as into a fresh matrix.
    Matrix a = Sample(), expect;
    // Must come before the in-place product, which overwrites a.
    Matrix_Multiply(expect, a, r);
    Matrix_Multiply(a, a, r);
    ExpectMatrixNear(a, expect);
}

TEST(Matrix, NormaliseOfZeroIsNotFinite) {
    Vec3 out;
    Vec3::Normalise({3.0f, 0.0f, 4.0f}, out);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    Vec3::Normalise({0.0f, 0.0f, 0.0f}, out);
    EXPECT_FALSE(std::isfinite(out.x));
}
