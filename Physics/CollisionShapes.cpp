/*
 * Box arithmetic on centres and half extents: affine transforms and merging for axis-aligned
 * boxes, and a slab ray test for oriented ones that leaves hits behind the origin to the caller.
 */
#include "Physics/CollisionShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeltraPhysics {

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

AABB AABB::Transformed(const Matrix4x4& matrix) const {
    AABB result;
    for (int r = 0; r < 3; ++r) {
        float c = matrix.m[12 + r];
        float h = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float e = matrix.m[k * 4 + r];
            c += e * centre[k];
            // The absolute value keeps extents from cancelling or going negative: a quarter turn
            // about Z has row 0 = (0, -1, 0), so half extents (2, 1, 1) give 1 here, not -1.
            h += std::fabs(e) * halfExtents[k];
        }
        result.centre[r] = c;
        result.halfExtents[r] = h;
    }
    return result;
}

void AABB::Transform(const Matrix4x4& matrix) {
    const AABB result = Transformed(matrix);
    centre = result.centre;
    halfExtents = result.halfExtents;
}

void AABB::Merge(const AABB& other) {
    for (int k = 0; k < 3; ++k) {
        // Both bounds are taken before centre[k] is overwritten. Centres 0 and 4 with half extents
        // 1 give -1 and 5, hence centre 2, half extent 3.
        const float low = std::min(centre[k] - halfExtents[k], other.centre[k] - other.halfExtents[k]);
        const float high = std::max(centre[k] + halfExtents[k], other.centre[k] + other.halfExtents[k]);
        centre[k] = (low + high) / 2.0f;
        halfExtents[k] = (high - low) / 2.0f;
    }
}

float OBB::RayIntersect(const Vector3& origin, const Vector3& direction) const {
    const Vector3 d = origin - centre;
    float tmin = -std::numeric_limits<float>::infinity();
    float tmax = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        const float p = VeltraMath::VMDot(axes[k], d);
        const float f = VeltraMath::VMDot(axes[k], direction);
        // A zero f is not special-cased: IEEE division gives an infinite slab.
        const float t1 = (halfExtents[k] - p) / f;
        const float t2 = (-halfExtents[k] - p) / f;
        // A negative f makes the ray meet the -halfExtents face first, so the two are sorted.
        const float nearK = std::min(t1, t2);
        const float farK = std::max(t1, t2);
        if (k == 0) {
            tmin = nearK;
            tmax = farK;
        } else {
            tmin = std::max(tmin, nearK);
            tmax = std::min(tmax, farK);
        }
    }
    // The small tolerance, in units of t, keeps rays that graze an edge from being lost to
    // rounding.
    if (tmax - tmin > -0.00001f) return tmin;
    return std::numeric_limits<float>::infinity();
}

} // namespace VeltraPhysics
