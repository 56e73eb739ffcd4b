#version 430 core
// Particles: the colour times the sprite (weighted by textureWeight).
layout(binding = 0) uniform sampler2D particleTexture;
uniform float textureWeight;

in vec2 TexCoords;
in vec4 Colour;
layout(location = 0) out vec4 FragColor;
layout(location = 1) out vec4 BrightColor;

void main() {
    vec4 sprite = mix(vec4(1.0), texture(particleTexture, TexCoords), textureWeight);
    FragColor = Colour * sprite;
    if (FragColor.a <= 0.0) discard;
    BrightColor = vec4(0.0);
}
