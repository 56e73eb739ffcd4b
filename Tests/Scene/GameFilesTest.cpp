// The shipped game folder: the splash level and the asset extension list load as they are.
#include <gtest/gtest.h>

#include <filesystem>

#include "Components/Canvas.h"
#include "Components/UIImage.h"
#include "Components/UIText.h"
#include "Core/AssetManager.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Scene/Transform.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/EngineReset.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"

namespace fs = std::filesystem;

// The splash level's camera and canvas make GL objects: it loads with a context and the engine.
class GameFilesGL : public VeltraTest::GLTest {
protected:
    // The base set-up comes first because the engine needs its GL context, and the shaders,
    // models, skybox and fonts are copied into the work folder before Initialise runs.
    void SetUp() override {
        GLTest::SetUp();
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("BasicModels");
        VeltraTest::CopyGameAsset("Textures/Skybox");
        VeltraTest::CopyGameAsset("Fonts");
        // Lives until the end of this function, so it spans the whole of Initialise.
        VeltraTest::StreamCapture capture;
        RenderEngine::GetInstance()->Initialise();
    }
    void TearDown() override {
        // Entities and views go before the base class takes down its part, so that whatever GL
        // objects they hold are released while the context is still there.
        VeltraTest::ReturnKeptEntities();
        RenderEngine::GetInstance()->views.clear();
        GLTest::TearDown();
    }
};

TEST_F(GameFilesGL, TheSplashLevelLoadsWithAMainCameraAndNoComplaints) {
    // copy_file throws when the target already exists, so the test relies on a work folder without
    // a splash level of its own.
    fs::copy_file(fs::path(VeltraTest::GameDir()) / "splashScreen.xml", "splashScreen.xml");
    SceneManager* sm = SceneManager::GetInstance();
    sm->windowActive = true;
    // The level is named without its ".xml" ending. The running state and the scene are checked
    // only after one Update.
    sm->LoadLevel("splashScreen");
    sm->Update(0.016f);
    EXPECT_EQ(sm->currentState, SceneManager::kRunning);
    ASSERT_FALSE(sm->activeScene.IsNull());
    const auto camera = sm->FindEntityByName("MainCamera");
    ASSERT_FALSE(camera.IsNull());
    EXPECT_TRUE(camera.object->active);
    VeltraComponent::Transform* t = camera.object->GetTransform();
    ASSERT_NE(t, nullptr);
    // Compared exactly, and in world space, so the transform must have been worked out by the load
    // or by that one Update.
    EXPECT_EQ(t->worldPosition_, VeltraMath::Vector3(0, 0, 10));
    // The canvas with the emblem image and the title text below it.
    const auto canvas = sm->FindEntityByName("SplashCanvas");
    ASSERT_FALSE(canvas.IsNull());
    ASSERT_NE(canvas.object->GetComponent<Canvas>(), nullptr);
    EXPECT_TRUE(canvas.object->GetComponent<Canvas>()->GetActive());
    const auto emblem = sm->FindEntityByName("Emblem");
    const auto title = sm->FindEntityByName("Title");
    ASSERT_FALSE(emblem.IsNull());
    ASSERT_FALSE(title.IsNull());
    // Compares the entity pointers, so the parent has to be this very canvas and not another
    // entity of the same name.
    EXPECT_EQ(emblem.object->GetParent().object, canvas.object);
    EXPECT_EQ(title.object->GetParent().object, canvas.object);
    EXPECT_NE(emblem.object->GetComponent<UIImage>(), nullptr);
    EXPECT_NE(title.object->GetComponent<UIText>(), nullptr);
    // Anything reported on the console during the load or the first frame fails the test, even
    // when the level itself came up.
    EXPECT_EQ(VeltraTest::ConsoleText(), "");
}

TEST(GameFiles, TheExtensionListRegistersEveryKindOfAssetTheEngineLoads) {
    // The list has to be in the work folder before this test first asks for the AssetManager.
    VeltraTest::CopyGameAsset("extensionconfig.xml");
    // Comparing vectors checks order and number as well as content, so a new extension in the
    // configuration file needs its entry here at the same place.
    const std::vector<std::string> expected = {"jpg", "png", "tga",     "dds", "mp3", "ogg", "wav",     "xml",
                                               "fbx", "obj", "md5mesh", "lua", "ttf", "fnt", "material"};
    EXPECT_EQ(AssetManager::GetInstance()->GetRegisteredExtensions(), expected);
}
