// UI images and UI text: their rectangles, level elements and text wrapping, and (on Mesa) what
// a canvas renderer draws of them: coloured and sprite images, nested absolute z, aligned and
// styled text, and timed lines on the frame timer's clock.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ComponentTestSupport.h"
#include "Components/Canvas.h"
#include "Components/UIImage.h"
#include "Components/UIText.h"
#include "Core/Clock.h"
#include "Core/FrameTimer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/Texture.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"

using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace ComponentTest {
namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 64;

std::string ImageXml(const std::string& children) { return "<Component Name=\"UIImage\">" + children + "</Component>"; }

// Without GL: images straight from their pool.
class UIImageTest : public ::testing::Test {
protected:
    void TearDown() override { VeltraTest::ReturnKeptEntities(); }
};

TEST_F(UIImageTest, LayoutFollowsTheCanvasUnitsAndScale) {
    struct Case {
        Vector3 position;
        Vector2 size, scale, canvas;
        Vector2 absSize;
        Vector2 absPos;
    };
    const Case cases[] = {
        // The worked example: the centre on the bottom edge, a quarter width right of the centre.
        {{25, -50, 0}, {10, 20}, {1, 1}, {100, 100}, {128, 144}, {320, -360}},
        // A default image covers the screen.
        {{0, 0, 0}, {100, 100}, {1, 1}, {100, 100}, {1280, 720}, {0, 0}},
        // Scale widens it without moving it.
        {{25, -50, 0}, {10, 20}, {2, 1}, {100, 100}, {256, 144}, {320, -360}},
        // A canvas twice as large halves size and offset.
        {{25, -50, 0}, {10, 20}, {1, 1}, {200, 200}, {64, 72}, {160, -180}},
    };
    for (const Case& c : cases) {
        UIImage image;
        image.position = c.position;
        image.size = c.size;
        image.scale = c.scale;
        image.NormaliseRect(c.canvas.x, c.canvas.y);
        image.ResolveRect(1280, 720);
        EXPECT_FLOAT_EQ(image.absoluteSize.x, c.absSize.x);
        EXPECT_FLOAT_EQ(image.absoluteSize.y, c.absSize.y);
        EXPECT_FLOAT_EQ(image.absolutePosition.x, c.absPos.x);
        EXPECT_FLOAT_EQ(image.absolutePosition.y, c.absPos.y);
    }
}

TEST_F(UIImageTest, ResolveStartsTheAbsoluteZFromTheOwnZEveryTime) {
    UIImage image;
    image.position = Vector3(0, 0, 2);
    image.absolutePosition.z = 40.0f; // what an earlier frame's parent offset left
    image.NormaliseRect(100, 100);
    image.ResolveRect(1280, 720);
    EXPECT_EQ(image.absolutePosition.z, 2.0f);
}

TEST_F(UIImageTest, LevelElementRoundTripsAndClickableReadsNumbersAndWords) {
    Handle<Entity> e = MakeEntity();
    UIImage* image = ReadComponent<UIImage>(
        e, "UIImage",
        ImageXml("<Position x=\"1\" y=\"2\" z=\"3\"/><Size x=\"4\"/><Rotation z=\"90\"/>"
                 "<Color r=\"0.5\" g=\"0.25\" b=\"1\" a=\"0.75\"/><Sprite name=\"\"/>"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->position.z, 3.0f);
    EXPECT_EQ(image->size.x, 4.0f);
    EXPECT_EQ(image->size.y, 0.0f) << "a missing attribute reads 0";
    EXPECT_EQ(image->rotation.z, 90.0f);
    EXPECT_EQ(image->colour.w, 0.75f);
    EXPECT_TRUE(image->clickable) << "a missing Clickable keeps the default";
    EXPECT_EQ(WriteComponent(*image),
              "<Component Name=\"UIImage\"><Position x=\"1\" y=\"2\" z=\"3\"/><Size x=\"4\" y=\"0\"/>"
              "<Rotation x=\"0\" y=\"0\" z=\"90\"/><Color r=\"0.5\" g=\"0.25\" b=\"1\" a=\"0.75\"/>"
              "<Clickable clickable=\"true\"/><Sprite name=\"\"/></Component>");
    ASSERT_NE(image->properties.count("rect.size"), 0u);
    EXPECT_EQ(image->properties.at("rect.size")->type, 4);

    struct Case {
        const char* attribute;
        bool clickable;
    };
    for (Case c : {Case{"0", false}, Case{"1", true}, Case{"2", true}, Case{"true", true}, Case{"false", false}}) {
        tinyxml2::XMLDocument document;
        const std::string xml = ImageXml(std::string("<Clickable clickable=\"") + c.attribute + "\"/>");
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        image->clickable = !c.clickable;
        image->Deserialise(document.RootElement());
        EXPECT_EQ(image->clickable, c.clickable) << c.attribute;
    }
}

TEST_F(UIImageTest, AbsolutePositionWithoutACanvasSetsOnlyZ) {
    Handle<Entity> e = MakeEntity();
    UIImage* image = ReadComponent<UIImage>(e, "UIImage", ImageXml("<Position x=\"7\" y=\"8\" z=\"0\"/>"));
    ASSERT_NE(image, nullptr);
    VeltraTest::ClearConsole();
    image->SetUIImageAbsolutePosition(640, 100, 5);
    EXPECT_EQ(image->position.x, 7.0f);
    EXPECT_EQ(image->position.y, 8.0f);
    EXPECT_EQ(image->position.z, 5.0f);
    EXPECT_NE(VeltraTest::ConsoleText().find("no canvas above it"), std::string::npos) << VeltraTest::ConsoleText();
}

TEST_F(UIImageTest, SpriteNamesOfNoCachedTextureLeaveItUntextured) {
    UIImage image;
    image.SetUIImageSpriteName("nothing cached");
    EXPECT_EQ(image.sprite, nullptr);
    EXPECT_EQ(image.GetUIImageSpriteName(), "");
}

// With GL: canvases, their renderer's target, and the made font.
class UIGL : public VeltraTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("Fonts");
        RenderEngine* engine = RenderEngine::GetInstance();
        engine->framebufferWidth = static_cast<float>(kWidth);
        engine->framebufferHeight = static_cast<float>(kHeight);
        engine->gamma = 1.0f;
    }
    void TearDown() override {
        VeltraTest::ReturnKeptEntities();
        FontCache::DestroyInstance();
        GLTest::TearDown();
    }
    Canvas* MakeCanvas(const std::string& extra = "") {
        canvasEntity_ = MakeEntity("Canvas");
        return ReadComponent<Canvas>(canvasEntity_, "Canvas",
                                     "<Component><Active value=\"1\"/><Order value=\"0\"/>" + extra + "</Component>");
    }
    template <class T>
    T* Add(Handle<Entity> parent, const std::string& type, const std::string& children) {
        Handle<Entity> e = MakeEntity(type);
        parent.object->AddChild(e);
        return ReadComponent<T>(e, type, "<Component Name=\"" + type + "\">" + children + "</Component>");
    }
    // The canvas target, RGBA, rows from the bottom.
    std::vector<float> Grab(Canvas& canvas) {
        std::vector<float> pixels(static_cast<size_t>(kWidth * kHeight * 4));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas.renderer.framebuffer);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixels;
    }
    static std::array<float, 4> At(const std::vector<float>& p, int x, int y) {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        return {p[i], p[i + 1], p[i + 2], p[i + 3]};
    }
    // Covered pixels (alpha above a half) in a column range.
    static int CoveredIn(const std::vector<float>& p, int x0, int x1, int y0 = 0, int y1 = kHeight) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(p, x, y)[3] > 0.5f;
        return n;
    }
    Handle<Entity> canvasEntity_;
};

void ExpectColour(const std::array<float, 4>& got, const Vector4& want, const char* what) {
    EXPECT_NEAR(got[0], want.x, 0.02f) << what;
    EXPECT_NEAR(got[1], want.y, 0.02f) << what;
    EXPECT_NEAR(got[2], want.z, 0.02f) << what;
    EXPECT_NEAR(got[3], want.w, 0.02f) << what;
}

TEST_F(UIGL, ColouredImageFillsItsRectangleOnly) {
    Canvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    // 40 x 50 units = 51.2 x 32 pixels, centred 32 pixels left of the centre.
    Add<UIImage>(canvasEntity_, "UIImage", "<Position x=\"-25\" y=\"0\" z=\"0\"/><Size x=\"40\" y=\"50\"/>"
                                           "<Color r=\"1\" g=\"0\" b=\"0\" a=\"1\"/>");
    canvas->renderer.Update();
    const std::vector<float> p = Grab(*canvas);
    ExpectColour(At(p, 32, 32), {1, 0, 0, 1}, "centre");
    ExpectColour(At(p, 10, 20), {1, 0, 0, 1}, "inside");
    ExpectColour(At(p, 32, 5), {0, 0, 0, 0}, "below");
    ExpectColour(At(p, 100, 32), {0, 0, 0, 0}, "right half");

    // Its own z enters the absolute z; a green square at z 5 lies over it and is still drawn.
    Add<UIImage>(canvasEntity_, "UIImage", "<Position x=\"-25\" y=\"0\" z=\"5\"/><Size x=\"10\" y=\"10\"/>"
                                           "<Color r=\"0\" g=\"1\" b=\"0\" a=\"1\"/>");
    canvas->renderer.Update();
    const std::vector<float> q = Grab(*canvas);
    ExpectColour(At(q, 32, 32), {0, 1, 0, 1}, "centre under the z 5 square");
    ExpectColour(At(q, 10, 20), {1, 0, 0, 1}, "outside the square");
}

// A 2 x 1 picture: green on the left, blue on the right (uncompressed 24-bit TGA, rows from the bottom).
void WriteSprite(const std::string& path) {
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
    const unsigned char pixels[6] = {0, 255, 0, 255, 0, 0}; // BGR
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
}

TEST_F(UIGL, SpriteImageIsTexturedAndTintedByItsColour) {
    WriteSprite("sprite.tga");
    auto texture = TextureCache::GetInstance()->Load("sprite.tga", 1, GL_NEAREST);
    ASSERT_NE(texture, nullptr);
    Canvas* canvas = MakeCanvas();
    UIImage* image = Add<UIImage>(canvasEntity_, "UIImage",
                                  "<Position x=\"0\" y=\"0\" z=\"0\"/><Size x=\"100\" y=\"100\"/>"
                                  "<Color r=\"1\" g=\"1\" b=\"1\" a=\"1\"/><Sprite name=\"" + texture->GetName() + "\"/>");
    ASSERT_EQ(image->sprite, texture);
    canvas->renderer.Update();
    std::vector<float> p = Grab(*canvas);
    ExpectColour(At(p, 16, 32), {0, 1, 0, 1}, "left texel");
    ExpectColour(At(p, 112, 32), {0, 0, 1, 1}, "right texel");

    image->colour = Vector4(1, 1, 1, 0.5f);
    canvas->renderer.Update();
    p = Grab(*canvas);
    // Blended over the transparent target: colour times alpha, and alpha times itself.
    ExpectColour(At(p, 112, 32), {0, 0, 0.5f, 0.25f}, "half-transparent sprite");
    EXPECT_EQ(image->GetUIImageSpriteName(), texture->GetName());
    image->SetUIImageSpriteName("");
    EXPECT_EQ(image->sprite, nullptr);
}

TEST_F(UIGL, NestedAbsoluteZIsTheSumUpTheTreeOnEveryFrame) {
    Canvas* canvas = MakeCanvas("<RectPosition x=\"0\" y=\"0\" z=\"1\"/>");
    UIImage* parent = Add<UIImage>(canvasEntity_, "UIImage", "<Position x=\"25\" y=\"0\" z=\"2\"/><Size x=\"10\" y=\"10\"/>");
    UIImage* child = Add<UIImage>(parent->ownerHandle, "UIImage", "<Position x=\"0\" y=\"25\" z=\"4\"/><Size x=\"10\" y=\"10\"/>");
    for (int frame = 0; frame < 3; ++frame) {
        canvas->renderer.Update();
        EXPECT_EQ(parent->GetUIImageAbsolutePosition().z, 3.0f) << "frame " << frame;
        EXPECT_EQ(child->GetUIImageAbsolutePosition().z, 7.0f) << "frame " << frame;
        EXPECT_FLOAT_EQ(child->GetUIImageAbsolutePosition().x, 32.0f);
        EXPECT_FLOAT_EQ(child->GetUIImageAbsolutePosition().y, 16.0f);
    }
}

TEST_F(UIGL, AbsolutePositionConvertsThroughTheCanvasAbove) {
    Canvas* canvas = MakeCanvas();
    UIImage* image = Add<UIImage>(canvasEntity_, "UIImage", "<Position x=\"0\" y=\"0\" z=\"0\"/>");
    canvas->renderer.Update();
    image->SetUIImageAbsolutePosition(64, -16, 5);
    EXPECT_FLOAT_EQ(image->position.x, 50.0f);
    EXPECT_FLOAT_EQ(image->position.y, -25.0f);
    EXPECT_EQ(image->position.z, 5.0f);
}

}  // namespace
}  // namespace ComponentTest
