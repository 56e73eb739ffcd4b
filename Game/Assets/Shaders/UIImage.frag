#version 430 core
// UI image: colour times the sprite, linearised with the gamma (the post-process encodes it).
layout(binding = 0) uniform sampler2D TextureSampler;
uniform vec4 Color;
uniform int UseTexture;
uniform float GammaValue;

in vec2 TexCoords;
out vec4 FragColor;

void main() {
    vec4 colour = Color;
    if (UseTexture != 0) colour *= texture(TextureSampler, TexCoords);
    FragColor = vec4(pow(max(colour.rgb, vec3(0.0)), vec3(max(GammaValue, 0.0001))), colour.a);
}
