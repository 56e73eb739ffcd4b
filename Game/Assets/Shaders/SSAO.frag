#version 430 core
// Ambient occlusion from the G-buffer: 64 kernel samples in the normal's hemisphere,
// rotated by the 4x4 noise; 1 means no occlusion.
layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;
layout(binding = 2) uniform sampler2D texNoise;
uniform vec3 Samples[64];

// Camera buffer (binding 0, 128 bytes): projection, then view.
layout(std140, binding = 0) uniform CameraBlock {
    mat4 projection;
    mat4 view;
} Camera;

const float RADIUS = 20.0;
const float BIAS = 2.0;

in vec2 TexCoords;
out float FragColor;

void main() {
    vec4 world = texture(gPosition, TexCoords);
    if (world.a == 0.0) {
        FragColor = 1.0;
        return;
    }
    vec3 position = (Camera.view * vec4(world.xyz, 1.0)).xyz;
    vec3 normal = normalize(mat3(Camera.view) * texture(gNormal, TexCoords).xyz);
    vec2 noiseScale = vec2(textureSize(gPosition, 0)) / 4.0;
    vec3 randomVec = texture(texNoise, TexCoords * noiseScale).xyz;
    vec3 tangent = randomVec - normal * dot(randomVec, normal);
    tangent = dot(tangent, tangent) > 0.0 ? normalize(tangent) : normalize(cross(normal, vec3(0.0, 0.0, 1.0)));
    mat3 frame = mat3(tangent, cross(normal, tangent), normal);

    float occlusion = 0.0;
    for (int i = 0; i < 64; ++i) {
        vec3 samplePos = position + frame * Samples[i] * RADIUS;
        vec4 offset = Camera.projection * vec4(samplePos, 1.0);
        if (offset.w <= 0.0) continue;
        vec2 uv = offset.xy / offset.w * 0.5 + 0.5;
        vec4 sampleWorld = texture(gPosition, uv);
        if (sampleWorld.a == 0.0) continue;
        float sampleDepth = (Camera.view * vec4(sampleWorld.xyz, 1.0)).z;
        float range = smoothstep(0.0, 1.0, RADIUS / max(abs(position.z - sampleDepth), 0.0001));
        occlusion += (sampleDepth >= samplePos.z + BIAS ? 1.0 : 0.0) * range;
    }
    FragColor = 1.0 - occlusion / 64.0;
}
