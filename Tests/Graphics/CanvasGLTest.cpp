// Canvases through the engine's whole frame on Mesa: a camera view, canvases with UI images read
// from level elements, and the pixels of the view's finished image, as a player sees them. The
// suite names put these tests under the engine's CTest lock (Tests/CMakeLists.txt).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Components/Canvas.h"
#include "Components/UIImage.h"
#include "Components/UIText.h"
#include "Graphics/Camera.h"
#include "Graphics/CanvasRenderer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/EngineReset.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "../Components/ComponentTestSupport.h"

using ComponentTest::MakeEntity;
using ComponentTest::ReadComponent;
using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraObject::Entity;
using VeltraObject::Handle;

namespace {

using Colour = std::array<int, 4>;

// Which of red, green and blue clearly dominates a pixel: 'r', 'g', 'b', or '-' for none (dark).
char Hue(const Colour& c) {
    const int m = std::max({c[0], c[1], c[2]});
    if (m < 64) return '-';
    if (c[0] == m && c[1] < m / 2 && c[2] < m / 2) return 'r';
    if (c[1] == m && c[0] < m / 2 && c[2] < m / 2) return 'g';
    if (c[2] == m && c[0] < m / 2 && c[1] < m / 2) return 'b';
    return '?';
}

std::string ImageXml(const Vector3& position, const Vector2& size, const char* colour) {
    return "<Component><Position x=\"" + std::to_string(position.x) + "\" y=\"" + std::to_string(position.y) +
           "\" z=\"" + std::to_string(position.z) + "\"/><Size x=\"" + std::to_string(size.x) + "\" y=\"" +
           std::to_string(size.y) + "\"/><Color " + colour + "/></Component>";
}
const char* const kRed = "r=\"1\" g=\"0\" b=\"0\" a=\"1\"";
const char* const kGreen = "r=\"0\" g=\"1\" b=\"0\" a=\"1\"";
const char* const kBlue = "r=\"0\" g=\"0\" b=\"1\" a=\"1\"";

class RenderEngineGLCanvas : public VeltraTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("BasicModels");
        VeltraTest::CopyGameAsset("Textures/Skybox");
        VeltraTest::CopyGameAsset("Fonts");
        engine = RenderEngine::GetInstance();
        {
            VeltraTest::StreamCapture capture;
            engine->Initialise();
        }
        engine->bloom = false;
        engine->gamma = 2.2f;
    }
    void TearDown() override {
        VeltraTest::ReturnKeptEntities();
        engine->views.clear();
        view.reset();
        camera.reset();
        // The cached programs belong to this test's context.
        VeltraTest::ResetEngine();
        GLTest::TearDown();
    }

    // The screen size, and a camera view that clears to black.
    void Screen(int width, int height) {
        engine->windowWidth = static_cast<float>(width);
        engine->windowHeight = static_cast<float>(height);
        if (!view) {
            camera = std::make_unique<Camera>(Vector3(0, 0, 10), Vector3(0, 0, 9), Vector3(0, 1, 0));
            view = std::make_unique<RenderView>(camera.get());
            Handle<Entity> e = MakeEntity("Camera");
            view->owner = e;
            view->clearColour = VeltraMath::Vector4(0, 0, 0, 1);
            view->Init();
            engine->views.push_back(view.get());
        }
        engine->ResizeFramebuffers(width, height);
    }

    Canvas* MakeCanvas(int order, const std::string& extra = "") {
        Handle<Entity> e = MakeEntity("Canvas");
        const std::string xml = "<Component><Active value=\"true\"/><Order value=\"" + std::to_string(order) +
                                "\"/>" + extra + "</Component>";
        Canvas* canvas = ReadComponent<Canvas>(e, "Canvas", xml);
        canvases.push_back(canvas);
        return canvas;
    }
    UIImage* Image(const Handle<Entity>& parent, const Vector3& position, const Vector2& size, const char* colour) {
        Handle<Entity> e = MakeEntity("Image");
        e.object->SetParent(parent);
        return ReadComponent<UIImage>(e, "UIImage", ImageXml(position, size, colour));
    }
    static Handle<Entity> EntityOf(const VeltraObject::Component& component) { return component.GetOwner(); }

    void Frame() {
        for (Canvas* canvas : canvases) SubmitCanvas(*canvas);
        engine->PrepareFrame();
        engine->ShadowPass();
        engine->Render();
        engine->EndFrame();
    }
    // One pixel of the view's finished image, from its bottom-left corner.
    char At(int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, view->outputTarget);
        const std::vector<unsigned char> px = ReadPixel(x, y);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return Hue({px[0], px[1], px[2], px[3]});
    }

    RenderEngine* engine = nullptr;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<RenderView> view;
    std::vector<Canvas*> canvases;
};

// A 100x100 canvas on 1280x720: an image at (25, -50) of size (10, 20) is 128x144 pixels centred
// at (320, -360) from the screen centre, so it straddles the bottom edge and its upper half shows:
// x from 896 to 1024 and y from 0 to 72 in window pixels.
TEST_F(RenderEngineGLCanvas, TheWorkedLayoutExampleShowsTheUpperHalfOnTheBottomEdge) {
    Screen(1280, 720);
    Canvas* canvas = MakeCanvas(0);
    UIImage* image = Image(EntityOf(*canvas), Vector3(25, -50, 0), Vector2(10, 20), kRed);
    Frame();
    EXPECT_FLOAT_EQ(image->absoluteSize.x, 128.0f);
    EXPECT_FLOAT_EQ(image->absoluteSize.y, 144.0f);
    EXPECT_FLOAT_EQ(image->absolutePosition.x, 320.0f);
    EXPECT_FLOAT_EQ(image->absolutePosition.y, -360.0f);
    const struct {
        int x, y;
        char hue;
    } cases[] = {
        {960, 36, 'r'}, {900, 2, 'r'}, {1020, 69, 'r'}, // inside the shown half
        {892, 36, '-'}, {1028, 36, '-'}, {960, 76, '-'}, // just outside it
        {320, 36, '-'}, {960, 400, '-'},                 // elsewhere on screen
    };
    for (const auto& c : cases) EXPECT_EQ(At(c.x, c.y), c.hue) << c.x << ", " << c.y;
}

// Within a canvas the larger z lies on top, whatever the order in the entity tree; and a resize
// keeps the layout in proportion on the very next frame.
TEST_F(RenderEngineGLCanvas, AHigherZLiesOnTopAndAResizeKeepsTheLayout) {
    Screen(320, 180);
    Canvas* canvas = MakeCanvas(0);
    UIImage* top = Image(EntityOf(*canvas), Vector3(0, 0, 2), Vector2(40, 40), kBlue);
    UIImage* under = Image(EntityOf(*canvas), Vector3(10, 0, 1), Vector2(40, 40), kRed);
    Frame();
    // Blue spans x 96..224, red 128..256 (window pixels, centre 160).
    EXPECT_EQ(At(160, 90), 'b') << "z 2 over z 1 where they overlap";
    EXPECT_EQ(At(240, 90), 'r');
    EXPECT_EQ(At(100, 90), 'b');
    top->position.z = 0.5f;
    Frame();
    EXPECT_EQ(At(160, 90), 'r') << "now red has the larger z";
    under->position.z = 0.0f;

    Screen(640, 360);
    Frame();
    EXPECT_EQ(canvas->renderer.targetWidth, 640);
    EXPECT_EQ(canvas->renderer.targetHeight, 360);
    EXPECT_FLOAT_EQ(top->absoluteSize.x, 256.0f);
    EXPECT_FLOAT_EQ(under->absolutePosition.x, 64.0f);
    // Blue spans x 192..448, red 256..512, y 108..252.
    EXPECT_EQ(At(320, 180), 'b');
    EXPECT_EQ(At(480, 180), 'r');
    EXPECT_EQ(At(200, 120), 'b');
    EXPECT_EQ(At(180, 180), '-');
    EXPECT_EQ(At(320, 260), '-');
}

// Canvases composite in descending Order, so the lowest lies on top; Order compares as a signed
// number, so a negative Order lies over 0 (picking gives it the same precedence).
TEST_F(RenderEngineGLCanvas, TheCanvasWithTheLowerOrderLiesOnTopNegativeOrdersIncluded) {
    Screen(160, 90);
    const struct {
        int first, second;
        char expected;
    } cases[] = {{3, 1, 'g'}, {1, 3, 'r'}, {0, -1, 'g'}, {-1, 0, 'r'}, {-5, 2, 'r'}};
    for (const auto& c : cases) {
        Canvas* red = MakeCanvas(c.first);
        Image(EntityOf(*red), Vector3(0, 0, 0), Vector2(50, 50), kRed);
        Canvas* green = MakeCanvas(c.second);
        Image(EntityOf(*green), Vector3(0, 0, 0), Vector2(50, 50), kGreen);
        Frame();
        EXPECT_EQ(At(80, 45), c.expected) << "red Order " << c.first << ", green Order " << c.second;
        EXPECT_EQ(red->renderer.sortKey, c.first);
        // The next case starts with no canvas on screen.
        red->SetActive(false);
        green->SetActive(false);
        Frame();
        EXPECT_EQ(At(80, 45), '-') << "inactive canvases are not drawn";
        canvases.clear();
    }
}

// Only the canvas entity's direct children are tested for their active flag: an inactive child
// hides its subtree, an inactive grandchild under an active child is still drawn. A child image
// under a parent image is offset by the parent's absolute position.
TEST_F(RenderEngineGLCanvas, AnInactiveDirectChildHidesItsSubtreeButAnInactiveGrandchildShows) {
    Screen(200, 100);
    Canvas* canvas = MakeCanvas(0);
    UIImage* parent = Image(EntityOf(*canvas), Vector3(-25, 0, 0), Vector2(10, 10), kRed);
    UIImage* child = Image(EntityOf(*parent), Vector3(50, 0, 0), Vector2(10, 10), kGreen);
    EntityOf(*child).object->active = false;
    Frame();
    EXPECT_EQ(At(50, 50), 'r') << "the parent at -50 pixels from the centre";
    EXPECT_EQ(At(150, 50), 'g') << "the inactive grandchild at the parent's offset plus 100 pixels";
    EXPECT_FLOAT_EQ(child->absolutePosition.x, 50.0f);

    EntityOf(*parent).object->active = false;
    Frame();
    EXPECT_EQ(At(50, 50), '-');
    EXPECT_EQ(At(150, 50), '-') << "the inactive direct child hides its whole subtree";
}

// The canvas's position offsets its direct children in pixels; an image's absolute z is its own
// z plus its parents' and stays the same from frame to frame.
TEST_F(RenderEngineGLCanvas, TheCanvasPositionOffsetsItsChildrenAndZDoesNotGrowFrameByFrame) {
    Screen(200, 100);
    Canvas* canvas = MakeCanvas(0, "<RectPosition x=\"40\" y=\"-20\" z=\"1\"/>");
    UIImage* image = Image(EntityOf(*canvas), Vector3(0, 0, 2), Vector2(10, 10), kBlue);
    UIImage* inner = Image(EntityOf(*image), Vector3(0, 0, 3), Vector2(5, 5), kGreen);
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_FLOAT_EQ(image->absolutePosition.z, 3.0f) << "frame " << frame;
        EXPECT_FLOAT_EQ(inner->absolutePosition.z, 6.0f) << "frame " << frame;
    }
    EXPECT_EQ(At(140, 30), 'g');
    EXPECT_EQ(At(132, 30), 'b');
    EXPECT_EQ(At(140, 34), 'b');
    EXPECT_EQ(At(100, 50), '-');
}

// Level elements: what the canvas writes it reads back; missing elements keep the field; a
// present element without its attribute gives false or 0; an invalid render mode or a size that
// is not positive is refused and the previous value stays.
TEST_F(RenderEngineGLCanvas, ElementsRoundTripAndBadValuesAreRefused) {
    Screen(64, 64);
    Handle<Entity> e = MakeEntity("Canvas");
    Canvas* canvas = ReadComponent<Canvas>(e, "Canvas", "<Component/>");
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->GetActive()) << "a canvas read without Active is active";
    EXPECT_EQ(canvas->order, 0) << "and has Order 0";
    EXPECT_NE(canvas->rendererSlot, -1);
    EXPECT_EQ(engine->GetRenderer(canvas->rendererSlot), &canvas->renderer);

    canvas->order = 7;
    canvas->renderMode = 1;
    canvas->size = Vector2(200, 50);
    canvas->position = Vector3(1, 2, 3);
    canvas->canvasActive = false;
    EXPECT_EQ(ComponentTest::WriteComponent(*canvas),
              "<Component Name=\"Canvas\"><Active value=\"false\"/><RenderMode value=\"1\"/><Order value=\"7\"/>"
              "<Size x=\"200\" y=\"50\"/><RectPosition x=\"1\" y=\"2\" z=\"3\"/></Component>");

    tinyxml2::XMLDocument document;
    auto read = [&](const char* xml) {
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        canvas->Deserialise(document.RootElement());
    };
    read("<Component><Active/><Order/></Component>");
    EXPECT_FALSE(canvas->canvasActive);
    EXPECT_EQ(canvas->order, 0) << "an Order element without a value gives 0";
    EXPECT_EQ(canvas->renderMode, 0) << "a missing RenderMode counts as 0";
    EXPECT_FLOAT_EQ(canvas->size.x, 200.0f) << "a missing Size keeps the size";

    canvas->renderMode = 1;
    {
        VeltraTest::StreamCapture capture;
        read("<Component><RenderMode value=\"2\"/><Order value=\"4\"/></Component>");
        EXPECT_EQ(capture.Stdout(), "Error: attempting to set canvas render mode to invalid value\n");
    }
    EXPECT_EQ(canvas->renderMode, 1) << "an invalid mode keeps the previous one";
    EXPECT_EQ(canvas->order, 4);

    const char* const refused[] = {"<Component><Size x=\"0\" y=\"100\"/></Component>",
                                   "<Component><Size x=\"100\"/></Component>",
                                   "<Component><Size x=\"-1\" y=\"-1\"/></Component>"};
    for (const char* xml : refused) {
        VeltraTest::ClearConsole();
        read(xml);
        EXPECT_FLOAT_EQ(canvas->size.x, 200.0f) << xml;
        EXPECT_FLOAT_EQ(canvas->size.y, 50.0f) << xml;
        EXPECT_NE(VeltraTest::ConsoleText().find("Canvas: a size of"), std::string::npos) << xml;
    }
    canvas->SetCanvasSize(Vector2(0, 0));
    EXPECT_FLOAT_EQ(canvas->size.x, 200.0f) << "scripts are refused the same way";

    // Destruction empties its slot in the renderer table.
    const int32_t slot = canvas->rendererSlot;
    VeltraTest::ReturnKeptEntities();
    EXPECT_EQ(engine->GetRenderer(slot), nullptr);
}

// Doubling the canvas size halves every element's size and offset on screen.
TEST_F(RenderEngineGLCanvas, DoublingTheCanvasSizeHalvesTheElements) {
    Screen(200, 100);
    Canvas* canvas = MakeCanvas(0);
    UIImage* image = Image(EntityOf(*canvas), Vector3(20, 10, 0), Vector2(10, 20), kRed);
    Frame();
    const Vector2 size = image->absoluteSize;
    const Vector3 at = image->absolutePosition;
    canvas->SetCanvasSize(Vector2(200, 200));
    Frame();
    EXPECT_FLOAT_EQ(image->absoluteSize.x, size.x / 2);
    EXPECT_FLOAT_EQ(image->absoluteSize.y, size.y / 2);
    EXPECT_FLOAT_EQ(image->absolutePosition.x, at.x / 2);
    EXPECT_FLOAT_EQ(image->absolutePosition.y, at.y / 2);
}

} // namespace

namespace {

// Lines are drawn at width 5 before the elements; a permanent line stays frame after frame, and
// a canvas with neither lines nor children leaves the camera's image as it was.
TEST_F(RenderEngineGLCanvas, APermanentLineIsFiveWideAndAnEmptyCanvasIsTransparent) {
    Screen(200, 100);
    Canvas* canvas = MakeCanvas(0);
    Frame();
    EXPECT_EQ(At(100, 50), '-');
    EXPECT_EQ(At(20, 20), '-');
    // A horizontal line along the middle of pixel row 50, 80 pixels long, under a blue image on its right half.
    canvas->AddLine(Vector3(-40, 0.5f, 0), Vector3(40, 0.5f, 0), VeltraMath::Vector4(0, 1, 0, 1),
                    VeltraMath::Vector4(0, 1, 0, 1), -1.0f);
    Image(EntityOf(*canvas), Vector3(25, 0, 0), Vector2(20, 20), kBlue);
    for (int frame = 0; frame < 2; ++frame) {
        Frame();
        EXPECT_EQ(At(80, 50), 'g') << "frame " << frame;
        EXPECT_EQ(At(80, 52), 'g') << "within half the width of 5";
        EXPECT_EQ(At(80, 48), 'g');
        EXPECT_EQ(At(80, 56), '-') << "beyond it";
        EXPECT_EQ(At(130, 50), 'b') << "the image lies over the line";
        EXPECT_EQ(At(40, 50), '-') << "past the line's end";
    }
    EXPECT_EQ(canvas->renderer.lines.size(), 1u);
}

// Kept: an entity carrying both an image and a text is walked by both walks, so its children are
// laid out and drawn twice; a half-transparent child then shows denser than under an image alone.
TEST_F(RenderEngineGLCanvas, ChildrenOfAnEntityWithAnImageAndATextAreDrawnTwice) {
    Screen(200, 100);
    Canvas* canvas = MakeCanvas(0);
    UIImage* plain = Image(EntityOf(*canvas), Vector3(-25, 0, 0), Vector2(10, 10), "r=\"0\" g=\"0\" b=\"0\" a=\"0\"");
    UIImage* both = Image(EntityOf(*canvas), Vector3(25, 0, 0), Vector2(10, 10), "r=\"0\" g=\"0\" b=\"0\" a=\"0\"");
    Handle<Entity> bothEntity = EntityOf(*both);
    // An invisible text where the image is; the child is offset by it (a text parent comes first).
    const std::string text = "<Component><Position x=\"25\" y=\"0\" z=\"0\"/><Text string=\".\"/>"
                             "<Font name=\"/Fonts/arial.fnt\"/><Color r=\"0\" g=\"0\" b=\"0\" a=\"0\"/></Component>";
    ASSERT_NE(ReadComponent<UIText>(bothEntity, "UIText", text), nullptr);
    const char* halfRed = "r=\"1\" g=\"0\" b=\"0\" a=\"0.35\"";
    Image(EntityOf(*plain), Vector3(0, 0, 1), Vector2(10, 10), halfRed);
    UIImage* doubled = Image(bothEntity, Vector3(0, 0, 1), Vector2(10, 10), halfRed);
    Frame();
    EXPECT_FLOAT_EQ(doubled->absolutePosition.x, 50.0f);
    EXPECT_FLOAT_EQ(bothEntity.object->GetComponent<UIText>()->absolutePosition.x, 50.0f);
    auto red = [&](int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, view->outputTarget);
        const std::vector<unsigned char> px = ReadPixel(x, y);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return static_cast<int>(px[0]);
    };
    const int once = red(50, 50), twice = red(150, 50);
    EXPECT_GT(once, 10) << "the child under the image alone shows";
    EXPECT_GT(twice, once + 10) << "the child under the image and text is drawn over itself";
}

} // namespace
