#pragma once
// 3×3 single-precision matrix in the same column-major order as Matrix4x4: the element in row r
// and column c is m[c * 3 + r]. Used by the physics solver for inertia tensors.
#include <cmath>
#include <type_traits>

#include "Matrix4x4.h"
#include "Vector.h"

namespace VeltraMath {

struct Matrix3x3 {
    float m[9];

    // All nine elements zero.
    constexpr Matrix3x3() : m{} {}
    // The upper-left 3×3 block of a 4×4 matrix.
    constexpr explicit Matrix3x3(const Matrix4x4& b)
        : m{b.m[0], b.m[1], b.m[2], b.m[4], b.m[5], b.m[6], b.m[8], b.m[9], b.m[10]} {}

    constexpr float& operator[](int i) { return m[i]; }
    constexpr const float& operator[](int i) const { return m[i]; }
    constexpr float& At(int r, int c) { return m[c * 3 + r]; }
    constexpr const float& At(int r, int c) const { return m[c * 3 + r]; }
    constexpr const float* Data() const { return m; }

    constexpr bool operator==(const Matrix3x3& b) const {
        for (int i = 0; i < 9; ++i)
            if (m[i] != b.m[i]) return false;
        return true;
    }
    constexpr bool operator!=(const Matrix3x3& b) const { return !(*this == b); }

    static constexpr Matrix3x3 Identity() {
        Matrix3x3 r;
        r.m[0] = r.m[4] = r.m[8] = 1.0f;
        return r;
    }

    // result(r, c) = sum over k of A(r, k) * B(k, c), accumulated in k order from zero.
    constexpr Matrix3x3 operator*(const Matrix3x3& b) const {
        Matrix3x3 result;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k) sum += m[k * 3 + r] * b.m[c * 3 + k];
                result.m[c * 3 + r] = sum;
            }
        return result;
    }

    constexpr Vector3 operator*(const Vector3& v) const {
        return {m[0] * v.x + m[3] * v.y + m[6] * v.z,
                m[1] * v.x + m[4] * v.y + m[7] * v.z,
                m[2] * v.x + m[5] * v.y + m[8] * v.z};
    }

    constexpr Matrix3x3 Transposed() const {
        Matrix3x3 t;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) t.m[r * 3 + c] = m[c * 3 + r];
        return t;
    }

    // Expanded along the first column of cofactors.
    constexpr float Determinant() const {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    }

    // Adjugate divided by the determinant; all zeros, without any report, when |determinant| is
    // not greater than 0.001 (or is NaN).
    Matrix3x3 Inverse() const {
        const float d = Determinant();
        Matrix3x3 r;
        if (!(std::fabs(d) > 0.001f)) return r;
        r.m[0] = (m[4] * m[8] - m[5] * m[7]) / d;
        r.m[1] = -(m[1] * m[8] - m[2] * m[7]) / d;
        r.m[2] = (m[1] * m[5] - m[2] * m[4]) / d;
        r.m[3] = -(m[3] * m[8] - m[5] * m[6]) / d;
        r.m[4] = (m[0] * m[8] - m[2] * m[6]) / d;
        r.m[5] = -(m[0] * m[5] - m[2] * m[3]) / d;
        r.m[6] = (m[3] * m[7] - m[4] * m[6]) / d;
        r.m[7] = -(m[0] * m[7] - m[1] * m[6]) / d;
        r.m[8] = (m[0] * m[4] - m[1] * m[3]) / d;
        return r;
    }
};

static_assert(sizeof(Matrix3x3) == 9 * sizeof(float) && std::is_trivially_copyable_v<Matrix3x3>);

} // namespace VeltraMath
