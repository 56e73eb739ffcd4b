#pragma once
// The component that moves an entity under physics: velocities, mass and inertia, gravity,
// restitution and friction, and the force and torque gathered between steps. The physics
// world reads and writes it during each fixed step; it takes part in collisions only when its
// entity also has an OBBCollider.
#include "Physics/OwnerComponentCache.h"
#include "Scene/Component.h"
#include "VeltraMath.h"

namespace VeltraComponent {

class OBBCollider;
class Transform;

class RigidBody final : public VeltraObject::Component {
public:
    static constexpr float kInertiaFactor = 0.083333336f; // 1/12, the box's moment factor

    RigidBody();
    ~RigidBody() override = default;

    void RegisterProperties() override;
    void Initialise() override {}
    void Start() override {}
    // Inverse mass and the box inertia, from the entity's OBBCollider as of its last update
    // (or the owner's local scale without a collider).
    void Update(float dt) override;

    void SetMass(float m);
    void SetMaxVelocity(float v) { maxVelocity_ = v; }
    void SetRestitution(float v) { restitution_ = v; }
    void SetFriction(float v) { friction_ = v; }
    void SetConstrainRotation(bool value) { constrainRotation_ = value; }
    void SetGravity(const VeltraMath::Vector3& g) { gravity_ = g; }
    void SetVelocity(const VeltraMath::Vector3& v) { velocity_ = v; }
    VeltraMath::Vector3& GetVelocity() { return velocity_; }
    // Adds F / mass to the force accumulator (a body of mass 0 ignores forces).
    void ApplyForce(const VeltraMath::Vector3& force);
    void ApplyTorque(const VeltraMath::Vector3& torque) { torqueAccumulator_ += torque; }
    // Replaces what was gathered: the accumulator becomes `acceleration` until the next step.
    void SetAcceleration(const VeltraMath::Vector3& acceleration) { forceAccumulator_ = acceleration; }

    // Fields, in this order.
    bool gravityActive_ = true;
    VeltraMath::Vector3 velocity_;
    VeltraMath::Vector3 angularVelocity_;
    VeltraMath::Vector3 correctionVelocity_; // one step's push apart, cleared by each step
    VeltraMath::Vector3 gravity_{0.0f, -980.0f, 0.0f};
    float mass_ = 5.0f; // 0: never responds (infinite mass)
    float inverseMass_ = 0.0f;
    VeltraMath::Matrix3x3 inertia_;        // diagonal, in the body's own axes
    VeltraMath::Matrix3x3 inverseInertia_; // diagonal
    VeltraMath::Vector3 forceAccumulator_; // acceleration: forces already divided by mass
    VeltraMath::Vector3 torqueAccumulator_;
    float restitution_ = 1.0f;
    float friction_ = 0.0f;
    float maxVelocity_ = 0.0f; // limit on the X-Z speed, applied at the start of every step
    bool constrainRotation_ = false;
    // The turning part of the push apart: one step's rotation that levels a box sunk deeper at one
    // corner than at another, cleared by each step like the correction velocity.
    VeltraMath::Vector3 angularCorrectionVelocity_;

    // The owner's Transform and box collider (null when it has none). Without a Transform the
    // body is not stepped; the first lookup says so on the console.
    Transform* OwnerTransform();
    OBBCollider* OwnerCollider();

private:
    VeltraPhysics::OwnerTransformCache transformCache_;
    VeltraPhysics::OwnerComponentCache<OBBCollider> colliderCache_;
};

} // namespace VeltraComponent
