#pragma once
// Position, rotation and scale of an entity, relative to its parent entity (local) and in the
// world. Local values are the source of truth; world values are derived lazily: a change marks
// the transform and all its descendants dirty, and the matrices are rebuilt when the pool
// updates the transform or someone asks for the world matrix. Rotations are Euler angles in
// radians, applied Y first, then X, then Z (R = Rz * Rx * Ry).
#include "Scene/Component.h"
#include "VeltraMath.h"

namespace VeltraComponent {

// R(a) = Rz(a.z) * Rx(a.x) * Ry(a.y).
VeltraMath::Matrix4x4 EulerRotationMatrix(const VeltraMath::Vector3& angles);
// The Euler angles a with R(a) equal to the rotation part of `matrix` (both gimbal branches).
VeltraMath::Angles MatrixToEulerAngles(const VeltraMath::Matrix4x4& matrix);

class Transform : public VeltraObject::Component {
public:
    static constexpr float kTwoPi = 6.2831855f;
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kRadiansToDegrees = 57.295776f;

    Transform();
    ~Transform() override = default;

    void RegisterProperties() override;
    void Initialise() override {}
    void Start() override {}
    void Update(float dt) override;

    void SetPositionV(const VeltraMath::Vector3& p);
    void SetPositionF(float x, float y, float z);
    VeltraMath::Vector3& GetPosition() { return localPosition_; }
    VeltraMath::Vector3& GetWorldPosition() { return worldPosition_; }
    void SetWorldPositionV(const VeltraMath::Vector3& p);
    void SetWorldPositionF(float x, float y, float z);

    void SetScale(const VeltraMath::Vector3& s);
    VeltraMath::Vector3& GetScale() { return localScale_; }
    VeltraMath::Vector3 GetWorldScale() const { return worldScale_; }
    void SetWorldScale(const VeltraMath::Vector3& s);
    // The world scale as the local scales up the tree make it now. worldScale_ is a cache that
    // falls behind when an ancestor is scaled; whatever derives from the world scale uses this.
    VeltraMath::Vector3 CurrentWorldScale() const;

    void SetRotation(const VeltraMath::Vector3& a);
    void SetRotationF(float x, float y, float z);
    void SetRotationDeg(float x, float y, float z);
    void SetWorldRotation(const VeltraMath::Vector3& a);
    void SetWorldRotationDeg(float x, float y, float z);
    VeltraMath::Angles GetRotation() const { return localRotation_; }
    VeltraMath::Angles GetWorldRotation() const { return worldRotation_; }
    void RotateInWorldBy(const VeltraMath::Vector3& d);
    void RotateInLocalBy(const VeltraMath::Vector3& d);

    void SetDirty();
    VeltraMath::Vector3& GetWorldXAxis() { return worldAxes_[0]; }
    VeltraMath::Vector3& GetWorldYAxis() { return worldAxes_[1]; }
    VeltraMath::Vector3& GetWorldZAxis() { return worldAxes_[2]; }

    VeltraMath::Matrix4x4 GetWorldMatrix();
    VeltraMath::Matrix4x4 GetInverseWorldMatrix();
    VeltraMath::Matrix4x4 GetWorldRotationMatrix();
    VeltraMath::Matrix4x4 GetWorldScaleMatrix();
    VeltraMath::Matrix4x4 GetLocalRotationMatrix() const;
    void UpdateLocalMatrix();

    // The Transform of the owner's parent entity, or null for a root (no owner, no parent, or
    // a parent without a Transform).
    Transform* ParentTransform() const;

    // Fields, in this order.
    VeltraMath::Vector3 worldAxes_[3];
    VeltraMath::Vector3 localPosition_;
    VeltraMath::Vector3 worldPosition_;
    VeltraMath::Vector3 localScale_;
    VeltraMath::Vector3 worldScale_;
    VeltraMath::Angles localRotation_;
    VeltraMath::Angles worldRotation_;
    VeltraMath::Matrix4x4 worldMatrix_;
    VeltraMath::Matrix4x4 inverseWorldMatrix_;
    VeltraMath::Matrix4x4 localMatrix_;
    bool dirty_;
    bool inverseDirty_;
    bool localMatrixFrozen_; // the local matrix is written from outside (bone entities)

private:
    void Rebuild();
};

} // namespace VeltraComponent
