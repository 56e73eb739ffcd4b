/*
 * Keeps the camera's matrices in step with its settings: a setter stores its values and at once
 * rebuilds the matrix that depends on them. Code that writes the public fields directly has to
 * call the matching update method itself. The orthographic matrix is first filled by
 * SetToOrthographics, not by the constructor.
 */
#include "Graphics/Camera.h"

#include <cmath>

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

Camera::Camera(const Vector3& position_, const Vector3& target, const Vector3& up_)
    : position(position_), front((target - position_).Normalised()), up(up_) {
    UpdateView();
    UpdatePerspective();
}

void Camera::UpdateView() { view = Matrix4x4::LookAt(position, position + front, up); }

void Camera::UpdatePerspective() {
    // Half the field of view in radians. The near plane cancels out of both scales: 60 degrees
    // gives t = 0.577, so m[5] = 1.732, and at aspect 1.7777 m[0] = 0.974.
    const float t = std::tan(fov * 0.017453292f * 0.5f);
    const float n2 = 2.0f * nearPlane;
    perspective = Matrix4x4();
    perspective.m[0] = n2 / (t * n2 * aspect);
    perspective.m[5] = n2 / (t * n2);
    perspective.m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    // Puts -z into the clip-space w, which makes the later division shrink distant points.
    perspective.m[11] = -1.0f;
    perspective.m[14] = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
}

void Camera::UpdateOrthographic() {
    orthographic = Matrix4x4::Orthographic(left, rightBound, bottom, top, nearPlane, farPlane);
}

void Camera::SetPositionV(const Vector3& p) {
    position = p;
    UpdateView();
}

void Camera::SetPositionF(float x, float y, float z) { SetPositionV(Vector3(x, y, z)); }

void Camera::SetTarget(const Vector3& target) {
    // The direction starts at the current position, so when both change, set the position first.
    front = (target - position).Normalised();
    UpdateView();
}

void Camera::SetTarget(float x, float y, float z) { SetTarget(Vector3(x, y, z)); }

void Camera::SetToOrthographics(float l, float r, float b, float t, float n, float f) {
    projectionMode = kOrthographic;
    UpdatePerspective();
    left = l;
    rightBound = r;
    bottom = b;
    top = t;
    nearPlane = n;
    farPlane = f;
    UpdateOrthographic();
}

void Camera::SetToProjection(float fov_, float aspect_, float n, float f) {
    projectionMode = kPerspective;
    UpdatePerspective();
    fov = fov_;
    aspect = aspect_;
    nearPlane = n;
    farPlane = f;
    UpdatePerspective();
}

void Camera::SetFOV(float degrees) {
    fov = degrees;
    UpdatePerspective();
}

void Camera::SetAspectRatio(float a) {
    aspect = a;
    UpdatePerspective();
}

void Camera::SetNear(float n) {
    nearPlane = n;
    UpdatePerspective();
}

void Camera::SetFar(float f) {
    farPlane = f;
    UpdatePerspective();
}
