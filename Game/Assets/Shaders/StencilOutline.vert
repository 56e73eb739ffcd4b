#version 430 core
// Outline pass: the silhouette of a mesh.
// Mesh vertex (88 bytes): position 0, uv 2, normal 3, bone ids 4, bone weights 5,
// tangent 6, bitangent 7.
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in vec3 aNormal;
layout(location = 4) in ivec4 aBoneIds;
layout(location = 5) in vec4 aBoneWeights;
layout(location = 6) in vec3 aTangent;
layout(location = 7) in vec3 aBitangent;

const int MAX_BONES = 100;
uniform mat4 Model;
uniform int IsSkeletalMesh;
uniform mat4 gBones[MAX_BONES];

// Bone blend of a skinned vertex; identity for static meshes and unweighted vertices.
mat4 SkinMatrix() {
    if (IsSkeletalMesh == 0) return mat4(1.0);
    mat4 skin = mat4(0.0);
    float total = 0.0;
    for (int i = 0; i < 4; ++i) {
        float weight = aBoneWeights[i];
        if (weight > 0.0) {
            skin += gBones[clamp(aBoneIds[i], 0, MAX_BONES - 1)] * weight;
            total += weight;
        }
    }
    return total > 0.0 ? skin : mat4(1.0);
}

// Camera buffer (binding 0, 128 bytes): projection, then view.
layout(std140, binding = 0) uniform CameraBlock {
    mat4 projection;
    mat4 view;
} Camera;

out vec2 TexCoords;

void main() {
    TexCoords = aTexCoord;
    gl_Position = Camera.projection * Camera.view * Model * SkinMatrix() * vec4(aPosition, 1.0);
}
