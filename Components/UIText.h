#pragma once
// A block of text on a canvas: wrapped into lines inside its box (a line breaks at its last
// space, inside a word only when the word alone is too wide), each line aligned left, centre or
// right, the block top, middle or bottom, drawn glyph by glyph with the distance-field
// "DebugFont" program. Every layout of its canvas re-wraps the text at the current box size.
//
// Level element: Position, Size, Rotation, Color, Text ("string"), FontSize ("value"),
// Font ("name", relative to the asset folder, e.g. "/Fonts/arial.fnt"), AlignmentX and
// AlignmentY ("mode"), DFWidth, DFEdge, Outline, DFBorderWidth, DFBorderEdge, OutlineColor,
// DropShadow, DFShadowWidth, DFShadowEdge, ShadowColor, ShadowOffset.
//
// A text with no font (a font path that names no cached atlas, from the inspector) lays out no
// glyphs: every character then has width 0, so lines break only at newlines, and nothing is
// drawn.
#include <memory>
#include <string>
#include <vector>

#include "Components/UIRenderComponent.h"
#include "Graphics/Text.h"
#include "Scene/Component.h"
#include "Scene/ComponentPool.h"

class UIText : public VeltraObject::Component, public UIRenderComponent {
public:
    enum AlignX : int32_t { kLeft = 0, kCenter = 1, kRight = 2 };
    enum AlignY : int32_t { kTop = 0, kMiddle = 1, kBottom = 2 };
    // The inspector's text field holds at most this many characters; a longer text is shown cut
    // to it and read-only, so the inspector never shortens it.
    static constexpr size_t kInspectorTextLimit = 255;

    UIText();
    ~UIText() override = default;

    void RegisterProperties() override {}
    void Initialise() override;
    void Start() override {}
    void Update(float) override {}
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;

    void NormaliseRect(float canvasWidth, float canvasHeight) override;
    void ResolveRect(int32_t screenWidth, int32_t screenHeight) override;
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> program) override;

    // Rebuilds the spare lines from `source`; callers swap them into lines (RewrapText does both).
    void WrapText(const std::string& source);
    void RewrapText();

    // Scripts.
    void SetUITextText(const std::string& value);
    void AddUITextText(const std::string& value);
    const std::string& GetUITextText() const { return text; }
    void SetUITextColor(const VeltraMath::Vector4& value) { colour = value; }
    VeltraMath::Vector4 GetUITextColor() const { return colour; }
    void SetUITextPosition(const VeltraMath::Vector3& value) { position = value; }
    VeltraMath::Vector3 GetUITextPosition() const { return position; }
    void SetUITextFontSize(int value) { fontSize = value; }
    int GetUITextFontSize() const { return fontSize; }
    void SetUITextSize(const VeltraMath::Vector2& value) { size = value; }
    VeltraMath::Vector2 GetUITextSize() const { return size; }
    void SetUITextRotation(const VeltraMath::Vector3& value) { rotation = value; }
    VeltraMath::Vector3 GetUITextRotation() const { return rotation; }
    // Loads "Assets" + name; an empty name selects "/Fonts/arial.fnt".
    void SetFontByName(const std::string& name);

    const std::vector<std::string>& GetLines() const { return lines; }

    // Fields, in this order.
    std::string text = "New Text";
    int32_t fontSize = 24;
    int32_t alignmentX = kLeft;
    int32_t alignmentY = kTop;
    VeltraMath::Vector4 colour{0.0f, 0.0f, 0.0f, 1.0f};
    TextStyle style;
    TextMesh mesh;
    std::shared_ptr<VeltraGraphics::TextAtlas> font;
    std::vector<std::string> lines;
    std::vector<std::string> spareLines;
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
    float canvasWidth = 100.0f;
    float canvasHeight = 100.0f;
    float pixelScaleX = 1.0f;
    float pixelScaleY = 1.0f;

private:
    // The line's width in pixels as the mesh lays it out (0 with no font).
    float MeasureLine(const std::string& line);
    // Inputs of the last wrap: a layout whose wrap would see the same inputs keeps the lines.
    std::string wrappedText;
    float wrappedBoxWidth = -1.0f;
    float wrappedScaleX = -1.0f;
    int32_t wrappedFontSize = -1;
    const VeltraGraphics::TextAtlas* wrappedFont = nullptr;
    bool wrapValid = false;
    // Set by the first layout; until then the text has no box.
    bool laidOut = false;
};
