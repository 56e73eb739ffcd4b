#version 430 core
// Full-screen passes: the quad in clip space.
// Screen quad: position 0 (clip space), texture coordinate 2.
layout(location = 0) in vec2 aPosition;
layout(location = 2) in vec2 aTexCoord;

out vec2 TexCoords;

void main() {
    TexCoords = aTexCoord;
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
