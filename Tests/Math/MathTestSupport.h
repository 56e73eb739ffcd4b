/*
 * Lets GoogleTest print the math types as readable numbers and compares them component by
 * component within a tolerance. The printers are picked up by the framework when an assertion on
 * such a value fails, while tests call the comparisons and the array-to-matrix helper directly.
 * Matrices are printed, compared and filled in storage order, so a reported index is a position in
 * m and not a row and column pair.
 */
#pragma once
// Readable failure messages and tolerance comparisons for the math types.
#include <gtest/gtest.h>

#include <ostream>

#include "VeltraMath.h"

namespace VeltraMath {
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads have
// to stay in VeltraMath.
inline void PrintTo(const Vector2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Vector4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const Angles& a, std::ostream* os) { *os << "angles(" << a.x << ", " << a.y << ", " << a.z << ")"; }
inline void PrintTo(const Matrix4x4& m, std::ostream* os) {
    *os << "[";
    for (int i = 0; i < 16; ++i) *os << (i ? ", " : "") << m.m[i];
    *os << "]";
}
inline void PrintTo(const Matrix3x3& m, std::ostream* os) {
    *os << "[";
    for (int i = 0; i < 9; ++i) *os << (i ? ", " : "") << m.m[i];
    *os << "]";
}
} // namespace VeltraMath

namespace VeltraTest {
// EXPECT_NEAR does not stop the test, so one call can report several wrong components.
inline void ExpectNear(const VeltraMath::Vector3& actual, const VeltraMath::Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
inline void ExpectNear(const VeltraMath::Vector4& actual, const VeltraMath::Vector4& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}
inline void ExpectNear(const VeltraMath::Matrix4x4& actual, const VeltraMath::Matrix4x4& expected, float tolerance) {
    // In column-major order index i is row i % 4, column i / 4: index 13 means row 1, column 3.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "index " << i;
}
inline void ExpectNear(const VeltraMath::Matrix3x3& actual, const VeltraMath::Matrix3x3& expected, float tolerance) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "index " << i;
}
// The reference to an array of 16 makes a longer list a compile error.
inline VeltraMath::Matrix4x4 FromColumnMajor(const float (&values)[16]) {
    VeltraMath::Matrix4x4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = values[i];
    return r;
}
} // namespace VeltraTest
