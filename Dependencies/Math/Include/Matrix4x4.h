#pragma once
// 4×4 single-precision matrix, column-major in the OpenGL manner: the element in row r and
// column c is m[c * 4 + r], the translation of an affine matrix is at 12, 13, 14, and the
// array goes to GL uniforms untransposed. A * B applies B first to a column vector.
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "MathCommon.h"
#include "Vector.h"

namespace VeltraMath {

struct Matrix4x4 {
    float m[16];

    // All sixteen elements zero (not the identity).
    constexpr Matrix4x4() : m{} {}

    constexpr float& operator[](int i) { return m[i]; }
    constexpr const float& operator[](int i) const { return m[i]; }
    // Element in row r, column c.
    constexpr float& At(int r, int c) { return m[c * 4 + r]; }
    constexpr const float& At(int r, int c) const { return m[c * 4 + r]; }
    constexpr const float* Data() const { return m; }

    constexpr bool operator==(const Matrix4x4& b) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != b.m[i]) return false;
        return true;
    }
    constexpr bool operator!=(const Matrix4x4& b) const { return !(*this == b); }

    // result(r, c) = sum over k of A(r, k) * B(k, c), accumulated in k order from zero.
    constexpr Matrix4x4 operator*(const Matrix4x4& b) const {
        Matrix4x4 result;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += m[k * 4 + r] * b.m[c * 4 + k];
                result.m[c * 4 + r] = sum;
            }
        return result;
    }

    constexpr Vector4 operator*(const Vector4& v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }

    // The upper three rows of M * (p, 1): a point under an affine matrix, without division by w.
    constexpr Vector3 TransformPoint(const Vector3& p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }

    // M * (p, 1) divided by its w, for projection matrices; a w of 0 leaves the result undivided.
    constexpr Vector3 ProjectPoint(const Vector3& p) const {
        const Vector4 h = *this * Vector4(p, 1.0f);
        if (h.w == 0.0f) return h.XYZ();
        return {h.x / h.w, h.y / h.w, h.z / h.w};
    }

    // The upper three rows of M * (d, 0): a direction, unaffected by translation.
    constexpr Vector3 TransformDirection(const Vector3& d) const {
        return {m[0] * d.x + m[4] * d.y + m[8] * d.z,
                m[1] * d.x + m[5] * d.y + m[9] * d.z,
                m[2] * d.x + m[6] * d.y + m[10] * d.z};
    }

    constexpr Matrix4x4 Transposed() const {
        Matrix4x4 t;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) t.m[r * 4 + c] = m[c * 4 + r];
        return t;
    }

    // The full expansion: the sum of the 24 signed products, one per permutation of the columns.
    constexpr float Determinant() const;

    // The transposed cofactor matrix: element (r, c) is the cofactor of element (c, r).
    constexpr Matrix4x4 Adjugate() const;

    static constexpr Matrix4x4 Identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }

    static constexpr Matrix4x4 Translation(float x, float y, float z) {
        Matrix4x4 r = Identity();
        r.m[12] = x;
        r.m[13] = y;
        r.m[14] = z;
        return r;
    }
    static constexpr Matrix4x4 Translation(const Vector3& t) { return Translation(t.x, t.y, t.z); }

    static constexpr Matrix4x4 Scale(float x, float y, float z) {
        Matrix4x4 r;
        r.m[0] = x;
        r.m[5] = y;
        r.m[10] = z;
        r.m[15] = 1.0f;
        return r;
    }
    static constexpr Matrix4x4 Scale(const Vector3& s) { return Scale(s.x, s.y, s.z); }

    // Rotation by `angle` radians about `axis` (normalised first), in the form of glRotate. A zero
    // axis leaves cos(angle) on the 3×3 diagonal and zeros elsewhere, 1 at index 15.
    static Matrix4x4 Rotation(const Vector3& axis, float angle);

    // Right-handed view matrix: rows s (right), u (up), f (backward, eye − target) and the eye
    // moved to the origin. Degenerate input gives zero axes rather than NaN.
    static Matrix4x4 LookAt(const Vector3& eye, const Vector3& target, const Vector3& up);

    // The form of glOrtho.
    static constexpr Matrix4x4 Orthographic(float left, float right, float bottom, float top, float nearPlane,
                                            float farPlane);

    // The form of gluPerspective: vertical field of view in radians, width / height aspect.
    static Matrix4x4 Perspective(float fovyRadians, float aspect, float nearPlane, float farPlane);

    // Adjugate times 1 / determinant. A singular matrix is an assertion failure (see MathCommon.h):
    // the hook reports it, then std::runtime_error("\"Division by zero!\"") is thrown.
    static Matrix4x4 VMMatrixInverse(const Matrix4x4& matrix);
    // Whether VMMatrixInverse accepts the matrix (the same test, without the report).
    static bool IsInvertible(const Matrix4x4& matrix);

private:
    static bool IsSingular(const Matrix4x4& matrix, float determinant, const Matrix4x4& adjugate);
};

static_assert(sizeof(Matrix4x4) == 16 * sizeof(float) && std::is_trivially_copyable_v<Matrix4x4>);

// Product k takes row r's element from column p(r) for the k-th permutation p of 0..3, in
// lexicographic order, signed by the permutation's parity.
constexpr float Matrix4x4::Determinant() const {
    return m[0] * m[5] * m[10] * m[15] - m[0] * m[5] * m[14] * m[11]
           - m[0] * m[9] * m[6] * m[15] + m[0] * m[9] * m[14] * m[7]
           + m[0] * m[13] * m[6] * m[11] - m[0] * m[13] * m[10] * m[7]
           - m[4] * m[1] * m[10] * m[15] + m[4] * m[1] * m[14] * m[11]
           + m[4] * m[9] * m[2] * m[15] - m[4] * m[9] * m[14] * m[3]
           - m[4] * m[13] * m[2] * m[11] + m[4] * m[13] * m[10] * m[3]
           + m[8] * m[1] * m[6] * m[15] - m[8] * m[1] * m[14] * m[7]
           - m[8] * m[5] * m[2] * m[15] + m[8] * m[5] * m[14] * m[3]
           + m[8] * m[13] * m[2] * m[7] - m[8] * m[13] * m[6] * m[3]
           - m[12] * m[1] * m[6] * m[11] + m[12] * m[1] * m[10] * m[7]
           + m[12] * m[5] * m[2] * m[11] - m[12] * m[5] * m[10] * m[3]
           - m[12] * m[9] * m[2] * m[7] + m[12] * m[9] * m[6] * m[3];
}

// Each entry is the 3×3 minor expanded along its first row, with the cofactor's sign.
constexpr Matrix4x4 Matrix4x4::Adjugate() const {
    const float* a = m;
    Matrix4x4 adjugate;
    adjugate.m[0] = a[5] * (a[10] * a[15] - a[14] * a[11]) - a[9] * (a[6] * a[15] - a[14] * a[7])
                    + a[13] * (a[6] * a[11] - a[10] * a[7]);
    adjugate.m[1] = -(a[1] * (a[10] * a[15] - a[14] * a[11]) - a[9] * (a[2] * a[15] - a[14] * a[3])
                      + a[13] * (a[2] * a[11] - a[10] * a[3]));
    adjugate.m[2] = a[1] * (a[6] * a[15] - a[14] * a[7]) - a[5] * (a[2] * a[15] - a[14] * a[3])
                    + a[13] * (a[2] * a[7] - a[6] * a[3]);
    adjugate.m[3] = -(a[1] * (a[6] * a[11] - a[10] * a[7]) - a[5] * (a[2] * a[11] - a[10] * a[3])
                      + a[9] * (a[2] * a[7] - a[6] * a[3]));
    adjugate.m[4] = -(a[4] * (a[10] * a[15] - a[14] * a[11]) - a[8] * (a[6] * a[15] - a[14] * a[7])
                      + a[12] * (a[6] * a[11] - a[10] * a[7]));
    adjugate.m[5] = a[0] * (a[10] * a[15] - a[14] * a[11]) - a[8] * (a[2] * a[15] - a[14] * a[3])
                    + a[12] * (a[2] * a[11] - a[10] * a[3]);
    adjugate.m[6] = -(a[0] * (a[6] * a[15] - a[14] * a[7]) - a[4] * (a[2] * a[15] - a[14] * a[3])
                      + a[12] * (a[2] * a[7] - a[6] * a[3]));
    adjugate.m[7] = a[0] * (a[6] * a[11] - a[10] * a[7]) - a[4] * (a[2] * a[11] - a[10] * a[3])
                    + a[8] * (a[2] * a[7] - a[6] * a[3]);
    adjugate.m[8] = a[4] * (a[9] * a[15] - a[13] * a[11]) - a[8] * (a[5] * a[15] - a[13] * a[7])
                    + a[12] * (a[5] * a[11] - a[9] * a[7]);
    adjugate.m[9] = -(a[0] * (a[9] * a[15] - a[13] * a[11]) - a[8] * (a[1] * a[15] - a[13] * a[3])
                      + a[12] * (a[1] * a[11] - a[9] * a[3]));
    adjugate.m[10] = a[0] * (a[5] * a[15] - a[13] * a[7]) - a[4] * (a[1] * a[15] - a[13] * a[3])
                     + a[12] * (a[1] * a[7] - a[5] * a[3]);
    adjugate.m[11] = -(a[0] * (a[5] * a[11] - a[9] * a[7]) - a[4] * (a[1] * a[11] - a[9] * a[3])
                       + a[8] * (a[1] * a[7] - a[5] * a[3]));
    adjugate.m[12] = -(a[4] * (a[9] * a[14] - a[13] * a[10]) - a[8] * (a[5] * a[14] - a[13] * a[6])
                       + a[12] * (a[5] * a[10] - a[9] * a[6]));
    adjugate.m[13] = a[0] * (a[9] * a[14] - a[13] * a[10]) - a[8] * (a[1] * a[14] - a[13] * a[2])
                     + a[12] * (a[1] * a[10] - a[9] * a[2]);
    adjugate.m[14] = -(a[0] * (a[5] * a[14] - a[13] * a[6]) - a[4] * (a[1] * a[14] - a[13] * a[2])
                       + a[12] * (a[1] * a[6] - a[5] * a[2]));
    adjugate.m[15] = a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2])
                     + a[8] * (a[1] * a[6] - a[5] * a[2]);
    return adjugate;
}

inline Matrix4x4 Matrix4x4::Rotation(const Vector3& axis, float angle) {
    const Vector3 a = axis.Normalised();
    const float x = a.x, y = a.y, z = a.z;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    Matrix4x4 r;
    r.m[0] = x * x * t + c;
    r.m[1] = x * y * t + z * s;
    r.m[2] = x * z * t - y * s;
    r.m[4] = x * y * t - z * s;
    r.m[5] = y * y * t + c;
    r.m[6] = y * z * t + x * s;
    r.m[8] = x * z * t + y * s;
    r.m[9] = y * z * t - x * s;
    r.m[10] = z * z * t + c;
    r.m[15] = 1.0f;
    return r;
}

inline Matrix4x4 Matrix4x4::LookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
    const Vector3 f = (eye - target).Normalised();
    const Vector3 s = VMCross(up, f).Normalised();
    const Vector3 u = VMCross(f, s);
    Matrix4x4 r;
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = f.x;
    r.m[6] = f.y;
    r.m[10] = f.z;
    r.m[12] = -VMDot(s, eye);
    r.m[13] = -VMDot(u, eye);
    r.m[14] = -VMDot(f, eye);
    r.m[15] = 1.0f;
    return r;
}

constexpr Matrix4x4 Matrix4x4::Orthographic(float left, float right, float bottom, float top, float nearPlane,
                                            float farPlane) {
    Matrix4x4 r;
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (farPlane - nearPlane);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    r.m[15] = 1.0f;
    return r;
}

inline Matrix4x4 Matrix4x4::Perspective(float fovyRadians, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(fovyRadians * 0.5f);
    Matrix4x4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    r.m[11] = -1.0f;
    r.m[14] = (2.0f * farPlane * nearPlane) / (nearPlane - farPlane);
    return r;
}

inline bool Matrix4x4::IsSingular(const Matrix4x4& matrix, float determinant, const Matrix4x4& adjugate) {
    // A determinant below FLT_EPSILON alone does not make a matrix singular: Scale(0.004) has
    // determinant 6.4e-8 and a perfectly good inverse. Such a small determinant is refused only
    // when it is lost in the matrix's own magnitude, i.e. when the condition number
    // |M|·|adj M| / |det| (Frobenius norms) exceeds 1 / FLT_EPSILON and no digit of the inverse
    // would be right. Zero and non-finite determinants are always refused; any other determinant
    // of at least FLT_EPSILON is accepted.
    const float inverseDeterminant = 1.0f / determinant;
    bool singular = !std::isfinite(determinant) || determinant == 0.0f || !std::isfinite(inverseDeterminant);
    if (!singular && VMEqualsf(determinant, 0.0f)) {
        // Norms in double: the squares of small or large floats neither underflow nor overflow.
        double matrixNorm = 0.0;
        double adjugateNorm = 0.0;
        for (int i = 0; i < 16; ++i) {
            matrixNorm += double(matrix.m[i]) * double(matrix.m[i]);
            adjugateNorm += double(adjugate.m[i]) * double(adjugate.m[i]);
        }
        const double bound = double(FLT_EPSILON) * std::sqrt(matrixNorm) * std::sqrt(adjugateNorm);
        singular = !(std::fabs(double(determinant)) >= bound);
    }
    return singular;
}

inline bool Matrix4x4::IsInvertible(const Matrix4x4& matrix) {
    return !IsSingular(matrix, matrix.Determinant(), matrix.Adjugate());
}

inline Matrix4x4 Matrix4x4::VMMatrixInverse(const Matrix4x4& matrix) {
    const float determinant = matrix.Determinant();
    const Matrix4x4 adjugate = matrix.Adjugate();
    if (IsSingular(matrix, determinant, adjugate)) {
        // The report's texts are fixed: every build of the engine reports this failure alike.
        Detail::ReportFailure("!VMEqualsf(determinant, 0.0f)",
                              "class VeltraMath::Matrix4x4 __cdecl VeltraMath::Matrix4x4::VMMatrixInverse(const "
                              "class VeltraMath::Matrix4x4 &)",
                              240, "..\\Dependencies\\Math\\Include\\Matrix4x4", "\"Division by zero!\"");
    }

    const float inverseDeterminant = 1.0f / determinant;
    Matrix4x4 result;
    for (int i = 0; i < 16; ++i) result.m[i] = adjugate.m[i] * inverseDeterminant;
    return result;
}

} // namespace VeltraMath
