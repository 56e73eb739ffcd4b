/*
 * Turns a rotation matrix into a quaternion, advances it by an angular velocity and converts it
 * back to Euler angles. PhysicsWorld::Step chains the three for each body that may rotate. The
 * functions share no state.
 */
#include "Physics/Orientation.h"

#include <cmath>

namespace VeltraPhysics {

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

Quaternion MatrixToQuaternion(const Matrix4x4& r) {
    const auto m = [&r](int row, int column) { return r.At(row, column); };
    Quaternion q;
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0f) {
        // A positive trace keeps s above 2, so the divisions are well conditioned. The identity
        // has trace 3, giving s = 4 and w = 1.
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q.w = s / 4.0f;
        q.x = (m(2, 1) - m(1, 2)) / s;
        q.y = (m(0, 2) - m(2, 0)) / s;
        q.z = (m(1, 0) - m(0, 1)) / s;
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        // The largest diagonal entry picks the component to divide by, which keeps s away from
        // zero. A half turn about x has diagonal (1, -1, -1), so s = 4, x = 1 and w = 0.
        const float s = 2.0f * std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2));
        q.x = s / 4.0f;
        q.y = (m(0, 1) + m(1, 0)) / s;
        q.z = (m(0, 2) + m(2, 0)) / s;
        q.w = (m(2, 1) - m(1, 2)) / s;
    } else if (m(1, 1) > m(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2));
        q.x = (m(0, 1) + m(1, 0)) / s;
        q.y = s / 4.0f;
        q.z = (m(1, 2) + m(2, 1)) / s;
        q.w = (m(0, 2) - m(2, 0)) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1));
        q.x = (m(0, 2) + m(2, 0)) / s;
        q.y = (m(1, 2) + m(2, 1)) / s;
        q.z = s / 4.0f;
        q.w = (m(1, 0) - m(0, 1)) / s;
    }
    return q;
}

Quaternion AdvanceQuaternion(const Quaternion& q, const Vector3& w, float dt) {
    const float h = 0.5f * dt;
    Quaternion r;
    r.x = q.x + h * (q.w * w.x + q.z * w.y - q.y * w.z);
    r.y = q.y + h * (q.w * w.y + q.x * w.z - q.z * w.x);
    r.z = q.z + h * (q.w * w.z + q.y * w.x - q.x * w.y);
    r.w = q.w + h * (-q.x * w.x - q.y * w.y - q.z * w.z);
    return r;
}

Vector3 QuaternionToEuler(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float sx = 2.0f * (y * z + x * w);
    // At the poles the y and z turns share an axis, so y is set to 0 and z takes the whole turn.
    // This also keeps rounding from passing asin a value beyond 1.
    if (sx >= 1.0f) return {1.5707964f, 0.0f, std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (y * y + z * z))};
    if (sx <= -1.0f)
        return {-1.5707964f, 0.0f, -std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (y * y + z * z))};
    return {std::asin(sx), std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (x * x + y * y)),
            std::atan2(-2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z))};
}

} // namespace VeltraPhysics
