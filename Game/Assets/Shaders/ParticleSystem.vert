#version 430 core
// Particles: position (w = remaining life, dead at 0 or less) 0, velocity (w = life at
// spawn) 1, colour 2; passed on in view space for the geometry stage.
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aVelocity;
layout(location = 2) in vec4 aColour;
uniform mat4 Model;
uniform float SizeMin;
uniform float SizeMax;

// Camera buffer (binding 0, 128 bytes): projection, then view.
layout(std140, binding = 0) uniform CameraBlock {
    mat4 projection;
    mat4 view;
} Camera;

out VertexData {
    vec4 colour;
    float size;
    float alive;
} vertexOut;

void main() {
    float life = aVelocity.w > 0.0 ? clamp(aPosition.w / aVelocity.w, 0.0, 1.0) : 0.0;
    vertexOut.colour = vec4(aColour.rgb, aColour.a * smoothstep(0.0, 0.2, life));
    vertexOut.size = mix(SizeMax, SizeMin, life);  // grows as it ages
    vertexOut.alive = aPosition.w > 0.0 ? 1.0 : 0.0;
    gl_Position = Camera.view * Model * vec4(aPosition.xyz, 1.0);
}
