#pragma once
// A viewpoint in a scene: the component owns a Camera and the RenderView that draws the scene
// through it. Initialise registers the view with the render engine, which renders it every
// frame in order of depth; the destructor takes it out again before the view is destroyed.
// The component keeps its own copies of the projection settings; its setters write both.
//
// Level element: children Active, Layer, Depth, ClearMode, ClearColor (r, g, b, a),
// ProjectionMode, FOV, AspectRatio, NearZ, FarZ, SSAOBias, SSAORadius, SSAOIntensity, each
// single value in the attribute "val".
//
// Projection values that would make the perspective matrix divide by zero or turn it inside
// out are refused with a console line and the previous value stays, whether they come from a
// level file, a script or the inspector: a field of view outside (0, 180) degrees, an aspect
// ratio that is not positive, a near plane that is not positive or not below the far plane.
#include "Graphics/Camera.h"
#include "Graphics/RenderView.h"
#include "Scene/Component.h"
#include "Scene/ComponentPool.h"

class CameraComponent : public VeltraObject::Component {
public:
    CameraComponent();
    // Out of the engine's list first, so the engine never holds a destroyed view.
    ~CameraComponent() override;

    void RegisterProperties() override {}
    void Initialise() override;
    void Start() override {}
    void Update(float) override {}
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;
    bool Equals(const VeltraObject::Component& other) const override;

    // Scripts. Each projection setter writes the camera, rebuilds its perspective and writes
    // the component's copy; a refused value changes neither.
    void SetProjectionMode(int mode);
    void SetNearPlane(float value);
    void SetFarPlane(float value);
    void SetAspectRatio(float value);
    void SetFOV(float degrees);
    void SetActive(bool value) { cameraActive = value; }
    void SetCullingMask(int layer) { renderView.cullingLayer = layer; }
    void SetNear(float value) { SetNearPlane(value); }
    void SetFar(float value) { SetFarPlane(value); }
    Camera& GetCamera() { return camera; }
    bool IsActive() const { return cameraActive; }
    float GetDepth() const { return depth; }
    // Pixels from the screen centre, y up. Points behind the camera are not clipped (they come
    // out mirrored); a point on the camera plane (w = 0) is taken at w = 1e-6, so the result
    // stays finite, far off screen in the point's direction.
    VeltraMath::Vector2 GetWorldToScreen(const VeltraMath::Vector3& point) const;

    // Whether a value may become the camera's (the rules above); false with a console line.
    static bool AcceptFOV(float degrees);
    static bool AcceptAspectRatio(float value);
    static bool AcceptPlanes(float nearPlane, float farPlane);

    // Fields, in this order. `cameraActive` is the camera's own flag, separate from the
    // Component base's `active`: the render engine and the camera pool look at this one.
    bool cameraActive = true;
    Camera camera;
    RenderView renderView;
    int32_t projectionMode = Camera::kPerspective;
    float nearPlane = 0.3f;
    float farPlane = 10000.0f;
    float aspectRatio = 1.7777f;
    float depth = 0.0f;
    float fieldOfView = 60.0f;

private:
    // The component's projection values into the camera, rebuilding after each.
    void PushProjectionToCamera();
};

// The camera pool runs Update and lists a camera as active by the camera's own flag.
template <>
struct ComponentPoolTraits<CameraComponent> {
    static bool IsLive(const CameraComponent& component) { return component.cameraActive; }
    static constexpr bool kHasPausedUpdate = false;
    static void PausedUpdate(CameraComponent&, float) {}
};
