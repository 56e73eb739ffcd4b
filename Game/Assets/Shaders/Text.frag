#version 430 core
// Distance-field text (distance in the atlas's alpha, 0.5 on the glyph's edge) with an
// optional outline and drop shadow.
layout(binding = 0) uniform sampler2D text;
uniform vec4 Color;
uniform float width;
uniform float edge;
uniform int Outline;
uniform vec3 OutlineColor;
uniform float borderWidth;
uniform float borderEdge;
uniform int DropShadow;
uniform float shadowWidth;
uniform float shadowEdge;
uniform vec3 shadowColor;
uniform vec3 shadowOffset;
uniform float GammaValue;

in vec2 TexCoords;
out vec4 FragColor;

float Coverage(vec2 uv, float w, float e) {
    float dist = 1.0 - texture(text, uv).a;
    return 1.0 - smoothstep(w, w + max(e, 0.0001), dist);
}

void main() {
    float alpha = Coverage(TexCoords, width, edge);
    vec3 colour = Color.rgb;
    if (Outline != 0) {
        float outline = Coverage(TexCoords, borderWidth, borderEdge);
        float total = alpha + (1.0 - alpha) * outline;
        colour = mix(OutlineColor, colour, alpha / max(total, 0.0001));
        alpha = total;
    }
    if (DropShadow != 0) {
        float shadow = Coverage(TexCoords - shadowOffset.xy, shadowWidth, shadowEdge);
        float total = alpha + (1.0 - alpha) * shadow;
        colour = mix(shadowColor, colour, alpha / max(total, 0.0001));
        alpha = total;
    }
    FragColor = vec4(pow(max(colour, vec3(0.0)), vec3(max(GammaValue, 0.0001))), alpha * Color.a);
}
