/*
 * Adds, scales, compares, measures and normalises vectors of two, three and four floats, with a
 * three-float Euler-angle type that converts to and from the three-component vector. Binary
 * operators build a new value, while the compound ones change the left operand in place and return
 * a reference to it for chaining. Normalised goes through Length and tests the result for exact
 * zero before dividing. The asserts near the end hold the types to bare floats, and the free
 * functions after them supply the dot and cross products.
 */
#pragma once
// Plain vector value types. All operations return new values and allocate nothing.
#include <cmath>
#include <type_traits>

#include "MathCommon.h"

namespace VeltraMath {

struct Vector2 {
    // These zero initialisers are what Normalised relies on when it returns {} for a zero-length
    // vector.
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vector2 operator+(const Vector2& b) const { return {x + b.x, y + b.y}; }
    constexpr Vector2 operator-(const Vector2& b) const { return {x - b.x, y - b.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2& operator+=(const Vector2& b) { x += b.x; y += b.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& b) { x -= b.x; y -= b.y; return *this; }
    // s is taken by value, so v *= v.x scales every component by the original x: (2, 3) becomes
    // (4, 6).
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Exact float comparison without tolerance: 0.0f equals -0.0f, and a vector holding NaN is
    // unequal even to itself.
    constexpr bool operator==(const Vector2& b) const { return x == b.x && y == b.y; }
    constexpr bool operator!=(const Vector2& b) const { return !(*this == b); }
    friend constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }

    // There is no range check: any index other than 0 refers to y. The reference is writable, so
    // v[0] = 1.0f sets x.
    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    constexpr const float& operator[](int i) const { return i == 0 ? x : y; }

    // Not constexpr like the operators, because std::sqrt is not a constexpr function before
    // C++26.
    float Length() const { return std::sqrt(x * x + y * y); }
    // a / |a|; a zero-length vector gives (0, 0).
    Vector2 Normalised() const {
        const float length = Length();
        // Avoids 0 / 0, which would give NaN. The test is exact, so a tiny non-zero length still
        // divides; (3, 4) has length 5 and gives (0.6, 0.8).
        if (length == 0.0f) return {};
        return {x / length, y / length};
    }
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3& operator+=(const Vector3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vector3& b) const { return x == b.x && y == b.y && z == b.z; }
    constexpr bool operator!=(const Vector3& b) const { return !(*this == b); }
    friend constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

    // 0 is x, 1 is y, and every other index, negative ones included, falls through to z.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // |a| = sqrt(x² + y² + z²).
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // a / |a|; a zero-length vector gives (0, 0, 0), never NaN.
    Vector3 Normalised() const {
        const float length = Length();
        if (length == 0.0f) return {};
        return {x / length, y / length, z / length};
    }
};

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    constexpr Vector4 operator+(const Vector4& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
    constexpr Vector4 operator-(const Vector4& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4& operator+=(const Vector4& b) { x += b.x; y += b.y; z += b.z; w += b.w; return *this; }
    constexpr Vector4& operator-=(const Vector4& b) { x -= b.x; y -= b.y; z -= b.z; w -= b.w; return *this; }
    constexpr Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    constexpr bool operator==(const Vector4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    constexpr bool operator!=(const Vector4& b) const { return !(*this == b); }
    friend constexpr Vector4 operator*(float s, const Vector4& v) { return v * s; }

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6).
    constexpr Vector3 XYZ() const { return {x, y, z}; }
    // w counts towards the length, so (3, 0, 0, 4) has length 5 and normalises to (0.6, 0, 0,
    // 0.8). For the length of the first three components alone, call XYZ().Length().
    float Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // a / |a|; a zero-length vector gives (0, 0, 0, 0).
    Vector4 Normalised() const {
        const float length = Length();
        if (length == 0.0f) return {};
        return {x / length, y / length, z / length, w / length};
    }
};

// Euler angles in radians about the x, y and z axes. Stored, compared and converted exactly like
// a Vector3; both directions convert implicitly.
struct Angles {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Angles() = default;
    constexpr Angles(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Angles(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}
    constexpr operator Vector3() const { return {x, y, z}; }

    // Angles has its own operators so that results stay Angles instead of becoming Vector3. Sums
    // are not wrapped to one turn: 3 + 4 radians stays 7, which compares unequal to the same
    // direction written as 7 - 2π.
    constexpr Angles operator+(const Angles& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr Angles operator-(const Angles& b) const { return {x - b.x, y - b.y, z - b.z}; }
    constexpr Angles operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Angles operator-() const { return {-x, -y, -z}; }
    constexpr Angles& operator+=(const Angles& b) { x += b.x; y += b.y; z += b.z; return *this; }
    constexpr Angles& operator-=(const Angles& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    constexpr Angles& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Angles& b) const { return x == b.x && y == b.y && z == b.z; }
    constexpr bool operator!=(const Angles& b) const { return !(*this == b); }
    friend constexpr Angles operator*(float s, const Angles& a) { return a * s; }
    // Mixed comparisons, so that neither side's conversion makes them ambiguous.
    friend constexpr bool operator==(const Angles& a, const Vector3& v) {
        return a.x == v.x && a.y == v.y && a.z == v.z;
    }
    // Swaps the operands to reach the overload above; both mixed != forms use it too, so one
    // expression decides mixed equality.
    friend constexpr bool operator==(const Vector3& v, const Angles& a) { return a == v; }
    friend constexpr bool operator!=(const Angles& a, const Vector3& v) { return !(a == v); }
    friend constexpr bool operator!=(const Vector3& v, const Angles& a) { return !(a == v); }
};

// Tightly packed floats: the vectors are copied into GL buffers and level data as they are.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Angles) == 12);
// Byte-wise copying is only valid for trivially copyable types. A user-written copy constructor or
// destructor, or a virtual function, would stop the build here; the constructors above do not
// affect it.
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_standard_layout_v<Vector3>);
static_assert(std::is_trivially_copyable_v<Vector4> && std::is_trivially_copyable_v<Angles>);

// The dot product of a vector with itself is its squared length, which compares lengths without a
// square root. Two Angles arguments convert to Vector3 and pick that overload.
constexpr float VMDot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
constexpr float VMDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float VMDot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Perpendicular to both inputs, and order matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), while
// swapping them gives (0, 0, -1). Parallel or zero inputs give a zero vector up to rounding, so
// check the length before using the result as a direction.
constexpr Vector3 VMCross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace VeltraMath
