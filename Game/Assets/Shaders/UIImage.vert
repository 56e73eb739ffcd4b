#version 430 core
// UI image: the unit quad (position 0, texture coordinate 2) placed in screen pixels.
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 Projection;
uniform mat4 View;
uniform mat4 Model;

out vec2 TexCoords;

void main() {
    TexCoords = aTexCoord;
    gl_Position = Projection * View * Model * vec4(aPosition, 1.0);
}
