#version 430 core
// Shows a depth (or moments) texture as grey.
layout(binding = 0) uniform sampler2D DepthMap;

in vec2 TexCoords;
out vec4 FragColor;

void main() {
    FragColor = vec4(vec3(texture(DepthMap, TexCoords).r), 1.0);
}
