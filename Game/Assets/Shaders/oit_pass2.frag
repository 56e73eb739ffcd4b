#version 430 core
// Transparency resolve: sorts a pixel's list far to near and blends it into one colour.
// Per-pixel fragment lists: image unit 0 holds the nodes (16 bytes each: colour as four
// halves, depth, next index), image unit 1 the list heads; all bits set ends a list.
const uint END_OF_LIST = 0xFFFFFFFFu;
layout(binding = 0, rgba32ui) uniform readonly uimageBuffer Nodes;
layout(binding = 1, r32ui) uniform readonly uimage2D Heads;
uniform float GammaValue;

// The bright part of a lit colour feeds the bloom.
vec4 BrightPart(vec4 colour) {
    float luminance = dot(colour.rgb, vec3(0.2126, 0.7152, 0.0722));
    return luminance > 1.0 ? colour : vec4(0.0, 0.0, 0.0, colour.a);
}

const int MAX_FRAGMENTS = 32;

in vec2 TexCoords;
layout(location = 0) out vec4 FragColor;
layout(location = 1) out vec4 BrightColor;

void main() {
    uvec4 fragments[MAX_FRAGMENTS];
    int count = 0;
    int nodeCount = imageSize(Nodes);
    uint index = imageLoad(Heads, ivec2(gl_FragCoord.xy)).r;
    while (index != END_OF_LIST && int(index) < nodeCount && count < MAX_FRAGMENTS) {
        fragments[count] = imageLoad(Nodes, int(index));
        index = fragments[count].w;
        ++count;
    }
    if (count == 0) discard;

    // Insertion sort by depth, farthest first.
    for (int i = 1; i < count; ++i) {
        uvec4 key = fragments[i];
        float depth = uintBitsToFloat(key.z);
        int j = i - 1;
        while (j >= 0 && uintBitsToFloat(fragments[j].z) < depth) {
            fragments[j + 1] = fragments[j];
            --j;
        }
        fragments[j + 1] = key;
    }

    vec3 colour = vec3(0.0);  // premultiplied
    float alpha = 0.0;
    for (int i = 0; i < count; ++i) {
        vec2 rg = unpackHalf2x16(fragments[i].x);
        vec2 ba = unpackHalf2x16(fragments[i].y);
        vec3 c = vec3(rg, ba.x);
        colour = c * ba.y + colour * (1.0 - ba.y);
        alpha = ba.y + alpha * (1.0 - ba.y);
    }
    if (alpha <= 0.0) discard;
    FragColor = vec4(colour / alpha, alpha);
    BrightColor = BrightPart(FragColor);
}
