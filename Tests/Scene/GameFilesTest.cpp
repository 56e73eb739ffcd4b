// The shipped game folder: the splash level and the asset extension list load as they are.
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/AssetManager.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Scene/Transform.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"

namespace fs = std::filesystem;

TEST(GameFiles, TheSplashLevelLoadsWithAMainCameraAndNoComplaints) {
    fs::copy_file(fs::path(VeltraTest::GameDir()) / "splashScreen.xml", "splashScreen.xml");
    SceneManager* sm = SceneManager::GetInstance();
    sm->windowActive = true;
    sm->LoadLevel("splashScreen");
    sm->Update(0.016f);
    EXPECT_EQ(sm->currentState, SceneManager::kRunning);
    ASSERT_FALSE(sm->activeScene.IsNull());
    const auto camera = sm->FindEntityByName("MainCamera");
    ASSERT_FALSE(camera.IsNull());
    EXPECT_TRUE(camera.object->active);
    VeltraComponent::Transform* t = camera.object->GetTransform();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->worldPosition_, VeltraMath::Vector3(0, 0, 10));
    EXPECT_EQ(VeltraTest::ConsoleText(), "");
}

TEST(GameFiles, TheExtensionListRegistersEveryKindOfAssetTheEngineLoads) {
    VeltraTest::CopyGameAsset("extensionconfig.xml");
    const std::vector<std::string> expected = {"jpg", "png", "tga",     "dds", "mp3", "ogg", "wav",     "xml",
                                               "fbx", "obj", "md5mesh", "lua", "ttf", "fnt", "material"};
    EXPECT_EQ(AssetManager::GetInstance()->GetRegisteredExtensions(), expected);
}
