#version 430 core
// Post-process: bloom added, HDR colours brought into range, gamma encoded.
layout(binding = 0) uniform sampler2D ScreenTexture;
layout(binding = 1) uniform sampler2D BloomBlur;
uniform float GammaValue;
uniform int HDR;
uniform int Bloom;
uniform int SSAODebug;

in vec2 TexCoords;
out vec4 FragColor;

void main() {
    vec4 scene = texture(ScreenTexture, TexCoords);
    vec3 colour = scene.rgb;
    if (SSAODebug != 0) {
        colour = vec3(scene.r);
    } else {
        if (Bloom != 0) colour += texture(BloomBlur, TexCoords).rgb;
        // Over-bright colours are scaled back keeping their hue; colours in range stay as they are.
        if (HDR != 0) colour /= max(1.0, max(colour.r, max(colour.g, colour.b)));
    }
    float gamma = max(GammaValue, 0.0001);
    colour = pow(max(colour, vec3(0.0)), vec3(1.0 / gamma));
    FragColor = vec4(colour, clamp(scene.a, 0.0, 1.0));
}
