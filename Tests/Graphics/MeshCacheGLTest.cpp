// Mesh buffers on a real context, the mesh cache's maps, LoadStaticModel, and the asset scan's
// hand-off of models, textures and materials to their caches.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/AssetManager.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Graphics/MeshBuffer.h"
#include "Graphics/MeshCache.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/Texture.h"
#include "ModelTestSupport.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

namespace {

// Fixture for tests that need a live GL context and models on disk. They expect an empty mesh
// cache at the start, since several compare Size() or the name lists with exact values.
class MeshCacheGLTest : public VeltraTest::GLTest {
protected:
    // A still model (one quad) or an animated one, written under Assets/.
    static std::string WriteModel(const std::string& relative, bool animated) {
        VeltraTest::TestScene scene;
        scene.meshes = {VeltraTest::Quad()};
        if (animated) {
            VeltraTest::TestAnimation animation;
            animation.name = "Idle";
            animation.duration = 10.0;
            // One channel with a single key each for position, rotation and scale at time 0, all
            // of them neutral, so the node keeps its pose. The channel names the node it drives.
            // Having an animation at all is what makes the cache file the model as skeletal.
            animation.channels = {{"MeshNode", {{0.0, aiVector3D()}}, {{0.0, aiQuaternion()}}, {{0.0, aiVector3D(1, 1, 1)}}}};
            scene.animations = {animation};
        }
        // WriteAsset takes the path without the Assets/ prefix while WriteScene and the returned
        // path carry it. The empty file put here is then overwritten by the scene.
        VeltraTest::WriteAsset(relative, "");
        const std::string path = "Assets/" + relative;
        std::string error;
        // EXPECT rather than ASSERT, because an ASSERT macro returns nothing and cannot be used in
        // a function that returns a string. The path is returned even if writing failed.
        EXPECT_TRUE(VeltraTest::WriteScene(scene, path, &error)) << error;
        return path;
    }
};

// One triangle. The 7 sits in the last bone slot of the last vertex, so it only reads back
// correctly if the stride and the bone data are both right.
std::vector<MeshVertex> ThreeVertices() {
    std::vector<MeshVertex> v(3);
    v[1].position = VeltraMath::Vector3(1, 0, 0);
    v[2].position = VeltraMath::Vector3(0, 1, 0);
    v[2].boneIds[3] = 7;
    return v;
}

TEST_F(MeshCacheGLTest, BufferUploadsOnceWithTheVertexLayout) {
    MeshBuffer buffer(ThreeVertices(), {0, 1, 2});
    EXPECT_EQ(buffer.vao, 0u);
    EXPECT_EQ(buffer.indexCount, 3u);
    // Indices are 16 bits wide: 3 x 2 = 6 bytes. The vertices take 3 x 88 = 264 bytes. Both sizes
    // are known from construction, before any GL object exists.
    EXPECT_EQ(buffer.indexByteSize, 6u);
    EXPECT_EQ(buffer.vertexBufferData.vertexByteSize, 264u);
    buffer.Upload();
    const unsigned vao = buffer.vao, vbo = buffer.vertexBufferData.vbo, ebo = buffer.ebo;
    ASSERT_NE(vao, 0u);
    ASSERT_NE(vbo, 0u);
    ASSERT_NE(ebo, 0u);
    // A second Upload has to keep the existing objects. Making new ones would lose the old ids,
    // and the comparisons below would fail.
    buffer.Upload();
    EXPECT_EQ(buffer.vao, vao);
    EXPECT_EQ(buffer.vertexBufferData.vbo, vbo);
    EXPECT_EQ(buffer.ebo, ebo);
    EXPECT_EQ(buffer.vertexBufferData.vertices.size(), 3u); // the CPU copies stay

    // The element buffer binding is stored in the vertex array, so it can only be queried while
    // that array is bound. The attribute queries below depend on the same binding.
    glBindVertexArray(vao);
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), ebo);
    // Each offset is the previous one plus 4 bytes per component: 0 + 3 x 4 = 12, 12 + 2 x 4 = 20,
    // and so on up to 76 + 3 x 4 = 88, which is the stride. A field added to or moved within
    // MeshVertex changes this table.
    const struct {
        GLuint location;
        GLint size;
        GLint integer;
        size_t offset;
    } layout[] = {{0, 3, 0, 0}, {2, 2, 0, 12}, {3, 3, 0, 20}, {4, 4, 1, 32}, {5, 4, 0, 48}, {6, 3, 0, 64}, {7, 3, 0, 76}};
    for (const auto& a : layout) {
        // The normalized flag starts at 1 and the others at 0, so for most of these values a query
        // that writes nothing fails its check instead of passing by chance.
        GLint enabled = 0, size = 0, stride = 0, integer = 0, normalized = 1;
        void* pointer = nullptr;
        glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
        glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribPointerv(a.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, 1) << a.location;
        EXPECT_EQ(size, a.size) << a.location;
        EXPECT_EQ(stride, 88) << a.location;
        EXPECT_EQ(integer, a.integer) << a.location;
        EXPECT_EQ(normalized, 0) << a.location;
        EXPECT_EQ(reinterpret_cast<size_t>(pointer), a.offset) << a.location;
    }
    // Location 1 is left out of the layout and must stay disabled. The variable starts at 1 so
    // that only a real answer from GL gives 0.
    GLint enabled = 1;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    glBindVertexArray(0);
    // The bone ids reach the buffer as integers.
    std::vector<MeshVertex> back(3);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Copies the raw bytes straight into MeshVertex objects, so the buffer must have the same
    // layout as the struct. The fourth bone id of vertex 2 is at byte 2 x 88 + 32 + 12 = 220.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 264, back.data());
    EXPECT_EQ(back[2].boneIds[3], 7);
    EXPECT_EQ(back[1].position.x, 1.0f);
    buffer.Release();
}

TEST_F(MeshCacheGLTest, ReleaseDeletesTheVertexArrayAndBothBuffers) {
    MeshBuffer buffer(ThreeVertices(), {0, 1, 2});
    buffer.Upload();
    // The ids are copied first because Release sets the members to 0, and the glIs checks need the
    // old names.
    const GLuint vao = buffer.vao, vbo = buffer.vertexBufferData.vbo, ebo = buffer.ebo;
    buffer.Release();
    EXPECT_EQ(buffer.vao, 0u);
    EXPECT_EQ(buffer.vertexBufferData.vbo, 0u);
    EXPECT_EQ(buffer.ebo, 0u);
    EXPECT_TRUE(buffer.indices.empty());
    EXPECT_TRUE(buffer.vertexBufferData.vertices.empty());
    // GL answers false for a name once its object has been deleted, which shows that Release freed
    // the objects and did not merely forget the ids.
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsBuffer(ebo));
}

TEST_F(MeshCacheGLTest, PendingGLErrorsArePrintedByNameAndLaterOutputStillShows) {
    // Leaves an error waiting in the context before Upload runs. Upload then reports it, although
    // none of its own calls caused it.
    glEnable(0x7FFF); // GL_INVALID_ENUM
    MeshBuffer buffer(ThreeVertices(), {0, 1, 2});
    // The capture starts after the buffer is built, so the exact text compared below holds only
    // what Upload and the next line print.
    VeltraTest::StreamCapture capture;
    buffer.Upload();
    std::cout << "after" << std::endl;
    EXPECT_EQ(capture.Stdout(), "invalid enumerant\nafter\n");
    // Streaming a null C string would set the stream's bad bit and silence later output, so both
    // the text after the error and the stream state are checked.
    EXPECT_TRUE(std::cout.good());
    EXPECT_EQ(GLErrorText(0x1234), "unknown GL error 0x1234");
    buffer.Release();
    // Empties the error queue so that nothing raised in this test is left for a later one to
    // report.
    Context().ClearErrors();
}

TEST_F(MeshCacheGLTest, GetMeshImportsOnceByStemAndUploadsEveryPart) {
    const std::string crate = WriteModel("Models/Crate.assbin", false);
    MeshCache* cache = MeshCache::GetInstance();
    auto first = cache->GetMesh(crate);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->GetMesh(crate), first);
    // This path names no file that was written. It still gives the same model because the key is
    // the file's stem, \"Crate\", without folder or extension.
    EXPECT_EQ(cache->GetMesh("Other/Crate.obj"), first);
    ASSERT_EQ(first->parts.size(), 1u);
    EXPECT_NE(first->parts[0].second.buffer.vao, 0u);
    EXPECT_EQ(cache->FindStaticMesh("Crate"), first);
    EXPECT_EQ(cache->Size(), 1u);
}

TEST_F(MeshCacheGLTest, AnimatedModelsAreSkeletalAndGetModelFindsOnlyThose) {
    MeshCache* cache = MeshCache::GetInstance();
    auto walker = cache->GetMesh(WriteModel("Walker.assbin", true));
    cache->GetMesh(WriteModel("Rock.assbin", false));
    EXPECT_TRUE(cache->HasSkeletal("Walker"));
    EXPECT_FALSE(cache->HasStatic("Walker"));
    EXPECT_EQ(cache->FindStaticMesh("Walker"), nullptr);
    EXPECT_EQ(cache->GetModel("Walker"), walker);
    // A different folder spelling and extension with the same stem finds the walker without
    // reading a file.
    EXPECT_EQ(cache->GetModel("Assets//Walker.fbx"), walker);
    try {
        // Rock is loaded, but as a static model, and GetModel searches only the skeletal ones. The
        // message repeats the argument exactly as it was passed.
        cache->GetModel("Assets//Rock.fbx");
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not GetModel: Assets//Rock.fbx");
    }
    EXPECT_EQ(cache->GetSkeletalMeshNames(), std::vector<std::string>{"Walker"});
}

TEST_F(MeshCacheGLTest, FailedImportsAreFiledEmptyByGetMeshOnly) {
    MeshCache* cache = MeshCache::GetInstance();
    VeltraTest::StreamCapture capture;
    // GetMesh never hands back null for a failed import: it files an empty model in the static
    // map. Callers have to look at parts, not at the pointer.
    auto empty = cache->GetMesh("Assets/Missing.fbx");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->parts.empty());
    EXPECT_TRUE(cache->HasStatic("Missing"));
    // The two typed getters return null and file nothing, so Size() below stays at 1, the entry
    // for \"Missing\".
    EXPECT_EQ(cache->GetStaticMesh("Assets/Gone.fbx"), nullptr);
    EXPECT_EQ(cache->GetSkeletalMesh("Assets/Gone.fbx"), nullptr);
    EXPECT_FALSE(cache->HasStatic("Gone"));
    EXPECT_EQ(cache->Size(), 1u);
    EXPECT_NE(capture.Stdout().find("ERROR::ASSIMP::"), std::string::npos);
}

TEST_F(MeshCacheGLTest, GetStaticMeshFilesByTheOperationAndRemoveClearsEveryMap) {
    MeshCache* cache = MeshCache::GetInstance();
    const std::string walker = WriteModel("Walker.assbin", true);
    auto asStatic = cache->GetStaticMesh(walker);
    ASSERT_NE(asStatic, nullptr);
    // The model does have animations. GetStaticMesh files by what was asked for, not by what the
    // file contains, unlike GetMesh.
    EXPECT_TRUE(asStatic->hasAnimations);
    EXPECT_EQ(cache->FindStaticMesh("Walker"), asStatic);
    EXPECT_EQ(cache->GetStaticMesh("x/Walker.obj"), asStatic);
    // The skeletal map gets its own import; the all map keeps the first.
    auto asSkeletal = cache->GetSkeletalMesh(walker);
    ASSERT_NE(asSkeletal, nullptr);
    EXPECT_NE(asSkeletal, asStatic);
    EXPECT_EQ(cache->GetMesh(walker), asStatic);

    EXPECT_FALSE(cache->Remove("Assets/NeverLoaded.fbx"));
    EXPECT_TRUE(cache->Remove(walker));
    EXPECT_EQ(cache->FindStaticMesh("Walker"), nullptr);
    EXPECT_FALSE(cache->HasSkeletal("Walker"));
    EXPECT_EQ(cache->Size(), 0u);
    // The first Remove took the entry out of every map, so the second finds nothing and returns
    // false, just as for a name that was never loaded.
    EXPECT_FALSE(cache->Remove(walker));
    // The model lives on with its holders.
    EXPECT_EQ(asStatic->name, "Walker");
}

TEST_F(MeshCacheGLTest, NamesAreSortedCaseInsensitively) {
    MeshCache* cache = MeshCache::GetInstance();
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) cache->GetMesh(WriteModel(std::string(name) + ".assbin", false));
    // Plain byte order would put Delta before beta, since capitals sort first. The models are
    // loaded in another order, so load order cannot pass either.
    EXPECT_EQ(cache->GetStaticMeshNames(), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
    EXPECT_TRUE(cache->GetSkeletalMeshNames().empty());
}

TEST_F(MeshCacheGLTest, LoadStaticModelReadsTheCubeIntoOneBuffer) {
    MeshBuffer cube;
    LoadStaticModel(cube, VeltraTest::GameDir() + "/Assets/BasicModels/cube.fbx");
    // Without joined vertices the FBX reader gives one vertex per face corner.
    EXPECT_EQ(cube.vertexBufferData.vertexCount, 36u);
    EXPECT_EQ(cube.indexCount, 36u);
    // LoadStaticModel fills only the CPU side. The caller has to Upload before drawing and Release
    // afterwards.
    EXPECT_EQ(cube.vao, 0u);
    for (uint16_t index : cube.indices) EXPECT_LT(index, 36u);
    for (const MeshVertex& v : cube.vertexBufferData.vertices) {
        // Corners at +-1 give a sum of 3. A cube of half that size would give 1.5 and fail, so
        // this catches a wrong import scale.
        EXPECT_EQ(std::abs(v.position.x) + std::abs(v.position.y) + std::abs(v.position.z) >= 2.0f, true);
        EXPECT_EQ(v.tangent, VeltraMath::Vector3());
        EXPECT_EQ(v.boneWeights[0], 0.0f);
    }
    cube.Upload();
    EXPECT_NE(cube.vao, 0u);
    cube.Release();

    // Two meshes in the node tree: the second's indices are offset by the first's vertices.
    VeltraTest::TestScene scene;
    scene.meshes = {VeltraTest::Quad(), VeltraTest::Quad(3, 0)};
    ASSERT_TRUE(VeltraTest::WriteScene(scene, "two.assbin"));
    MeshBuffer two;
    LoadStaticModel(two, "two.assbin");
    EXPECT_EQ(two.vertexBufferData.vertexCount, 8u);
    ASSERT_EQ(two.indexCount, 12u);
    // Entry 6 is the first index of the second quad. It is 0 within its own mesh and becomes 0 + 4
    // after the first quad's four vertices.
    EXPECT_EQ(two.indices[6], 4u);

    try {
        MeshBuffer missing;
        LoadStaticModel(missing, "Assets/BasicModels/none.fbx");
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ERROR::ASSIMP::", 0), 0u) << e.what();
    }
}

TEST_F(MeshCacheGLTest, AssetScanHandsModelsTexturesAndMaterialsToTheirCaches) {
    // Names the extension of each kind of file placed below, including the broken model.
    VeltraTest::WriteExtensionConfig({"fbx", "dds", "material", "obj"});
    VeltraTest::CopyGameAsset("BasicModels/cube.fbx");
    VeltraTest::CopyGameAsset("Textures/Skybox/default_top.dds");
    VeltraTest::WriteAsset("Materials/Brick.material",
                           "<Material><MaterialName name=\"Brick\"/><shininess value=\"8\"/></Material>");
    // A file that cannot be imported must not stop the scan: the other assets still have to arrive
    // in their caches.
    VeltraTest::WriteAsset("Broken.obj", "this is no model\n");
    AssetManager* manager = AssetManager::GetInstance();
    manager->LoadDirectory("", manager->rootRegistry);

    auto cube = MeshCache::GetInstance()->FindStaticMesh("cube");
    ASSERT_NE(cube, nullptr);
    // The scan starts from an empty relative path, which leaves a double slash after Assets in the
    // stored path.
    EXPECT_EQ(cube->path, "Assets//BasicModels/cube.fbx");
    EXPECT_NE(cube->parts.at(0).second.buffer.vao, 0u);
    EXPECT_TRUE(MeshCache::GetInstance()->HasStatic("Broken")); // filed empty
    ASSERT_NE(TextureCache::GetInstance()->Find("default_top"), nullptr);
    EXPECT_NE(TextureCache::GetInstance()->Find("default_top")->GetId(), 0u);
    ASSERT_NE(MaterialCache::GetInstance()->Find("Brick"), nullptr);
    EXPECT_EQ(MaterialCache::GetInstance()->Find("Brick")->shininess, 8.0f);
    // No BasicCube material file is written here, so this material was registered by importing
    // cube.fbx.
    EXPECT_NE(MaterialCache::GetInstance()->Find("BasicCube"), nullptr);

    // Files that vanish are released by their caches on the next walk.
    std::remove("Assets/BasicModels/cube.fbx");
    std::remove("Assets/Textures/Skybox/default_top.dds");
    // The same registry is passed again. It remembers the first walk, which is how the missing
    // files are noticed. Brick's file is still there, so its material stays.
    manager->LoadDirectory("", manager->rootRegistry);
    EXPECT_EQ(MeshCache::GetInstance()->FindStaticMesh("cube"), nullptr);
    EXPECT_EQ(TextureCache::GetInstance()->Find("default_top"), nullptr);
    EXPECT_NE(MaterialCache::GetInstance()->Find("Brick"), nullptr);
}

} // namespace

namespace {

// Cases a and b name a path relative to the model. Cases c and d name a path from another machine,
// where only the file name is of use. \"*0\" is Assimp's way of naming an embedded texture, and a
// file lying beside the model must not stand in for it.
TEST_F(MeshCacheGLTest, ModelTexturesAreFoundBesideTheModel) {
    const struct {
        const char* model;
        const char* texture; // as the model file names it
        const char* placed;  // where the image is
        bool found;
    } cases[] = {
        {"Assets//Models/a.assbin", "face.dds", "Assets/Models/face.dds", true},
        {"Assets//Models/b.assbin", "Maps\\face.dds", "Assets/Models/Maps/face.dds", true},
        {"Assets//Models/c.assbin", "C:\\Art\\Export\\face.dds", "Assets/Models/face.dds", true},
        {"Assets//Models/d.assbin", "/home/artist/face.dds", "Assets/Models/face.dds", true},
        {"e.assbin", "face.dds", "face.dds", true},
        {"Assets//Models/f.assbin", "*0", "Assets/Models/face.dds", false},
        {"Assets//Models/g.assbin", "Face.dds", "Assets/Models/face.dds", false}, // names are case-sensitive
    };
    const std::string face = VeltraTest::ReadTextFile(VeltraTest::GameDir() + "/Assets/Textures/Skybox/default_top.dds");
    for (const auto& c : cases) {
        VeltraTest::WriteTextFile(c.placed, face);
        VeltraTest::TestScene scene;
        scene.meshes = {VeltraTest::Quad()};
        scene.meshes[0].withUVs = true;
        // A material name of its own for each case, so that no case is handed a material cached
        // for an earlier one, with that one's texture.
        scene.materials[0].name = std::string("Textured_") + c.model;
        scene.materials[0].diffuseTexture = c.texture;
        ASSERT_TRUE(VeltraTest::WriteScene(scene, c.model)) << c.model;
        VeltraGraphics::BaseMesh mesh;
        VeltraTest::StreamCapture capture;
        ASSERT_TRUE(mesh.LoadMesh(c.model)) << c.model;
        ASSERT_EQ(mesh.materials.size(), 1u);
        const auto& map = mesh.materials[0]->diffuseMap;
        if (c.found) {
            ASSERT_NE(map, nullptr) << c.model;
            EXPECT_NE(map->GetId(), 0u) << c.model;
        } else {
            // A lookup that fails may leave no map at all or a texture without a GL object. Both
            // count as not found.
            EXPECT_TRUE(map == nullptr || map->GetId() == 0) << c.model;
        }
        // Textures are cached by stem, so without this a later case could get an earlier image and
        // pass without finding its file. Removing the image does the same on disk: the one left by
        // case a would otherwise be there for case b to fall back on.
        TextureCache::DestroyInstance(); // every case's image has the stem "face"
        std::remove(c.placed);
    }
}

} // namespace
