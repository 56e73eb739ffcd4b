#version 430 core
// Particle simulation step: ages and moves every live particle, copies the dead ones, and
// keeps one live flag byte per particle in the flag buffer.
layout(local_size_x = 128) in;

// Particle streams, one vec4 per particle. A: position, w = remaining life (dead at 0 or
// less); B: velocity, w = life at spawn; C: colour. The step reads the set at 2, 3, 6 and
// writes the set at 0, 1, 5, which the draw then shows.
layout(std430, binding = 0) buffer PositionsOut { vec4 positionOut[]; };
layout(std430, binding = 1) buffer VelocitiesOut { vec4 velocityOut[]; };
layout(std430, binding = 2) buffer PositionsIn { vec4 positionIn[]; };
layout(std430, binding = 3) buffer VelocitiesIn { vec4 velocityIn[]; };
layout(std430, binding = 5) buffer ColoursOut { vec4 colourOut[]; };
layout(std430, binding = 6) buffer ColoursIn { vec4 colourIn[]; };
layout(std430, binding = 4) buffer Flags { uint flags[]; };  // 4 flag bytes per uint

uniform float dt;
uniform uint ParticleCount;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= ParticleCount || i >= uint(positionIn.length()) || i >= uint(positionOut.length())) return;
    vec4 position = positionIn[i];
    vec4 velocity = velocityIn[i];
    vec4 colour = colourIn[i];
    if (position.w > 0.0) {
        position.xyz += velocity.xyz * dt;
        position.w -= dt;
    }
    positionOut[i] = position;
    velocityOut[i] = velocity;
    colourOut[i] = colour;

    uint word = i / 4u;
    if (word < uint(flags.length())) {
        uint bit = 0xFFu << ((i % 4u) * 8u);
        if (position.w > 0.0)
            atomicOr(flags[word], bit & 0x01010101u);
        else
            atomicAnd(flags[word], ~bit);
    }
}
