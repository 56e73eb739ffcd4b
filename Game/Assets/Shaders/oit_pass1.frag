#version 430 core
// Transparency build pass: lights the fragment and appends it to its pixel's list.
layout(early_fragment_tests) in;

// Material uniforms; a map's sampler is set only when its count is 1.
struct MaterialData {
    vec3 ambient;
    vec4 diffuse;
    vec3 specular;
    vec3 emissive;
    float shininess;
    sampler2D diffuseMap1;
    int diffuseMapCount;
    sampler2D specularMap1;
    int specularMapCount;
    sampler2D normalMap;
    int normalMapCount;
    sampler2D emissiveMap;
    int emissiveMapCount;
};
uniform MaterialData InputMaterial;
uniform vec3 ViewPos;
uniform float GammaValue;
uniform int useNormalMap;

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

// Per-pixel fragment lists: image unit 0 holds the nodes (16 bytes each: colour as four
// halves, depth, next index), image unit 1 the list heads; all bits set ends a list.
const uint END_OF_LIST = 0xFFFFFFFFu;
layout(binding = 0, rgba32ui) uniform writeonly uimageBuffer Nodes;
layout(binding = 1, r32ui) uniform coherent uimage2D Heads;
layout(binding = 0, offset = 0) uniform atomic_uint NextNode;

in vec3 FragPos;
in vec3 Normal;
in vec2 TexCoords;
in mat3 TBN;

vec4 SurfaceDiffuse() {
    vec4 colour = InputMaterial.diffuse;
    if (InputMaterial.diffuseMapCount > 0) colour *= texture(InputMaterial.diffuseMap1, TexCoords);
    return colour;
}

vec3 SurfaceNormal(bool useMap) {
    if (useMap && InputMaterial.normalMapCount > 0) {
        vec3 mapped = texture(InputMaterial.normalMap, TexCoords).rgb * 2.0 - 1.0;
        return normalize(TBN * mapped);
    }
    return normalize(Normal);
}

vec3 SurfaceSpecular() {
    vec3 colour = InputMaterial.specular;
    if (InputMaterial.specularMapCount > 0) colour *= texture(InputMaterial.specularMap1, TexCoords).r;
    return colour;
}

vec3 SurfaceEmissive() {
    vec3 colour = InputMaterial.emissive;
    if (InputMaterial.emissiveMapCount > 0) colour *= texture(InputMaterial.emissiveMap, TexCoords).rgb;
    return colour;
}

void main() {
    float gamma = max(GammaValue, 0.0001);
    vec4 diffuse = SurfaceDiffuse();
    vec3 albedo = pow(max(diffuse.rgb, vec3(0.0)), vec3(gamma));
    vec3 emissive = pow(max(SurfaceEmissive(), vec3(0.0)), vec3(gamma));
    vec3 normal = SurfaceNormal(useNormalMap != 0);
    vec3 viewDir = normalize(ViewPos - FragPos);
    vec3 colour = albedo * Lights.globalAmbient + emissive;
    colour += ShadeAllLights(FragPos, normal, viewDir, albedo, SurfaceSpecular(), InputMaterial.shininess);

    uint node = atomicCounterIncrement(NextNode);
    if (node < uint(imageSize(Nodes))) {
        uint next = imageAtomicExchange(Heads, ivec2(gl_FragCoord.xy), node);
        uvec4 record = uvec4(packHalf2x16(colour.rg), packHalf2x16(vec2(colour.b, clamp(diffuse.a, 0.0, 1.0))),
                             floatBitsToUint(gl_FragCoord.z), next);
        imageStore(Nodes, int(node), record);
    }
    discard;  // the colour reaches the target through the resolve pass only
}
