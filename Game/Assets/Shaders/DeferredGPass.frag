#version 430 core
// G-buffer pass: the surface of an opaque mesh into the five attachments.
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

layout(location = 0) out vec4 gPosition;           // world position, alpha 1 marks geometry
layout(location = 1) out vec3 gNormal;             // world normal
layout(location = 2) out vec4 gAlbedoSpec;         // diffuse colour, specular-map intensity
layout(location = 3) out vec3 gEmissive;
layout(location = 4) out vec4 gSpecularShininess;  // specular colour, shininess

void main() {
    vec4 diffuse = SurfaceDiffuse();
    if (diffuse.a < 0.1) discard;  // cut-outs
    float specularIntensity = InputMaterial.specularMapCount > 0 ? texture(InputMaterial.specularMap1, TexCoords).r : 1.0;
    gPosition = vec4(FragPos, 1.0);
    gNormal = SurfaceNormal(true);
    gAlbedoSpec = vec4(diffuse.rgb, specularIntensity);
    gEmissive = SurfaceEmissive();
    gSpecularShininess = vec4(InputMaterial.specular, InputMaterial.shininess);
}
