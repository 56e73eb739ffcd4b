// 3×3 matrices: storage, products, determinant and the zero-below-threshold inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MathTestSupport.h"
#include "VeltraMath.h"

using namespace VeltraMath;
using VeltraTest::ExpectNear;

namespace {
// Each group of three numbers is a column, not a row: index 5 holds row 2, column 1.
Matrix3x3 FromColumnMajor3(const float (&values)[9]) {
    Matrix3x3 r;
    for (int i = 0; i < 9; ++i) r.m[i] = values[i];
    return r;
}

// A shear in y and z with the x axis scaled by d: the determinant is d, exactly.
Matrix3x3 ShearWithDeterminant(float d) { return FromColumnMajor3({d, 0, 0, 0, 1, 0, 0, 3, 1}); }

// Column-major integer matrices (exact in float) and their product.
const Matrix3x3 kA = FromColumnMajor3({2, 0, 1, -1, 3, 2, 4, 1, -2});
// The determinants are -29 for kA and 8 for kB, which the determinant test uses to check the
// product rule.
const Matrix3x3 kB = FromColumnMajor3({1, 2, 0, 0, -1, 3, 2, 1, 1});
} // namespace

TEST(Matrix3x3Test, ConstructionAndStorage) {
    for (float e : Matrix3x3().m) EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(Matrix3x3::Identity(), FromColumnMajor3({1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // The upper-left block of a 4×4 matrix, in the same column-major order.
    Matrix4x4 big;
    // Numbering the elements 1 to 16 makes a wrong pick visible: the block must skip 4, 8 and 12,
    // the bottom row, and everything from 13 on, the last column.
    for (int i = 0; i < 16; ++i) big.m[i] = float(i + 1);
    const Matrix3x3 block(big);
    EXPECT_EQ(block, FromColumnMajor3({1, 2, 3, 5, 6, 7, 9, 10, 11}));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(block.At(r, c), big.At(r, c));
    // The offsets of a translation sit in the fourth column, which the block leaves out, so only
    // the identity part remains.
    EXPECT_EQ(Matrix3x3(Matrix4x4::Translation(4, 5, 6)), Matrix3x3::Identity());

    EXPECT_EQ(kA.At(0, 1), -1.0f);
    EXPECT_EQ(kA[3], -1.0f);
    EXPECT_EQ(kA.Transposed(), FromColumnMajor3({2, -1, 4, 0, 3, 1, 1, 2, -2}));
    EXPECT_EQ(kA.Transposed().Transposed(), kA);
}

TEST(Matrix3x3Test, Products) {
    // (A·B)(r, c) = sum over k of A(r, k)·B(k, c).
    Matrix3x3 expected;
    // Adding up works because a default matrix starts as all zeros. The result is checked against
    // this sum and then against written-out numbers; for row 0, column 0 that is 2·1 + (-1)·2 +
    // 4·0 = 0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) expected.At(r, c) += kA.At(r, k) * kB.At(k, c);
    EXPECT_EQ(kA * kB, expected);
    EXPECT_EQ(kA * kB, FromColumnMajor3({0, 6, 5, 13, 0, -8, 7, 4, 2}));
    EXPECT_EQ(Matrix3x3::Identity() * kA, kA);
    EXPECT_EQ(kA * Matrix3x3(), Matrix3x3());

    EXPECT_EQ(kA * Vector3(1, 2, 3), Vector3(2 - 2 + 12, 0 + 6 + 3, 1 + 4 - 6));
    // Agrees with the 4×4 matrix it came from.
    const Matrix4x4 rotation = Matrix4x4::Rotation(Vector3(1, -2, 0.5f), 0.9f);
    // Sines and cosines are rounded, so this check needs a tolerance, unlike the integer products
    // above.
    ExpectNear(Matrix3x3(rotation) * Vector3(3, 1, -2), rotation.TransformDirection(Vector3(3, 1, -2)), 1e-6f);
}

TEST(Matrix3x3Test, Determinant) {
    EXPECT_EQ(Matrix3x3().Determinant(), 0.0f);
    EXPECT_EQ(Matrix3x3::Identity().Determinant(), 1.0f);
    // Expanded along the first row (2, -1, 4): 2·(-8) + 1·(-1) + 4·(-3) = -29. Each step is exact
    // in float, so plain equality is enough.
    EXPECT_EQ(kA.Determinant(), -29.0f);
    EXPECT_EQ(kB.Determinant(), 8.0f);
    // The determinant of a product is the product of the determinants: -29 · 8 = -232.
    EXPECT_EQ((kA * kB).Determinant(), -232.0f);
    EXPECT_EQ(kA.Transposed().Determinant(), -29.0f);
    EXPECT_EQ(ShearWithDeterminant(0.001f).Determinant(), 0.001f);
}

TEST(Matrix3x3Test, InverseIsZeroUnlessTheDeterminantExceedsOneThousandth) {
    struct Case {
        const char* name;
        Matrix3x3 m;
        bool zero;
    };
    // The limit itself still counts as singular, and std::nextafter supplies the very next float
    // above it to pin down that edge. The sign does not matter, only the size. NaN must also give
    // zeros: a check written as "size at most 0.001" would be false for NaN and let it through.
    const Case cases[] = {
        {"determinant exactly 0.001", ShearWithDeterminant(0.001f), true},
        {"determinant exactly -0.001", ShearWithDeterminant(-0.001f), true},
        {"determinant 0.0005", ShearWithDeterminant(0.0005f), true},
        {"zero matrix", Matrix3x3(), true},
        {"NaN", ShearWithDeterminant(std::numeric_limits<float>::quiet_NaN()), true},
        {"determinant just above 0.001", ShearWithDeterminant(std::nextafter(0.001f, 1.0f)), false},
        {"determinant 0.0011", ShearWithDeterminant(0.0011f), false},
        {"determinant -0.0011", ShearWithDeterminant(-0.0011f), false},
        {"integer matrix", kA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix3x3 inverse = c.m.Inverse();
        if (c.zero) {
            EXPECT_EQ(inverse, Matrix3x3()) << c.name;
        } else {
            // Both orders are multiplied out, as an inverse has to work from the left and from the
            // right. The tolerance is wider here because elements reach about 909 when the
            // determinant is 0.0011.
            ExpectNear(inverse * c.m, Matrix3x3::Identity(), 1e-4f);
            ExpectNear(c.m * inverse, Matrix3x3::Identity(), 1e-4f);
        }
    }
}

TEST(Matrix3x3Test, InverseIsTheAdjugateOverTheDeterminant) {
    // inverse(kA) = adj(kA) / −29, computed by hand.
    const Matrix3x3 adjugate = FromColumnMajor3({-8, 1, -3, 6, -8, -5, -13, -2, 6});
    Matrix3x3 expected;
    for (int i = 0; i < 9; ++i) expected.m[i] = adjugate.m[i] / -29.0f;
    // Equality is exact, so the inverse must round like a single division per element. Multiplying
    // by a rounded 1 / -29 could differ in the last bit.
    EXPECT_EQ(kA.Inverse(), expected);

    const Matrix3x3 inverse = ShearWithDeterminant(0.0011f).Inverse();
    EXPECT_NEAR(inverse.At(0, 0), 1.0f / 0.0011f, 1e-2f);
    EXPECT_EQ(inverse.At(1, 1), 1.0f);
    // Undoing a shear of 3 takes a shear of -3, whatever the scale of the x axis is.
    EXPECT_EQ(inverse.At(1, 2), -3.0f);
    EXPECT_EQ(inverse.At(2, 2), 1.0f);

    const Matrix3x3 rotation(Matrix4x4::Rotation(Vector3(0.2f, 1, -0.4f), 1.3f));
    // For a pure rotation the transpose is the inverse, which gives an expected value that needs
    // no determinant.
    ExpectNear(rotation.Inverse(), rotation.Transposed(), 1e-6f);
}
