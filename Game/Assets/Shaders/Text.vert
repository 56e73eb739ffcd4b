#version 430 core
// Text quads: one vec4 per vertex (x, y, u, v), placed by "model".
layout(location = 0) in vec4 aVertex;
uniform mat4 projection;
uniform mat4 view;
uniform mat4 model;

out vec2 TexCoords;

void main() {
    TexCoords = aVertex.zw;
    gl_Position = projection * view * model * vec4(aVertex.xy, 0.0, 1.0);
}
