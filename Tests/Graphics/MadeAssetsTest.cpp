// The assets our tools make: the checked-in models are what the maker writes, and every made
// file under Game/Assets loads back through the engine's own loaders without a complaint.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Graphics/MeshBuffer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/Text.h"
#include "Graphics/Texture.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the built maker as a child process and compares its output byte for byte with the models in
// the game folder, so a change to the maker without a remake of the models fails here. The paths
// are relative, so test and maker must share the working folder. That folder must not hold "made"
// yet, because mkdir fails on an existing one.
TEST(BasicModelsTest, CheckedInModelsAreWhatTheMakerWrites) {
    ASSERT_EQ(mkdir("made", 0755), 0);
    const std::string command = std::string(VELTRA_BINARY_DIR) + "/Tools/MakeBasicModels made";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* model : {"cube.fbx", "sphere.fbx"}) {
        const std::string made = VeltraTest::ReadTextFile(std::string("made/") + model);
        // Stops on an empty read, which would otherwise match an equally empty checked-in file and
        // pass.
        ASSERT_FALSE(made.empty()) << model;
        EXPECT_EQ(made.rfind("; FBX 7.5.0 project file", 0), 0u) << model; // the ASCII form
        // The comparison sits inside EXPECT_TRUE so that a mismatch prints only the remake hint;
        // EXPECT_EQ would also print both model files.
        EXPECT_TRUE(made == VeltraTest::ReadTextFile(VeltraTest::GameDir() + "/Assets/BasicModels/" + model))
            << model << ": remake with `cmake --build <build> --target basic_models`";
    }
}

// The same check for the skinned model. It also creates "made", so it can't run in a folder where
// the other maker test has left its output.
TEST(SkinnedModelsTest, CheckedInModelIsWhatTheMakerWrites) {
    ASSERT_EQ(mkdir("made", 0755), 0);
    const std::string command = std::string(VELTRA_BINARY_DIR) + "/Tools/MakeSkinnedModels made";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string made = VeltraTest::ReadTextFile("made/bendy.fbx");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.rfind("; FBX 7.5.0 project file", 0), 0u);
    EXPECT_TRUE(made == VeltraTest::ReadTextFile(VeltraTest::GameDir() + "/Assets/Models/bendy.fbx"))
        << "remake with `cmake --build <build> --target skinned_models`";
}

TEST(BasicModelsTest, SphereIsTheUnitSphere) {
    VeltraGraphics::BaseMesh sphere;
    ASSERT_TRUE(sphere.LoadMesh(VeltraTest::GameDir() + "/Assets/BasicModels/sphere.fbx"));
    ASSERT_EQ(sphere.parts.size(), 1u);
    const MeshPart& part = sphere.parts[0].second;
    // Three indices for each triangle. Each of the 32 slices has 16 bands of two triangles, less
    // one at either pole, where a quad shrinks to a triangle: 32 * 30 = 960 triangles, 2880
    // indices.
    EXPECT_EQ(part.indices.size(), 3u * 32 * (2 * 16 - 2));
    // Checks each vertex twice: its distance from the origin is 1, and the dot product of normal
    // and position is 1. A unit normal pointing inwards would give -1.
    for (const MeshVertex& v : part.vertices) {
        const float r = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y + v.position.z * v.position.z);
        EXPECT_NEAR(r, 1.0f, 1e-5f);
        // Outward normals.
        EXPECT_NEAR(v.normal.x * v.position.x + v.normal.y * v.position.y + v.normal.z * v.position.z, 1.0f, 1e-3f);
    }
    // Half extents of 1 make the box 2 wide on each axis, the diameter of the sphere.
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(sphere.aabb.halfExtents[axis], 1.0f, 1e-5f);
}

class MadeAssetsGLTest : public VeltraTest::GLTest {};

// Walks the asset folder and sends each file to the loader for its extension. It needs the GL
// fixture because textures, fonts and mesh buffers create GL objects.
TEST_F(MadeAssetsGLTest, EveryMadeFileLoadsThroughTheEngine) {
    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(VeltraTest::GameDir() + "/Assets"))
        if (item.is_regular_file()) files.push_back(item.path().string());
    // Directory iteration has no fixed order; sorting makes the load order, and so the first
    // failure, the same on each run.
    std::sort(files.begin(), files.end());

    // Starts before the first load, so that whatever the loaders print is still there for the
    // check after the loop.
    VeltraTest::StreamCapture capture;
    std::vector<std::string> loaded;
    for (const std::string& file : files) {
        std::string extension = fs::path(file).extension().string();
        // Lowercasing sends a file ending in ".DDS" down the same branch as ".dds".
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".dds" || extension == ".png" || extension == ".jpg" || extension == ".tga") {
            auto texture = TextureCache::GetInstance()->Load(file, 1, GL_NEAREST);
            ASSERT_NE(texture, nullptr) << file;
            EXPECT_NE(texture->GetId(), 0u) << file;
            EXPECT_GT(texture->GetWidth(), 0) << file;
        } else if (extension == ".fbx" || extension == ".obj") {
            VeltraGraphics::BaseMesh mesh;
            ASSERT_TRUE(mesh.LoadMesh(file)) << file;
            ASSERT_FALSE(mesh.parts.empty()) << file;
            for (auto& [material, part] : mesh.parts) {
                EXPECT_FALSE(part.indices.empty()) << file;
                // An index equal to or above the vertex count would make a draw read past the
                // vertex data. The assert ends the test at the first one instead of reporting
                // thousands.
                for (uint16_t index : part.indices) ASSERT_LT(index, part.vertices.size()) << file;
                part.buffer.Upload();
                EXPECT_NE(part.buffer.vao, 0u) << file;
            }
            // Loads the same file a second time by the other route, which puts the whole model
            // into one MeshBuffer instead of a list of parts.
            MeshBuffer single;
            EXPECT_NO_THROW(LoadStaticModel(single, file)) << file;
            EXPECT_GT(single.indexCount, 0u) << file;
        } else if (extension == ".material") {
            EXPECT_NE(MaterialCache::GetInstance()->LoadMaterial(file), nullptr) << file;
        } else if (extension == ".fnt") {
            auto font = FontCache::GetInstance()->LoadTextAtlas(file);
            ASSERT_NE(font, nullptr) << file;
            EXPECT_FALSE(font->glyphs.empty()) << file;
            EXPECT_NE(font->textureId, 0u) << file;
        } else {
            // Skips the push_back below, so files of other types never count as loaded.
            continue;
        }
        loaded.push_back(fs::path(file).filename().string());
    }
    // One check after the loop covers all the files: a single line on stdout or on the console
    // fails the test, even if each load succeeded.
    EXPECT_EQ(capture.Stdout(), "");
    EXPECT_EQ(VeltraTest::ConsoleText(), "");
    // At least what our makers write.
    for (const char* made : {"cube.fbx", "sphere.fbx", "bendy.fbx", "default_right.dds", "default_left.dds",
                             "default_top.dds", "default_bottom.dds", "default_back.dds", "default_front.dds",
                             "arial.fnt", "arial_0.dds"})
        EXPECT_NE(std::find(loaded.begin(), loaded.end(), made), loaded.end()) << made;
    FontCache::DestroyInstance(); // its page textures go while the context is current
}

} // namespace
