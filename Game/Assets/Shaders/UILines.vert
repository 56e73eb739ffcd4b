#version 430 core
// Canvas lines in screen pixels: position 0, colour 1.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 Projection;
uniform mat4 View;

out vec4 Colour;

void main() {
    Colour = aColour;
    gl_Position = Projection * View * vec4(aPosition, 1.0);
}
