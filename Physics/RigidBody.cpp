/*
 * Turns a body's mass and box size into the inverse mass and diagonal inertia used to make it
 * respond, and exposes its tunable fields to the property store and editor widgets. Update derives
 * these values from the cached collider or Transform of the owner, so mass and size are the inputs
 * and the inverses are never edited directly. SetMass refreshes only the inverse mass, which
 * ApplyForce then reads to turn a force into acceleration.
 */
#include "Physics/RigidBody.h"

#include "Editor/PropertyWidgets.h"
#include "Physics/Collider.h"
#include "Scene/Entity.h"
#include "Scene/Transform.h"

namespace VeltraComponent {

using VeltraMath::Matrix3x3;
using VeltraMath::Vector3;
using VeltraObject::Component;

RigidBody::RigidBody() { typeName = "RigidBody"; }

// Each widget pair hands over a field pointer together with its setter. A field with derived
// state, such as mass, needs its own setter here so that the inverse can follow an edit.
void RigidBody::RegisterProperties() {
    ComponentData::Set(properties, "mass_", mass_);
    ComponentData::Set(properties, "gravity_", gravity_);
    ComponentData::Set(properties, "gravityActive_", gravityActive_);
    ComponentData::Set(properties, "constrainRotation_", constrainRotation_);
    ComponentData::Set(properties, "velocity_", velocity_);
    ComponentData::Set(properties, "restitution_", restitution_);
    ComponentData::Set(properties, "friction_", friction_);
    ComponentData::Set(properties, "maxVelocity_", maxVelocity_);

    using Selection = Component::Selection;
    // The cast is unchecked, so these widgets must only be given a RigidBody. The widgets capture
    // this lambda by value because they outlive this call.
    const auto body = [](Component* c) { return static_cast<RigidBody*>(c); };
    widgets.push_back([body](Component* c) { DrawSingleFloat("Mass", body(c), &RigidBody::mass_, &RigidBody::SetMass); });
    multiWidgets.push_back(
        [](Selection& selection) { DrawMultiFloat("Mass", &RigidBody::mass_, &RigidBody::SetMass, selection); });
    widgets.push_back([body](Component* c) {
        DrawSingleFloat("Max Velocity", body(c), &RigidBody::maxVelocity_, &RigidBody::SetMaxVelocity);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiFloat("Max Velocity", &RigidBody::maxVelocity_, &RigidBody::SetMaxVelocity, selection);
    });
    widgets.push_back([body](Component* c) {
        DrawSingleVec3("Velocity", body(c), &RigidBody::velocity_, &RigidBody::SetVelocity);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiVec3("Velocity", &RigidBody::velocity_, &RigidBody::SetVelocity, selection);
    });
    widgets.push_back(
        [body](Component* c) { DrawSingleVec3("Gravity", body(c), &RigidBody::gravity_, &RigidBody::SetGravity); });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiVec3("Gravity", &RigidBody::gravity_, &RigidBody::SetGravity, selection);
    });
    widgets.push_back([body](Component* c) {
        DrawSingleBool("Constrain Rotation", body(c), &RigidBody::constrainRotation_,
                       &RigidBody::SetConstrainRotation);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiBool("Constrain Rotation", &RigidBody::constrainRotation_, &RigidBody::SetConstrainRotation,
                      selection);
    });
    widgets.push_back([body](Component* c) {
        DrawSingleRangedFloat("Restitution", body(c), &RigidBody::restitution_, &RigidBody::SetRestitution, 0.05f,
                              0.0f, 1.0f);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiRangedFloat("Restitution", &RigidBody::restitution_, &RigidBody::SetRestitution, 0.05f, 0.0f, 1.0f,
                             selection);
    });
    widgets.push_back([body](Component* c) {
        DrawSingleRangedFloat("Friction", body(c), &RigidBody::friction_, &RigidBody::SetFriction, 0.05f, 0.0f, 0.0f);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiRangedFloat("Friction", &RigidBody::friction_, &RigidBody::SetFriction, 0.05f, 0.0f, 0.0f,
                             selection);
    });
}

Transform* RigidBody::OwnerTransform() { return transformCache_.Get(*this, "a RigidBody"); }
OBBCollider* RigidBody::OwnerCollider() { return colliderCache_.Get(ownerEntity); }

void RigidBody::Update(float) {
    // Set before the Transform lookup, so the inverse mass is current even for a body that returns
    // early below. Zero mass maps to zero, not to a division by zero.
    inverseMass_ = mass_ == 0.0f ? 0.0f : 1.0f / mass_;

    // Without a Transform the body is never stepped; its inertia is left as it is.
    const Transform* transform = OwnerTransform();
    if (!transform) return;
    Vector3 size;
    if (const OBBCollider* collider = OwnerCollider())
        size = collider->obb.halfExtents * 2.0f;
    else
        size = transform->localScale_;
    // Squared full edge lengths, which is why the collider's half extents are doubled above.
    const float dx2 = size.x * size.x, dy2 = size.y * size.y, dz2 = size.z * size.z;

    inertia_ = Matrix3x3();
    // Each axis takes the two extents across it. For mass 5 and a 2 x 2 x 2 box, that is 5 / 12 *
    // (4 + 4), about 3.33, with an inverse of about 0.3.
    inertia_.m[0] = mass_ * kInertiaFactor * (dy2 + dz2);
    inertia_.m[4] = mass_ * kInertiaFactor * (dx2 + dz2);
    inertia_.m[8] = mass_ * kInertiaFactor * (dx2 + dy2);

    // A box flat in two dimensions has a zero moment about its remaining axis: that axis gets
    // no inverse (it cannot be turned about) rather than an infinite one.
    inverseInertia_ = Matrix3x3();
    if (mass_ != 0.0f)
        for (int i : {0, 4, 8}) inverseInertia_.m[i] = inertia_.m[i] == 0.0f ? 0.0f : 1.0f / inertia_.m[i];
}

// The inertia keeps its old values until the next Update.
void RigidBody::SetMass(float m) {
    mass_ = m;
    inverseMass_ = m == 0.0f ? 0.0f : 1.0f / m;
}

// The inverse mass starts at 0, so Update or SetMass must have run before a force counts. With
// mass 5, a force of 10 adds 2.
void RigidBody::ApplyForce(const Vector3& force) { forceAccumulator_ += force * inverseMass_; }

} // namespace VeltraComponent
