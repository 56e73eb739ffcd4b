#include "Graphics/LightData.h"

#include <algorithm>
#include <cmath>

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

namespace {

// World up, or +X for a light pointing straight up or down.
Vector3 ShadowUp(const Vector3& normalisedDirection) {
    if (std::fabs(std::fabs(normalisedDirection.y) - 1.0f) < 1.1920929e-7f) return {1.0f, 0.0f, 0.0f};
    return {0.0f, 1.0f, 0.0f};
}

// A box side of (almost) no extent, as a flat floor or an empty scene gives, would make the
// orthographic projection divide by zero: it is widened to two units around its middle.
void Widen(float& low, float& high) {
    if (!(high - low > 1e-3f)) {
        const float middle = 0.5f * (low + high);
        low = middle - 1.0f;
        high = middle + 1.0f;
    }
}

} // namespace

bool LightData::HasShadowBasis() const { return direction.Length() > 0.0f; }

void LightData::ComputeShadowView(const Vector3& sceneCentre) {
    if (type == kPoint) return;
    const Vector3 n = direction.Normalised();
    const Vector3 up = ShadowUp(n);
    Vector3 eye = position;
    if (type == kDirectional) eye = sceneCentre - direction * 15000.0f;
    const Vector3 right = VeltraMath::VMCross(up, n).Normalised();
    const Vector3 trueUp = VeltraMath::VMCross(n, right);

    Matrix4x4 basis = Matrix4x4::Identity();
    const Vector3 columns[4] = {right, trueUp, n, eye};
    for (int c = 0; c < 4; ++c) {
        basis.m[c * 4 + 0] = columns[c].x;
        basis.m[c * 4 + 1] = columns[c].y;
        basis.m[c * 4 + 2] = columns[c].z;
    }
    // Without a direction there is no basis to invert; the matrices stay as they were.
    if (!Matrix4x4::IsInvertible(basis)) return;
    lightSpaceMatrices[2] = Matrix4x4::VMMatrixInverse(basis);
    lightSpaceMatrices[3] = Matrix4x4::LookAt(eye, sceneCentre, up);
    Matrix4x4 rotation = lightSpaceMatrices[2];
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    rotation.m[15] = 1.0f;
    lightSpaceMatrices[0] = rotation;
}

void LightData::ComputeShadowProjection(float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
    if (type == kDirectional) {
        Widen(minX, maxX);
        Widen(minY, maxY);
        Widen(minZ, maxZ);
        lightSpaceMatrices[1] = Matrix4x4::Orthographic(minX, maxX, minY, maxY, minZ, maxZ) * lightSpaceMatrices[3];
        return;
    }
    if (type != kSpot) {
        lightSpaceMatrices[1] = Matrix4x4::Identity();
        return;
    }
    const Vector3 up = ShadowUp(direction.Normalised());
    // A box reaching behind the light starts the depth range at 100 (0 would flatten it).
    float nearPlane = minZ > 0.0f ? minZ : 100.0f;
    float farPlane = maxZ;
    if (!(farPlane > nearPlane)) {
        // The whole box lies within the near distance: keep it in range from 1% of its depth;
        // a box wholly behind the light has nothing to shadow, the matrix only stays finite.
        if (farPlane > 0.0f) nearPlane = farPlane * 0.01f;
        else farPlane = nearPlane + 1.0f;
    }
    // The map's half angle is the outer angle; from 90 degrees on the tangent is infinite or
    // turns the frustum inside out, so the projection stops just short of it.
    const float halfAngle = std::clamp(outerAngle, 0.1f, 89.0f);
    const float t = std::tan(halfAngle * 2.0f * 0.017453292f * 0.5f);
    Matrix4x4 projection;
    for (float& e : projection.m) e = 0.0f;
    projection.m[0] = projection.m[5] = 1.0f / t;
    projection.m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    projection.m[11] = -1.0f;
    projection.m[14] = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
    lightSpaceMatrices[1] = projection * Matrix4x4::LookAt(position, position + direction, up);
}
