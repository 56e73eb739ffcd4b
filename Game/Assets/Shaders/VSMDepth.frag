#version 430 core
// Shadow pass: depth moments (depth, depth squared) of the variance shadow map.
layout(binding = 0) uniform sampler2D diffuseMap1;
uniform vec4 diffuse;
uniform float textureWeight;

// Alpha of the surface: the diffuse colour's, times the map's when there is one.
float SurfaceAlpha(vec2 uv) {
    return diffuse.a * mix(1.0, texture(diffuseMap1, uv).a, textureWeight);
}

in vec2 TexCoords;
out vec4 Moments;

void main() {
    if (SurfaceAlpha(TexCoords) < 0.1) discard;
    float depth = gl_FragCoord.z;
    float dx = dFdx(depth);
    float dy = dFdy(depth);
    Moments = vec4(depth, depth * depth + 0.25 * (dx * dx + dy * dy), 0.0, 1.0);
}
