#version 430 core
// Skybox: the cube map (sRGB faces, sampled linear).
layout(binding = 0) uniform samplerCube Skybox;

// The bright part of a lit colour feeds the bloom.
vec4 BrightPart(vec4 colour) {
    float luminance = dot(colour.rgb, vec3(0.2126, 0.7152, 0.0722));
    return luminance > 1.0 ? colour : vec4(0.0, 0.0, 0.0, colour.a);
}

in vec3 Direction;
layout(location = 0) out vec4 FragColor;
layout(location = 1) out vec4 BrightColor;

void main() {
    FragColor = vec4(texture(Skybox, Direction).rgb, 1.0);
    BrightColor = BrightPart(FragColor);
}
