#version 430 core
// Composite: a view's finished image, blended by its alpha.
layout(binding = 0) uniform sampler2D CurrentTexture;

in vec2 TexCoords;
out vec4 FragColor;

void main() {
    FragColor = texture(CurrentTexture, TexCoords);
}
