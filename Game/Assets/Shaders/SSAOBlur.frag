#version 430 core
// 4x4 box blur of the occlusion, matching the noise tile.
layout(binding = 0) uniform sampler2D ssaoInput;

in vec2 TexCoords;
out float FragColor;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(ssaoInput, 0));
    float sum = 0.0;
    for (int x = -2; x < 2; ++x)
        for (int y = -2; y < 2; ++y)
            sum += texture(ssaoInput, TexCoords + vec2(float(x), float(y)) * texel).r;
    FragColor = sum / 16.0;
}
