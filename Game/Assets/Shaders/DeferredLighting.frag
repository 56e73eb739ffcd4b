#version 430 core
// Deferred lighting: every light of the light buffer over the G-buffer, with shadows and
// the occlusion value (1 = none) on the ambient term. Colours are linearised with the gamma.
layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;
layout(binding = 2) uniform sampler2D gAlbedoSpec;
layout(binding = 3) uniform sampler2D gEmissive;
layout(binding = 4) uniform sampler2D gSpecularShininess;
layout(binding = 6) uniform sampler2D ssao;
uniform vec3 ViewPos;
uniform float GammaValue;

// Light buffer (binding 1): count at 0, global ambient at 16, 144-byte records from 32.
struct Light {
    int type;            // 0 directional, 1 point, 2 spot
    float constant;
    float linear;
    float quadratic;
    vec3 position;
    vec3 direction;
    vec3 diffuse;        // colour times intensity
    float spotFalloff;
    float innerAngle;    // radians
    float outerAngle;    // radians
    int shadowSlot;      // -1 without a shadow map
    float shadowBias;
    mat4 lightSpace;
};

const int MAX_LIGHTS = 80;
layout(std140, binding = 1) uniform LightBlock {
    int count;
    vec3 globalAmbient;
    Light lights[MAX_LIGHTS];
} Lights;

// Shadow map i on unit 8 + i: blurred moments for a directional light, raw depth for a spot light.
layout(binding = 8) uniform sampler2D ShadowMap[5];

vec4 SampleShadowMap(int slot, vec2 uv) {
    switch (slot) {
    case 0: return texture(ShadowMap[0], uv);
    case 1: return texture(ShadowMap[1], uv);
    case 2: return texture(ShadowMap[2], uv);
    case 3: return texture(ShadowMap[3], uv);
    default: return texture(ShadowMap[4], uv);
    }
}

// 1 lit, 0 in shadow.
float ShadowFactor(Light light, vec3 fragPos) {
    if (light.shadowSlot < 0 || light.shadowSlot > 4 || light.type == 1) return 1.0;
    vec4 lightSpace = light.lightSpace * vec4(fragPos, 1.0);
    if (lightSpace.w <= 0.0) return 1.0;
    vec3 p = lightSpace.xyz / lightSpace.w * 0.5 + 0.5;
    if (any(lessThan(p, vec3(0.0))) || any(greaterThan(p, vec3(1.0)))) return 1.0;
    vec4 texel = SampleShadowMap(light.shadowSlot, p.xy);
    float depth = p.z - light.shadowBias;
    if (light.type == 0) {
        // Texels no caster covers hold the far plane (1, 1), and so does the border.
        float mean = texel.r;
        if (depth <= mean) return 1.0;
        float variance = max(texel.g - mean * mean, 0.00002);
        float d = depth - mean;
        float pMax = variance / (variance + d * d);
        return clamp((pMax - 0.2) / 0.8, 0.0, 1.0);  // cut the light bleeding of variance maps
    }
    return depth <= texel.r ? 1.0 : 0.0;
}

// Blinn-Phong contribution of one light.
vec3 ShadeLight(Light light, vec3 fragPos, vec3 normal, vec3 viewDir, vec3 albedo, vec3 specular, float shininess) {
    vec3 toLight;
    float attenuation = 1.0;
    if (light.type == 0) {
        toLight = normalize(-light.direction);
    } else {
        vec3 offset = light.position - fragPos;
        float dist = length(offset);
        toLight = dist > 0.0 ? offset / dist : vec3(0.0, 1.0, 0.0);
        attenuation = 1.0 / max(light.constant + light.linear * dist + light.quadratic * dist * dist, 0.0001);
        if (light.type == 2) {
            float theta = dot(toLight, normalize(-light.direction));
            float inner = cos(light.innerAngle);
            float outer = cos(light.outerAngle);
            float cone = clamp((theta - outer) / max(inner - outer, 0.0001), 0.0, 1.0);
            attenuation *= pow(cone, max(light.spotFalloff, 0.01));
        }
    }
    float diffuseTerm = max(dot(normal, toLight), 0.0);
    vec3 halfway = normalize(toLight + viewDir);
    float specularTerm = diffuseTerm > 0.0 ? pow(max(dot(normal, halfway), 0.0), max(shininess, 1.0)) : 0.0;
    vec3 colour = light.diffuse * (albedo * diffuseTerm + specular * specularTerm);
    return colour * attenuation * ShadowFactor(light, fragPos);
}

vec3 ShadeAllLights(vec3 fragPos, vec3 normal, vec3 viewDir, vec3 albedo, vec3 specular, float shininess) {
    vec3 colour = vec3(0.0);
    int count = min(Lights.count, MAX_LIGHTS);
    for (int i = 0; i < count; ++i)
        colour += ShadeLight(Lights.lights[i], fragPos, normal, viewDir, albedo, specular, shininess);
    return colour;
}

// The bright part of a lit colour feeds the bloom.
vec4 BrightPart(vec4 colour) {
    float luminance = dot(colour.rgb, vec3(0.2126, 0.7152, 0.0722));
    return luminance > 1.0 ? colour : vec4(0.0, 0.0, 0.0, colour.a);
}

in vec2 TexCoords;
layout(location = 0) out vec4 FragColor;
layout(location = 1) out vec4 BrightColor;

void main() {
    vec4 position = texture(gPosition, TexCoords);
    if (position.a == 0.0) discard;  // no geometry: the clear colour stays
    float gamma = max(GammaValue, 0.0001);
    vec4 albedoSpec = texture(gAlbedoSpec, TexCoords);
    vec3 albedo = pow(max(albedoSpec.rgb, vec3(0.0)), vec3(gamma));
    vec4 specularShininess = texture(gSpecularShininess, TexCoords);
    vec3 specular = specularShininess.rgb * albedoSpec.a;
    vec3 emissive = pow(max(texture(gEmissive, TexCoords).rgb, vec3(0.0)), vec3(gamma));
    vec3 normal = normalize(texture(gNormal, TexCoords).xyz);
    vec3 viewDir = normalize(ViewPos - position.xyz);
    float occlusion = texture(ssao, TexCoords).r;

    vec3 colour = albedo * Lights.globalAmbient * occlusion + emissive;
    colour += ShadeAllLights(position.xyz, normal, viewDir, albedo, specular, specularShininess.a);
    FragColor = vec4(colour, 1.0);
    BrightColor = BrightPart(FragColor);
}
