// The 4×4 inverse: results, which matrices count as singular, and the failure report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "MathTestSupport.h"
#include "VeltraMath.h"

using namespace VeltraMath;
using VeltraTest::ExpectNear;
using VeltraTest::FromColumnMajor;

namespace {
// The double quotes are part of the text: what() on the thrown error and the comment handed to the
// hook both carry them, and the report tests compare the whole string.
constexpr const char* kComment = "\"Division by zero!\"";

// Identity except for the lower-right 2×2 block: rows (1, a) and (1, a + delta), which are of
// ordinary size and nearly parallel. The determinant is delta, exactly.
Matrix4x4 NearlyDependentRows(float delta) {
    // Floats from 2^-6 up to 2^-5 are spaced 2^-29 apart, so a + delta is stored without rounding
    // when delta is a small multiple of 2^-29. The deltas used below, 5 * 2^-29 and 2^-20, both
    // qualify; with another delta the determinant 1 * (a + delta) - a * 1 could differ from delta.
    const float a = std::ldexp(1.0f, -6);
    Matrix4x4 m = Matrix4x4::Identity();
    m.At(2, 2) = 1.0f;
    m.At(2, 3) = a;
    m.At(3, 2) = 1.0f;
    m.At(3, 3) = a + delta;
    return m;
}

// Vectors are columns, so the scale applies first, then the rotation, then the move. The
// determinant is 0.004^3 = 6.4e-8, below FLT_EPSILON (about 1.19e-7), yet the matrix has a usable
// inverse.
Matrix4x4 SmallModelMatrix() {
    return Matrix4x4::Translation(120, -45, 30) * Matrix4x4::Rotation(Vector3(1, 2, 3), 0.7f) *
           Matrix4x4::Scale(0.004f, 0.004f, 0.004f);
}

// Reports a refusal as a bool so that the table of cases can compare it. An exception not derived
// from std::runtime_error passes through and fails the calling test.
bool Throws(const Matrix4x4& m) {
    try {
        (void)Matrix4x4::VMMatrixInverse(m);
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

// Holds std::string copies rather than the hook's pointers, so a test can read the report after
// the call has unwound.
struct Report {
    int calls = 0;
    std::string expression, signature, file, comment;
    int line = 0;
};
// Global because the hook is a plain function pointer without a context argument; the fixture
// clears it before each of its tests.
Report report;

// Returns normally, which leaves it to the inverse to throw its own error afterwards.
void RecordingHook(const char* expression, const char* signature, int line, const char* file, const char* comment) {
    ++report.calls;
    report.expression = expression;
    report.signature = signature;
    report.line = line;
    report.file = file;
    report.comment = comment;
}

// A separate type lets a test tell the hook's exception from the one the inverse throws. As it
// derives from std::runtime_error, a handler for it must stand before the one for the base class.
struct HookError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void ThrowingHook(const char*, const char*, int, const char*, const char* comment) { throw HookError(comment); }

class MatrixInverseReportTest : public testing::Test {
protected:
    // The installed hook outlives a single test, so the current one is saved here and put back in
    // TearDown, which GoogleTest also runs after a fatal failure such as FAIL().
    void SetUp() override {
        report = Report{};
        previous_ = GetAssertHook();
    }
    void TearDown() override { SetAssertHook(previous_); }
    AssertHook previous_ = nullptr;
};
} // namespace

// Compares without a tolerance because the determinants and reciprocals are powers of two:
// Scale(2, 4, -0.5) has determinant -4 and reciprocals 0.5, 0.25 and -2.
TEST(MatrixInverseTest, InvertsExactlyWhereTheArithmeticIsExact) {
    EXPECT_EQ(Matrix4x4::VMMatrixInverse(Matrix4x4::Identity()), Matrix4x4::Identity());
    EXPECT_EQ(Matrix4x4::VMMatrixInverse(Matrix4x4::Translation(1, 2, 3)), Matrix4x4::Translation(-1, -2, -3));
    EXPECT_EQ(Matrix4x4::VMMatrixInverse(Matrix4x4::Scale(2, 4, -0.5f)), Matrix4x4::Scale(0.5f, 0.25f, -2.0f));
}

TEST(MatrixInverseTest, ProductWithTheInverseIsTheIdentity) {
    const Matrix4x4 general = FromColumnMajor({2, 1, 0, 4, 0, -1, 3, 1, 1, 0, 1, -2, 3, 2, -1, 0});
    const Matrix4x4 rotation = Matrix4x4::Rotation(Vector3(-1, 0.5f, 2), 2.1f);
    const Matrix4x4 cases[] = {
        general,
        rotation,
        Matrix4x4::Translation(-3, 8, 1.5f) * rotation * Matrix4x4::Scale(2, 0.5f, 3),
        Matrix4x4::LookAt(Vector3(3, 4, -2), Vector3(-1, 0.5f, 6), Vector3(0, 1, 0)),
        Matrix4x4::Perspective(1.0f, 16.0f / 9.0f, 0.1f, 1000.0f),
        Matrix4x4::Orthographic(0, 1280, 0, 720, -1, 1),
    };
    for (const Matrix4x4& m : cases) {
        SCOPED_TRACE(testing::PrintToString(m));
        const Matrix4x4 inverse = Matrix4x4::VMMatrixInverse(m);
        // Both orders are checked because rounding affects the two products differently, even
        // though an exact inverse works from either side.
        ExpectNear(m * inverse, Matrix4x4::Identity(), 1e-4f);
        ExpectNear(inverse * m, Matrix4x4::Identity(), 1e-4f);
    }
    // A rotation's inverse is its transpose.
    ExpectNear(Matrix4x4::VMMatrixInverse(rotation), rotation.Transposed(), 1e-6f);
}

// A determinant below FLT_EPSILON alone does not make a matrix singular: a matrix is refused when
// its determinant is zero, not finite, or lost in the matrix's own magnitude.
TEST(MatrixInverseTest, RefusesOnlyMatricesThatAreSingularForTheirScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Matrix4x4 withNaN = Matrix4x4::Identity();
    withNaN.At(1, 2) = nan;
    Matrix4x4 withInfinity = Matrix4x4::Translation(1, 2, 3);
    withInfinity.At(0, 0) = inf;
    // Each group of four is a column, so rows 0 and 1 both read (1, 2, 3, 4) and the determinant
    // is zero.
    Matrix4x4 equalRows = FromColumnMajor({1, 1, 0, 0, 2, 2, 0, 0, 3, 3, 1, 0, 4, 4, 0, 1});
    Matrix4x4 tinyCorner = Matrix4x4::Identity();
    // The determinant is 1e-8 while the other diagonal elements stay at 1. Compare the uniform
    // scale 1e-5 below: its determinant is far smaller, 1e-15, but it must be accepted.
    tinyCorner.At(3, 3) = 1e-8f;

    struct Case {
        const char* name;
        Matrix4x4 m;
        bool refused;
    };
    // The refused cases come first, then the accepted ones. Together they bracket the limit from
    // both sides: for nearly dependent rows it lies between determinants of about 1e-8 and 1e-6,
    // and for uniform scales between 1e-9 and 1e-5.
    const Case cases[] = {
        {"zero matrix", Matrix4x4(), true},
        {"two equal rows", equalRows, true},
        {"flattened scale", Matrix4x4::Scale(1, 1, 0), true},
        {"NaN element", withNaN, true},
        {"infinite element", withInfinity, true},
        {"nearly dependent rows, determinant 1e-8", NearlyDependentRows(5 * std::ldexp(1.0f, -29)), true},
        {"nearly dependent columns, determinant 1e-8", NearlyDependentRows(5 * std::ldexp(1.0f, -29)).Transposed(),
         true},
        {"one vanishing element, determinant 1e-8", tinyCorner, true},
        {"vanishing uniform scale 1e-9", Matrix4x4::Scale(1e-9f, 1e-9f, 1e-9f), true},

        {"nearly dependent rows, determinant 1e-6", NearlyDependentRows(std::ldexp(1.0f, -20)), false},
        {"uniform scale 0.01, determinant 1e-6", Matrix4x4::Scale(0.01f, 0.01f, 0.01f), false},
        {"uniform scale 0.004, determinant 6.4e-8", Matrix4x4::Scale(0.004f, 0.004f, 0.004f), false},
        {"uniform scale 1e-5, determinant 1e-15", Matrix4x4::Scale(1e-5f, 1e-5f, 1e-5f), false},
        {"small scale, rotated and moved", SmallModelMatrix(), false},
        {"wide shadow-map box, determinant -4e-12", Matrix4x4::Orthographic(-5000, 5000, -5000, 5000, 0.1f, 20000),
         false},
        {"large translation", Matrix4x4::Translation(1e7f, -1e7f, 1e7f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Throws(c.m), c.refused) << c.name << ", determinant " << c.m.Determinant();
        EXPECT_EQ(Matrix4x4::IsInvertible(c.m), !c.refused) << c.name; // the same test, without a report
    }

    // Guards the table's labels: 5 * 2^-29 is about 9.3e-9 and 2^-20 about 9.5e-7, so the helper
    // really yields the determinants that the case names state.
    EXPECT_NEAR(NearlyDependentRows(5 * std::ldexp(1.0f, -29)).Determinant(), 1e-8f, 1e-9f);
    EXPECT_NEAR(NearlyDependentRows(std::ldexp(1.0f, -20)).Determinant(), 1e-6f, 1e-7f);
}

TEST(MatrixInverseTest, SmallDeterminantsInvertAccurately) {
    ExpectNear(Matrix4x4::VMMatrixInverse(Matrix4x4::Scale(0.004f, 0.004f, 0.004f)), Matrix4x4::Scale(250, 250, 250),
               1e-3f);

    const Matrix4x4 model = SmallModelMatrix();
    const Matrix4x4 inverse = Matrix4x4::VMMatrixInverse(model);
    ExpectNear(inverse * model, Matrix4x4::Identity(), 1e-4f);
    // The tolerance is wider here because the inverse's translation is large: the offset is about
    // 132 long and is divided by 0.004, giving about 33000. The small result is the difference of
    // such numbers, where neighbouring floats are already up to 0.004 apart.
    ExpectNear(inverse.TransformPoint(model.TransformPoint(Vector3(10, -20, 30))), Vector3(10, -20, 30), 1e-2f);

    // The shadow-map box: clip-space corners come back to the box's corners.
    const Matrix4x4 box = Matrix4x4::Orthographic(-5000, 5000, -5000, 5000, 0.1f, 20000);
    const Matrix4x4 unproject = Matrix4x4::VMMatrixInverse(box);
    // Clip depth 1 is the far plane and -1 the near one, both on the negative z axis. Near 20000
    // floats are about 0.002 apart, so 0.05 allows some rounding steps.
    ExpectNear(unproject * Vector4(1, 1, 1, 1), Vector4(5000, 5000, -20000, 1), 0.05f);
    ExpectNear(unproject * Vector4(-1, -1, -1, 1), Vector4(-5000, -5000, -0.1f, 1), 0.05f);

    // Nearly dependent rows at determinant 2^-20: exact, the inverse carries 2^20.
    const Matrix4x4 nearlyDependent = NearlyDependentRows(std::ldexp(1.0f, -20));
    const Matrix4x4 nearlyInverse = Matrix4x4::VMMatrixInverse(nearlyDependent);
    // The block's inverse is 1/delta times the rows (a + delta, -a) and (-1, 1), so this element
    // is -1/delta = -2^20.
    EXPECT_EQ(nearlyInverse.At(3, 2), -std::ldexp(1.0f, 20));
    ExpectNear(nearlyDependent * nearlyInverse, Matrix4x4::Identity(), 1e-3f);
}

TEST_F(MatrixInverseReportTest, WithoutAHookThrowsTheQuotedComment) {
    SetAssertHook(nullptr);
    try {
        (void)Matrix4x4::VMMatrixInverse(Matrix4x4());
        // Reached if the inverse returned instead of throwing; FAIL() records the failure and
        // leaves the test.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), kComment);
    }
}

TEST_F(MatrixInverseReportTest, HookReceivesTheReportThenTheInverseThrows) {
    SetAssertHook(&RecordingHook);
    EXPECT_EQ(GetAssertHook(), &RecordingHook);
    try {
        (void)Matrix4x4::VMMatrixInverse(Matrix4x4::Scale(1, 0, 1));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), kComment);
    }
    // One refused inverse must give exactly one report, made before the exception reaches the
    // caller.
    EXPECT_EQ(report.calls, 1);
    // The report's fields are compared in full, so a change to the wording, path or line number
    // that the inverse passes on breaks this test.
    EXPECT_EQ(report.expression, "!VMEqualsf(determinant, 0.0f)");
    EXPECT_EQ(report.signature, "class VeltraMath::Matrix4x4 __cdecl VeltraMath::Matrix4x4::VMMatrixInverse(const "
                                "class VeltraMath::Matrix4x4 &)");
    EXPECT_EQ(report.line, 240);
    EXPECT_EQ(report.file, "..\\Dependencies\\Math\\Include\\Matrix4x4");
    EXPECT_EQ(report.comment, kComment);

    // A successful inverse reports nothing.
    (void)Matrix4x4::VMMatrixInverse(Matrix4x4::Scale(0.004f, 0.004f, 0.004f));
    // The count stays at 1 from the refusal above. This matrix has determinant 6.4e-8, which
    // VMEqualsf would call equal to zero, so the reported expression is not by itself the
    // condition for refusal.
    EXPECT_EQ(report.calls, 1);
}

// The hook's exception must reach the caller unchanged rather than be replaced by the inverse's
// own error. Setting a null hook afterwards must bring back the plain std::runtime_error.
TEST_F(MatrixInverseReportTest, AnExceptionFromTheHookPropagates) {
    SetAssertHook(&ThrowingHook);
    EXPECT_THROW((void)Matrix4x4::VMMatrixInverse(Matrix4x4()), HookError);
    SetAssertHook(nullptr);
    EXPECT_EQ(GetAssertHook(), nullptr);
    try {
        (void)Matrix4x4::VMMatrixInverse(Matrix4x4());
    } catch (const HookError&) {
        FAIL() << "the removed hook still ran";
    } catch (const std::runtime_error&) {
    }
}
