/*
 * Keeps an oriented box in step with its owner's Transform and exposes its settings to the editor.
 * The setters only store values; Update combines them with the Transform's scale, position and
 * axes into obb, the shape that GetShape hands out. Start and DrawDebug both go through Update, so
 * a change to a setting reaches the box only when one of the three runs. The debug drawer is a
 * single pointer shared by all box colliders, while the cached rotation matrix belongs to each
 * collider.
 */
#include "Physics/Collider.h"

#include <cstring>

#include "Editor/PropertyWidgets.h"
#include "Physics/RigidBody.h"
#include "Scene/Entity.h"
#include "Scene/Transform.h"

namespace VeltraComponent {

using VeltraMath::Vector3;
using VeltraObject::Component;

namespace {
OBBCollider::DebugBoxDrawer debugBoxDrawer = nullptr;
}

void OBBCollider::SetDebugBoxDrawer(DebugBoxDrawer drawer) { debugBoxDrawer = drawer; }

OBBCollider::OBBCollider() {
    typeName = "OBBCollider";
    kind = 2;
}

// Each setting gets two widgets, one for a single component and one for a multiple selection, and
// both are given the field to show and the setter to change it through. The static_casts hold
// because the widgets are added to an OBBCollider's own list.
void OBBCollider::RegisterProperties() {
    ComponentData::Set(properties, "scale_", scale_);
    ComponentData::Set(properties, "rotation_", rotation_);
    ComponentData::Set(properties, "translation_", translation_);
    ComponentData::Set(properties, "drawDebug_", drawDebug_);
    ComponentData::Set(properties, "ghost_", ghost_);
    ComponentData::Set(properties, "constrainRotation_", constrainRotation_);

    using Selection = Component::Selection;
    widgets.push_back([](Component* c) {
        DrawSingleVec3("Scale", static_cast<OBBCollider*>(c), &OBBCollider::scale_, &OBBCollider::SetOBBScale);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiVec3("Scale", &OBBCollider::scale_, &OBBCollider::SetOBBScale, selection);
    });
    widgets.push_back([](Component* c) {
        DrawSingleRotation("Rotation", static_cast<OBBCollider*>(c), &OBBCollider::rotation_,
                           &OBBCollider::SetOBBRotation);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiRotation("Rotation", &OBBCollider::rotation_, &OBBCollider::SetOBBRotation, selection);
    });
    widgets.push_back([](Component* c) {
        DrawSingleVec3("Translation", static_cast<OBBCollider*>(c), &OBBCollider::translation_,
                       &OBBCollider::SetOBBTranslation);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiVec3("Translation", &OBBCollider::translation_, &OBBCollider::SetOBBTranslation, selection);
    });
    widgets.push_back([](Component* c) {
        DrawSingleBool("Ghost", static_cast<OBBCollider*>(c), &OBBCollider::ghost_, &OBBCollider::SetGhost);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiBool("Ghost", &OBBCollider::ghost_, &OBBCollider::SetGhost, selection);
    });
    widgets.push_back([](Component* c) {
        DrawSingleBool("Constrain Rotation", static_cast<OBBCollider*>(c), &OBBCollider::constrainRotation_,
                       &OBBCollider::SetOBBConstrainRotation);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiBool("Constrain Rotation", &OBBCollider::constrainRotation_, &OBBCollider::SetOBBConstrainRotation,
                      selection);
    });
    widgets.push_back([](Component* c) {
        DrawSingleBool("Draw Debug", static_cast<OBBCollider*>(c), &OBBCollider::drawDebug_,
                       &OBBCollider::SetDrawDebug);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiBool("Draw Debug", &OBBCollider::drawDebug_, &OBBCollider::SetDrawDebug, selection);
    });
}

Transform* OBBCollider::OwnerTransform() { return transformCache_.Get(*this, "an OBBCollider"); }
RigidBody* OBBCollider::OwnerBody() { return bodyCache_.Get(ownerEntity); }

// The time step is ignored: the result depends only on the Transform and the stored settings, so
// extra calls are harmless.
void OBBCollider::Update(float) {
    Transform* transform = OwnerTransform();
    if (!transform) return; // the box stays as it was; the step leaves this collider out
    // Must come before the reads below, which take the Transform's world position and axes as they
    // stand.
    transform->Update(0.0f);

    const Vector3& localScale = transform->localScale_;
    // Halved because the box is measured from its centre: a local scale of 2 with scale_ 3 gives a
    // half extent of 3, a box 6 wide.
    obb.halfExtents = {localScale.x * scale_.x * 0.5f, localScale.y * scale_.y * 0.5f,
                       localScale.z * scale_.z * 0.5f};
    radius = obb.halfExtents.Length();
    // The offset is added along the world axes, so the owner's rotation and scale do not affect
    // it.
    obb.centre = transform->worldPosition_ + translation_;

    // Both the owner's rotation and rotation_ are ignored here, but size, radius and centre are
    // already set and still follow the owner.
    if (constrainRotation_) {
        obb.axes[0] = {1.0f, 0.0f, 0.0f};
        obb.axes[1] = {0.0f, 1.0f, 0.0f};
        obb.axes[2] = {0.0f, 0.0f, 1.0f};
        return;
    }
    // The same matrix follows from the same angles; rebuild it only when they change (compared
    // bit for bit, so that -0 and NaN angles are rebuilt like any other change).
    if (!rotationMatrixValid_ || std::memcmp(&rotationMatrixAngles_, &rotation_, sizeof rotation_) != 0) {
        rotationMatrix_ = EulerRotationMatrix(rotation_);
        rotationMatrixAngles_ = rotation_;
        // Without this flag, the first call could find rotation_ equal to the default angles and
        // use a matrix that was never built.
        rotationMatrixValid_ = true;
    }
    // The world axes carry the scale: one scaled to zero (a flat plate, or a parent scaled to
    // zero) has no direction, so that axis comes from the world rotation instead, and the box
    // keeps three axes for the contact test.
    bool haveRotation = false;
    VeltraMath::Matrix4x4 worldRotation;
    for (int k = 0; k < 3; ++k) {
        // Normalising strips the scale, which halfExtents already carries: an axis of (0, 3, 0)
        // under an identity rotation_ becomes (0, 1, 0).
        obb.axes[k] = rotationMatrix_.TransformDirection(transform->worldAxes_[k]).Normalised();
        if (obb.axes[k].x != 0.0f || obb.axes[k].y != 0.0f || obb.axes[k].z != 0.0f) continue;
        if (!haveRotation) {
            // Fetched at most once per call, and only when an axis came out zero.
            worldRotation = transform->GetWorldRotationMatrix();
            haveRotation = true;
        }
        // Axis k is row k of the matrix: for k = 1, elements 4, 5 and 6.
        const Vector3 unscaled(worldRotation.m[k * 4], worldRotation.m[k * 4 + 1], worldRotation.m[k * 4 + 2]);
        obb.axes[k] = rotationMatrix_.TransformDirection(unscaled).Normalised();
    }
}

void OBBCollider::DrawDebug(bool selected) {
    if (!drawDebug_) return;
    // Picks up settings changed since the last Update, so the drawn box matches them.
    Update(0.0f);
    if (!debugBoxDrawer) return;
    const Vector3 colour = selected ? Vector3(1.0f, 1.0f, 0.0f) : Vector3(1.0f, 0.0f, 0.0f);
    debugBoxDrawer(obb.centre, obb.halfExtents, obb.axes[0], obb.axes[1], obb.axes[2], colour);
}

} // namespace VeltraComponent
