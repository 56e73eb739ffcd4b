#version 430 core
// The vertex colour, unlit.
in vec3 Colour;
layout(location = 0) out vec4 FragColor;
layout(location = 1) out vec4 BrightColor;

void main() {
    FragColor = vec4(Colour, 1.0);
    BrightColor = vec4(0.0);
}
