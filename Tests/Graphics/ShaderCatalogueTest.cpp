// Every program of the asset folder's "Shaders/" compiles and links on Mesa without a log, and
// offers the interface the engine drives: uniform names and types, sampler units, the camera
// and light buffers, vertex attribute locations, fragment outputs and storage bindings.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Graphics/ShaderProgram.h"
#include "Support/Engine/GLContext.h"
#include "Support/StreamCapture.h"

namespace {

// Ends in a slash, so file names are appended directly.
const std::string kShaders = std::string(VELTRA_SOURCE_DIR) + "/Game/Assets/Shaders/";

// An expected uniform: its name as GL spells it, with an index for array elements, and the type GL
// must report for it.
struct Uniform {
    const char* name;
    GLenum type;
};

// An expected sampler and the texture unit its uniform must hold after loading.
struct Sampler {
    const char* name;
    int unit;
};

// Vertex layouts: attribute location -> type.
using Layout = std::map<GLint, GLenum>;
// Location 1 is unused here, and location 4 holds integers, so a shader declaring it as a float
// vector fails the type check. A shader may read fewer attributes than the layout offers, but none
// outside it.
const Layout kMesh = {{0, GL_FLOAT_VEC3}, {2, GL_FLOAT_VEC2}, {3, GL_FLOAT_VEC3}, {4, GL_INT_VEC4},
                      {5, GL_FLOAT_VEC4}, {6, GL_FLOAT_VEC3}, {7, GL_FLOAT_VEC3}};
// Differs from kUIQuad only in the position, which has two components here and three there. The
// type check tells the two apart.
const Layout kScreenQuad = {{0, GL_FLOAT_VEC2}, {2, GL_FLOAT_VEC2}};
const Layout kUIQuad = {{0, GL_FLOAT_VEC3}, {2, GL_FLOAT_VEC2}};
const Layout kText = {{0, GL_FLOAT_VEC4}};
const Layout kDebugLines = {{0, GL_FLOAT_VEC3}, {1, GL_FLOAT_VEC3}};
const Layout kCanvasLines = {{0, GL_FLOAT_VEC3}, {1, GL_FLOAT_VEC4}};
const Layout kParticles = {{0, GL_FLOAT_VEC4}, {1, GL_FLOAT_VEC4}, {2, GL_FLOAT_VEC4}};

// Naming both the first and the last bone proves that the array has at least 40 matrices, without
// listing every element.
const std::vector<Uniform> kMeshUniforms = {
    {"Model", GL_FLOAT_MAT4}, {"IsSkeletalMesh", GL_INT}, {"gBones[0]", GL_FLOAT_MAT4}, {"gBones[39]", GL_FLOAT_MAT4}};
// Each map is paired with an integer count uniform. The maps are checked for their type only, as
// their units do not appear in any sampler list.
const std::vector<Uniform> kMaterialUniforms = {
    {"InputMaterial.diffuse", GL_FLOAT_VEC4},      {"InputMaterial.specular", GL_FLOAT_VEC3},
    {"InputMaterial.emissive", GL_FLOAT_VEC3},     {"InputMaterial.shininess", GL_FLOAT},
    {"InputMaterial.diffuseMap1", GL_SAMPLER_2D},  {"InputMaterial.diffuseMapCount", GL_INT},
    {"InputMaterial.specularMap1", GL_SAMPLER_2D}, {"InputMaterial.specularMapCount", GL_INT},
    {"InputMaterial.normalMap", GL_SAMPLER_2D},    {"InputMaterial.normalMapCount", GL_INT},
    {"InputMaterial.emissiveMap", GL_SAMPLER_2D},  {"InputMaterial.emissiveMapCount", GL_INT}};
// Units 8 to 12 lie above those of the deferred lighting pass's other inputs, 0 to 4 and 6, so the
// same shadow units serve that pass and the forward programs.
const std::vector<Sampler> kShadowSamplers = {
    {"ShadowMap[0]", 8}, {"ShadowMap[1]", 9}, {"ShadowMap[2]", 10}, {"ShadowMap[3]", 11}, {"ShadowMap[4]", 12}};

// Copies the lists one after another, in order and without removing duplicates. The result owns
// its entries, so the temporary lists may go when the call ends.
std::vector<Uniform> Join(std::initializer_list<std::vector<Uniform>> lists) {
    std::vector<Uniform> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// One row of the catalogue: the name the program is cached under, its source files, and the
// interface it must offer once linked.
struct ProgramCase {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* geometry;  // "" for two stages
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    // The vertex buffer layout that the program is drawn with; its active inputs must fit inside
    // it.
    Layout layout;
    // Checked in both directions: false means that the uniform block must be absent, not that it
    // goes unchecked.
    bool camera, lights;
    // An empty list skips the check. Otherwise entry i must be the output at location i.
    std::vector<const char*> outputs;  // fragment outputs in location order, when fixed
};

// The engine's, the views', the canvas renderer's and the debug drawer's programs.
const std::vector<ProgramCase>& Programs() {
    // Built on the first call and shared by the tests after that. Rows may repeat files under
    // another name, as UIShader and UIImage do, because the cache is asked by name.
    static const std::vector<ProgramCase> programs = {
        {"PostProcess", "Screen.vert", "Screen.frag", "",
         {{"GammaValue", GL_FLOAT}, {"HDR", GL_INT}, {"Bloom", GL_INT}, {"SSAODebug", GL_INT}},
         {{"ScreenTexture", 0}, {"BloomBlur", 1}}, kScreenQuad, false, false, {}},
        {"Blinn", "Blinn.vert", "Blinn.frag", "",
         Join({kMeshUniforms, kMaterialUniforms,
               {{"ViewPos", GL_FLOAT_VEC3}, {"GammaValue", GL_FLOAT}, {"useNormalMap", GL_INT}}}),
         kShadowSamplers, kMesh, true, true, {}},
        {"GaussianBlur", "Screen.vert", "GaussianBlur.frag", "", {{"Horizontal", GL_INT}}, {{"Image", 0}},
         kScreenQuad, false, false, {}},
        {"UIShader", "UIImage.vert", "UIImage.frag", "",
         {{"Projection", GL_FLOAT_MAT4}, {"View", GL_FLOAT_MAT4}, {"Model", GL_FLOAT_MAT4}, {"Color", GL_FLOAT_VEC4},
          {"UseTexture", GL_INT}, {"GammaValue", GL_FLOAT}},
         {{"TextureSampler", 0}}, kUIQuad, false, false, {}},
        {"UIMerge", "UIMerge.vert", "UIMerge.frag", "", {}, {{"CurrentTexture", 0}}, kScreenQuad, false, false, {}},
        {"SolidColor", "SimpleColor.vert", "SimpleColor.frag", "", {}, {}, kDebugLines, true, false, {}},
        {"StencilOutline", "StencilOutline.vert", "StencilOutline.frag", "",
         Join({kMeshUniforms,
               {{"OutlineColor", GL_FLOAT_VEC4}, {"diffuse", GL_FLOAT_VEC4}, {"textureWeight", GL_FLOAT}}}),
         {{"diffuseMap1", 0}}, kMesh, true, false, {}},
        {"DeferredGPass", "DeferredGPass.vert", "DeferredGPass.frag", "", Join({kMeshUniforms, kMaterialUniforms}), {},
         kMesh, true, false, {"gPosition", "gNormal", "gAlbedoSpec", "gEmissive", "gSpecularShininess"}},
        {"DeferredLightingPass", "Screen.vert", "DeferredLighting.frag", "",
         {{"ViewPos", GL_FLOAT_VEC3}, {"GammaValue", GL_FLOAT}},
         {{"gPosition", 0}, {"gNormal", 1}, {"gAlbedoSpec", 2}, {"gEmissive", 3}, {"gSpecularShininess", 4},
          {"ssao", 6}, {"ShadowMap[0]", 8}, {"ShadowMap[1]", 9}, {"ShadowMap[2]", 10}, {"ShadowMap[3]", 11},
          {"ShadowMap[4]", 12}},
         kScreenQuad, false, true, {}},
        {"SSAO", "Screen.vert", "SSAO.frag", "", {{"Samples[0]", GL_FLOAT_VEC3}, {"Samples[63]", GL_FLOAT_VEC3}},
         {{"gPosition", 0}, {"gNormal", 1}, {"texNoise", 2}}, kScreenQuad, true, false, {}},
        {"SSAOBlur", "Screen.vert", "SSAOBlur.frag", "", {}, {{"ssaoInput", 0}}, kScreenQuad, false, false, {}},
        {"EdgeDetection", "Screen.vert", "EdgeDetection.frag", "", {},
         {{"outlineObjectsTex", 0}, {"sceneDepthMap", 1}, {"outlineDepthMap", 2}}, kScreenQuad, false, false, {}},
        {"EdgeMerge", "Screen.vert", "EdgeMerge.frag", "", {{"GammaValue", GL_FLOAT}},
         {{"normalTex", 0}, {"edgeTex", 1}}, kScreenQuad, false, false, {}},
        {"ParticleShader", "ParticleSystem.vert", "ParticleSystem.frag", "ParticleSystem.geom",
         {{"Model", GL_FLOAT_MAT4}, {"SizeMin", GL_FLOAT}, {"SizeMax", GL_FLOAT}, {"textureWeight", GL_FLOAT}},
         {{"particleTexture", 0}}, kParticles, true, false, {}},
        {"DepthMapVSM", "VSMDepth.vert", "VSMDepth.frag", "",
         Join({kMeshUniforms,
               {{"LightSpaceMatrix", GL_FLOAT_MAT4}, {"diffuse", GL_FLOAT_VEC4}, {"textureWeight", GL_FLOAT}}}),
         {{"diffuseMap1", 0}}, kMesh, false, false, {}},
        {"DebugDepthMap", "Screen.vert", "DepthMapDebug.frag", "", {}, {{"DepthMap", 0}}, kScreenQuad, false, false,
         {}},
        {"Skybox", "Skybox.vert", "Skybox.frag", "", {{"Skybox", GL_SAMPLER_CUBE}}, {{"Skybox", 0}}, kMesh, true,
         false, {}},
        {"DepthMap", "DepthMap.vert", "DepthMap.frag", "",
         Join({kMeshUniforms, {{"LightSpaceMatrix", GL_FLOAT_MAT4}}}), {}, kMesh, false, false, {}},
        {"TransparencyLinkedListShader", "Blinn.vert", "oit_pass1.frag", "",
         Join({kMeshUniforms, kMaterialUniforms,
               {{"ViewPos", GL_FLOAT_VEC3}, {"GammaValue", GL_FLOAT}, {"useNormalMap", GL_INT}}}),
         kShadowSamplers, kMesh, true, true, {}},
        {"TransparencyLinkedListShaderFinal", "Screen.vert", "oit_pass2.frag", "", {}, {}, kScreenQuad, false,
         false, {}},
        {"DebugFont", "Text.vert", "Text.frag", "",
         {{"projection", GL_FLOAT_MAT4}, {"view", GL_FLOAT_MAT4}, {"model", GL_FLOAT_MAT4},
          {"Color", GL_FLOAT_VEC4}, {"width", GL_FLOAT}, {"edge", GL_FLOAT}, {"Outline", GL_INT},
          {"OutlineColor", GL_FLOAT_VEC3}, {"borderWidth", GL_FLOAT}, {"borderEdge", GL_FLOAT},
          {"DropShadow", GL_INT}, {"shadowWidth", GL_FLOAT}, {"shadowEdge", GL_FLOAT},
          {"shadowColor", GL_FLOAT_VEC3}, {"shadowOffset", GL_FLOAT_VEC3}, {"GammaValue", GL_FLOAT}},
         {{"text", 0}}, kText, false, false, {}},
        {"DebugColor", "SimpleColor.vert", "SimpleColor.frag", "", {}, {}, kDebugLines, true, false, {}},
        {"UIImage", "UIImage.vert", "UIImage.frag", "",
         {{"Projection", GL_FLOAT_MAT4}, {"View", GL_FLOAT_MAT4}, {"Model", GL_FLOAT_MAT4}, {"Color", GL_FLOAT_VEC4},
          {"UseTexture", GL_INT}, {"GammaValue", GL_FLOAT}},
         {{"TextureSampler", 0}}, kUIQuad, false, false, {}},
        {"UILines", "UILines.vert", "UILines.frag", "",
         {{"Projection", GL_FLOAT_MAT4}, {"View", GL_FLOAT_MAT4}, {"GammaValue", GL_FLOAT}}, {}, kCanvasLines, false,
         false, {}},
    };
    return programs;
}

// One compute program: its file, the uniforms it must have, and the binding expected for each
// shader storage block.
struct ComputeCase {
    const char* file;
    std::vector<Uniform> uniforms;
    std::map<std::string, GLint> storage;  // block -> binding
};

// Shared by both emitters. The two counts are unsigned, so they have to be set with glUniform1ui;
// glUniform1i on them would be a GL error.
const std::vector<Uniform> kEmitUniforms = {
    {"dt", GL_FLOAT},          {"ParticleCount", GL_UNSIGNED_INT}, {"SpawnCount", GL_UNSIGNED_INT},
    {"BoxMin", GL_FLOAT_VEC3}, {"BoxMax", GL_FLOAT_VEC3},          {"Lifetime", GL_FLOAT},
    {"LifetimeVariance", GL_FLOAT}, {"RandomSeed", GL_FLOAT_VEC4}, {"InitialVel", GL_FLOAT_VEC3},
    {"RandomVel", GL_FLOAT_VEC3}};

// The emitters use bindings 2, 3 and 6 under the same block names as ParticleSystem.comp, so one
// set of buffer bindings serves all three programs.
const std::vector<ComputeCase>& ComputePrograms() {
    static const std::vector<ComputeCase> programs = {
        {"ParticleSystem.comp",
         {{"dt", GL_FLOAT}, {"ParticleCount", GL_UNSIGNED_INT}},
         {{"PositionsOut", 0}, {"VelocitiesOut", 1}, {"PositionsIn", 2}, {"VelocitiesIn", 3}, {"Flags", 4},
          {"ColoursOut", 5}, {"ColoursIn", 6}}},
        {"ParticleEmitDefault.comp", kEmitUniforms, {{"PositionsIn", 2}, {"VelocitiesIn", 3}, {"ColoursIn", 6}}},
        {"ParticleEmitBoxVolume.comp", kEmitUniforms, {{"PositionsIn", 2}, {"VelocitiesIn", 3}, {"ColoursIn", 6}}},
    };
    return programs;
}

GLint LinkStatus(GLuint program) {
    // Starts as false, so a query that fails and writes nothing counts as not linked.
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked;
}

// Type of an active uniform (array elements too), or 0 when the program has no active uniform
// of that name.
GLenum UniformType(GLuint program, const char* name) {
    // The location lookup uses the full name, so for an array it proves that the very element
    // exists. It also gives -1 for members of uniform blocks, which is why their offsets go
    // through UniformOffset.
    if (glGetUniformLocation(program, name) == -1) return 0;
    // Resources are listed by their first element.
    std::string first = name;
    // Cuts at the last bracket and appends the first index: "gBones[39]" becomes "gBones[0]". A
    // name that does not end in a bracket is looked up unchanged.
    if (!first.empty() && first.back() == ']') first = first.substr(0, first.rfind('[')) + "[0]";
    GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, first.c_str());
    if (index == GL_INVALID_INDEX) return 0;
    const GLenum property = GL_TYPE;
    GLint type = 0;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &type);
    return static_cast<GLenum>(type);
}

// Byte offset of a block member, looked up by its full name such as "LightBlock.count". Gives -1
// when the name is not an active uniform, and GL itself reports -1 for a uniform outside any
// block.
GLint UniformOffset(GLuint program, const char* name) {
    GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name);
    if (index == GL_INVALID_INDEX) return -1;
    const GLenum property = GL_OFFSET;
    GLint offset = -1;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &offset);
    return offset;
}

class ShaderCatalogueTest : public VeltraTest::GLTest {
protected:
    // Cached programs belong to this test's context.
    void TearDown() override {
        // Runs before the base class's TearDown, so the cached programs are let go before the
        // context is taken down.
        ShaderCache::DestroyInstance();
        GLTest::TearDown();
    }
};

TEST_F(ShaderCatalogueTest, EveryProgramLinksSilentlyWithItsInterface) {
    for (const auto& c : Programs()) {
        SCOPED_TRACE(c.name);
        // Made anew for each program, so output from one load is not counted against the next.
        VeltraTest::StreamCapture capture;
        // The geometry path is built only when a name is given. Appending an empty name would pass
        // the folder itself as a shader path instead of an empty string.
        auto program = ShaderCache::GetInstance()->Load(c.name, kShaders + c.vertex, kShaders + c.fragment,
                                                        *c.geometry ? kShaders + c.geometry : std::string());
        EXPECT_EQ(capture.Stdout(), "");  // no compile or link log, not even a warning
        const GLuint id = program->GetProgram();
        // An ASSERT leaves the whole test, not just this row, since the queries below mean nothing
        // without a linked program. The EXPECT checks further down let the loop go on.
        ASSERT_NE(id, 0u);
        ASSERT_EQ(LinkStatus(id), GL_TRUE);

        // UniformType gives 0 for an absent uniform, which equals none of the listed types, so
        // presence and type are covered by one comparison.
        for (const auto& u : c.uniforms) EXPECT_EQ(UniformType(id, u.name), u.type) << u.name;
        for (const auto& s : c.samplers) {
            GLint location = glGetUniformLocation(id, s.name);
            ASSERT_NE(location, -1) << s.name;
            // Starts at -1 because 0 is a valid unit: a query that wrote nothing must not pass for
            // unit 0.
            GLint unit = -1;
            // A sampler uniform's value is its texture unit, so reading it back shows the unit
            // without a draw.
            glGetUniformiv(id, location, &unit);
            EXPECT_EQ(unit, s.unit) << s.name << ": the layout binding is the unit the engine sets";
        }

        // Every active vertex input sits at a location of the buffer layout it is drawn with, with its type.
        GLint inputs = 0;
        // Only inputs the linked program really uses are listed. An attribute that was declared
        // but optimised away is not checked.
        glGetProgramInterfaceiv(id, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
        bool hasPosition = false;
        for (GLint i = 0; i < inputs; ++i) {
            // The results come back in the order of this array: values[0] is the location and
            // values[1] the type.
            const GLenum properties[2] = {GL_LOCATION, GL_TYPE};
            GLint values[2] = {-1, 0};
            glGetProgramResourceiv(id, GL_PROGRAM_INPUT, i, 2, properties, 2, nullptr, values);
            char name[64] = {};
            glGetProgramResourceName(id, GL_PROGRAM_INPUT, i, sizeof name, nullptr, name);
            // Built-in inputs such as gl_VertexID are listed too but have no location, so they are
            // passed over. rfind with position 0 tests only the start of the name.
            if (std::string(name).rfind("gl_", 0) == 0) continue;
            auto slot = c.layout.find(values[0]);
            if (slot == c.layout.end()) {
                // Records the failure and moves on, so that one run names every input that does
                // not fit. The continue also keeps the end iterator from being dereferenced below.
                ADD_FAILURE() << name << " at location " << values[0] << ", which the buffer layout lacks";
                continue;
            }
            EXPECT_EQ(static_cast<GLenum>(values[1]), slot->second) << name;
            // Set only by an input at location 0, so a program that builds its vertices from
            // gl_VertexID alone fails the check after the loop.
            hasPosition |= values[0] == 0;
        }
        EXPECT_TRUE(hasPosition) << "attribute 0 is the position";

        GLuint camera = glGetUniformBlockIndex(id, "CameraBlock");
        // Compares presence with the flag, so a block that appears unexpectedly fails just as an
        // absent one does.
        EXPECT_EQ(camera != GL_INVALID_INDEX, c.camera);
        if (camera != GL_INVALID_INDEX) {
            GLint binding = -1, size = 0;
            glGetActiveUniformBlockiv(id, camera, GL_UNIFORM_BLOCK_BINDING, &binding);
            glGetActiveUniformBlockiv(id, camera, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            EXPECT_EQ(binding, 0);
            // Two 4x4 float matrices of 64 bytes each, projection and then view.
            EXPECT_EQ(size, 128);
        }
        GLuint lights = glGetUniformBlockIndex(id, "LightBlock");
        EXPECT_EQ(lights != GL_INVALID_INDEX, c.lights);
        if (lights != GL_INVALID_INDEX) {
            GLint binding = -1, size = 0;
            glGetActiveUniformBlockiv(id, lights, GL_UNIFORM_BLOCK_BINDING, &binding);
            glGetActiveUniformBlockiv(id, lights, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            EXPECT_EQ(binding, 1);
            // A 32-byte header and 80 lights of 144 bytes make 11,552 bytes, which leaves 1,280 of
            // the engine's buffer beyond the block.
            EXPECT_EQ(size, 32 + 80 * 144);  // fits the engine's 12,832-byte buffer
        }

        // DeferredGPass is the row that fills this list. Its five outputs follow the same order as
        // sampler units 0 to 4 of DeferredLightingPass.
        for (size_t i = 0; i < c.outputs.size(); ++i)
            EXPECT_EQ(glGetFragDataLocation(id, c.outputs[i]), static_cast<GLint>(i)) << c.outputs[i];
    }
}

// Checks where members lie inside the blocks, which the size checks alone cannot show: two swapped
// members would leave the size unchanged.
TEST_F(ShaderCatalogueTest, BuffersHaveTheEnginesByteLayout) {
    auto lighting = ShaderCache::GetInstance()->Load("DeferredLightingPass", kShaders + "Screen.vert",
                                                     kShaders + "DeferredLighting.frag", "");
    auto gpass = ShaderCache::GetInstance()->Load("DeferredGPass", kShaders + "DeferredGPass.vert",
                                                  kShaders + "DeferredGPass.frag", "");
    // DeferredGPass is loaded for the camera block and the lighting pass for the light block,
    // since neither program has both.
    EXPECT_EQ(UniformOffset(gpass->GetProgram(), "CameraBlock.projection"), 0);
    EXPECT_EQ(UniformOffset(gpass->GetProgram(), "CameraBlock.view"), 64);

    // Offsets follow the block's alignment: vectors start at multiples of 16 and a scalar may fill
    // the gap behind a three-component one, as spotFalloff does at 92. The first lightSpace starts
    // at 112 and takes 64 bytes, so light 1 begins at 176, which is 32 + 144. The last one starts
    // at 11,488 and ends at 11,552, the size of the whole block.
    const struct {
        const char* member;
        GLint offset;
    } lightLayout[] = {
        {"LightBlock.count", 0},
        {"LightBlock.globalAmbient", 16},
        {"LightBlock.lights[0].type", 32},
        {"LightBlock.lights[0].constant", 36},
        {"LightBlock.lights[0].linear", 40},
        {"LightBlock.lights[0].quadratic", 44},
        {"LightBlock.lights[0].position", 48},
        {"LightBlock.lights[0].direction", 64},
        {"LightBlock.lights[0].diffuse", 80},
        {"LightBlock.lights[0].spotFalloff", 92},
        {"LightBlock.lights[0].innerAngle", 96},
        {"LightBlock.lights[0].outerAngle", 100},
        {"LightBlock.lights[0].shadowSlot", 104},
        {"LightBlock.lights[0].shadowBias", 108},
        {"LightBlock.lights[0].lightSpace", 112},
        {"LightBlock.lights[1].type", 32 + 144},
        {"LightBlock.lights[79].lightSpace", 32 + 79 * 144 + 80},
    };
    // A member that is not found gives -1, which matches no expected offset, and the failure
    // message carries its name.
    for (const auto& m : lightLayout)
        EXPECT_EQ(UniformOffset(lighting->GetProgram(), m.member), m.offset) << m.member;
}

TEST_F(ShaderCatalogueTest, ComputeProgramsBuildWithTheirBindings) {
    for (const auto& c : ComputePrograms()) {
        SCOPED_TRACE(c.file);
        ComputeShader shader;
        ASSERT_TRUE(shader.Load(kShaders + c.file));
        // Opened after Load, so only what Build prints is held against the program.
        VeltraTest::StreamCapture capture;
        shader.Build();
        EXPECT_EQ(capture.Stdout(), "");
        const GLuint id = shader.GetProgram();
        ASSERT_NE(id, 0u);
        ASSERT_EQ(LinkStatus(id), GL_TRUE);

        GLint groupSize[3] = {};
        glGetProgramiv(id, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
        // For 256 particles the dispatch is 256 / 128 + 1 = 3 groups, the number used in the draw
        // test below. Another group size would cover a different number of particles.
        EXPECT_EQ(groupSize[0], 128);  // the renderer dispatches count / 128 + 1 groups
        EXPECT_EQ(groupSize[1], 1);

        for (const auto& u : c.uniforms) EXPECT_EQ(UniformType(id, u.name), u.type) << u.name;
        for (const auto& [block, binding] : c.storage) {
            GLuint index = glGetProgramResourceIndex(id, GL_SHADER_STORAGE_BLOCK, block.c_str());
            // Stops here if the block is not active, as the property query below needs a valid
            // index.
            ASSERT_NE(index, GL_INVALID_INDEX) << block;
            const GLenum property = GL_BUFFER_BINDING;
            // Starts at -1 because 0 is a real binding, the one of PositionsOut.
            GLint value = -1;
            glGetProgramResourceiv(id, GL_SHADER_STORAGE_BLOCK, index, 1, &property, 1, nullptr, &value);
            EXPECT_EQ(value, binding) << block;
        }
    }
}

// Each program draws (and each compute program dispatches) with the engine's buffers bound,
// without a GL error: no sampler-type clash on one unit, no stage mismatch at draw time.
TEST_F(ShaderCatalogueTest, EveryProgramDrawsWithoutGLErrors) {
    // In order: camera block, light block, atomic counters, transparency nodes, particle streams
    // and particle flags.
    GLuint buffers[6] = {};
    glGenBuffers(6, buffers);
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    // The contents stay undefined, as this test looks only at GL errors. The size still matters: a
    // buffer smaller than the block the program declares may make the draw fail.
    glBufferData(GL_UNIFORM_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
    // Uniform blocks read from the indexed binding point, 0 for the camera and 1 for the lights.
    // The plain glBindBuffer above only selects the buffer for glBufferData.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    glBufferData(GL_UNIFORM_BUFFER, 12832, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[1]);
    const GLuint zero[2] = {0, 0};
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, buffers[2]);
    // Unlike the other buffers this one gets real values, since counters with undefined contents
    // would hand the shaders arbitrary indices.
    glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, zero, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, buffers[2]);
    // Transparency lists: node texture buffer on image unit 0, head pointers on unit 1.
    const int w = Context().Width(), h = Context().Height();
    glBindBuffer(GL_TEXTURE_BUFFER, buffers[3]);
    // A texel of the GL_RGBA32UI format below is 16 bytes, so 80 bytes per pixel make room for
    // five texels per pixel of the context.
    glBufferData(GL_TEXTURE_BUFFER, w * h * 80, nullptr, GL_DYNAMIC_DRAW);
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    glBindTexture(GL_TEXTURE_BUFFER, textures[0]);
    // The texture has no storage of its own and views the node buffer, so the buffer must have
    // been given its size before.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, buffers[3]);
    glBindImageTexture(0, textures[0], 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32UI);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // One unsigned integer per pixel, in the same format as the image binding on the next line.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32UI, w, h);
    glBindImageTexture(1, textures[1], 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    // Particle streams of 256 particles.
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[4]);
    // 16 bytes per particle, the size of one four-component float vector.
    glBufferData(GL_SHADER_STORAGE_BUFFER, 256 * 16, nullptr, GL_DYNAMIC_COPY);
    // One buffer stands behind six bindings, so the streams overlap. That is enough here because
    // no particle values are read back; binding 4 gets its own buffer below.
    for (GLuint binding : {0u, 1u, 2u, 3u, 5u, 6u}) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffers[4]);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[5]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, 256, nullptr, GL_DYNAMIC_COPY);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, buffers[5]);

    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    // A core profile context refuses to draw without a vertex array object. No attribute array is
    // enabled, so the shaders receive constant attribute values.
    glBindVertexArray(vao);
    for (const auto& c : Programs()) {
        SCOPED_TRACE(c.name);
        auto program = ShaderCache::GetInstance()->Load(c.name, kShaders + c.vertex, kShaders + c.fragment,
                                                        *c.geometry ? kShaders + c.geometry : std::string());
        glUseProgram(program->GetProgram());
        // The draw mode must suit the geometry stage's input primitive, or GL raises an invalid
        // operation. The particle program, the one row with such a stage, is drawn with a single
        // point and the rest with one triangle.
        if (*c.geometry)
            glDrawArrays(GL_POINTS, 0, 1);
        else
            glDrawArrays(GL_TRIANGLES, 0, 3);
        // Waits for the draw to complete, so that an error it causes is found under this program's
        // trace.
        glFinish();
        EXPECT_TRUE(Context().Errors().empty()) << (Context().Errors().empty() ? "" : Context().Errors().front());
        // Clears what was recorded, so one faulty program does not fail the rows after it.
        Context().ClearErrors();
    }
    for (const auto& c : ComputePrograms()) {
        SCOPED_TRACE(c.file);
        ComputeShader shader;
        shader.Load(kShaders + c.file);
        shader.Build();
        // Must come before the glUniform calls, which write to the program in use.
        glUseProgram(shader.GetProgram());
        glUniform1ui(glGetUniformLocation(shader.GetProgram(), "ParticleCount"), 256);
        // ParticleSystem.comp lists no SpawnCount. Its location would be -1, and GL silently
        // ignores a write to that.
        glUniform1ui(glGetUniformLocation(shader.GetProgram(), "SpawnCount"), 16);
        // 256 / 128 + 1 = 3 groups, which run 384 invocations for 256 particles.
        glDispatchCompute(3, 1, 1);
        // The programs share the storage buffers, so the writes of one dispatch are made visible
        // before the next one reads them.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        glFinish();
        EXPECT_TRUE(Context().Errors().empty()) << (Context().Errors().empty() ? "" : Context().Errors().front());
        Context().ClearErrors();
    }
    // A program that is deleted while in use lives on until it is replaced. Unbinding it lets the
    // cache's teardown really free it.
    glUseProgram(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(2, textures);
    glDeleteBuffers(6, buffers);
}

// No file of the folder is left out of the tables above.
TEST(ShaderCatalogueFiles, TablesCoverEveryShaderFile) {
    std::set<std::string> covered;
    // The set folds repeated names together, as files like Screen.vert serve many rows.
    for (const auto& c : Programs()) covered.insert({c.vertex, c.fragment, c.geometry});
    for (const auto& c : ComputePrograms()) covered.insert(c.file);
    // Two-stage rows put their empty geometry name into the set, and no file in the folder can
    // match that.
    covered.erase("");
    std::set<std::string> files;
    // Looks at the folder's direct entries only, without descending. A subfolder or any file that
    // is not a shader would count as an entry too and fail the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(kShaders)) files.insert(entry.path().filename());
    // Equality works both ways: a file that no row names fails, and so does a row that names a
    // file the folder lacks.
    EXPECT_EQ(files, covered);
}

} // namespace
