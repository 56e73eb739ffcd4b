#version 430 core
// Skybox cube around the camera, at the far plane.
layout(location = 0) in vec3 aPosition;

// Camera buffer (binding 0, 128 bytes): projection, then view.
layout(std140, binding = 0) uniform CameraBlock {
    mat4 projection;
    mat4 view;
} Camera;

out vec3 Direction;

void main() {
    Direction = aPosition;
    vec4 position = Camera.projection * mat4(mat3(Camera.view)) * vec4(aPosition, 1.0);
    gl_Position = position.xyww;
}
