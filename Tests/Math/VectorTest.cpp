#include <gtest/gtest.h>

#include "VeltraMath.h"

using namespace VeltraMath;

TEST(Vector3Test, NormalisedZeroIsZero) {
    EXPECT_EQ(Vector3(0, 0, 0).Normalised(), Vector3(0, 0, 0));
}
