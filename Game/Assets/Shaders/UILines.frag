#version 430 core
// Canvas lines: the vertex colour, linearised with the gamma.
uniform float GammaValue;

in vec4 Colour;
out vec4 FragColor;

void main() {
    FragColor = vec4(pow(max(Colour.rgb, vec3(0.0)), vec3(max(GammaValue, 0.0001))), Colour.a);
}
