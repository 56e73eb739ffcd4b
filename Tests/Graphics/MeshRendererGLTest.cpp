// The mesh renderers drawing on Mesa with the game's own shaders: a cube with a material into a
// small G-buffer (DeferredGPass) and into an outline target (StencilOutline), pixels read back;
// the owner's Transform placing it; face culling by rendering mode; and the bone matrices of a
// skinned draw, as uniforms and as the pixels they move; the shipped skinned model posed by its
// animator.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/AssetManager.h"
#include "Core/FrameTimer.h"
#include "Graphics/Animator.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Graphics/MeshCache.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/SkeletalMeshRenderer.h"
#include "Graphics/StaticMeshRenderer.h"
#include "Graphics/Texture.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"

using VeltraGraphics::Material;
using VeltraGraphics::ShaderProgram;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

// Shaders are read from the source tree, while the Assets/ paths in the tests refer to files they
// put into the work folder themselves.
const std::string kShaders = std::string(VELTRA_SOURCE_DIR) + "/Game/Assets/Shaders/";
using Pixel = std::array<float, 4>;

// A unit cube around the origin: 24 vertices, 12 triangles wound counter-clockwise seen from
// outside, every vertex bound to `bone` with weight 1.
std::unique_ptr<MeshPart> MakeCube(int bone = 0) {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        // u must be perpendicular to the normal, so the top and bottom faces use the x axis and
        // the other four use y.
        const Vector3 u = n.y != 0 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        // This order of the cross product keeps the winding outward. For n = (0, 0, 1), u is (0,
        // 1, 0) and v is (-1, 0, 0), and u x v is n again. Swapping the arguments would turn each
        // face inside out for culling.
        const Vector3 v = VeltraMath::VMCross(n, u); // u x v = n
        const uint16_t base = static_cast<uint16_t>(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            MeshVertex vertex;
            // The first corner (-1, -1) of the +z face lands at (0.5, -0.5, 0.5). The edges are
            // one unit long because each axis contributes half a unit to either side.
            vertex.position = n * 0.5f + u * (0.5f * c[0]) + v * (0.5f * c[1]);
            vertex.uv = {0.5f * (c[0] + 1), 0.5f * (c[1] + 1)};
            vertex.normal = n;
            vertex.tangent = u;
            vertex.bitangent = v;
            vertex.boneIds[0] = bone;
            vertex.boneWeights[0] = 1.0f;
            vertices.push_back(vertex);
        }
        // Two triangles sharing the diagonal from corner 0 to corner 2. Corners are numbered
        // within the face, so base, which is 0, 4, 8 up to 20, shifts them to this face's
        // vertices.
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + i));
    }
    auto part = std::make_unique<MeshPart>(vertices, indices);
    // Uploading needs the current context, so a cube can only be made inside a running test.
    // Renderers keep a plain pointer to the part, so the caller has to hold the result for as long
    // as it draws.
    part->buffer.Upload();
    return part;
}

// A 4x4 DXT1 DDS of one block: colours c0 and c1, every texel at `index`.
void WriteDDS(const std::string& path, uint16_t c0, uint16_t c1, unsigned char index) {
    // 128 bytes of magic and header, then a single 8-byte DXT1 block, which is exactly 4x4 texels.
    // Fields not set below stay zero.
    std::vector<unsigned char> bytes(128 + 8, 0);
    // Copies the value in the machine's own byte order. DDS fields are little-endian, so this
    // matches on a little-endian host.
    auto put32 = [&](size_t offset, uint32_t v) { std::memcpy(&bytes[offset], &v, 4); };
    std::memcpy(bytes.data(), "DDS ", 4);
    put32(4, 124);
    put32(8, 0x1007);
    put32(12, 4);
    put32(16, 4);
    put32(20, 8);
    std::memcpy(&bytes[84], "DXT1", 4);
    std::memcpy(&bytes[128], &c0, 2);
    std::memcpy(&bytes[130], &c1, 2);
    // Repeats the 2-bit index four times in each byte, one byte per row: index 3 gives 3 x 0x55 =
    // 0xFF. When c0 is not greater than c1, DXT1 uses its three-colour mode, in which index 3 is
    // transparent black.
    std::memset(&bytes[132], index * 0x55, 4);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be loaded as soon as the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void ExpectPixel(const Pixel& actual, const Pixel& expected, int channels, const std::string& what) {
    // The tolerance covers rounding in the half-float and 8-bit targets. Pass 3 channels for
    // targets without alpha, because GL reads their missing alpha as 1.
    for (int i = 0; i < channels; ++i) EXPECT_NEAR(actual[i], expected[i], 0.01f) << what << " channel " << i;
}

// 64x64 targets; the camera is an orthographic box of +-2 looking down -z, so one world unit is
// 16 pixels and the cube's front face covers pixels 24 to 39 around the centre (32, 32).
class MeshRendererGL : public VeltraTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Without a context no GL call can be made. TearDown makes the same check before it
        // deletes anything.
        if (!context_) return;
        glGenBuffers(1, &cameraBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, cameraBuffer);
        // Room for two 4x4 float matrices of 64 bytes each, the projection first and the view
        // after it. They are bound at uniform block point 0 for the shaders.
        glBufferData(GL_UNIFORM_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, cameraBuffer);
        SetCamera(-10.0f);
        // The targets have no depth attachment, so nothing sorts the faces. What a pixel shows
        // depends on back-face culling and, when that is off, on the order in which the faces are
        // drawn.
        glDisable(GL_DEPTH_TEST);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glViewport(0, 0, 64, 64);
    }
    void TearDown() override {
        if (context_) {
            glDeleteBuffers(1, &cameraBuffer);
            // Tests that build several targets delete the framebuffer themselves and set this to
            // 0, which marks that there is none left to delete.
            if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(static_cast<GLsizei>(targets.size()), targets.data());
        }
        // The caches hold GL objects, so they are emptied before the base class does its own
        // clean-up. It also gives the next test freshly linked programs, with no uniforms left
        // over from this one.
        MeshCache::DestroyInstance();
        MaterialCache::DestroyInstance();
        TextureCache::DestroyInstance();
        ShaderCache::DestroyInstance();
        GLTest::TearDown();
    }

    // The orthographic camera with its near plane at `nearPlane` (0 cuts the cube's front half).
    void SetCamera(float nearPlane) {
        // With an identity view, the planes are distances along -z. A near plane of -10 shows
        // world z from 10 to -10, and one of 0 shows only z from 0 to -10.
        const Matrix4x4 projection = Matrix4x4::Orthographic(-2, 2, -2, 2, nearPlane, 10);
        const Matrix4x4 view = Matrix4x4::Identity();
        glBindBuffer(GL_UNIFORM_BUFFER, cameraBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, 64, projection.Data());
        glBufferSubData(GL_UNIFORM_BUFFER, 64, 64, view.Data());
    }

    GLuint Target(GLenum internalFormat) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, 64, 64);
        // Recorded so that TearDown can delete it. Deleting a framebuffer does not delete its
        // textures, so tests that switch targets collect several here.
        targets.push_back(texture);
        return texture;
    }

    // The view's G-buffer: position, normal, albedo and specular intensity, emissive, specular
    // and shininess. The G-buffer program is in use afterwards.
    std::shared_ptr<ShaderProgram> GBuffer() {
        // Floating-point formats, because values such as positions and a shininess of 16 lie
        // outside 0 to 1 and would be clamped in an ordinary 8-bit target.
        const GLenum formats[5] = {GL_RGBA32F, GL_RGB16F, GL_RGBA16F, GL_RGB16F, GL_RGBA16F};
        // Overwrites the stored id. A test that calls this or OutlineTarget again has to delete
        // the old framebuffer first, or it is lost.
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLenum drawBuffers[5];
        for (int i = 0; i < 5; ++i) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, Target(formats[i]), 0);
            drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        }
        // A new framebuffer writes to attachment 0 only. Without this list the other four outputs
        // would be dropped, and the clear below would miss them too.
        glDrawBuffers(5, drawBuffers);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // The clear alpha of 0 is what Covered relies on to tell an untouched pixel from a drawn
        // one.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        auto program = ShaderCache::GetInstance()->Load("DeferredGPass", kShaders + "DeferredGPass.vert",
                                                        kShaders + "DeferredGPass.frag", "");
        glUseProgram(program->GetProgram());
        return program;
    }

    // One RGBA8 target and the outline program, in use afterwards, drawing white.
    std::shared_ptr<ShaderProgram> OutlineTarget() {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Target(GL_RGBA8), 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        auto program = ShaderCache::GetInstance()->Load("StencilOutline", kShaders + "StencilOutline.vert",
                                                        kShaders + "StencilOutline.frag", "");
        glUseProgram(program->GetProgram());
        // Alpha 1 against the cleared 0 lets Covered work on this target as it does on the
        // G-buffer.
        program->SetVector4("OutlineColor", {1, 1, 1, 1});
        return program;
    }

    void Clear() { glClear(GL_COLOR_BUFFER_BIT); }

    // Reads one pixel from the bound framebuffer, with y counted from the bottom as in GL, so a
    // higher y means higher in the world.
    Pixel Read(int attachment, int x, int y) {
        Pixel value{};
        glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, value.data());
        return value;
    }
    bool Covered(int x, int y) { return Read(0, x, y)[3] > 0.5f; }

    std::vector<float> Uniform(const ShaderProgram& program, const std::string& name, int count) {
        // GL writes as many floats as the uniform has, whatever count says, and a matrix has 16.
        // The vector starts large enough for that and is trimmed afterwards; -1 marks values that
        // were never written.
        std::vector<float> value(16, -1.0f);
        const GLint location = glGetUniformLocation(program.GetProgram(), name.c_str());
        // A location of -1 means the linked program has no active uniform of that name. This also
        // happens when the shader declares the uniform but does not use it.
        EXPECT_GE(location, 0) << name;
        if (location >= 0) glGetUniformfv(program.GetProgram(), location, value.data());
        value.resize(count);
        return value;
    }
    int IntUniform(const ShaderProgram& program, const char* name) {
        GLint value = -12345;
        const GLint location = glGetUniformLocation(program.GetProgram(), name);
        EXPECT_GE(location, 0) << name;
        if (location >= 0) glGetUniformiv(program.GetProgram(), location, &value);
        return value;
    }

    // The channels of specular and emissive differ from each other, so swapped channels or swapped
    // targets show up in the pixel checks. No texture maps are set.
    static std::shared_ptr<Material> Coloured(const Vector4& diffuse, int mode = Material::kOpaque) {
        auto m = std::make_shared<Material>("Test");
        m->diffuse = diffuse;
        m->specular = {0.2f, 0.3f, 0.4f};
        m->emissive = {0.1f, 0.2f, 0.3f};
        m->shininess = 16.0f;
        m->renderingMode = mode;
        return m;
    }

    GLuint cameraBuffer = 0;
    GLuint framebuffer = 0;
    std::vector<GLuint> targets;
};

// The 16 values in memory order, to be compared with what glGetUniformfv returns. A matrix
// transposed on upload would therefore not compare equal.
std::vector<float> Floats(const Matrix4x4& m) { return std::vector<float>(m.Data(), m.Data() + 16); }

} // namespace

TEST_F(MeshRendererGL, CubeWithAMaterialFillsTheGBuffer) {
    auto program = GBuffer();
    auto cube = MakeCube();
    StaticMeshRenderer renderer;
    renderer.part = cube.get();
    renderer.material = Coloured({0.5f, 0.25f, 1.0f, 1.0f});
    // Starts from the opposite state, so that the check below can only pass if Draw itself turned
    // culling on.
    glDisable(GL_CULL_FACE);
    renderer.Draw(program, true);

    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "an opaque material turns culling on";
    EXPECT_EQ(IntUniform(*program, "IsSkeletalMesh"), 0);
    // The renderer has no owner and Update was not called, so the model matrix is still its
    // initial identity.
    EXPECT_EQ(Uniform(*program, "Model", 16), Floats(Matrix4x4::Identity()));
    // Fragments are sampled at pixel centres: 32.5 / 64 x 2 - 1 = 0.015625, times the half width
    // of 2 gives 0.03125. The same holds for y.
    const float x = (32.5f / 64.0f * 2.0f - 1.0f) * 2.0f; // world x of pixel 32
    ExpectPixel(Read(0, 32, 32), {x, x, 0.5f, 1.0f}, 4, "position of the front face");
    ExpectPixel(Read(1, 32, 32), {0, 0, 1, 0}, 3, "normal");
    ExpectPixel(Read(2, 32, 32), {0.5f, 0.25f, 1.0f, 1.0f}, 4, "diffuse and specular intensity");
    ExpectPixel(Read(3, 32, 32), {0.1f, 0.2f, 0.3f, 0}, 3, "emissive");
    ExpectPixel(Read(4, 32, 32), {0.2f, 0.3f, 0.4f, 16.0f}, 4, "specular and shininess");
    // The face's edges: pixels 24 and 39 are in, 23 and 40 out.
    EXPECT_TRUE(Covered(24, 24));
    EXPECT_TRUE(Covered(39, 39));
    EXPECT_FALSE(Covered(23, 32));
    EXPECT_FALSE(Covered(40, 32));
    EXPECT_FALSE(Covered(5, 60));
}

// The cube our asset maker writes, through the engine's own loaders: the model's material is the
// material file of the same name, loaded first, and the part draws with it.
TEST_F(MeshRendererGL, TheMadeCubeDrawsWithTheMaterialFileOfItsName) {
    VeltraTest::CopyGameAsset("BasicModels/cube.fbx");
    VeltraTest::WriteAsset("Materials/BasicCube.material",
                           "<Material><MaterialName name=\"BasicCube\"/><diffuse r=\"0.25\" g=\"0.5\" b=\"0.75\" a=\"1\"/>"
                           "<shininess value=\"8\"/></Material>");
    // This has to come before the model. The importer finds a material named BasicCube already in
    // the cache and uses it in place of the one stored in the model.
    auto fromFile = MaterialCache::GetInstance()->LoadMaterial("Assets//Materials/BasicCube.material");
    ASSERT_NE(fromFile, nullptr);
    auto model = MeshCache::GetInstance()->GetStaticMesh("Assets//BasicModels/cube.fbx");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->parts.size(), 1u);
    ASSERT_EQ(model->materials.size(), 1u);
    EXPECT_EQ(model->materials[0], fromFile) << "a material file wins over the model's own";

    auto program = GBuffer();
    StaticMeshRenderer renderer;
    renderer.part = &model->parts[0].second;
    // The first half of a part is an index into the model's materials, and the second half is the
    // geometry itself.
    renderer.material = model->materials[model->parts[0].first];
    // Gives the renderer its bounds from the model's box. The cube reaches from -1 to 1, so its
    // half extents are 1 on each axis.
    renderer.ApplyComponentState(model->aabb, true);
    EXPECT_EQ(renderer.bounds.halfExtents, Vector3(1, 1, 1));
    renderer.Draw(program, true);

    // The cube spans -1 to 1: pixels 16 to 47.
    EXPECT_TRUE(Covered(16, 16));
    EXPECT_TRUE(Covered(47, 47));
    EXPECT_FALSE(Covered(15, 32));
    EXPECT_FALSE(Covered(48, 32));
    ExpectPixel(Read(2, 32, 32), {0.25f, 0.5f, 0.75f, 1.0f}, 4, "the file's diffuse");
    // The material file gives no specular, so the expected (1, 1, 1) is the material's default.
    // Only the shininess of 8 comes from the file.
    ExpectPixel(Read(4, 32, 32), {1, 1, 1, 8.0f}, 4, "specular and shininess");
    ExpectPixel(Read(1, 32, 32), {0, 0, 1, 0}, 3, "normal of the front face");
    EXPECT_NEAR(Read(0, 32, 32)[2], 1.0f, 1e-4f) << "the front face at z = 1";
}

TEST_F(MeshRendererGL, TheOwnersTransformPlacesTheCube) {
    auto program = GBuffer();
    auto cube = MakeCube();
    VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
    VeltraObject::Handle<VeltraObject::Entity> owner = factory->entityPool.GrabEntity();
    owner.object->active = true;
    // The placement comes from a Transform component, so the entity needs one before its position
    // can be set.
    factory->AddComponentToEntity(owner, "Transform");
    owner.object->GetTransform()->SetPositionV({1, -1, 0});

    StaticMeshRenderer renderer;
    renderer.part = cube.get();
    renderer.material = Coloured({0, 1, 0, 1});
    renderer.SetOwner(owner);
    // Update takes the model matrix over from the owner's Transform. Draw alone uses whatever the
    // renderer already holds, which would leave the cube at the origin.
    renderer.Update();
    renderer.Draw(program, true);
    // Centre moves to world (1, -1): pixel (48, 16).
    EXPECT_TRUE(Covered(48, 16));
    // One unit is 16 pixels, so the centre is at ((1 + 2) x 16, (-1 + 2) x 16) = (48, 16). The
    // cube reaches 8 pixels to each side, which makes (40, 8) its lower left pixel and leaves (32,
    // 32) empty.
    EXPECT_TRUE(Covered(40, 8));
    EXPECT_FALSE(Covered(32, 32));
    ExpectPixel(Read(2, 48, 16), {0, 1, 0, 1}, 3, "diffuse");
}

TEST_F(MeshRendererGL, ADiffuseMapTintsTheSurface) {
    WriteDDS("Assets/Textures/red.dds", 0xF800, 0xF800, 0); // opaque red
    auto program = GBuffer();
    auto cube = MakeCube();
    StaticMeshRenderer renderer;
    renderer.part = cube.get();
    renderer.material = Coloured({0.5f, 0.5f, 0.5f, 1.0f});
    renderer.material->diffuseMap = TextureCache::GetInstance()->Load("Assets/Textures/red.dds", 0, GL_LINEAR);
    ASSERT_NE(renderer.material->diffuseMap, nullptr);
    renderer.Draw(program, true);
    // 0.5 x (1, 0, 0) = (0.5, 0, 0): the map is multiplied with the material's colour rather than
    // replacing it.
    ExpectPixel(Read(2, 32, 32), {0.5f, 0.0f, 0.0f, 1.0f}, 3, "diffuse times the map");
}

// With the near plane at z = 0 only the cube's back face (z = -0.5, facing away) is left, so
// it shows only when the material's mode turns culling off.
TEST_F(MeshRendererGL, RenderingModeDecidesCullingInBothDraws) {
    SetCamera(0.0f);
    auto cube = MakeCube();
    for (bool simple : {false, true}) {
        auto program = simple ? OutlineTarget() : GBuffer();
        for (int mode : {Material::kTransparent, Material::kOpaque, 2}) {
            // Without this, the face drawn in transparent mode would still be there when the
            // opaque pass expects an empty pixel.
            Clear();
            StaticMeshRenderer renderer;
            renderer.part = cube.get();
            renderer.material = Coloured({1, 1, 1, 1}, mode);
            // Start from the other state, so the draw has to set it.
            if (mode != Material::kOpaque) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            if (simple) renderer.DrawSimple(program);
            else renderer.Draw(program, true);
            // Only the opaque mode culls. The bare 2 stands beside the named modes to show that a
            // mode other than opaque also leaves both sides visible.
            const bool culled = mode == Material::kOpaque;
            const std::string what = std::string(simple ? "DrawSimple" : "Draw") + " mode " + std::to_string(mode);
            EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, culled) << what;
            EXPECT_EQ(Covered(32, 32), !culled) << what;
            if (!simple && !culled) ExpectPixel(Read(1, 32, 32), {0, 0, -1, 0}, 3, what + ": the back face's normal");
        }
        // The next round builds another target and overwrites the id, so the old one is deleted
        // here. Setting it to 0 keeps TearDown from deleting it twice.
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
}

TEST_F(MeshRendererGL, WithoutAMaterialOrBindTheProgramKeepsItsMaterialState) {
    auto program = GBuffer();
    auto cube = MakeCube();
    // Stands in for a material by setting the program's uniforms directly. The map counts are set
    // to 0 so that the diffuse colour reaches the target without a texture.
    program->SetVector4("InputMaterial.diffuse", {0, 0.5f, 0, 1});
    for (const char* count : {"InputMaterial.diffuseMapCount", "InputMaterial.specularMapCount",
                              "InputMaterial.normalMapCount", "InputMaterial.emissiveMapCount"})
        program->SetInt(count, 0);
    glDisable(GL_CULL_FACE);

    StaticMeshRenderer noMaterial;
    noMaterial.part = cube.get();
    // Binding is requested but there is no material, so both the uniforms and the culling state
    // must stay as they were set above.
    noMaterial.Draw(program, true);
    ExpectPixel(Read(2, 32, 32), {0, 0.5f, 0, 1}, 3, "no material");
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    Clear();
    StaticMeshRenderer notBound;
    notBound.part = cube.get();
    notBound.material = Coloured({1, 0, 0, 1});
    // With false, the red material is ignored completely: its colour does not reach the program,
    // and its opaque mode does not turn culling on.
    notBound.Draw(program, false);
    ExpectPixel(Read(2, 32, 32), {0, 0.5f, 0, 1}, 3, "material not bound");
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(MeshRendererGL, DrawSimpleSetsTheDiffuseAndTextureWeight) {
    WriteDDS("Assets/Textures/clear.dds", 0x0000, 0xFFFF, 3); // every texel transparent
    auto program = OutlineTarget();
    auto cube = MakeCube();
    // 0.5 is a weight DrawSimple does not set in the cases below, where it is 0 or 1, so finding
    // it afterwards proves the uniform was left alone.
    program->SetFloat("textureWeight", 0.5f);
    program->SetVector4("diffuse", {0.5f, 0.5f, 0.5f, 0.5f});

    StaticMeshRenderer renderer;
    renderer.part = cube.get();
    // Without a material nothing of it is set.
    renderer.DrawSimple(program);
    EXPECT_EQ(Uniform(*program, "textureWeight", 1), std::vector<float>{0.5f});
    EXPECT_TRUE(Covered(32, 32));

    // The weight is 1 with a map and 0 without. With 0 the diffuse alpha decides, and 0.05 is too
    // low to be drawn. With 1 the map's alpha decides, and a fully transparent map hides even an
    // opaque material.
    const struct {
        const char* what;
        float alpha;
        bool map;
        float weight;
        bool drawn;
    } cases[] = {
        {"opaque, no map", 1.0f, false, 0.0f, true},
        {"nearly clear diffuse, no map", 0.05f, false, 0.0f, false},
        {"opaque diffuse, clear map", 1.0f, true, 1.0f, false},
    };
    auto clearMap = TextureCache::GetInstance()->Load("Assets/Textures/clear.dds", 0, GL_LINEAR);
    ASSERT_NE(clearMap, nullptr);
    for (const auto& c : cases) {
        Clear();
        renderer.material = Coloured({0.2f, 0.4f, 0.6f, c.alpha});
        if (c.map) renderer.material->diffuseMap = clearMap;
        glActiveTexture(GL_TEXTURE0);
        // Empties unit 0, so a texture found there after the draw was bound by DrawSimple and is
        // not left from the load or from an earlier case.
        glBindTexture(GL_TEXTURE_2D, 0);
        renderer.DrawSimple(program);
        EXPECT_EQ(Uniform(*program, "textureWeight", 1), std::vector<float>{c.weight}) << c.what;
        EXPECT_EQ(Uniform(*program, "diffuse", 4), (std::vector<float>{0.2f, 0.4f, 0.6f, c.alpha})) << c.what;
        // The sampler has to point at unit 0, the same unit whose binding is read below, even when
        // there is no map.
        EXPECT_EQ(IntUniform(*program, "diffuseMap1"), 0) << c.what;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), c.map ? clearMap->GetId() : 0u) << c.what;
        EXPECT_EQ(Covered(32, 32), c.drawn) << c.what;
    }
}

TEST_F(MeshRendererGL, FortyBonesSetGBones0To39InBothDraws) {
    auto cube = MakeCube();
    SkeletalMeshRenderer renderer;
    renderer.part = cube.get();
    // Each matrix is a different shift, from 0 up to 0.39 for bone 39, so a matrix stored at the
    // wrong index is noticed.
    for (int i = 0; i < 40; ++i) renderer.boneMatrices.push_back(Matrix4x4::Translation(0.01f * i, 0, 0));
    for (bool simple : {false, true}) {
        auto program = simple ? OutlineTarget() : GBuffer();
        if (simple) renderer.DrawSimple(program);
        else renderer.Draw(program, true);
        const std::string what = simple ? "DrawSimple" : "Draw";
        EXPECT_EQ(IntUniform(*program, "IsSkeletalMesh"), 1) << what;
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(Uniform(*program, "gBones[" + std::to_string(i) + "]", 16), Floats(renderer.boneMatrices[i]))
                << what << " bone " << i;
        // GL sets uniforms to zero when a program is linked, so zeros show that the draw stopped
        // at the number of matrices it was given.
        EXPECT_EQ(Uniform(*program, "gBones[40]", 16), std::vector<float>(16, 0.0f)) << what << ": never set";
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
}

TEST_F(MeshRendererGL, ASkinnedCubeMovesWithItsBone) {
    auto program = GBuffer();
    auto cube = MakeCube(3);
    SkeletalMeshRenderer skinned;
    skinned.part = cube.get();
    skinned.material = Coloured({1, 0, 0, 1});
    // The cube is bound to bone 3 alone. The identities before it would leave the cube in place if
    // the shader used the wrong index.
    skinned.boneMatrices = {Matrix4x4::Identity(), Matrix4x4::Identity(), Matrix4x4::Identity(),
                            Matrix4x4::Translation(1, 0, 0)};
    skinned.Draw(program, true);
    EXPECT_TRUE(Covered(48, 32)) << "bone 3 moves the cube one unit right";
    EXPECT_FALSE(Covered(32, 32));
    // One unit is 16 pixels, so the centre moves from 32 to 48. Its pixel centre is at 48.5 / 64 x
    // 2 - 1 = 0.515625, times 2 = 1.03125. The position written is the one after skinning.
    ExpectPixel(Read(0, 48, 32), {(48.5f / 64.0f * 2.0f - 1.0f) * 2.0f, 0.03125f, 0.5f, 1}, 4,
                "position after the bone");

    // The same part drawn as a static mesh ignores the bones.
    Clear();
    StaticMeshRenderer still;
    still.part = cube.get();
    still.material = skinned.material;
    // The same program still holds the four matrices and the skeletal flag from the draw before.
    // The static draw has to reset the flag, or the cube would stay at pixel 48.
    still.Draw(program, true);
    EXPECT_TRUE(Covered(32, 32));
    EXPECT_FALSE(Covered(48, 32));

    // Bones and model combine: model x bone x vertex.
    Clear();
    // The model shift of -2 and the bone shift of 1 add up to -1, which is pixel (-1 + 2) x 16 =
    // 16. If either were dropped, the centre would be elsewhere.
    skinned.model = Matrix4x4::Translation(-2, 0, 0);
    skinned.Draw(program, true);
    EXPECT_TRUE(Covered(16, 32));
    EXPECT_FALSE(Covered(48, 32));
}

TEST_F(MeshRendererGL, APartThatWasNeverUploadedDrawsNothing) {
    auto program = GBuffer();
    // Has no vertices and no vertex array, since Upload is never called. Both draws have to skip
    // such a part, and so does a renderer with no part at all.
    MeshPart notUploaded({}, {});
    StaticMeshRenderer renderer;
    renderer.part = &notUploaded;
    renderer.material = Coloured({1, 1, 1, 1});
    renderer.Draw(program, true);
    renderer.DrawSimple(program);
    StaticMeshRenderer noPart;
    noPart.Draw(program, true);
    EXPECT_FALSE(Covered(32, 32));
}

// The shipped skinned bar, found by the asset scan and drawn through the skeletal renderer and
// its animator: straight at the Bend clip's start, bowed to the left at its peak. The bar stands
// 3 units tall, lowered by 1.5 to fit the view, 0.6 wide (about 10 pixels).
TEST_F(MeshRendererGL, TheSkinnedBarBendsBetweenTwoPosesOfItsClip) {
    VeltraTest::WriteExtensionConfig({"fbx"});
    VeltraTest::CopyGameAsset("Models/bendy.fbx");
    AssetManager* assets = AssetManager::GetInstance();
    assets->LoadDirectory("", assets->rootRegistry);
    ASSERT_TRUE(MeshCache::GetInstance()->HasSkeletal("bendy"));
    // The animator and the renderer get plain pointers into this model, so this shared pointer has
    // to outlive both.
    std::shared_ptr<VeltraGraphics::BaseMesh> bendy = MeshCache::GetInstance()->GetModel("bendy");
    ASSERT_EQ(bendy->parts.size(), 1u);
    ASSERT_NE(bendy->parts[0].second.buffer.vao, 0u);

    auto program = GBuffer();
    VeltraGraphics::Animator animator;
    animator.SetMesh(bendy.get());
    SkeletalMeshRenderer renderer;
    renderer.part = &bendy->parts[0].second;
    renderer.material = Coloured({1, 1, 1, 1});
    renderer.animator = &animator;
    const AnimationInfo& bend = bendy->animationInfos.at("Bend");
    // The clip's length is in ticks. Dividing by the ticks per second gives seconds, and half of
    // that is the middle: 40 ticks at 20 per second last 2 seconds, with the peak at 1.
    const float peak = 0.5f * float(bend.duration) / float(bend.ticksPerSecond);
    // The second argument is the playback speed. Set to the peak time, it moves the clip by
    // exactly that much in one second of frame time, whatever the clip's length.
    ASSERT_TRUE(animator.Play("Bend", peak, true, "")); // one real second reaches the peak

    // The frame that advances to the peak still shows the start; the next shows the peak.
    const struct {
        float frameTime;
        bool straight;
    } frames[] = {{1.0f, true}, {0.0f, false}};
    for (const auto& frame : frames) {
        // Sets the frame time by hand, so the animation does not depend on real time. The second
        // frame uses 0 to show the peak without moving past it.
        FrameTimer::GetInstance()->dt = frame.frameTime;
        Clear();
        // Update moves the animator on and takes over its bone matrices; the test does not call
        // the animator itself. It has to run before Draw.
        renderer.Update();
        renderer.model = Matrix4x4::Translation(0, -1.5f, 0);
        renderer.Draw(program, true);
        const char* what = frame.straight ? "straight" : "bent";
        // The bar's top is at 3 - 1.5 = 1.5, which is pixel 56, so 54 is just inside while it is
        // upright. The foot starts at pixel 8, just below 12. Pixel (14, 37) is about 1.1 units
        // left of the middle, far outside the upright bar's 0.3.
        EXPECT_EQ(Covered(32, 54), frame.straight) << what << ": the top of the upright bar";
        EXPECT_EQ(Covered(32, 12), true) << what << ": the foot stays";
        EXPECT_EQ(Covered(14, 37), !frame.straight) << what << ": the tip bowed to the left";
    }
}
