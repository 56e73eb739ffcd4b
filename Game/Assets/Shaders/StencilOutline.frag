#version 430 core
// Outline pass: the silhouette in the outline colour (its alpha marks coverage).
uniform vec4 OutlineColor;
layout(binding = 0) uniform sampler2D diffuseMap1;
uniform vec4 diffuse;
uniform float textureWeight;

// Alpha of the surface: the diffuse colour's, times the map's when there is one.
float SurfaceAlpha(vec2 uv) {
    return diffuse.a * mix(1.0, texture(diffuseMap1, uv).a, textureWeight);
}

in vec2 TexCoords;
out vec4 FragColor;

void main() {
    if (SurfaceAlpha(TexCoords) < 0.1) discard;
    FragColor = OutlineColor;
}
