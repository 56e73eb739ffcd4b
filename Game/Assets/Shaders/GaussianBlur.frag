#version 430 core
// One direction of a separable 9-tap Gaussian blur.
layout(binding = 0) uniform sampler2D Image;
uniform int Horizontal;

in vec2 TexCoords;
out vec4 FragColor;

const float weights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

void main() {
    vec2 texel = 1.0 / vec2(textureSize(Image, 0));
    vec2 offsetStep = Horizontal != 0 ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec4 result = texture(Image, TexCoords) * weights[0];
    for (int i = 1; i < 5; ++i) {
        result += texture(Image, TexCoords + offsetStep * float(i)) * weights[i];
        result += texture(Image, TexCoords - offsetStep * float(i)) * weights[i];
    }
    FragColor = result;
}
