/*
 * Keeps an entity's position, rotation and scale relative to its parent and derives its world
 * matrix from them on demand. Setters store local values, update the matching world value and call
 * SetDirty, which marks this transform and its descendants. The next Update or GetWorldMatrix runs
 * Rebuild, which first brings the ancestors up to date through the parent's GetWorldMatrix. The
 * inverse has its own flag and is computed only when asked for. World setters work backwards,
 * finding the local value that gives the wanted world value under the present parent. Angles are
 * in radians except in the Deg methods.
 */
#include "Scene/Transform.h"

#include <imgui.h>

#include <cmath>

#include "Editor/PropertyWidgets.h"
#include "Scene/Entity.h"
#include "Scene/EntityPool.h"
#include "Scene/Factory.h"

namespace VeltraComponent {

using VeltraMath::Angles;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

namespace {
const Vector3 kX(1.0f, 0.0f, 0.0f);
const Vector3 kY(0.0f, 1.0f, 0.0f);
const Vector3 kZ(0.0f, 0.0f, 1.0f);

// The library functions in double, rounded to float.
float Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
float Asin(float s) { return static_cast<float>(std::asin(static_cast<double>(s))); }

// Per axis, not a dot or cross product; this is how scales combine down the hierarchy.
Vector3 Multiply(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// a / b per axis; an axis with b == 0 keeps `keep`'s value.
Vector3 DivideKeeping(const Vector3& a, const Vector3& b, const Vector3& keep) {
    // With a = 6 and b = 2 the axis gives 3. With b = 0 no quotient exists, and the kept value
    // avoids an infinity or NaN in the scale.
    return {b.x != 0.0f ? a.x / b.x : keep.x, b.y != 0.0f ? a.y / b.y : keep.y, b.z != 0.0f ? a.z / b.z : keep.z};
}

// A child's transform, when the child handle still names a live entity.
Transform* ChildTransform(const VeltraObject::Handle<VeltraObject::Entity>& child) {
    if (child.IsNull() || !child.object) return nullptr;
    if (Veltra::Singleton<VeltraObject::Factory>::Exists()) {
        const auto& pool = VeltraObject::Factory::GetInstance()->entityPool;
        // The validity test counts only when the handle points at the pool's own slot. An entity
        // stored elsewhere has no slot to check against and is taken as live.
        if (child.index >= 0 && child.index < VeltraObject::EntityPool::kSlotCount &&
            &pool.Slots()[static_cast<size_t>(child.index)].entity == child.object && !pool.IsValid(child))
            return nullptr;
    }
    return child.object->GetTransform();
}
} // namespace

// The rightmost matrix acts first: a point is turned about Y, then X, then Z. MatrixToEulerAngles
// depends on exactly this order, so the two must change together.
Matrix4x4 EulerRotationMatrix(const Vector3& a) {
    return Matrix4x4::Rotation(kZ, a.z) * Matrix4x4::Rotation(kX, a.x) * Matrix4x4::Rotation(kY, a.y);
}

// Element (2, 1) of Z * X * Y is the sine of the X angle; the other two angles come from ratios in
// which the cosine of X cancels. At X = ±90 degrees that cosine is zero and Y and Z turn about the
// same axis, so Y is set to 0 and Z takes the whole turn. For example, y = 0.3 and z = 0.2 return
// as z = 0.5 at +90 degrees, and as z = -0.1 at -90. The comparisons also catch a sine rounded
// slightly past 1, for which asin would give NaN.
Angles MatrixToEulerAngles(const Matrix4x4& m) {
    const float s = m.At(2, 1);
    if (s >= 1.0f) return {1.5707964f, 0.0f, Atan2(m.At(0, 2), m.At(0, 0))};
    if (s <= -1.0f) return {-1.5707964f, 0.0f, -Atan2(m.At(0, 2), m.At(0, 0))};
    return {Asin(s), Atan2(-m.At(2, 0), m.At(2, 2)), Atan2(-m.At(0, 1), m.At(1, 1))};
}

Transform::Transform()
    : worldAxes_{kX, kY, kZ},
      localPosition_(0.0f, 0.0f, 0.0f),
      worldPosition_(0.0f, 0.0f, 0.0f),
      localScale_(1.0f, 1.0f, 1.0f),
      worldScale_(1.0f, 1.0f, 1.0f),
      localRotation_(0.0f, 0.0f, 0.0f),
      worldRotation_(0.0f, 0.0f, 0.0f),
      worldMatrix_(Matrix4x4::Identity()),
      inverseWorldMatrix_(Matrix4x4::Identity()),
      localMatrix_(),
      dirty_(true),
      inverseDirty_(true),
      localMatrixFrozen_(false) {
    // The level reader compares against this exact text to leave the Transform's active flag alone
    // in an inactive entity.
    typeName = "Transform";
}

void Transform::RegisterProperties() {
    ComponentData::Set(properties, "localPosition_", localPosition_);
    ComponentData::Set(properties, "localScale_", localScale_);
    ComponentData::Set(properties, "localRotation_", localRotation_);
    ComponentData::Set(properties, "worldRotation_", worldRotation_);
    ComponentData::Set(properties, "worldPosition_", worldPosition_);
    ComponentData::Set(properties, "worldScale_", worldScale_);

    // Emptied first so that registering again does not show each widget twice.
    widgets.clear();
    // Each widget is handed the setter along with the field, because a value written straight to
    // the field would not mark the matrices as stale.
    widgets.push_back([](VeltraObject::Component* c) {
        DrawSingleVec3("Position", static_cast<Transform*>(c), &Transform::localPosition_, &Transform::SetPositionV);
    });
    widgets.push_back([](VeltraObject::Component* c) {
        DrawSingleRotation("Rotation", static_cast<Transform*>(c), &Transform::localRotation_, &Transform::SetRotationF);
    });
    widgets.push_back([](VeltraObject::Component* c) {
        DrawSingleVec3("Scale", static_cast<Transform*>(c), &Transform::localScale_, &Transform::SetScale);
    });

    multiWidgets.clear();
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiVec3("Position", &Transform::localPosition_, &Transform::SetPositionV, selection);
    });
    multiWidgets.push_back([](Selection& selection) {
        DrawMultiRotation("Rotation", &Transform::localRotation_, &Transform::SetRotationF, selection);
    });
    multiWidgets.push_back(
        [](Selection& selection) { DrawMultiVec3("Scale", &Transform::localScale_, &Transform::SetScale, selection); });

    // The hook captures this, so it must not be called after this Transform is gone.
    inspectorHook = [this] {
        ImGui::Text("World Position: %f, %f, %f", static_cast<double>(worldPosition_.x),
                    static_cast<double>(worldPosition_.y), static_cast<double>(worldPosition_.z));
        ImGui::Text("World Rotation: %f, %f, %f", static_cast<double>(worldRotation_.x * kRadiansToDegrees),
                    static_cast<double>(worldRotation_.y * kRadiansToDegrees),
                    static_cast<double>(worldRotation_.z * kRadiansToDegrees));
        ImGui::Text("World Scale: %f, %f, %f", static_cast<double>(worldScale_.x), static_cast<double>(worldScale_.y),
                    static_cast<double>(worldScale_.z));
    };
}

// Costs one flag test when a GetWorldMatrix call has already rebuilt the matrix.
void Transform::Update(float) {
    if (dirty_) Rebuild();
}

// The parent is looked up through the owner on each call and not cached, so ownerHandle must name
// an entity by then. Null marks the top of the hierarchy.
Transform* Transform::ParentTransform() const {
    const VeltraObject::Entity& owner = ownerHandle.Get();
    if (owner.parent.IsNull()) return nullptr;
    return owner.parent.Get().GetTransform();
}

void Transform::UpdateLocalMatrix() {
    // While frozen, the setters still change the local fields, but the world matrix keeps using
    // the stored local matrix.
    if (localMatrixFrozen_) return;
    // Scale acts first, then rotation, then translation. The point (1, 0, 0) with scale 2, a
    // quarter turn about Z and position (5, 0, 0) lands at (5, 2, 0).
    localMatrix_ = Matrix4x4::Translation(localPosition_) * EulerRotationMatrix(localRotation_) *
                   Matrix4x4::Scale(localScale_);
}

void Transform::Rebuild() {
    UpdateLocalMatrix();
    Transform* parent = ParentTransform();
    // The parent's GetWorldMatrix rebuilds the parent first if needed, so a clean transform has
    // clean ancestors. SetDirty relies on this.
    worldMatrix_ = parent ? parent->GetWorldMatrix() * localMatrix_ : localMatrix_;
    worldPosition_ = Vector3(worldMatrix_[12], worldMatrix_[13], worldMatrix_[14]);
    // The matrix is stored by columns: the first three hold the axes and the fourth the position.
    // The axes are not normalised, so a scale of 2 gives an axis of length 2.
    worldAxes_[0] = Vector3(worldMatrix_[0], worldMatrix_[1], worldMatrix_[2]);
    worldAxes_[1] = Vector3(worldMatrix_[4], worldMatrix_[5], worldMatrix_[6]);
    worldAxes_[2] = Vector3(worldMatrix_[8], worldMatrix_[9], worldMatrix_[10]);
    dirty_ = false;
}

Matrix4x4 Transform::GetWorldMatrix() {
    if (dirty_) Rebuild();
    return worldMatrix_;
}

Matrix4x4 Transform::GetInverseWorldMatrix() {
    if (inverseDirty_) {
        // The world matrix must be current before it is inverted. Rebuild leaves inverseDirty_
        // set, so transforms whose inverse is not requested do not pay for one.
        if (dirty_) Rebuild();
        inverseWorldMatrix_ = Matrix4x4::VMMatrixInverse(worldMatrix_);
        inverseDirty_ = false;
    }
    return inverseWorldMatrix_;
}

Matrix4x4 Transform::GetLocalRotationMatrix() const { return EulerRotationMatrix(localRotation_); }

// Multiplies the local rotations up the chain instead of reading worldMatrix_, whose axes also
// carry scale.
Matrix4x4 Transform::GetWorldRotationMatrix() {
    Transform* parent = ParentTransform();
    if (!parent) return GetLocalRotationMatrix();
    return parent->GetWorldRotationMatrix() * GetLocalRotationMatrix();
}

Matrix4x4 Transform::GetWorldScaleMatrix() {
    Transform* parent = ParentTransform();
    if (!parent) return Matrix4x4::Scale(localScale_);
    return Matrix4x4::Scale(parent->localScale_) * Matrix4x4::Scale(localScale_);
}

void Transform::SetDirty() {
    // A dirty transform already has dirty descendants, since rebuilding any of them would have
    // rebuilt this one. Stopping here makes repeated setter calls in a frame cheap.
    if (dirty_) return;
    dirty_ = true;
    inverseDirty_ = true;
    if (ownerHandle.IsNull() || !ownerHandle.object) return;
    for (const auto& child : ownerHandle.object->children)
        if (Transform* t = ChildTransform(child)) t->SetDirty();
}

void Transform::SetPositionV(const Vector3& p) {
    localPosition_ = p;
    SetDirty();
}

void Transform::SetPositionF(float x, float y, float z) { SetPositionV(Vector3(x, y, z)); }

void Transform::SetWorldPositionV(const Vector3& p) {
    Transform* parent = ParentTransform();
    if (!parent) {
        localPosition_ = p;
        worldPosition_ = p;
    } else if (!parent->inverseDirty_ || Matrix4x4::IsInvertible(parent->GetWorldMatrix())) {
        // With the parent at x = 10 and scale 2, a world x of 14 becomes a local x of 2.
        localPosition_ = parent->GetInverseWorldMatrix().TransformPoint(p);
        worldPosition_ = p;
    } else {
        // A parent with a zero scale collapses its children onto a plane, a line or its origin;
        // no local position reaches p. The local position stays (the child is back where it was
        // once the parent has a scale again), and the cache holds where the parent puts it.
        worldPosition_ = parent->GetWorldMatrix().TransformPoint(localPosition_);
    }
    SetDirty();
}

void Transform::SetWorldPositionF(float x, float y, float z) { SetWorldPositionV(Vector3(x, y, z)); }

void Transform::SetScale(const Vector3& s) {
    localScale_ = s;
    Transform* parent = ParentTransform();
    worldScale_ = parent ? Multiply(parent->CurrentWorldScale(), s) : s;
    SetDirty();
}

void Transform::SetWorldScale(const Vector3& s) {
    Transform* parent = ParentTransform();
    localScale_ = parent ? DivideKeeping(s, parent->CurrentWorldScale(), localScale_) : s;
    worldScale_ = s;
    SetDirty();
}

// Multiplies the local scales up to the root, so it does not depend on the cached worldScale_ of
// any ancestor. Scales 2 and 3 above a local 4 give 24.
Vector3 Transform::CurrentWorldScale() const {
    Vector3 scale = localScale_;
    for (const Transform* t = ParentTransform(); t; t = t->ParentTransform()) scale = Multiply(t->localScale_, scale);
    return scale;
}

void Transform::SetRotation(const Vector3& a) {
    // fmod keeps the sign, so angles stay strictly between minus and plus one full turn: 7 becomes
    // about 0.717 and -7 about -0.717. This must be stored before the world rotation is worked
    // out, because GetLocalRotationMatrix reads it.
    localRotation_ = Angles(std::fmod(a.x, kTwoPi), std::fmod(a.y, kTwoPi), std::fmod(a.z, kTwoPi));
    Transform* parent = ParentTransform();
    worldRotation_ = parent ? MatrixToEulerAngles(parent->GetWorldRotationMatrix() * GetLocalRotationMatrix())
                            : localRotation_;
    SetDirty();
}

void Transform::SetRotationF(float x, float y, float z) { SetRotation(Vector3(x, y, z)); }

void Transform::SetRotationDeg(float x, float y, float z) {
    SetRotation(Vector3(x * kDegreesToRadians, y * kDegreesToRadians, z * kDegreesToRadians));
}

void Transform::SetWorldRotation(const Vector3& a) {
    Transform* parent = ParentTransform();
    // Undoes the parent's rotation in front of the wanted one. For turns about Y alone, a parent
    // at 0.5 and a wanted 0.8 give a local 0.3.
    localRotation_ = parent ? MatrixToEulerAngles(Matrix4x4::VMMatrixInverse(parent->GetWorldRotationMatrix()) *
                                                  EulerRotationMatrix(a))
                            : Angles(a);
    worldRotation_ = a;
    SetDirty();
}

void Transform::SetWorldRotationDeg(float x, float y, float z) {
    SetWorldRotation(Vector3(x * kDegreesToRadians, y * kDegreesToRadians, z * kDegreesToRadians));
}

// The extra turn stands on the left, so it acts after the present rotation, about the world axes.
void Transform::RotateInWorldBy(const Vector3& d) {
    SetWorldRotation(MatrixToEulerAngles(EulerRotationMatrix(d) * GetWorldRotationMatrix()));
}

// With the extra turn on the right it acts before the present rotation, that is, about the
// entity's own axes. The result still goes through SetWorldRotation, which converts it to the
// parent's space.
void Transform::RotateInLocalBy(const Vector3& d) {
    SetWorldRotation(MatrixToEulerAngles(GetWorldRotationMatrix() * EulerRotationMatrix(d)));
}

} // namespace VeltraComponent
