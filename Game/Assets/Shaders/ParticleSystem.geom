#version 430 core
// Particles: each live point becomes a camera-facing quad.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

// Camera buffer (binding 0, 128 bytes): projection, then view.
layout(std140, binding = 0) uniform CameraBlock {
    mat4 projection;
    mat4 view;
} Camera;

in VertexData {
    vec4 colour;
    float size;
    float alive;
} vertexIn[];

out vec2 TexCoords;
out vec4 Colour;

void main() {
    if (vertexIn[0].alive == 0.0) return;
    vec4 centre = gl_in[0].gl_Position;
    float half_ = vertexIn[0].size * 0.5;
    const vec2 corners[4] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        TexCoords = corners[i] * 0.5 + 0.5;
        Colour = vertexIn[0].colour;
        gl_Position = Camera.projection * (centre + vec4(corners[i] * half_, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
