// 4×4 matrices: storage order, products, determinant and the transform builders.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "MathTestSupport.h"
#include "VeltraMath.h"

using namespace VeltraMath;
using VeltraTest::ExpectNear;
using VeltraTest::FromColumnMajor;

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Two integer matrices (exact in float) and their product, column-major.
const Matrix4x4 kA = FromColumnMajor({2, 1, 0, 4, 0, -1, 3, 1, 1, 0, 1, -2, 3, 2, -1, 0});
const Matrix4x4 kB = FromColumnMajor({1, 0, -2, 1, 2, 1, 0, 1, 0, 3, 1, 0, -1, 2, 1, 3});
// Worked out separately from operator*: row 0, column 0 is 2·1 + 0·0 + 1·(-2) + 3·1 = 3.
const Matrix4x4 kAB = FromColumnMajor({3, 3, -3, 8, 7, 3, 2, 9, 1, -3, 10, 1, 8, 3, 4, -4});
} // namespace

TEST(Matrix4x4Test, DefaultIsAllZerosAndAnnihilatesProducts) {
    // A new matrix is all zeros and not the identity, so code that starts from one has to fill in
    // the diagonal itself.
    const Matrix4x4 zero;
    for (float e : zero.m) EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(zero * kA, Matrix4x4());
    EXPECT_EQ(kA * zero, Matrix4x4());
    EXPECT_EQ(Matrix4x4::Identity() * zero, Matrix4x4());
    EXPECT_EQ(zero * Vector4(1, 2, 3, 4), Vector4());
}

TEST(Matrix4x4Test, StorageIsColumnMajor) {
    Matrix4x4 m;
    m.At(1, 3) = 7.0f;  // row 1, column 3
    // The index is column · 4 + row, here 3 · 4 + 1 = 13. At, operator[] and m must all agree on
    // this.
    EXPECT_EQ(m[13], 7.0f);
    EXPECT_EQ(m.m[3 * 4 + 1], 7.0f);
    m[2] = 5.0f;
    EXPECT_EQ(m.At(2, 0), 5.0f);
    EXPECT_EQ(m.Data(), &m.m[0]);

    const Matrix4x4 t = Matrix4x4::Translation(1, 2, 3);
    // The offsets occupy the last column, indices 12 to 14. Transposing moves them to the bottom
    // row, as checked below.
    EXPECT_EQ(t.At(0, 3), 1.0f);
    EXPECT_EQ(t.At(1, 3), 2.0f);
    EXPECT_EQ(t.At(2, 3), 3.0f);
    EXPECT_EQ(t.Transposed().At(3, 0), 1.0f);
    EXPECT_EQ(kA.Transposed().Transposed(), kA);
    EXPECT_EQ(kA.Transposed().At(1, 2), kA.At(2, 1));
}

TEST(Matrix4x4Test, BuildersPlaceTheirElements) {
    struct Case {
        const char* name;
        Matrix4x4 actual;
        float expected[16];
    };
    // The expected lists are column-major, so a translation shows up in the last group of four. In
    // the orthographic row, x from 0 to 1280 gives a scale of 2 / 1280 and an offset of -1. A zero
    // axis cannot be normalised: it stays zero, the sine and axis terms drop out, and only the
    // cosine is left on the diagonal.
    const Case cases[] = {
        {"identity", Matrix4x4::Identity(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"translation", Matrix4x4::Translation(1, -2, 3), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, 3, 1}},
        {"translation of a vector", Matrix4x4::Translation(Vector3(4, 5, 6)),
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}},
        {"scale", Matrix4x4::Scale(2, 3, -4), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 0, 0, 0, 1}},
        {"scale of a vector", Matrix4x4::Scale(Vector3(0.5f, 1, 8)),
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1}},
        {"orthographic", Matrix4x4::Orthographic(0, 1280, 0, 720, -1, 1),
         {2.0f / 1280, 0, 0, 0, 0, 2.0f / 720, 0, 0, 0, 0, -1, 0, -1, -1, -0.0f, 1}},
        {"zero-axis rotation", Matrix4x4::Rotation(Vector3(0, 0, 0), 0.8f),
         {std::cos(0.8f), 0, 0, 0, 0, std::cos(0.8f), 0, 0, 0, 0, std::cos(0.8f), 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, FromColumnMajor(c.expected)) << c.name;
}

TEST(Matrix4x4Test, ProductIsTheMathematicalOne) {
    EXPECT_EQ(kA * kB, kAB);
    EXPECT_NE(kB * kA, kAB);  // not commutative
    EXPECT_EQ(Matrix4x4::Identity() * kA, kA);
    EXPECT_EQ(kA * Matrix4x4::Identity(), kA);
    // Grouping makes no difference even under exact comparison, because small integers are
    // multiplied and added in float without rounding.
    EXPECT_EQ((kA * kB) * kA, kA * (kB * kA));

    // A·B applies B first: scale, then translate.
    const Matrix4x4 ts = Matrix4x4::Translation(10, 20, 30) * Matrix4x4::Scale(2, 3, 4);
    // Scaling first gives (2, 3, 4), and the offset then gives (12, 23, 34).
    EXPECT_EQ(ts * Vector4(1, 1, 1, 1), Vector4(12, 23, 34, 1));
    const Matrix4x4 st = Matrix4x4::Scale(2, 3, 4) * Matrix4x4::Translation(10, 20, 30);
    // The other order scales the offset too: (1 + 10) · 2 = 22, (1 + 20) · 3 = 63, (1 + 30) · 4 =
    // 124.
    EXPECT_EQ(st * Vector4(1, 1, 1, 1), Vector4(22, 63, 124, 1));
    EXPECT_EQ(Matrix4x4::Translation(1, 2, 3) * Matrix4x4::Translation(-1, -2, -3), Matrix4x4::Identity());
}

TEST(Matrix4x4Test, ProductWithAColumnVector) {
    // The first element is row 0 of kA, (2, 0, 1, 3), times the vector: 2 + 0 + 3 + 1.5 = 6.5.
    // Using a column by mistake would give another number.
    EXPECT_EQ(kA * Vector4(1, -2, 3, 0.5f), Vector4(6.5f, 4.0f, -3.5f, -4.0f));
    EXPECT_EQ(Matrix4x4::Identity() * Vector4(1, 2, 3, 4), Vector4(1, 2, 3, 4));
    // Translation moves points (w = 1) and leaves directions (w = 0) alone.
    const Matrix4x4 t = Matrix4x4::Translation(5, 6, 7);
    EXPECT_EQ(t * Vector4(1, 1, 1, 1), Vector4(6, 7, 8, 1));
    EXPECT_EQ(t * Vector4(1, 1, 1, 0), Vector4(1, 1, 1, 0));
}

TEST(Matrix4x4Test, PointAndDirectionHelpers) {
    const Matrix4x4 m = Matrix4x4::Translation(5, 6, 7) * Matrix4x4::Scale(2, 2, 2);
    EXPECT_EQ(m.TransformPoint(Vector3(1, 2, 3)), Vector3(7, 10, 13));
    // A direction takes the scale but not the offset: (2, 4, 6), where the point above became (7,
    // 10, 13).
    EXPECT_EQ(m.TransformDirection(Vector3(1, 2, 3)), Vector3(2, 4, 6));
    EXPECT_EQ(m.ProjectPoint(Vector3(1, 2, 3)), Vector3(7, 10, 13));  // w stays 1

    // ProjectPoint divides by w: a point on the far plane lands on NDC z = 1.
    const Matrix4x4 p = Matrix4x4::Perspective(kPi / 2, 1.0f, 1.0f, 100.0f);
    // With a quarter-turn field of view and aspect 1, x passes through unchanged and w is -z, so
    // 100 / 100 = 1. For z, (10100 - 200) / 99 = 100, and dividing by w = 100 gives 1 again.
    const Vector3 ndc = p.ProjectPoint(Vector3(100, 0, -100));
    ExpectNear(ndc, Vector3(1, 0, 1), 1e-5f);
    // w = 0 leaves the result undivided instead of making infinities.
    EXPECT_EQ(p.ProjectPoint(Vector3(1, 2, 0)), p.TransformPoint(Vector3(1, 2, 0)));
}

TEST(Matrix4x4Test, DeterminantIsTheFullExpansion) {
    struct Case {
        const char* name;
        Matrix4x4 m;
        float determinant;
    };
    Matrix4x4 swapped = kA;  // rows 0 and 2 exchanged
    // Exchanging two rows must only flip the sign, so -10 becomes 10 in the table below.
    for (int c = 0; c < 4; ++c) std::swap(swapped.At(0, c), swapped.At(2, c));
    Matrix4x4 dependent = kA;  // row 3 = row 0 + row 1
    // A row that is the sum of two others makes the matrix singular, and with integer elements the
    // terms cancel to exactly 0.
    for (int c = 0; c < 4; ++c) dependent.At(3, c) = kA.At(0, c) + kA.At(1, c);
    // The product row follows from the two factors: -10 · -39 = 390. kA has no zero-filled bottom
    // row, so a shortcut meant for plain transforms would give wrong values here.
    const Case cases[] = {
        {"zero", Matrix4x4(), 0.0f},
        {"identity", Matrix4x4::Identity(), 1.0f},
        {"translation", Matrix4x4::Translation(7, -8, 9), 1.0f},
        {"scale", Matrix4x4::Scale(2, 3, 4), 24.0f},
        {"mirror", Matrix4x4::Scale(1, -1, 1), -1.0f},
        {"integer A", kA, -10.0f},
        {"integer B", kB, -39.0f},
        {"product", kAB, 390.0f},
        {"rows swapped", swapped, 10.0f},
        {"dependent rows", dependent, 0.0f},
        {"transposed", kA.Transposed(), -10.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.m.Determinant(), c.determinant) << c.name;
    EXPECT_NEAR(Matrix4x4::Rotation(Vector3(1, 2, 3), 0.7f).Determinant(), 1.0f, 1e-6f);
}

TEST(Matrix4x4Test, RotationFollowsGlRotate) {
    // A quarter turn about z maps x to y.
    ExpectNear(Matrix4x4::Rotation(Vector3(0, 0, 1), kPi / 2) * Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1), 1e-6f);
    struct Case {
        Vector3 axis;
        float angle;
        Vector3 from, to;
    };
    // The diagonal case moves each axis onto the next one, x to y, y to z and z to x, which also
    // shows that an axis of length other than 1 is normalised.
    const Case cases[] = {
        {{1, 0, 0}, kPi / 2, {0, 1, 0}, {0, 0, 1}},    // about x: y to z
        {{0, 1, 0}, kPi / 2, {0, 0, 1}, {1, 0, 0}},    // about y: z to x
        {{0, 0, 1}, -kPi / 2, {0, 1, 0}, {1, 0, 0}},   // negative angle turns back
        {{0, 0, 7}, kPi / 2, {1, 0, 0}, {0, 1, 0}},    // the axis is normalised
        {{1, 1, 1}, 2 * kPi / 3, {1, 0, 0}, {0, 1, 0}},  // a third of a turn about the diagonal
        {{0, 0, 1}, kPi, {1, 2, 3}, {-1, -2, 3}},
        {{1, 0, 0}, 0.0f, {4, 5, 6}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.axis) + " by " + std::to_string(c.angle));
        const Matrix4x4 r = Matrix4x4::Rotation(c.axis, c.angle);
        ExpectNear(r.TransformPoint(c.from), c.to, 1e-5f);
        // These seven elements, the bottom row and the offset column, are compared exactly because
        // a rotation leaves them at their identity values whatever the angle.
        EXPECT_EQ(r[3], 0.0f);
        EXPECT_EQ(r[7], 0.0f);
        EXPECT_EQ(r[11], 0.0f);
        EXPECT_EQ(r[12], 0.0f);
        EXPECT_EQ(r[13], 0.0f);
        EXPECT_EQ(r[14], 0.0f);
        EXPECT_EQ(r[15], 1.0f);
        ExpectNear(r * r.Transposed(), Matrix4x4::Identity(), 1e-6f);  // orthonormal
    }

    // Any axis and angle agree with Rodrigues' formula.
    const Vector3 k = Vector3(0.3f, -1.2f, 0.5f).Normalised();
    const float angle = 1.1f;
    const Vector3 v(2, -1, 0.5f);
    // Three parts: v shrunk by the cosine, the perpendicular part k × v by the sine, and the share
    // of v along the axis, which the turn leaves in place.
    const Vector3 expected = v * std::cos(angle) + VMCross(k, v) * std::sin(angle) +
                             k * (VMDot(k, v) * (1.0f - std::cos(angle)));
    ExpectNear(Matrix4x4::Rotation(Vector3(0.3f, -1.2f, 0.5f), angle).TransformPoint(v), expected, 1e-5f);
}

TEST(Matrix4x4Test, LookAtBuildsARightHandedView) {
    // An eye on the z axis looking at the origin already has the standard orientation, so the view
    // is just a shift by -5.
    EXPECT_EQ(Matrix4x4::LookAt(Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(0, 1, 0)),
              Matrix4x4::Translation(0, 0, -5));

    // The eye goes to the origin and the target straight ahead, down −z.
    const Vector3 eye(3, 4, -2), target(-1, 0.5f, 6), up(0, 1, 0);
    const Matrix4x4 view = Matrix4x4::LookAt(eye, target, up);
    ExpectNear(view.TransformPoint(eye), Vector3(0, 0, 0), 1e-5f);
    // A view only turns and shifts, so lengths survive: the target must end up exactly this far in
    // front of the eye, about 9.6 here.
    const float distance = (target - eye).Length();
    ExpectNear(view.TransformPoint(target), Vector3(0, 0, -distance), 1e-5f);
    // Rows are the right, up and backward axes: orthonormal, and the up axis leans toward `up`.
    ExpectNear(Matrix3x3(view) * Matrix3x3(view).Transposed(), Matrix3x3::Identity(), 1e-6f);
    EXPECT_GT(view.At(1, 1), 0.0f);
    // The right axis is perpendicular to up, and with up along y its own y part, row 0, column 1,
    // has to vanish.
    EXPECT_NEAR(view.At(0, 1), 0.0f, 1e-7f);  // the right axis is horizontal
    // A value of +1 rules out a mirrored view, which would also pass the orthonormal check but
    // have -1.
    EXPECT_NEAR(view.Determinant(), 1.0f, 1e-5f);
}

TEST(Matrix4x4Test, LookAtDegenerateInputGivesZerosNotNaN) {
    struct Case {
        const char* name;
        Vector3 eye, target, up;
    };
    // Each case leaves a zero vector where a direction is needed: no forward vector, a forward
    // vector parallel to up, or no up at all. The cross product is then zero, and dividing it by
    // its length would give NaN.
    const Case cases[] = {
        {"eye on the target", {1, 2, 3}, {1, 2, 3}, {0, 1, 0}},
        {"up along the view", {0, 5, 0}, {0, 0, 0}, {0, 1, 0}},
        {"zero up", {0, 0, 5}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Matrix4x4 view = Matrix4x4::LookAt(c.eye, c.target, c.up);
        // Indices 2, 6, 10 and 14 are checked only for being finite, since they belong to the
        // backward axis, which still exists when eye and target differ.
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(view.m[i])) << c.name << " index " << i;
        // The right axis and the true up axis vanish; index 15 stays 1.
        for (int i : {0, 4, 8, 1, 5, 9, 3, 7, 11, 12, 13}) EXPECT_EQ(view.m[i], 0.0f) << c.name << " index " << i;
        EXPECT_EQ(view.m[15], 1.0f) << c.name;
    }
}

TEST(Matrix4x4Test, OrthographicMapsTheBoxToClipSpace) {
    const Matrix4x4 screen = Matrix4x4::Orthographic(0, 1280, 0, 720, -1, 1);
    // For x, 1280 · 2 / 1280 - 1 = 1, so the top right corner of a 1280 by 720 screen lands on (1,
    // 1).
    EXPECT_EQ(screen * Vector4(1280, 720, 0, 1), Vector4(1, 1, 0, 1));
    EXPECT_EQ(screen * Vector4(0, 0, 0, 1), Vector4(-1, -1, 0, 1));
    EXPECT_EQ(screen * Vector4(640, 360, 0, 1), Vector4(0, 0, 0, 1));

    // Near plane (z = −near in eye space) to −1, far plane to +1.
    const Matrix4x4 box = Matrix4x4::Orthographic(-10, 30, -5, 15, 2, 102);
    // An off-centre box exercises the offsets as well: x = -10 gives -10 · 2 / 40 - 20 / 40 = -1,
    // and z = -2 gives 0.04 - 1.04 = -1.
    ExpectNear(box * Vector4(-10, -5, -2, 1), Vector4(-1, -1, -1, 1), 1e-6f);
    ExpectNear(box * Vector4(30, 15, -102, 1), Vector4(1, 1, 1, 1), 1e-6f);
}

TEST(Matrix4x4Test, PerspectiveFollowsGluPerspective) {
    const float fovy = 1.0f, aspect = 16.0f / 9.0f, nearPlane = 0.1f, farPlane = 1000.0f;
    const Matrix4x4 p = Matrix4x4::Perspective(fovy, aspect, nearPlane, farPlane);
    // The cotangent of half the vertical angle, about 1.83 here. Only x is divided by the aspect
    // ratio, so the given angle is the vertical one.
    const float f = 1.0f / std::tan(fovy / 2);
    float expected[16] = {};
    expected[0] = f / aspect;
    expected[5] = f;
    expected[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    // This element copies -z into w, so dividing by w makes distant things smaller.
    expected[11] = -1.0f;
    expected[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    ExpectNear(p, FromColumnMajor(expected), 1e-6f);

    // At the near plane z comes out as about 0.1 - 0.2 = -0.1, and dividing by w = 0.1 gives -1.
    // The far plane ends at +1 in the same way.
    EXPECT_NEAR(p.ProjectPoint(Vector3(0, 0, -nearPlane)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(p.ProjectPoint(Vector3(0, 0, -farPlane)).z, 1.0f, 1e-5f);
    // The top of the field of view lands on the top edge.
    EXPECT_NEAR(p.ProjectPoint(Vector3(0, std::tan(fovy / 2) * 10, -10)).y, 1.0f, 1e-5f);
}
