#version 430 core
// World-space lines and shapes with a colour per vertex (position 0, colour 1).
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aColour;

// Camera buffer (binding 0, 128 bytes): projection, then view.
layout(std140, binding = 0) uniform CameraBlock {
    mat4 projection;
    mat4 view;
} Camera;

out vec3 Colour;

void main() {
    Colour = aColour;
    gl_Position = Camera.projection * Camera.view * vec4(aPosition, 1.0);
}
