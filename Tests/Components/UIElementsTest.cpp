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

// Size in pixels of the canvas target in the GL tests. UIGL::SetUp hands it to the render engine,
// and Grab, At and the pixel loops index with the same numbers, so a change here also moves the
// pixel positions written into the tests. With 100 canvas units per side, one unit is 1.28 pixels
// across and 0.64 pixels up.
constexpr int kWidth = 128;
constexpr int kHeight = 64;

// The children go in as they are, without escaping, so they must already be well-formed elements.
std::string ImageXml(const std::string& children) { return "<Component Name=\"UIImage\">" + children + "</Component>"; }

// Without GL: images straight from their pool.
class UIImageTest : public ::testing::Test {
protected:
    // Google Test also runs this when a fatal assertion has left the test body early, so clean-up
    // belongs here and not at the end of a test.
    void TearDown() override { VeltraTest::ReturnKeptEntities(); }
};

// The layout runs in two steps: canvas units become shares of the canvas, then shares become
// pixels. First row by hand: 10 of 100 units on 1280 pixels is 128, 20 of 100 on 720 is 144, 25 of
// 100 is 320 to the right, and -50 of 100 is -360.
TEST_F(UIImageTest, LayoutFollowsTheCanvasUnitsAndScale) {
    struct Case {
        Vector3 position;
        Vector2 size, scale, canvas;
        // Expected results in pixels. The position is an offset from the screen's centre with y
        // upwards, which is why -360 is the lower edge of a 720-pixel screen.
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
        // NormaliseRect takes the canvas size and has to come before ResolveRect, which takes the
        // screen size and works from its result. In the last row 25 / 200 is 0.125, and 0.125 of
        // 1280 gives 160.
        image.NormaliseRect(c.canvas.x, c.canvas.y);
        image.ResolveRect(1280, 720);
        // The values have passed through divisions, so they are compared within a few units in the
        // last place, not bit for bit.
        EXPECT_FLOAT_EQ(image.absoluteSize.x, c.absSize.x);
        EXPECT_FLOAT_EQ(image.absoluteSize.y, c.absSize.y);
        EXPECT_FLOAT_EQ(image.absolutePosition.x, c.absPos.x);
        EXPECT_FLOAT_EQ(image.absolutePosition.y, c.absPos.y);
    }
}

// Resolving must assign z, not add to it. If the stale 40 were kept, the result would be 42, and
// nested images would climb a little further on each frame.
// NestedAbsoluteZIsTheSumUpTheTreeOnEveryFrame checks the same rule through the renderer's update.
TEST_F(UIImageTest, ResolveStartsTheAbsoluteZFromTheOwnZEveryTime) {
    UIImage image;
    image.position = Vector3(0, 0, 2);
    image.absolutePosition.z = 40.0f; // what an earlier frame's parent offset left
    image.NormaliseRect(100, 100);
    image.ResolveRect(1280, 720);
    EXPECT_EQ(image.absolutePosition.z, 2.0f);
}

// The fractions 0.5, 0.25 and 0.75 are exact in binary, so they can be compared with EXPECT_EQ and
// are written back in the same short form. A value such as 0.4 is written with more digits, as
// TextLevelElementRoundTrips shows.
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
    // Comparing the whole string also fixes the order of the elements. The writer fills in what
    // the input left out: y of Size, x and y of Rotation, and the complete Clickable element.
    EXPECT_EQ(WriteComponent(*image),
              "<Component Name=\"UIImage\"><Position x=\"1\" y=\"2\" z=\"3\"/><Size x=\"4\" y=\"0\"/>"
              "<Rotation x=\"0\" y=\"0\" z=\"90\"/><Color r=\"0.5\" g=\"0.25\" b=\"1\" a=\"0.75\"/>"
              "<Clickable clickable=\"true\"/><Sprite name=\"\"/></Component>");
    // This has to be a fatal check, because at() on the next line throws when the key is missing.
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
        // Start from the opposite value. A missing Clickable keeps what is there, so a reader that
        // ignored the attribute would otherwise pass whenever the old value happened to match.
        image->clickable = !c.clickable;
        image->Deserialise(document.RootElement());
        EXPECT_EQ(image->clickable, c.clickable) << c.attribute;
    }
}

// Turning pixels into canvas units needs a canvas. Without one, x and y keep their 7 and 8 and a
// message goes to the console, while z needs no conversion and is taken over as 5.
TEST_F(UIImageTest, AbsolutePositionWithoutACanvasSetsOnlyZ) {
    Handle<Entity> e = MakeEntity();
    UIImage* image = ReadComponent<UIImage>(e, "UIImage", ImageXml("<Position x=\"7\" y=\"8\" z=\"0\"/>"));
    ASSERT_NE(image, nullptr);
    // Emptied first, so that the message found below can only come from this call.
    VeltraTest::ClearConsole();
    image->SetUIImageAbsolutePosition(640, 100, 5);
    EXPECT_EQ(image->position.x, 7.0f);
    EXPECT_EQ(image->position.y, 8.0f);
    EXPECT_EQ(image->position.z, 5.0f);
    EXPECT_NE(VeltraTest::ConsoleText().find("no canvas above it"), std::string::npos) << VeltraTest::ConsoleText();
}

// An unknown name is not remembered: the sprite stays null, and the getter then returns an empty
// name, not the one that was asked for.
TEST_F(UIImageTest, SpriteNamesOfNoCachedTextureLeaveItUntextured) {
    UIImage image;
    image.SetUIImageSpriteName("nothing cached");
    EXPECT_EQ(image.sprite, nullptr);
    EXPECT_EQ(image.GetUIImageSpriteName(), "");
}

// Four floats per pixel, row after row. Pixel (32, 32) starts at (32 * 128 + 32) * 4 = 16512. Row
// 0 is the bottom row of the picture. Nothing checks the range, so x must lie in 0 to 127 and y in
// 0 to 63.
std::array<float, 4> At(const std::vector<float>& p, int x, int y) {
    const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}
// Covered pixels (alpha above a half) in a column range.
int CoveredIn(const std::vector<float>& p, int x0, int x1, int y0 = 0, int y1 = kHeight) {
    // Both ranges are half open: x1 and y1 are not counted. The comparison adds 1 or 0 for a
    // pixel, and a call without rows covers the full height.
    int n = 0;
    for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += At(p, x, y)[3] > 0.5f;
    return n;
}

// With GL: canvases, their renderer's target, and the made font.
class UIGL : public VeltraTest::GLTest {
protected:
    // The base fixture goes first because the rest builds on its GL set-up. Shaders and fonts must
    // be in place before a test makes its first canvas or text, and the engine needs the target's
    // size before the first renderer update.
    void SetUp() override {
        GLTest::SetUp();
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("Fonts");
        RenderEngine* engine = RenderEngine::GetInstance();
        engine->framebufferWidth = static_cast<float>(kWidth);
        engine->framebufferHeight = static_cast<float>(kHeight);
        // An exponent of 1 leaves colours unchanged, so pixels can be compared directly with the
        // colours given in the level elements.
        engine->gamma = 1.0f;
    }
    // Users go before what they use: first the entities, whose texts hold fonts from the cache,
    // then the font cache, and the base fixture's GL part last.
    void TearDown() override {
        VeltraTest::ReturnKeptEntities();
        FontCache::DestroyInstance();
        GLTest::TearDown();
    }
    // The entity is kept in canvasEntity_ so that tests can hang images and texts under it; a
    // second call replaces it. The extra elements go inside the Component element, as RectPosition
    // does in the nested z test.
    Canvas* MakeCanvas(const std::string& extra = "") {
        canvasEntity_ = MakeEntity("Canvas");
        return ReadComponent<Canvas>(canvasEntity_, "Canvas",
                                     "<Component><Active value=\"1\"/><Order value=\"0\"/>" + extra + "</Component>");
    }
    template <class T>
    T* Add(Handle<Entity> parent, const std::string& type, const std::string& children) {
        // The string serves as the entity's name, the component type and the element's Name, so it
        // must fit T. The entity joins its parent before the component is read. Passing another
        // component's ownerHandle as the parent builds a deeper tree.
        Handle<Entity> e = MakeEntity(type);
        parent.object->AddChild(e);
        return ReadComponent<T>(e, type, "<Component Name=\"" + type + "\">" + children + "</Component>");
    }
    // The canvas target, RGBA, rows from the bottom.
    std::vector<float> Grab(Canvas& canvas) {
        std::vector<float> pixels(static_cast<size_t>(kWidth * kHeight * 4));
        // Only the read binding is changed, and it goes back to 0 so that later reads do not hit
        // this canvas by accident. A row is 128 * 16 = 2048 bytes, a multiple of the default pack
        // alignment, so the rows lie in the vector without padding.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas.renderer.framebuffer);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixels;
    }
    // Set by MakeCanvas and used as the parent in Add; it has to be made before a test adds
    // anything to it.
    Handle<Entity> canvasEntity_;
};

// A tolerance of 0.02 is about five steps of an 8-bit channel. It lets rounding pass but still
// tells 0.25 from 0.5 in the blending check.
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
    // The rectangle's centre is at column 64 - 32 = 32, so it spans columns 6.4 to 57.6 and rows
    // 16 to 48. The samples (10, 20), (32, 5) and (100, 32) therefore lie just inside, below and
    // to the right of it. Outside, the target must still be fully transparent.
    const std::vector<float> p = Grab(*canvas);
    ExpectColour(At(p, 32, 32), {1, 0, 0, 1}, "centre");
    ExpectColour(At(p, 10, 20), {1, 0, 0, 1}, "inside");
    ExpectColour(At(p, 32, 5), {0, 0, 0, 0}, "below");
    ExpectColour(At(p, 100, 32), {0, 0, 0, 0}, "right half");

    // Its own z enters the absolute z; a green square at z 5 lies over it and is still drawn.
    Add<UIImage>(canvasEntity_, "UIImage", "<Position x=\"-25\" y=\"0\" z=\"5\"/><Size x=\"10\" y=\"10\"/>"
                                           "<Color r=\"0\" g=\"1\" b=\"0\" a=\"1\"/>");
    // The green square is 12.8 x 6.4 pixels around (32, 32). The centre sample must turn green,
    // while (10, 20) lies outside it and must still show the red image.
    canvas->renderer.Update();
    const std::vector<float> q = Grab(*canvas);
    ExpectColour(At(q, 32, 32), {0, 1, 0, 1}, "centre under the z 5 square");
    ExpectColour(At(q, 10, 20), {1, 0, 0, 1}, "outside the square");
}

// A 2 x 1 picture: green on the left, blue on the right (uncompressed 24-bit TGA, rows from the bottom).
void WriteSprite(const std::string& path) {
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
    const unsigned char pixels[6] = {0, 255, 0, 255, 0, 0}; // BGR
    // Binary mode writes the bytes unchanged where text mode could translate line ends. The
    // stream's destructor closes the file, so it is complete when the texture cache loads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
}

TEST_F(UIGL, SpriteImageIsTexturedAndTintedByItsColour) {
    WriteSprite("sprite.tga");
    // With nearest filtering the two texels do not blend: stretched over the 128 columns, the left
    // 64 are pure green and the right 64 pure blue, so samples at 16 and 112 are clear of the
    // seam.
    auto texture = TextureCache::GetInstance()->Load("sprite.tga", 1, GL_NEAREST);
    ASSERT_NE(texture, nullptr);
    Canvas* canvas = MakeCanvas();
    UIImage* image = Add<UIImage>(canvasEntity_, "UIImage",
                                  "<Position x=\"0\" y=\"0\" z=\"0\"/><Size x=\"100\" y=\"100\"/>"
                                  "<Color r=\"1\" g=\"1\" b=\"1\" a=\"1\"/><Sprite name=\"" + texture->GetName() + "\"/>");
    // The name in the level element must lead to the very texture that is already cached, not to a
    // second copy of it.
    ASSERT_EQ(image->sprite, texture);
    canvas->renderer.Update();
    std::vector<float> p = Grab(*canvas);
    ExpectColour(At(p, 16, 32), {0, 1, 0, 1}, "left texel");
    ExpectColour(At(p, 112, 32), {0, 0, 1, 1}, "right texel");

    // Changed on the component directly; the next update picks it up. Blue becomes 1 * 0.5 over
    // nothing = 0.5, and alpha 0.5 * 0.5 = 0.25.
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
    // One frame would not be enough: a sum carried over from the previous frame is right the first
    // time and wrong from the second on. Canvas 1 plus parent 2 is 3, and the child's own 4 makes
    // 7.
    for (int frame = 0; frame < 3; ++frame) {
        canvas->renderer.Update();
        EXPECT_EQ(parent->GetUIImageAbsolutePosition().z, 3.0f) << "frame " << frame;
        EXPECT_EQ(child->GetUIImageAbsolutePosition().z, 7.0f) << "frame " << frame;
        // x comes from the parent alone, 25 units or 32 pixels, as the child adds 0. y comes from
        // the child alone, 25 units or 16 pixels.
        EXPECT_FLOAT_EQ(child->GetUIImageAbsolutePosition().x, 32.0f);
        EXPECT_FLOAT_EQ(child->GetUIImageAbsolutePosition().y, 16.0f);
    }
}

TEST_F(UIGL, AbsolutePositionConvertsThroughTheCanvasAbove) {
    Canvas* canvas = MakeCanvas();
    UIImage* image = Add<UIImage>(canvasEntity_, "UIImage", "<Position x=\"0\" y=\"0\" z=\"0\"/>");
    canvas->renderer.Update();
    // The way back from pixels to units: 64 / 1.28 = 50 and -16 / 0.64 = -25. The image hangs
    // directly under the canvas, so no parent image's offset enters the sum.
    image->SetUIImageAbsolutePosition(64, -16, 5);
    EXPECT_FLOAT_EQ(image->position.x, 50.0f);
    EXPECT_FLOAT_EQ(image->position.y, -25.0f);
    EXPECT_EQ(image->position.z, 5.0f);
}


// A white text over the full canvas. The string is put into an attribute unescaped, so the tests
// write a line break as an entity. The level names the font from /Fonts, while the loaded font's
// path starts with Assets/Fonts.
std::string TextXml(const std::string& text, int alignX, int alignY, const std::string& extra = "") {
    return "<Position x=\"0\" y=\"0\" z=\"0\"/><Size x=\"100\" y=\"100\"/><Color r=\"1\" g=\"1\" b=\"1\" a=\"1\"/>"
           "<Text string=\"" + text + "\"/><FontSize value=\"20\"/><Font name=\"/Fonts/arial.fnt\"/>"
           "<AlignmentX mode=\"" + std::to_string(alignX) + "\"/><AlignmentY mode=\"" + std::to_string(alignY) + "\"/>" + extra;
}

// Width in pixels of a line as a text of font size 20 lays it out on the 128-pixel screen.
float LineWidth(const std::string& line) {
    // Measured with the real font, so the wrapping cases do not depend on fixed glyph widths. Font
    // size and scale must match what a layout on this screen uses; otherwise a box from BoxBetween
    // could fall on the wrong side of a break.
    TextMesh mesh;
    mesh.fontSize = 20;
    mesh.scaleX = mesh.scaleY = static_cast<float>(kWidth) / 100.0f;
    mesh.SetText(line, *FontCache::GetInstance()->LoadTextAtlas("Assets/Fonts/arial.fnt"));
    return mesh.lineWidth;
}

// The size x (canvas units) of a box whose width in pixels lies halfway between two widths.
float BoxBetween(float narrow, float wide) { return (narrow + wide) / 2.0f / static_cast<float>(kWidth) * 100.0f; }

TEST_F(UIGL, TextWrapsAtTheLastSpaceAndInsideWordsOnlyWhenTheyAreTooLong) {
    Canvas* canvas = MakeCanvas();
    UIText* text = Add<UIText>(canvasEntity_, "UIText", TextXml("Hi&#10;you", 0, 0));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->font, nullptr);
    ASSERT_GT(text->font->fontSize, 0);
    const std::vector<std::string> two{"Hi", "you"};
    EXPECT_EQ(text->GetLines(), two) << "the first wrap, before any layout, breaks at newlines";

    struct Case {
        std::string text;
        float boxX; // canvas units
        std::vector<std::string> lines;
    };
    // A box between the widths of "aa bb" and "aa bb c" holds the first but not one letter more.
    // With widths of 40 and 46 pixels it would be 43 pixels, or 33.6 units. The space at a break
    // is dropped, and a word without spaces is cut where it stops fitting. In the tiny box even
    // the first letter is too wide, so an empty line comes first.
    const Case cases[] = {
        {"Hi\nyou", 100.0f, {"Hi", "you"}},
        {"aa bb cc", BoxBetween(LineWidth("aa bb"), LineWidth("aa bb c")), {"aa bb", "cc"}},
        {"aa bb cc dd", BoxBetween(LineWidth("aa bb"), LineWidth("aa bb c")), {"aa bb", "cc dd"}},
        {"abcdef", BoxBetween(LineWidth("abc"), LineWidth("abcd")), {"abc", "def"}},
        {"abc", 0.01f, {"", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        text->size = Vector2(c.boxX, 100.0f);
        text->text = c.text; // a layout re-wraps a text changed directly too
        canvas->renderer.Update();
        EXPECT_EQ(text->GetLines(), c.lines) << c.text << " in " << c.boxX;
    }

    // A smaller font re-wraps the same text in the same box on the next layout.
    text->size = Vector2(BoxBetween(LineWidth("aa bb"), LineWidth("aa bb c")), 100.0f);
    text->text = "aa bb cc";
    canvas->renderer.Update();
    ASSERT_EQ(text->GetLines(), (std::vector<std::string>{"aa bb", "cc"}));
    text->fontSize = 10;
    canvas->renderer.Update();
    EXPECT_EQ(text->GetLines(), std::vector<std::string>{"aa bb cc"});
    // Going back to 20 must bring the two lines back, which shows that a wrap starts from the text
    // and not from the lines of the previous wrap.
    text->fontSize = 20;
    canvas->renderer.Update();
    EXPECT_EQ(text->GetLines(), (std::vector<std::string>{"aa bb", "cc"}));

    text->size = Vector2(0.01f, 100.0f);
    canvas->renderer.Update();
    // Setting the text wraps it at once, so the lines are empty without another update.
    text->SetUITextText("");
    EXPECT_TRUE(text->GetLines().empty());
    const float box = text->boxWidth;
    // A mark that no layout would produce: if the update laid out the empty text, it would
    // overwrite the -3. The real width is put back before AddUITextText, which wraps with whatever
    // boxWidth holds.
    text->boxWidth = -3.0f;
    canvas->renderer.Update();
    EXPECT_EQ(text->boxWidth, -3.0f) << "an empty text is not laid out";
    text->boxWidth = box;
    text->AddUITextText("x");
    EXPECT_EQ(text->GetLines(), (std::vector<std::string>{"", "x"})) << "wrapped at once, in the last (narrow) box";
}

TEST_F(UIGL, TextWithoutFontBreaksOnlyAtNewlinesAndDrawsNothing) {
    Canvas* canvas = MakeCanvas();
    UIText* text = Add<UIText>(canvasEntity_, "UIText", TextXml("one two&#10;three", 0, 0));
    // The font goes before the size and the text are set, so both the wrap in SetUITextText and
    // the one in the update run without it. Without glyph widths nothing can be measured, and even
    // a box of 1 unit does not split "one two".
    text->font = nullptr;
    text->size = Vector2(1, 100);
    text->SetUITextText("one two\nthree");
    canvas->renderer.Update();
    EXPECT_EQ(text->GetLines(), (std::vector<std::string>{"one two", "three"}));
    const std::vector<float> p = Grab(*canvas);
    EXPECT_EQ(CoveredIn(p, 0, kWidth), 0);
    EXPECT_EQ(WriteComponent(*text).find("<Font name=\"\"/>") != std::string::npos, true);
}

// Centre of the covered pixels.
Vector2 Centroid(const std::vector<float>& p) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(p, x, y)[3] > 0.5f) {
                sx += x;
                sy += y;
                ++n;
            }
    // No pixel covered: -1 lies below the smallest bound in the alignment cases, so an undrawn
    // text fails there and is not taken for a position.
    if (n == 0) return Vector2(-1, -1);
    return Vector2(static_cast<float>(sx / n), static_cast<float>(sy / n));
}

TEST_F(UIGL, TextAlignsLeftCentreRightAndTopMiddleBottom) {
    struct Case {
        int alignX, alignY;
        float xMin, xMax, yMin, yMax; // where the covered pixels' centre lies
    };
    // The column ranges 0-40, 52-76 and 88-128 and the row ranges 44-64, 22-42 and 0-20 do not
    // overlap, so a text with the wrong alignment cannot pass. They are wide enough not to depend
    // on exact glyph shapes. Rows count from the bottom, so the top is the highest range.
    const Case cases[] = {
        {0, 0, 0, 40, 44, 64},  {1, 0, 52, 76, 44, 64},  {2, 0, 88, 128, 44, 64},
        {0, 1, 0, 40, 22, 42},  {0, 2, 0, 40, 0, 20},    {1, 1, 52, 76, 22, 42},
    };
    for (const Case& c : cases) {
        Canvas* canvas = MakeCanvas();
        Add<UIText>(canvasEntity_, "UIText", TextXml("Abc", c.alignX, c.alignY));
        canvas->renderer.Update();
        const Vector2 centre = Centroid(Grab(*canvas));
        EXPECT_GE(centre.x, c.xMin) << c.alignX << "," << c.alignY;
        EXPECT_LE(centre.x, c.xMax) << c.alignX << "," << c.alignY;
        EXPECT_GE(centre.y, c.yMin) << c.alignX << "," << c.alignY;
        EXPECT_LE(centre.y, c.yMax) << c.alignX << "," << c.alignY;
        // Returned inside the loop, so that the six canvases do not pile up until TearDown.
        VeltraTest::ReturnKeptEntities();
    }
}

TEST_F(UIGL, OutlineAndDropShadowColourThePixelsAroundTheGlyphs) {
    // Pixels of the outline's or the shadow's colour (red or blue, not the white glyph).
    auto count = [](const std::vector<float>& p, int channel) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto c = At(p, x, y);
                const float other = channel == 0 ? c[1] : c[0];
                // Red is compared with green, and blue with red. A white pixel has equal channels
                // and 1 > 1.3 fails, while pure red gives 1 > 0.3 and counts. The low alpha limit
                // lets soft edges in.
                n += c[3] > 0.3f && c[static_cast<size_t>(channel)] > other + 0.3f;
            }
        return n;
    };
    const std::string big = "<FontSize value=\"50\"/>";
    Canvas* canvas = MakeCanvas();
    UIText* text = Add<UIText>(canvasEntity_, "UIText", TextXml("Wo", 1, 1) + big);
    canvas->renderer.Update();
    const std::vector<float> plain = Grab(*canvas);
    ASSERT_GT(CoveredIn(plain, 0, kWidth), 50);
    // The plain text must give zero for both colours; only then do the later counts belong to the
    // outline and the shadow.
    EXPECT_EQ(count(plain, 0), 0);
    EXPECT_EQ(count(plain, 2), 0);

    text->style.outline = 1;
    text->style.outlineColour = Vector3(1, 0, 0);
    canvas->renderer.Update();
    const std::vector<float> outlined = Grab(*canvas);
    EXPECT_GT(count(outlined, 0), 20) << "a red rim around the glyphs";
    EXPECT_GT(CoveredIn(outlined, 0, kWidth), CoveredIn(plain, 0, kWidth)) << "the outline covers more";

    // The outline is switched off first, so the blue pixels are measured with the shadow as the
    // only effect.
    text->style.outline = 0;
    text->style.dropShadow = 1;
    text->style.shadowColour = Vector3(0, 0, 1);
    text->style.shadowOffset = Vector2(0.01f, 0.01f);
    canvas->renderer.Update();
    const std::vector<float> shadowed = Grab(*canvas);
    EXPECT_GT(count(shadowed, 2), 20) << "a blue shadow beside the glyphs";
}

TEST_F(UIGL, TextLevelElementRoundTrips) {
    Canvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    UIText* text = Add<UIText>(canvasEntity_, "UIText",
                               TextXml("Hello", 2, 1, "<Outline value=\"true\"/><OutlineColor r=\"1\" g=\"0.5\" b=\"0\"/>"
                                                      "<DropShadow value=\"1\"/><ShadowOffset x=\"0.01\" y=\"-0.02\"/>"
                                                      "<DFWidth value=\"0.4\"/>"));
    EXPECT_EQ(text->alignmentX, 2);
    EXPECT_EQ(text->alignmentY, 1);
    // The two switches are given as "true" and as "1" on purpose; both spellings must read as 1.
    EXPECT_EQ(text->style.outline, 1);
    EXPECT_EQ(text->style.dropShadow, 1);
    EXPECT_FLOAT_EQ(text->style.width, 0.4f);
    EXPECT_FLOAT_EQ(text->style.shadowOffset.y, -0.02f);
    const std::string written = WriteComponent(*text);
    EXPECT_NE(written.find("<Text string=\"Hello\"/><FontSize value=\"20\"/><Font name=\"/Fonts/arial.fnt\"/>"
                           "<AlignmentX mode=\"2\"/><AlignmentY mode=\"1\"/><DFWidth value=\"0.40000001\"/>"),
              std::string::npos)
        << written;
    Handle<Entity> other = MakeEntity("Copy");
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(written.c_str()), tinyxml2::XML_SUCCESS);
    // A second component is read from the written text and written again. Equal strings show that
    // nothing the writer puts out is lost or altered on the way back in, including 0.4 with its
    // extra digits.
    Factory::GetInstance()->DeserialiseComponent(document.RootElement(), "UIText", other);
    UIText* copy = other.object->GetComponent<UIText>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(WriteComponent(*copy), written);

    tinyxml2::XMLDocument bare;
    ASSERT_EQ(bare.Parse("<Component><Text/><Font/></Component>"), tinyxml2::XML_SUCCESS);
    // Read into the component that still holds "Hello", so the empty text has to replace an old
    // value and cannot just be an untouched default.
    copy->Deserialise(bare.RootElement());
    EXPECT_EQ(copy->text, "") << "a Text without string is empty";
    ASSERT_NE(copy->font, nullptr);
    EXPECT_EQ(copy->font->path, "Assets/Fonts/arial.fnt") << "a Font without name is the default font";
}

// Timed lines on the frame timer's clock.
class UITimedLines : public UIGL {
protected:
    // The manual clock must be in place before the timer is made anew and begins its first frame;
    // otherwise the timer's start would come from a different clock than its later readings.
    void SetUp() override {
        UIGL::SetUp();
        Veltra::ManualClock::Use();
        FrameTimer::DestroyInstance();
        FrameTimer::GetInstance()->BeginFirstFrame();
    }
    // The timer that ran on the manual clock is destroyed before that clock is taken away.
    void TearDown() override {
        UIGL::TearDown();
        FrameTimer::DestroyInstance();
        Veltra::SetClockForTests(nullptr);
    }
    // One frame after `ms` milliseconds: the timer's frame, then the canvas update.
    std::vector<float> Frame(Canvas& canvas, double ms) {
        // The clock moves before StartFrame reads it, and the update comes after both; in any
        // other order the lines would be aged with the time of the frame before.
        Veltra::ManualClock::AdvanceMs(ms);
        FrameTimer::GetInstance()->StartFrame();
        canvas.renderer.Update();
        return Grab(canvas);
    }
};

TEST_F(UITimedLines, LinesLiveTheirLifetimeAndTimedOnesAreDroppedAfterALongGap) {
    Canvas* canvas = MakeCanvas();
    const Vector4 green(0, 1, 0, 1);
    // The lines span columns 4 to 124, so columns 10 to 117 lie within them. Three rows are
    // searched because a line on a pixel edge may be drawn in either neighbouring row; 50 of the
    // 324 pixels are enough.
    auto lineAt = [](const std::vector<float>& p, int y) { return CoveredIn(p, 10, 118, y - 1, y + 2) > 50; };
    // Rows 48, 32 and 16 of the target: y = 16, 0 and -16 from the centre.
    canvas->AddLine(Vector3(-60, 16, 0), Vector3(60, 16, 0), green, green, 0.0f);   // one frame
    canvas->AddLine(Vector3(-60, 0, 0), Vector3(60, 0, 0), green, green, 0.1f);     // 0.1 s
    canvas->AddLine(Vector3(-60, -16, 0), Vector3(60, -16, 0), green, green, -1.0f); // permanent

    std::vector<float> p = Frame(*canvas, 16);
    EXPECT_TRUE(lineAt(p, 48) && lineAt(p, 32) && lineAt(p, 16)) << "all three on the first frame";
    p = Frame(*canvas, 16);
    EXPECT_FALSE(lineAt(p, 48)) << "lifetime 0: one update";
    EXPECT_TRUE(lineAt(p, 32));
    p = Frame(*canvas, 16);
    EXPECT_TRUE(lineAt(p, 32)) << "0.032 s elapsed of 0.1";
    // A long frame: the pending timed line is dropped undrawn, the permanent one stays.
    p = Frame(*canvas, 80);
    EXPECT_FALSE(lineAt(p, 32)) << "more than 0.05 s after the previous update";
    EXPECT_TRUE(lineAt(p, 16));
    p = Frame(*canvas, 16);
    // Short frames again: a dropped line must not come back.
    EXPECT_FALSE(lineAt(p, 32));
    EXPECT_TRUE(lineAt(p, 16)) << "a permanent line survives any gap";
}

}  // namespace
}  // namespace ComponentTest
