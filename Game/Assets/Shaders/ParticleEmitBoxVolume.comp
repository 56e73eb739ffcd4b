#version 430 core
// Emitter 1: new particles anywhere inside the emitter box, into the set the step reads.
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

// Counter 0: ring cursor over the particle slots; counter 1: particles spawned this frame.
layout(binding = 0, offset = 0) uniform atomic_uint Cursor;
layout(binding = 0, offset = 4) uniform atomic_uint Spawned;

uniform float dt;
uniform uint ParticleCount;
uniform uint SpawnCount;
uniform vec3 BoxMin;
uniform vec3 BoxMax;
uniform float Lifetime;
uniform float LifetimeVariance;
uniform vec4 RandomSeed;
uniform vec3 InitialVel;
uniform vec3 RandomVel;

uint rngState;

// PCG-style hash: a uniform value in [0, 1).
float Random() {
    rngState = rngState * 747796405u + 2891336453u;
    uint word = ((rngState >> ((rngState >> 28u) + 4u)) ^ rngState) * 277803737u;
    word = (word >> 22u) ^ word;
    return float(word) / 4294967296.0;
}

vec3 Random3() {
    return vec3(Random(), Random(), Random());
}

void main() {
    uint id = gl_GlobalInvocationID.x;
    if (id >= SpawnCount || ParticleCount == 0u) return;
    if (atomicCounterIncrement(Spawned) >= SpawnCount) return;
    uint slot = atomicCounterIncrement(Cursor) % ParticleCount;
    if (slot >= uint(positionIn.length())) return;
    rngState = uint(RandomSeed.x) ^ (uint(RandomSeed.y) * 9781u) ^ (uint(RandomSeed.z) * 6271u) ^
               (uint(RandomSeed.w) * 26699u) ^ (id * 2654435761u);

    vec3 position = mix(BoxMin, BoxMax, Random3());
    vec3 velocity = InitialVel + RandomVel * (Random3() * 2.0 - 1.0);
    float life = max(Lifetime + LifetimeVariance * (Random() * 2.0 - 1.0), 0.001);
    position += velocity * dt * Random();  // spread over the frame
    positionIn[slot] = vec4(position, life);
    velocityIn[slot] = vec4(velocity, life);
    colourIn[slot] = vec4(1.0);
}
