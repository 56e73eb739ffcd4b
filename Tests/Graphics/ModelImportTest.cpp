// Model import: entries and parts, bone influences, animations and poses, bounds, materials,
// and the bad files that must leave a console line and a usable (or empty) model.
// No GL context: these models name no textures and nothing is uploaded.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "ModelTestSupport.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

using VeltraGraphics::BaseMesh;
using VeltraMath::Matrix4x4;
using VeltraTest::TestScene;

namespace {

// Writes the scene to `file` and imports it.
bool Import(BaseMesh& mesh, const TestScene& scene, const std::string& file = "model.assbin") {
    // A failed write is reported with its error text but does not stop the helper; the load is
    // still tried and its result goes back to the caller, which decides whether to stop the test.
    std::string error;
    EXPECT_TRUE(VeltraTest::WriteScene(scene, file, &error)) << error;
    return mesh.LoadMesh(file);
}

// Searches the whole console text for a fragment, so the tests do not depend on the full wording
// of a line or on what else was printed.
bool ConsoleHas(const std::string& text) { return VeltraTest::ConsoleText().find(text) != std::string::npos; }

// Catches both NaN and infinity, which a division by a zero duration or a zero key distance would
// leave in a pose.
bool AllFinite(const Matrix4x4& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

TEST(ModelImportTest, CheckedInCubeGivesOneEntryOf24VerticesAnd36Indices) {
    BaseMesh mesh;
    ASSERT_TRUE(mesh.LoadMesh(VeltraTest::GameDir() + "/Assets/BasicModels/cube.fbx"));
    EXPECT_EQ(mesh.name, "cube");
    EXPECT_EQ(mesh.directory, VeltraTest::GameDir() + "/Assets/BasicModels");
    ASSERT_EQ(mesh.entries.size(), 1u);
    // Each of the six faces has four vertices of its own, which lets normals differ at shared
    // corners: 6 * 4 = 24. Two triangles per face give 6 * 2 * 3 = 36 indices.
    EXPECT_EQ(mesh.entries[0].vertexCount, 24u);
    EXPECT_EQ(mesh.entries[0].indexCount, 36u);
    EXPECT_EQ(mesh.entries[0].baseVertex, 0u);
    EXPECT_EQ(mesh.entries[0].baseIndex, 0u);
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(mesh.parts[0].first, mesh.entries[0].materialIndex);
    EXPECT_EQ(mesh.parts[0].second.vertices.size(), 24u);
    EXPECT_EQ(mesh.parts[0].second.indices.size(), 36u);
    // A vertex takes 88 bytes in the buffer, so changing the vertex layout changes this number
    // too. The 36 indices below are 16-bit, hence 72 bytes.
    EXPECT_EQ(mesh.parts[0].second.buffer.vertexBufferData.vertexByteSize, 24u * 88u);
    EXPECT_EQ(mesh.parts[0].second.buffer.indexByteSize, 72u);
    EXPECT_EQ(mesh.subMeshCount, 1u);
    EXPECT_FALSE(mesh.hasAnimations);
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_EQ(mesh.materials[0]->name, "BasicCube");
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(mesh.aabb.centre[axis], 0.0f, 1e-6f);
        EXPECT_NEAR(mesh.aabb.halfExtents[axis], 1.0f, 1e-6f);
    }
    // The sphere reaches the corners of the box: with half extents of 1 the distance is sqrt(1 + 1
    // + 1).
    EXPECT_NEAR(mesh.boundingSphere.radius, std::sqrt(3.0f), 1e-5f);
    // Normals, texture coordinates and tangents arrive; no bones.
    for (const MeshVertex& v : mesh.parts[0].second.vertices) {
        EXPECT_NEAR(std::sqrt(v.normal.x * v.normal.x + v.normal.y * v.normal.y + v.normal.z * v.normal.z), 1.0f, 1e-5f);
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
        EXPECT_EQ(v.boneWeights[0], 0.0f);
    }
}

TEST(ModelImportTest, BoneInfluencesKeepTheFirstFourNonZeroWeightsInBoneOrder) {
    TestScene scene;
    scene.meshes = {VeltraTest::Quad()};
    // Vertex 0: six bones, the second with weight 0 (its slot stays free), so the influences kept
    // are bones 0, 2, 3, 4 and bone 5 is dropped. Vertex 2 gets one influence.
    const float w[6] = {0.1f, 0.0f, 0.2f, 0.3f, 0.15f, 0.25f};
    // Every bone names vertex 0 once, with the weight of its own index. Bone order is therefore
    // the order in which the influences compete for the four slots.
    for (int b = 0; b < 6; ++b) scene.meshes[0].bones.push_back({"Bone" + std::to_string(b), {{0, w[b]}}, aiMatrix4x4()});
    scene.meshes[0].bones[3].weights.push_back({2, 0.75f});
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    EXPECT_EQ(mesh.boneCount, 6u);
    ASSERT_EQ(mesh.boneInfos.size(), 6u);
    EXPECT_EQ(mesh.boneIndexMap.at("Bone4"), 4u);
    // Importing leaves the final transformation at its default-constructed value; no pose has been
    // requested yet.
    EXPECT_EQ(mesh.boneInfos[0].finalTransformation, Matrix4x4());
    const auto& vertices = mesh.parts[0].second.vertices;
    ASSERT_EQ(vertices.size(), 4u);
    // Find the vertices by position: the importer may reorder them.
    for (const MeshVertex& v : vertices) {
        if (v.position == VeltraMath::Vector3(0, 0, 0)) {
            const int ids[4] = {0, 2, 3, 4};
            // These are the file's weights unchanged. They add up to 0.75 and are not rescaled to
            // 1 after bone 5 is dropped, although its 0.25 is larger than three of the weights
            // kept: arrival order decides, not size.
            const float weights[4] = {0.1f, 0.2f, 0.3f, 0.15f};
            for (int s = 0; s < 4; ++s) {
                EXPECT_EQ(v.boneIds[s], ids[s]) << s;
                EXPECT_EQ(v.boneWeights[s], weights[s]) << s;
            }
        } else if (v.position == VeltraMath::Vector3(1, 1, 0)) {
            EXPECT_EQ(v.boneIds[0], 3);
            EXPECT_EQ(v.boneWeights[0], 0.75f);
            EXPECT_EQ(v.boneWeights[1], 0.0f);
        } else {
            EXPECT_EQ(v.boneWeights[0], 0.0f);
        }
    }
}

TEST(ModelImportTest, BonesAreSharedByNameAcrossSubMeshesAndWeightsUseTheBaseVertex) {
    TestScene scene;
    scene.meshes = {VeltraTest::Quad(), VeltraTest::Quad(5, 0)};
    scene.meshes[0].bones = {{"Shared", {{1, 1.0f}}, aiMatrix4x4()}};
    // "Shared" already has index 0 from the first sub-mesh, so here only "Own" is new and gets
    // index 1. Listing "Own" first makes the slot order differ from the index order.
    scene.meshes[1].bones = {{"Own", {{0, 0.5f}}, aiMatrix4x4()}, {"Shared", {{0, 0.5f}}, aiMatrix4x4()}};
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    EXPECT_EQ(mesh.boneCount, 2u);
    ASSERT_EQ(mesh.entries.size(), 2u);
    // The first quad has 4 vertices and 6 indices, and the second entry starts right after them.
    EXPECT_EQ(mesh.entries[1].baseVertex, 4u);
    EXPECT_EQ(mesh.entries[1].baseIndex, 6u);
    const auto& second = mesh.parts[1].second.vertices;
    int weighted = 0;
    for (const MeshVertex& v : second) {
        if (v.boneWeights[0] == 0.0f) continue;
        ++weighted;
        // Weight entry 0 is local to the second sub-mesh, whose first corner is at x = 5. Without
        // the base vertex the weight would land on the first quad instead.
        EXPECT_EQ(v.position, VeltraMath::Vector3(5, 0, 0));
        // Slots fill in the order of the sub-mesh's bone list: "Own" (index 1) and then "Shared"
        // (index 0).
        EXPECT_EQ(v.boneIds[0], 1);
        EXPECT_EQ(v.boneIds[1], 0);
    }
    EXPECT_EQ(weighted, 1);
}

TEST(ModelImportTest, BoneWeightNamingAMissingVertexIsDroppedWithAConsoleLine) {
    TestScene scene;
    scene.meshes = {VeltraTest::Quad()};
    // A quad has vertices 0 to 3. Index 4 is the first one past the end and 100000 is far beyond
    // it; both must be dropped and counted, while the weight on vertex 1 stays.
    scene.meshes[0].bones = {{"Bone", {{1, 0.5f}, {4, 0.5f}, {100000, 0.5f}}, aiMatrix4x4()}};
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    EXPECT_TRUE(ConsoleHas("drops 2 bone weights")) << VeltraTest::ConsoleText();
    int weighted = 0;
    for (const MeshVertex& v : mesh.parts[0].second.vertices) weighted += v.boneWeights[0] != 0.0f;
    EXPECT_EQ(weighted, 1);
}

// A bone at node "Bone" moved along x by a linear channel: the pose's translation is the time.
TestScene MovingBone(double ticksPerSecond, double duration, std::vector<std::pair<double, aiVector3D>> keys) {
    TestScene scene;
    scene.meshes = {VeltraTest::Quad()};
    scene.meshes[0].bones = {{"Bone", {{0, 1.0f}}, aiMatrix4x4()}};
    // The node has the same name as the bone and the channel. That name is what ties the three
    // together when a pose is built.
    scene.children.push_back({"Bone", aiMatrix4x4()});
    VeltraTest::TestAnimation animation;
    animation.name = "Move";
    animation.ticksPerSecond = ticksPerSecond;
    animation.duration = duration;
    // Rotation and scaling have a single neutral key each, so the bone matrix is a pure
    // translation and its x can be compared directly with the position keys.
    animation.channels = {{"Bone", std::move(keys), {{0.0, aiQuaternion()}}, {{0.0, aiVector3D(1, 1, 1)}}}};
    scene.animations = {animation};
    return scene;
}

TEST(ModelImportTest, TicksPerSecondZeroPlaysAt25AndTheTimeWraps) {
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, MovingBone(0.0, 30.0, {{0.0, aiVector3D(0, 0, 0)}, {30.0, aiVector3D(30, 0, 0)}})));
    ASSERT_TRUE(mesh.hasAnimations);
    EXPECT_EQ(mesh.animationCount, 1u);
    // The stored rate stays 0 as in the file; the 25 is applied when a pose is computed.
    EXPECT_EQ(mesh.animationInfos.at("Move").ticksPerSecond, 0.0);
    const struct {
        float seconds;
        float ticks;
    } cases[] = {{1.5f, 7.5f}, {2.0f, 20.0f}, {0.0f, 0.0f}, {0.4f, 10.0f}};
    // Ticks are seconds * 25, wrapped at the duration of 30: 1.5 s gives 37.5, which wraps to 7.5,
    // and 2 s gives 50, which wraps to 20. 0.4 s gives 10 with no wrap. The keys run from x = 0 at
    // tick 0 to x = 30 at tick 30, so x equals the tick.
    for (const auto& c : cases) {
        std::vector<Matrix4x4> bones;
        mesh.BoneTransform(c.seconds, "Move", bones);
        ASSERT_EQ(bones.size(), 1u);
        EXPECT_NEAR(bones[0].At(0, 3), c.ticks, 1e-4f) << c.seconds;
    }
}

TEST(ModelImportTest, PosesStayFiniteForBadTimingAndHoldTheNearestKey) {
    const struct {
        const char* what;
        double duration;
        std::vector<std::pair<double, aiVector3D>> keys;
        float seconds;
        float expectedX;
    } cases[] = {
        {"duration 0", 0.0, {{0.0, aiVector3D(2, 0, 0)}, {10.0, aiVector3D(4, 0, 0)}}, 0.3f, 2.0f},
        {"equal key times", 20.0, {{5.0, aiVector3D(1, 0, 0)}, {5.0, aiVector3D(3, 0, 0)}}, 0.1f, 1.0f},
        {"all keys equal times, after them", 20.0, {{5.0, aiVector3D(1, 0, 0)}, {5.0, aiVector3D(3, 0, 0)}}, 0.5f, 3.0f},
        {"before the first key", 20.0, {{5.0, aiVector3D(1, 0, 0)}, {10.0, aiVector3D(3, 0, 0)}}, 0.1f, 1.0f},
        {"after the last key", 20.0, {{5.0, aiVector3D(1, 0, 0)}, {10.0, aiVector3D(3, 0, 0)}}, 0.7f, 3.0f},
    };
    // At 25 ticks per second the sample times are 7.5, 2.5, 12.5, 2.5 and 17.5 ticks, and none
    // reaches the duration of 20 where there is one. With duration 0 the pose stays at the key for
    // time 0, so x is 2. With both keys at tick 5, a time of 2.5 takes the first key and 12.5 the
    // last, with no division by the zero gap between them.
    for (const auto& c : cases) {
        BaseMesh mesh;
        ASSERT_TRUE(Import(mesh, MovingBone(25.0, c.duration, c.keys))) << c.what;
        std::vector<Matrix4x4> bones;
        mesh.BoneTransform(c.seconds, "Move", bones);
        ASSERT_EQ(bones.size(), 1u);
        EXPECT_TRUE(AllFinite(bones[0])) << c.what;
        EXPECT_NEAR(bones[0].At(0, 3), c.expectedX, 1e-5f) << c.what;
    }
}

TEST(ModelImportTest, UnnamedAnimationsAreNumberedAndUnknownNamesGiveIdentities) {
    TestScene scene = MovingBone(25.0, 10.0, {{0.0, aiVector3D(0, 0, 0)}});
    scene.animations[0].name = "";
    // The copy has the same name as the first animation. Numbering by index keeps the two apart in
    // maps that are keyed by name.
    scene.animations.push_back(scene.animations[0]);
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    EXPECT_EQ(mesh.animationIndexMap.at("UnnamedAnimation0"), 0u);
    EXPECT_EQ(mesh.animationIndexMap.at("UnnamedAnimation1"), 1u);
    EXPECT_EQ(mesh.animationInfos.at("UnnamedAnimation1").index, 1u);
    ASSERT_EQ(mesh.channelMaps.size(), 2u);
    std::vector<Matrix4x4> bones(1);
    mesh.BoneTransform(1.0f, "NoSuchAnimation", bones);
    // The vector already had one element before the call, so this shows that an unknown name
    // writes a result for the model's one bone and does not leave the caller without a usable
    // pose.
    EXPECT_EQ(bones[0], Matrix4x4::Identity());

    BaseMesh still;
    TestScene plain;
    plain.meshes = {VeltraTest::Quad()};
    ASSERT_TRUE(Import(still, plain, "still.assbin"));
    std::vector<Matrix4x4> none;
    still.BoneTransform(1.0f, "UnnamedAnimation0", none);
    // The output has one matrix per bone, and this model has no bones.
    EXPECT_TRUE(none.empty());
}

TEST(ModelImportTest, PoseChecksComposeTheirReports) {
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, MovingBone(25.0, 10.0, {{0.0, aiVector3D(0, 0, 0)}})));
    try {
        // The model has one animation, so index 1 is the first value out of range.
        mesh.ReadNodeHierarchy(1, 0.0f, mesh.GetScene()->mRootNode, Matrix4x4::Identity());
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        // The quotation marks are part of the message itself, so a change in how reports are
        // composed would break this comparison.
        EXPECT_STREQ(e.what(), "\"Animation Index out of range.\"");
    }
    // A default-constructed channel has no keys of any kind, so none of the three lookups has
    // anything to return and each must throw.
    aiNodeAnim empty;
    EXPECT_THROW(mesh.FindScaling(0.0f, &empty), std::runtime_error);
    EXPECT_THROW(mesh.FindRotation(0.0f, &empty), std::runtime_error);
    try {
        mesh.FindPosition(0.0f, &empty);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"\"");
    }
}

TEST(ModelImportTest, TinyRootScaleKeepsTheModelWithAnIdentityInverse) {
    TestScene scene = MovingBone(25.0, 10.0, {{0.0, aiVector3D(0, 0, 0)}});
    // A uniform scale of 1e-30 has a determinant of 1e-90, far below the smallest float, so it
    // counts as zero and no inverse exists.
    scene.rootTransform = aiMatrix4x4(aiVector3D(1e-30f, 1e-30f, 1e-30f), aiQuaternion(), aiVector3D(0, 0, 0));
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    EXPECT_TRUE(ConsoleHas("root transformation cannot be inverted")) << VeltraTest::ConsoleText();
    EXPECT_EQ(mesh.globalInverseTransform, Matrix4x4::Identity());
    std::vector<Matrix4x4> bones;
    mesh.BoneTransform(0.0f, "Move", bones);
    // With the identity in place of the inverse, no infinity or NaN gets into the bone matrices.
    EXPECT_TRUE(AllFinite(bones[0]));
}

TEST(ModelImportTest, PointAndLineSubMeshesAreKeptWithoutIndicesBesideTheTriangles) {
    TestScene scene;
    VeltraTest::TestMesh lines;
    // Each sub-mesh has its own depth: lines at z = 5, points at z = -5, the quad at z = 0. The
    // loop below can then tell which part has the triangles without relying on the order of the
    // parts.
    lines.positions = {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}};
    lines.faces = {{0, 1}, {1, 2}};
    VeltraTest::TestMesh points;
    points.positions = {{0, 0, -5}, {0, 1, -5}};
    points.faces = {{0}, {1}};
    scene.meshes = {lines, VeltraTest::Quad(), points};
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    EXPECT_TRUE(ConsoleHas("holds points or lines")) << VeltraTest::ConsoleText();
    ASSERT_EQ(mesh.parts.size(), 3u);
    size_t triangleParts = 0;
    for (size_t i = 0; i < mesh.parts.size(); ++i) {
        const MeshPart& part = mesh.parts[i].second;
        // For the point and line parts both sides are 0, so a draw call based on the entry count
        // draws nothing for them.
        EXPECT_EQ(part.indices.size(), mesh.entries[i].indexCount);
        EXPECT_EQ(part.indices.size() % 3, 0u);
        // Indices are relative to their own part, not to the whole model, so the limit is this
        // part's vertex count.
        for (uint16_t index : part.indices) EXPECT_LT(index, part.vertices.size());
        if (!part.indices.empty()) {
            ++triangleParts;
            EXPECT_EQ(part.indices.size(), 6u);
            EXPECT_EQ(part.vertices[0].position.z, 0.0f);
        }
    }
    EXPECT_EQ(triangleParts, 1u);
}

TEST(ModelImportTest, SubMeshesOverSixteenBitIndicesAreSplitIntoAddressableParts) {
    // 70,002 distinct vertices in separate triangles along a strip.
    VeltraTest::TestMesh big;
    // 23334 * 3 = 70002 vertices, which is more than the 65536 that a 16-bit index can address.
    const unsigned triangles = 23334;
    for (unsigned t = 0; t < triangles; ++t) {
        const float x = static_cast<float>(t);
        big.positions.push_back({x, 0, 0});
        // The largest x is 23333, where a float still represents a half exactly. This lets the
        // checks below compare the differences for equality.
        big.positions.push_back({x + 0.5f, 0, 0});
        big.positions.push_back({x, 1, 0});
        big.faces.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    TestScene scene;
    scene.meshes = {big};
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    ASSERT_GE(mesh.parts.size(), 2u);
    size_t drawn = 0;
    for (const auto& [material, part] : mesh.parts) {
        // 65536 vertices are allowed, since the highest index is then 65535, the largest value of
        // a uint16_t.
        EXPECT_LE(part.vertices.size(), 65536u);
        for (size_t i = 0; i < part.indices.size(); i += 3) {
            // The checked access makes an index outside the part throw, so it cannot read another
            // vertex unnoticed.
            const MeshVertex& a = part.vertices.at(part.indices[i]);
            const MeshVertex& b = part.vertices.at(part.indices[i + 1]);
            const MeshVertex& c = part.vertices.at(part.indices[i + 2]);
            // Each triangle is still one of the strip's: a, a + (0.5, 0), a + (0, 1).
            EXPECT_EQ(b.position.x - a.position.x, 0.5f);
            EXPECT_EQ(c.position.x, a.position.x);
            EXPECT_EQ(c.position.y - a.position.y, 1.0f);
            ++drawn;
        }
    }
    // The shape check alone would pass if triangles were missing. The count over all parts shows
    // that splitting neither lost nor added any.
    EXPECT_EQ(drawn, triangles);
}

TEST(ModelImportTest, ModelBelowTheGroundKeepsItsHighestVertexAsTheTop) {
    TestScene scene;
    scene.meshes = {VeltraTest::Quad(0, -5)};
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    // Every vertex has a negative y, from -5 to -4, so a maximum that started its search at 0
    // would wrongly report 0 as the top. The box follows from the corners: centre (-4 - 5) / 2 =
    // -4.5, half extent 0.5.
    EXPECT_EQ(mesh.maxCorner.y, -4.0f);
    EXPECT_EQ(mesh.minCorner.y, -5.0f);
    EXPECT_EQ(mesh.aabb.centre.y, -4.5f);
    EXPECT_EQ(mesh.aabb.halfExtents.y, 0.5f);
}

TEST(ModelImportTest, FailedImportPrintsTheImporterMessageAndStaysEmpty) {
    VeltraTest::WriteTextFile("broken.obj", "v 0 0 0\nf 1 2 3 4 5\nthis is not a model\n");
    const char* files[] = {"missing.fbx", "broken.fbx"};
    VeltraTest::WriteTextFile("broken.fbx", "; FBX 7.5.0 project file\nObjects: {\n");
    for (const char* file : files) {
        BaseMesh mesh;
        // Created anew for each file, so the text checked below belongs to this import alone.
        VeltraTest::StreamCapture capture;
        EXPECT_FALSE(mesh.LoadMesh(file)) << file;
        const std::string out = capture.Stdout();
        // Searching backwards from position 0 can only match at the start, so this tests that the
        // output begins with the prefix.
        EXPECT_EQ(out.rfind("ERROR::ASSIMP::", 0), 0u) << out;
        EXPECT_EQ(out.back(), '\n');
        EXPECT_TRUE(mesh.parts.empty());
        EXPECT_TRUE(mesh.name.empty());
        // A failed load leaves no scene behind, so a caller can test the pointer to see whether
        // there is anything to pose.
        EXPECT_EQ(mesh.GetScene(), nullptr);
    }
}

TEST(ModelImportTest, ModelMaterialsTakeTheFileValuesOrTheDefaults) {
    // Put into the cache before the import, so the model's third material finds its name already
    // taken. The shininess of 7 is a marker that the import must not overwrite.
    auto existing = MaterialCache::GetInstance()->Create("FromFile");
    existing->shininess = 7.0f;
    TestScene scene;
    scene.meshes = {VeltraTest::Quad()};
    VeltraTest::TestMaterial plain;
    plain.name = "Plain";
    VeltraTest::TestMaterial glass;
    glass.name = "Glass";
    glass.withOpacity = true;
    glass.opacity = 0.5f;
    glass.withShininess = true;
    glass.shininess = 0.25f;
    VeltraTest::TestMaterial known;
    known.name = "FromFile";
    scene.materials = {plain, glass, known};
    BaseMesh mesh;
    ASSERT_TRUE(Import(mesh, scene));
    ASSERT_EQ(mesh.materials.size(), 3u);
    const auto& p = *mesh.materials[0];
    EXPECT_EQ(p.name, "Plain");
    EXPECT_EQ(p.diffuse, VeltraMath::Vector4(0.5f, 0.25f, 0.125f, 1.0f));
    // The material names no shininess, so the default of 32 applies.
    EXPECT_EQ(p.shininess, 32.0f);
    EXPECT_EQ(p.renderingMode, 0);
    EXPECT_EQ(p.ambient, VeltraMath::Vector3(0, 0, 0)); // a missing colour reads as black
    const auto& g = *mesh.materials[1];
    // The opacity of 0.5 ends up in the alpha of the diffuse colour, and the rendering mode
    // changes from 0 to 1 with it. The shininess of 0.25 does not pass through as it is: the
    // material gets 1.
    EXPECT_EQ(g.diffuse.w, 0.5f);
    EXPECT_EQ(g.shininess, 1.0f);
    EXPECT_EQ(g.renderingMode, 1);
    // Compares pointers: the model uses the cached object itself, not a copy of it.
    EXPECT_EQ(mesh.materials[2], existing);
    EXPECT_EQ(existing->shininess, 7.0f);
    // Materials the import creates are entered in the cache under their names, where later models
    // can find them.
    EXPECT_EQ(MaterialCache::GetInstance()->Find("Plain"), mesh.materials[0]);
}

TEST(ModelImportTest, FileStemAndMatrixConversion) {
    const struct {
        const char* path;
        const char* stem;
    } cases[] = {{"Assets//Models/Crate.fbx", "Crate"}, {"Crate.obj", "Crate"}, {"a.b/Crate", "Crate"},
                 {"Models\\Crate.fbx", "Models\\Crate"}, {"x/y.z.fbx", "y.z"}, {"", ""}};
    // The stem runs from the last forward slash to the last dot after it. A dot in a folder name
    // does not count ("a.b/Crate"), only the last extension goes ("y.z.fbx" gives "y.z"), and a
    // backslash is an ordinary character.
    for (const auto& c : cases) EXPECT_EQ(GetFileStem(c.path), c.stem) << c.path;
    aiMatrix4x4 a;
    a.a4 = 7.0f; // row 0, column 3: the translation x
    a.b1 = 2.0f;
    const Matrix4x4 m = ConvertAssimpMatrix(a);
    // Assimp names elements by row letter and column number, while the engine's array runs column
    // by column, so the index is column * 4 + row. a4 is row 0, column 3 and lands at 12; b1 is
    // row 1, column 0 and lands at 1.
    EXPECT_EQ(m.m[12], 7.0f);
    EXPECT_EQ(m.At(1, 0), 2.0f);
    EXPECT_EQ(m.m[1], 2.0f);
}

} // namespace

namespace {

TEST(ModelImportTest, UnnamedModelMaterialsAreNotSharedBetweenModels) {
    const struct {
        const char* name;
        bool shared;
    } cases[] = {{"DefaultMaterial", false}, {"", false}, {"Bark", true}};
    for (const auto& c : cases) {
        // Shared pointers keep each material alive after its mesh goes out of scope at the end of
        // the inner loop, so the two can be compared afterwards.
        std::vector<std::shared_ptr<VeltraGraphics::Material>> got;
        for (float red : {0.25f, 0.75f}) {
            TestScene scene;
            scene.meshes = {VeltraTest::Quad()};
            scene.materials[0].name = c.name;
            scene.materials[0].diffuse = aiColor4D(red, 0, 0, 1);
            BaseMesh mesh;
            // The number of results so far gives the two models different file names, so the
            // second import reads a file of its own.
            ASSERT_TRUE(Import(mesh, scene, "m" + std::to_string(got.size()) + ".assbin"));
            got.push_back(mesh.materials.at(0));
        }
        EXPECT_EQ(got[0] == got[1], c.shared) << c.name;
        // Holds for the shared case too: the model loaded first sets the values, and the second
        // one's red of 0.75 is ignored.
        EXPECT_EQ(got[0]->diffuse.x, 0.25f) << c.name;
        if (!c.shared) {
            EXPECT_EQ(got[1]->diffuse.x, 0.75f) << c.name;
            // Unshared materials also get different names, so they do not collide in a cache that
            // looks materials up by name.
            EXPECT_NE(got[0]->name, got[1]->name) << c.name;
        }
        // Empties the cache between cases, so a material left by one name cannot be found by the
        // next.
        MaterialCache::DestroyInstance();
    }
}

} // namespace
