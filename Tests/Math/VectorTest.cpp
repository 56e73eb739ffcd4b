// Vector value types, Euler angles and the scalar comparison.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "MathTestSupport.h"
#include "VeltraMath.h"

using namespace VeltraMath;

namespace {
// Vectors multiply only by scalars.
template <typename V>
concept MultipliesByVector = requires(V a, V b) { a * b; };
// Checked at compile time. The question goes through a template concept because an invalid
// expression there just makes the concept false, whereas with concrete types outside a template it
// would be a compile error.
static_assert(!MultipliesByVector<Vector2> && !MultipliesByVector<Vector3> && !MultipliesByVector<Vector4>);
// Concrete types are fine here since both expressions must compile; the scalar may stand on either
// side.
static_assert(requires(Vector3 a, float s) { a * s; s * a; });
} // namespace

TEST(VectorTest, DefaultConstructionIsZero) {
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
    EXPECT_EQ(Vector4(), Vector4(0, 0, 0, 0));
    EXPECT_EQ(Angles(), Angles(0, 0, 0));
    // Declared without parentheses or braces on purpose: Vector3() could be zeroed by
    // value-initialisation alone, while this form gives zeros only if the type itself initialises
    // its members.
    const Vector3 v;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

// The operands and results are exactly representable in binary, which is why these sums and
// products can be compared without a tolerance.
TEST(VectorTest, ArithmeticIsComponentWise) {
    const Vector3 a(1, -2, 3), b(0.5f, 4, -6);
    EXPECT_EQ(a + b, Vector3(1.5f, 2, -3));
    EXPECT_EQ(a - b, Vector3(0.5f, -6, 9));
    EXPECT_EQ(a * 2.0f, Vector3(2, -4, 6));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(-a, Vector3(-1, 2, -3));

    Vector3 c = a;
    c += b;
    EXPECT_EQ(c, a + b);
    c -= b;
    EXPECT_EQ(c, a);
    c *= -3.0f;
    EXPECT_EQ(c, Vector3(-3, 6, -9));

    const Vector2 p(1, 2), q(3, -4);
    EXPECT_EQ(p + q, Vector2(4, -2));
    EXPECT_EQ(p - q, Vector2(-2, 6));
    EXPECT_EQ(q * 0.5f, Vector2(1.5f, -2));
    EXPECT_EQ(-p, Vector2(-1, -2));

    const Vector4 r(1, 2, 3, 4), s(4, 3, 2, 1);
    EXPECT_EQ(r + s, Vector4(5, 5, 5, 5));
    EXPECT_EQ(r - s, Vector4(-3, -1, 1, 3));
    EXPECT_EQ(r * -1.0f, -r);
    // Chains the compound operators on one object: (1, 2, 3, 4) doubles to (2, 4, 6, 8), less s
    // gives (-2, 1, 4, 7), and the last step raises w to 8.
    Vector4 t = r;
    t *= 2.0f;
    t -= s;
    t += Vector4(0, 0, 0, 1);
    EXPECT_EQ(t, Vector4(-2, 1, 4, 8));
}

TEST(VectorTest, ComparisonIsExact) {
    const float one = 1.0f;
    // The next float above one, 1 + 2^-23. The checks put this smallest step in the first or the
    // last component, so a comparison that skipped either, or allowed a tolerance, would fail.
    const float nextToOne = std::nextafter(one, 2.0f);
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3));
    EXPECT_FALSE(Vector3(1, 2, 3) != Vector3(1, 2, 3));
    EXPECT_NE(Vector3(one, 0, 0), Vector3(nextToOne, 0, 0));
    EXPECT_NE(Vector3(0, 0, one), Vector3(0, 0, nextToOne));
    EXPECT_NE(Vector2(0, one), Vector2(0, nextToOne));
    EXPECT_NE(Vector4(0, 0, 0, one), Vector4(0, 0, 0, nextToOne));
    // Equality follows float rules, not the stored bits: the two zeros differ in their sign bit
    // but are equal, and a NaN is unequal even to itself.
    EXPECT_EQ(Vector3(0.0f, 0, 0), Vector3(-0.0f, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(Vector3(nan, 0, 0), Vector3(nan, 0, 0));
}

TEST(VectorTest, ComponentsByIndex) {
    Vector4 v(1, 2, 3, 4);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(v[3], 4.0f);
    // The index operator must return a reference to the component itself, so that the write shows
    // up in the named member.
    v[2] = 7.0f;
    EXPECT_EQ(v.z, 7.0f);
    Vector3 u(5, 6, 7);
    u[0] = -1.0f;
    EXPECT_EQ(u, Vector3(-1, 6, 7));
    EXPECT_EQ(u[2], 7.0f);
    EXPECT_EQ(Vector2(8, 9)[1], 9.0f);
    EXPECT_EQ(Vector4(Vector3(1, 2, 3), 9).XYZ(), Vector3(1, 2, 3));
}

TEST(VectorTest, LengthAndNormalisedCopy) {
    // 9 + 16 + 144 = 169, whose root is exactly 13.
    EXPECT_EQ(Vector3(3, 4, 12).Length(), 13.0f);
    EXPECT_EQ(Vector3(3, 4, 0).Normalised(), Vector3(3.0f / 5.0f, 4.0f / 5.0f, 0));
    EXPECT_EQ(Vector3(0, -7, 0).Normalised(), Vector3(0, -1, 0));

    const Vector3 v(1.5f, -2.25f, 9.0f);
    const Vector3 n = v.Normalised();
    // This length is the root of 88.3125, which is not a float, so the checks need a tolerance
    // from here on.
    EXPECT_NEAR(n.Length(), 1.0f, 1e-6f);
    // For a unit vector n, the dot product with v reaches v's length only when both point the same
    // way; a flipped or skewed result would give less.
    EXPECT_NEAR(VMDot(n, v), v.Length(), 1e-5f);  // same direction

    // A zero vector normalises to zero, never to NaN.
    EXPECT_EQ(Vector3(0, 0, 0).Normalised(), Vector3(0, 0, 0));
    // Negative zeros also have length zero, so they must take the same path that avoids dividing
    // by zero.
    EXPECT_EQ(Vector3(-0.0f, 0, -0.0f).Normalised(), Vector3(0, 0, 0));
    EXPECT_EQ(Vector2().Normalised(), Vector2());
    EXPECT_EQ(Vector4().Normalised(), Vector4());

    EXPECT_EQ(Vector2(6, 8).Length(), 10.0f);
    EXPECT_EQ(Vector2(6, 8).Normalised(), Vector2(0.6f, 0.8f));
    EXPECT_EQ(Vector4(1, 1, 1, 1).Length(), 2.0f);
    EXPECT_EQ(Vector4(0, 0, 0, 2).Normalised(), Vector4(0, 0, 0, 1));
}

TEST(VectorTest, DotAndCrossProducts) {
    EXPECT_EQ(VMDot(Vector3(1, 2, 3), Vector3(4, -5, 6)), 12.0f);
    EXPECT_EQ(VMDot(Vector2(1, 2), Vector2(3, 4)), 11.0f);
    EXPECT_EQ(VMDot(Vector4(1, 2, 3, 4), Vector4(1, 1, 1, 1)), 10.0f);

    // Right-handed: x × y = z and the cyclic permutations; anticommutative.
    const Vector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    EXPECT_EQ(VMCross(x, y), z);
    EXPECT_EQ(VMCross(y, z), x);
    EXPECT_EQ(VMCross(z, x), y);
    EXPECT_EQ(VMCross(y, x), -z);
    // Parallel vectors have no common perpendicular, so the result is the zero vector.
    EXPECT_EQ(VMCross(Vector3(2, 3, 4), Vector3(2, 3, 4)), Vector3());

    const Vector3 a(1, 2, 3), b(-4, 0.5f, 2);
    const Vector3 c = VMCross(a, b);
    // The components are (2.5, -14, 8.5). Perpendicularity is then exact: 2.5 - 28 + 25.5 = 0
    // against a, and -10 - 7 + 17 = 0 against b.
    EXPECT_EQ(c, Vector3(2 * 2 - 3 * 0.5f, 3 * -4 - 1 * 2, 1 * 0.5f - 2 * -4));
    EXPECT_EQ(VMDot(c, a), 0.0f);
    EXPECT_EQ(VMDot(c, b), 0.0f);
}

TEST(VectorTest, EqualsfUsesAnAbsoluteEpsilon) {
    struct Case {
        float a, b;
        bool equal;
    };
    // FLT_EPSILON is 2^-23, the step just above one; the step just below one is half of that, so
    // the two neighbours of one get different answers. Near 1000 the step is 2^-14, about 6e-5,
    // and even adjacent floats count as different.
    const Case cases[] = {
        {0.0f, 0.0f, true},
        {0.0f, 1e-8f, true},
        {0.0f, -1e-7f, true},
        {0.0f, FLT_EPSILON, false},  // the difference must be strictly below FLT_EPSILON
        {0.0f, -FLT_EPSILON, false},
        {1.0f, 1.0f + FLT_EPSILON, false},
        {1.0f, std::nextafter(1.0f, 0.0f), true},  // 2^-24 below one
        {1000.0f, std::nextafter(1000.0f, 2000.0f), false},  // absolute: large neighbours differ
        {2.5f, 2.5f, true},
        {1.0f, -1.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VMEqualsf(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // Swapped arguments must agree, which catches a comparison that forgets to take the
        // absolute difference.
        EXPECT_EQ(VMEqualsf(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
    // Comparisons with NaN are false, so the test has to ask whether the difference is below the
    // limit; asking whether it is not above would accept NaN.
    EXPECT_FALSE(VMEqualsf(std::numeric_limits<float>::quiet_NaN(), 0.0f));
}

TEST(AnglesTest, ConvertsToAndFromVector3Exactly) {
    // Written with = so that it compiles only while the conversion is implicit; the line that
    // converts back to Vector3 asks the same of the other direction.
    const Angles a = Vector3(0.3f, -1.25f, 6.0f);
    EXPECT_EQ(a.x, 0.3f);
    EXPECT_EQ(a.y, -1.25f);
    EXPECT_EQ(a.z, 6.0f);
    const Vector3 v = a;
    EXPECT_EQ(v, Vector3(0.3f, -1.25f, 6.0f));

    // Mixed comparisons in either order.
    EXPECT_TRUE(a == v);
    EXPECT_TRUE(v == a);
    EXPECT_FALSE(a != v);
    EXPECT_TRUE(Angles(1, 2, 3) != Vector3(1, 2, 4));
    EXPECT_TRUE(Vector3(1, 2, 4) != Angles(1, 2, 3));

    // Angles work wherever a Vector3 is expected.
    EXPECT_EQ(VMDot(Angles(1, 2, 3), Vector3(1, 1, 1)), 6.0f);
    // The conversion is spelled out to call Length() on a Vector3: 1 + 4 + 9 = 14.
    EXPECT_EQ(Vector3(Angles(1, 2, 3)).Length(), std::sqrt(14.0f));
}

TEST(AnglesTest, ArithmeticLikeVector3) {
    Angles a(0.5f, 1.0f, -2.0f);
    const Angles b(0.25f, -1.0f, 1.0f);
    EXPECT_EQ(a + b, Angles(0.75f, 0.0f, -1.0f));
    EXPECT_EQ(a - b, Angles(0.25f, 2.0f, -3.0f));
    EXPECT_EQ(a * 2.0f, Angles(1.0f, 2.0f, -4.0f));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(-a, Angles(-0.5f, -1.0f, 2.0f));
    // Step by step: adding b gives (0.75, 0, -1), the subtraction clears x, and the factor 4
    // leaves (0, 0, -4).
    a += b;
    a -= Angles(0.75f, 0.0f, 0.0f);
    a *= 4.0f;
    EXPECT_EQ(a, Angles(0.0f, 0.0f, -4.0f));
    // With a Vector3 on the right the result stays Angles; on the left it is a Vector3.
    const Angles sum = Angles(1, 1, 1) + Vector3(1, 2, 3);
    EXPECT_EQ(sum, Angles(2, 3, 4));
    const Vector3 diff = Vector3(1, 2, 3) - Angles(1, 1, 1);
    EXPECT_EQ(diff, Vector3(0, 1, 2));
}
