#pragma once
// Colliders give an entity a solid shape for the physics world. The one concrete kind is the
// oriented box, which follows its owner's Transform with its own scale, rotation and offset.
// A ghost collider is detected and reported as colliding but never resolved.
#include <cstdint>

#include "Physics/CollisionShapes.h"
#include "Physics/OwnerComponentCache.h"
#include "Scene/Component.h"
#include "VeltraMath.h"

namespace VeltraComponent {

class RigidBody;
class Transform;

class Collider : public VeltraObject::Component {
public:
    Collider() { typeName = "Collider"; }
    ~Collider() override = default;

    void RegisterProperties() override {}
    void Initialise() override {}
    void Start() override {}
    void Update(float) override {}

    // Draws the shape with the debug drawer, highlighted when selected.
    virtual void DrawDebug(bool selected) = 0;
    virtual void ReservedHook1() {}
    virtual void ReservedHook2() {}
    virtual bool IsGhost() const { return true; }
    virtual void ReservedHook3(int32_t) {}
    virtual VeltraPhysics::CollisionShape* GetAuxShape() { return nullptr; }
    virtual VeltraPhysics::CollisionShape* GetShape() = 0;
    virtual bool ReservedQuery() const { return false; }

    uint8_t kind = 0; // 2 for the box collider; informational only
};

class OBBCollider final : public Collider {
public:
    // The debug drawer's box call: centre, half extents, three axes and an RGB colour. Installed
    // by the graphics layer; while none is installed, DrawDebug only refreshes the box.
    using DebugBoxDrawer = void (*)(const VeltraMath::Vector3& centre, const VeltraMath::Vector3& halfExtents,
                                    const VeltraMath::Vector3& axisX, const VeltraMath::Vector3& axisY,
                                    const VeltraMath::Vector3& axisZ, const VeltraMath::Vector3& colour);
    static void SetDebugBoxDrawer(DebugBoxDrawer drawer);

    OBBCollider();
    ~OBBCollider() override = default;

    void RegisterProperties() override;
    void Start() override { Update(0.0f); }
    // Rebuilds the world box from the owner's Transform.
    void Update(float dt) override;

    void DrawDebug(bool selected) override;
    bool IsGhost() const override { return ghost_; }
    VeltraPhysics::CollisionShape* GetShape() override { return &obb; }
    virtual void SetGhost(bool value) { ghost_ = value; }

    // Plain stores; the next Update rebuilds the box.
    void SetOBBScale(float x, float y, float z) { scale_ = {x, y, z}; }
    void SetOBBRotation(float x, float y, float z) { rotation_ = {x, y, z}; }
    void SetOBBTranslation(float x, float y, float z) { translation_ = {x, y, z}; }
    void SetDrawDebug(bool value) { drawDebug_ = value; }
    void SetOBBConstrainRotation(bool value) { constrainRotation_ = value; }

    // Fields, in this order.
    VeltraPhysics::OBB obb;
    VeltraMath::Vector3 scale_{1.0f, 1.0f, 1.0f};
    VeltraMath::Angles rotation_;
    VeltraMath::Vector3 translation_;
    bool drawDebug_ = true;
    bool ghost_ = false;
    bool constrainRotation_ = false;
    float radius = 0.0f; // of the bounding sphere: the length of the half-extent vector

    // The owner's Transform and rigid body (null when it has none). Without a Transform the
    // collider does nothing and takes part in no pair; the first lookup says so on the console.
    Transform* OwnerTransform();
    RigidBody* OwnerBody();

private:
    // The rotation matrix of rotation_, kept until rotation_ changes.
    VeltraMath::Matrix4x4 rotationMatrix_;
    VeltraMath::Angles rotationMatrixAngles_;
    bool rotationMatrixValid_ = false;
    VeltraPhysics::OwnerTransformCache transformCache_;
    VeltraPhysics::OwnerComponentCache<RigidBody> bodyCache_;
};

// A bounding-sphere collider exists only as a type name that scripts can ask an entity for. It
// has no pool, so none is ever made and the query always yields null.
class BoundingSphereCollider final : public Collider {
public:
    BoundingSphereCollider() { typeName = "BoundingSphereCollider"; }
    ~BoundingSphereCollider() override = default;
    void DrawDebug(bool) override {}
    VeltraPhysics::CollisionShape* GetShape() override { return &sphere; }

    VeltraPhysics::BoundingSphere sphere;
};

} // namespace VeltraComponent
