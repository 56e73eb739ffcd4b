#pragma once
// Small geometric value types shared by physics, rendering, picking and the editor.
#include "VeltraMath.h"

namespace VeltraPhysics {

// Polymorphic base of the shape kinds; code that holds a shape knows its kind.
class CollisionShape {
public:
    CollisionShape() = default;
    CollisionShape(const CollisionShape&) = default;
    CollisionShape& operator=(const CollisionShape&) = default;
    virtual ~CollisionShape() = default;
};

// Axis-aligned box: centre and half extents (distance from the centre to each face).
class AABB : public CollisionShape {
public:
    AABB() = default;
    AABB(const VeltraMath::Vector3& centre_, const VeltraMath::Vector3& halfExtents_)
        : centre(centre_), halfExtents(halfExtents_) {}
    ~AABB() override = default;

    // The box under a column-major affine matrix: the centre is transformed as a point, and each
    // half extent of the result sums the absolute matrix entries of its row times the source's.
    AABB Transformed(const VeltraMath::Matrix4x4& matrix) const;
    // The same, written back into this box.
    void Transform(const VeltraMath::Matrix4x4& matrix);
    // Grows this box to the smallest axis-aligned box holding both.
    void Merge(const AABB& other);

    VeltraMath::Vector3 centre;
    VeltraMath::Vector3 halfExtents;
};

class BoundingSphere : public CollisionShape {
public:
    BoundingSphere() = default;
    BoundingSphere(const VeltraMath::Vector3& centre_, float radius_) : centre(centre_), radius(radius_) {}
    ~BoundingSphere() override = default;

    VeltraMath::Vector3 centre;
    float radius = 0.0f;
};

// Oriented box: world centre, half extents along its own axes, and the three axes (its local X,
// Y and Z in world space). Faces and corners are numbered in the axis order X, Y, Z.
class OBB : public CollisionShape {
public:
    OBB() = default;
    OBB(const VeltraMath::Vector3& centre_, const VeltraMath::Vector3& halfExtents_)
        : centre(centre_), halfExtents(halfExtents_) {}
    ~OBB() override = default;

    // Slab test. The result t is in multiples of `direction` (entry point origin + t * direction):
    // negative when the origin is inside the box or the box lies behind it, +infinity on a miss.
    float RayIntersect(const VeltraMath::Vector3& origin, const VeltraMath::Vector3& direction) const;

    VeltraMath::Vector3 centre;
    VeltraMath::Vector3 halfExtents{1.0f, 1.0f, 1.0f};
    VeltraMath::Vector3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};

} // namespace VeltraPhysics
