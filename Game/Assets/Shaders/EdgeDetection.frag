#version 430 core
// Outline edges: pixels just outside a silhouette take the silhouette's colour. An edge whose
// silhouette lies behind the scene there (where the outline depth was written) is drawn faint.
layout(binding = 0) uniform sampler2D outlineObjectsTex;
layout(binding = 1) uniform sampler2D sceneDepthMap;
layout(binding = 2) uniform sampler2D outlineDepthMap;

in vec2 TexCoords;
out vec4 FragColor;

const int RADIUS = 2;

void main() {
    if (texture(outlineObjectsTex, TexCoords).a > 0.0) {
        FragColor = vec4(0.0);
        return;
    }
    vec2 texel = 1.0 / vec2(textureSize(outlineObjectsTex, 0));
    vec4 edge = vec4(0.0);
    float edgeDepth = 1.0;
    for (int x = -RADIUS; x <= RADIUS; ++x) {
        for (int y = -RADIUS; y <= RADIUS; ++y) {
            vec2 uv = TexCoords + vec2(float(x), float(y)) * texel;
            vec4 neighbour = texture(outlineObjectsTex, uv);
            if (neighbour.a > edge.a) {
                edge = neighbour;
                edgeDepth = texture(outlineDepthMap, uv).r;
            }
        }
    }
    float sceneDepth = texture(sceneDepthMap, TexCoords).r;
    if (edgeDepth < 1.0 && edgeDepth > sceneDepth) edge.a *= 0.5;
    FragColor = edge;
}
