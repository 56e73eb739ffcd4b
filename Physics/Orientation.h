#pragma once
// Orientation steps of the integrator: rotation matrix to quaternion, the first-order quaternion
// advance by an angular velocity, and quaternion back to the Euler angles of R = Rz · Rx · Ry.
#include "VeltraMath.h"

namespace VeltraPhysics {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// Shepperd's method on the upper 3×3 block (m(r, c) = row r, column c).
Quaternion MatrixToQuaternion(const VeltraMath::Matrix4x4& rotation);

// q + 0.5 · dt · (ω as a pure quaternion) ⊗ q, not renormalised.
Quaternion AdvanceQuaternion(const Quaternion& q, const VeltraMath::Vector3& angularVelocity, float dt);

// Euler angles (radians) in the Transform's order, R = Rz · Rx · Ry.
VeltraMath::Vector3 QuaternionToEuler(const Quaternion& q);

} // namespace VeltraPhysics
