#version 430 core
// Plain depth map: depth only.
in vec2 TexCoords;

void main() {
    gl_FragDepth = gl_FragCoord.z;
}
