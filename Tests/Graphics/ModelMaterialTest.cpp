// Which material an imported model's own material resolves to: a material file of its name wins,
// also for the importer's stand-in name "DefaultMaterial"; a nameless material file never stands
// in for a model's unnamed material.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "ModelTestSupport.h"
#include "Support/Engine/WorkFolder.h"

using VeltraGraphics::BaseMesh;
using VeltraGraphics::Material;

namespace {

class ModelMaterial : public ::testing::Test {
protected:
    void SetUp() override { MaterialCache::DestroyInstance(); }
    void TearDown() override { MaterialCache::DestroyInstance(); }

    // The material of a one-quad model whose material is named `name`, diffuse red `red`.
    std::shared_ptr<Material> ImportWith(const std::string& name, float red) {
        VeltraTest::TestScene scene;
        scene.meshes = {VeltraTest::Quad()};
        scene.materials[0].name = name;
        scene.materials[0].diffuse = aiColor4D(red, 0, 0, 1);
        const std::string file = "model" + std::to_string(count++) + ".assbin";
        std::string error;
        EXPECT_TRUE(VeltraTest::WriteScene(scene, file, &error)) << error;
        auto mesh = std::make_shared<BaseMesh>();
        EXPECT_TRUE(mesh->LoadMesh(file));
        meshes.push_back(mesh);
        return mesh->materials.empty() ? nullptr : mesh->materials[0];
    }

    int count = 0;
    std::vector<std::shared_ptr<BaseMesh>> meshes;
};

} // namespace

TEST_F(ModelMaterial, AMaterialFileNamedDefaultMaterialWinsForEveryModel) {
    VeltraTest::WriteAsset("Materials/DefaultMaterial.material",
                           "<M><MaterialName name=\"DefaultMaterial\"/><diffuse r=\"0\" g=\"0\" b=\"1\" a=\"1\"/></M>");
    auto fromFile = MaterialCache::GetInstance()->LoadMaterial("Assets//Materials/DefaultMaterial.material");
    ASSERT_NE(fromFile, nullptr);
    auto first = ImportWith("DefaultMaterial", 0.25f);
    auto second = ImportWith("DefaultMaterial", 0.75f);
    EXPECT_EQ(first, fromFile);
    EXPECT_EQ(second, fromFile);
    EXPECT_EQ(fromFile->diffuse, VeltraMath::Vector4(0, 0, 1, 1)) << "used as it is";
}

TEST_F(ModelMaterial, ANamelessMaterialFileDoesNotStandInForAnUnnamedModelMaterial) {
    VeltraTest::WriteAsset("Materials/Broken.material", "<M><shininess value=\"3\"/></M>");
    auto nameless = MaterialCache::GetInstance()->LoadMaterial("Assets//Materials/Broken.material");
    ASSERT_NE(nameless, nullptr);
    auto own = ImportWith("", 0.5f);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, nameless);
    EXPECT_EQ(own->diffuse.x, 0.5f);
    EXPECT_EQ(nameless->shininess, 3.0f);
}
