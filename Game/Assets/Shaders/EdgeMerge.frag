#version 430 core
// Scene colour with the blurred outline edges laid over it (edge colours linearised).
layout(binding = 0) uniform sampler2D normalTex;
layout(binding = 1) uniform sampler2D edgeTex;
uniform float GammaValue;

in vec2 TexCoords;
out vec4 FragColor;

void main() {
    vec4 scene = texture(normalTex, TexCoords);
    vec4 edge = texture(edgeTex, TexCoords);
    float amount = clamp(edge.a, 0.0, 1.0);
    vec3 edgeColour = pow(max(edge.rgb, vec3(0.0)), vec3(max(GammaValue, 0.0001)));
    FragColor = vec4(mix(scene.rgb, edgeColour, amount), max(scene.a, amount));
}
