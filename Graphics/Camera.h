#pragma once
// The renderer's plain view-and-projection object: an eye position, front/up/right vectors, the
// projection settings, and the view, perspective and orthographic matrices built from them (all
// column-major). For the camera of a rendered view the render engine rewrites position,
// orientation and view matrix every frame from the owner entity's transform.
#include "VeltraMath.h"

class Camera {
public:
    static constexpr int kPerspective = 0;
    static constexpr int kOrthographic = 1;

    Camera(const VeltraMath::Vector3& position, const VeltraMath::Vector3& target, const VeltraMath::Vector3& up);

    // view := LookAt(position, position + front, up).
    void UpdateView();
    // The right-handed OpenGL perspective (depth -1 ... 1) from fov (degrees), aspect, near, far.
    void UpdatePerspective();
    // The glOrtho form from the four bounds, near and far.
    void UpdateOrthographic();

    void SetPositionV(const VeltraMath::Vector3& p);
    void SetPositionF(float x, float y, float z);
    // front := normalised (target - position), (0, 0, 0) for a zero difference.
    void SetTarget(const VeltraMath::Vector3& target);
    void SetTarget(float x, float y, float z);
    // Mode 1; the perspective is rebuilt with the old near and far, then the bounds are taken.
    void SetToOrthographics(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    // Mode 0; the perspective is rebuilt before and after the new values are taken.
    void SetToProjection(float fov, float aspect, float nearPlane, float farPlane);
    void SetFOV(float degrees);
    void SetAspectRatio(float aspect);
    void SetNear(float nearPlane); // the orthographic matrix is not rebuilt
    void SetFar(float farPlane);

    float GetFOV() const { return fov; }
    VeltraMath::Vector3 GetPosition() const { return position; }
    const VeltraMath::Vector3& GetFrontVector() const { return front; }
    const VeltraMath::Vector3& GetUpVector() const { return up; }
    const VeltraMath::Vector3& GetRightVector() const { return right; }
    VeltraMath::Matrix4x4 GetViewMatrix() const { return view; }
    float GetNear() const { return nearPlane; }
    float GetFar() const { return farPlane; }

    VeltraMath::Vector3 position;
    VeltraMath::Vector3 front;
    VeltraMath::Vector3 up;
    VeltraMath::Vector3 right{1.0f, 0.0f, 0.0f};
    int32_t projectionMode = kPerspective;
    float fov = 60.0f;
    float aspect = 1.7777f;
    float nearPlane = 0.1f;
    float farPlane = 10000.0f;
    float left = 0.0f, rightBound = 0.0f, bottom = 0.0f, top = 0.0f;
    VeltraMath::Matrix4x4 view;
    VeltraMath::Matrix4x4 orthographic;
    VeltraMath::Matrix4x4 perspective;
};
