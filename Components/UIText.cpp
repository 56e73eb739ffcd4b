/*
 * Wraps a text into lines that fit its box, draws them with a distance-field font, and saves,
 * loads and edits the text and its style. Initialise makes the first lines, broken only at
 * newlines, because no box is known yet. Each frame NormaliseRect stores the canvas size,
 * ResolveRect derives the pixel scale and box from it and calls RewrapText, and Draw places the
 * resulting lines by alignment. Wrapping is skipped while its recorded inputs are unchanged, so
 * code that swaps the font must also clear wrapValid. One mesh is reused for all lines, and a
 * separate one does the measuring.
 */
#include "Components/UIText.h"

#include "Components/UIElementShared.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "Graphics/ShaderProgram.h"
#include "Scene/Entity.h"
#include "Scene/XmlUtils.h"

using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

// Joined without a separator, so a font name must start with its own slash: "Assets" +
// "/Fonts/arial.fnt".
const char kAssetRoot[] = "Assets";
const char kDefaultFont[] = "/Fonts/arial.fnt";

using UIElementShared::FloatAttribute;

// Returns false and leaves *out alone when the child element is missing, so a level that omits a
// setting keeps the current value.
bool ReadFloat(const tinyxml2::XMLElement* parent, const char* name, float* out) {
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    if (!e) return false;
    *out = FloatAttribute(e, "value");
    return true;
}

// Unlike a missing element, an element without a readable attribute does write: it stores 0.
bool ReadInt(const tinyxml2::XMLElement* parent, const char* name, const char* attribute, int32_t* out) {
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    if (!e) return false;
    *out = e->IntAttribute(attribute, 0);
    return true;
}

bool ReadBool(const tinyxml2::XMLElement* parent, const char* name, int* out) {
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    if (!e) return false;
    bool flag = false;
    // An element that is present but unreadable turns the flag off; only a missing element keeps
    // it.
    if (e->QueryBoolAttribute("value", &flag) != tinyxml2::XML_SUCCESS) flag = false;
    *out = flag ? 1 : 0;
    return true;
}

// The combo stores the entry's index as the alignment, so the order must match AlignX and AlignY:
// "Right" is entry 2 and kRight is 2.
const char* const kAlignX[] = {"Left", "Center", "Right"};
const char* const kAlignY[] = {"Top", "Middle", "Bottom"};

} // namespace

// Loads the default font at once, but lines stays empty until Initialise or a text setter wraps
// the text.
UIText::UIText() {
    typeName = "UIText";
    kind = kText;
    SetFontByName("");
}

void UIText::SetFontByName(const std::string& name) {
    font = FontCache::GetInstance()->LoadTextAtlas(std::string(kAssetRoot) + (name.empty() ? kDefaultFont : name));
    // The wrap check compares atlases by address only, and a new atlas could sit where a freed one
    // was, so the old wrap is dropped explicitly.
    wrapValid = false;
}

// Belongs after Deserialise, so that the mesh is created with the font the level chose and the
// first lines come from the loaded text.
void UIText::Initialise() {
    if (font) mesh.Create(*font);
    RewrapText();
}

// ResolveRect receives only the screen size, so the canvas size is kept here for its pixel scale.
// This call must therefore come first in each layout.
void UIText::NormaliseRect(float width, float height) {
    UIRenderComponent::NormaliseRect(width, height);
    canvasWidth = width;
    canvasHeight = height;
}

// Copies the authored values into the mesh and the box, then wraps. The mesh's size and scale and
// the box width must be set before RewrapText, which reads all of them.
void UIText::ResolveRect(int32_t screenWidth, int32_t screenHeight) {
    if (lines.empty()) return;
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    mesh.colour = colour;
    mesh.fontSize = fontSize;
    // Pixels per canvas unit: a screen 1600 wide over a canvas 800 wide gives 2. A canvas side of
    // 0 gives scale 0 instead of a division by zero.
    pixelScaleX = canvasWidth > 0.0f ? w / canvasWidth : 0.0f;
    pixelScaleY = canvasHeight > 0.0f ? h / canvasHeight : 0.0f;
    mesh.scaleX = pixelScaleX;
    mesh.scaleY = pixelScaleY;
    absolutePosition.z = position.z;
    // Scale widens the box, and so changes where lines break, but it does not enlarge the glyphs.
    boxWidth = relativeSize.x * w * scale.x;
    boxHeight = relativeSize.y * h * scale.y;
    absolutePosition.x = relativePosition.x * w;
    absolutePosition.y = relativePosition.y * h;
    mesh.style = style;
    // Earlier wraps ignored the box, and laidOut is not among the compared inputs, so matching
    // values could otherwise keep those unbounded lines.
    if (!laidOut) wrapValid = false;
    laidOut = true;
    RewrapText();
}

// Uses the drawing mesh's current font size and scales, so the result is in the same pixels as
// boxWidth.
float UIText::MeasureLine(const std::string& line) {
    if (!font) return 0.0f;
    // Measured on a mesh with no GL buffer: the width is the same as the drawing mesh's, and
    // nothing is uploaded for the intermediate lines.
    static TextMesh measure;
    // The static mesh serves every UIText, so the size and scales are set again before each
    // measurement.
    measure.fontSize = mesh.fontSize;
    measure.scaleX = mesh.scaleX;
    measure.scaleY = mesh.scaleY;
    measure.SetText(line, *font);
    return measure.lineWidth;
}

// Greedy wrap: characters are added one at a time and the line is cut as soon as it no longer
// fits. At 10 pixels a character and a box of 75, "hello big" grows to "hello bi" (80), is cut at
// the space into "hello", and goes on with "bi", giving "hello" and "big".
void UIText::WrapText(const std::string& source) {
    spareLines.clear();
    std::string current;
    // Before the first layout there is no box: only newlines break.
    const bool unbounded = !laidOut;
    for (char c : source) {
        if (c == '\n') {
            // Pushed even when empty, so two newlines in a row keep a blank line between them.
            spareLines.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
        if (unbounded) continue;
        const float width = MeasureLine(current);
        // The box must be strictly wider than the line: a line of exactly 80 pixels in a box of 80
        // is broken.
        if (boxWidth > width) continue;
        // Too wide: break at the last space, or before this character when there is none.
        const size_t space = current.rfind(' ');
        if (space != std::string::npos) {
            // The space itself is dropped, and the part after it starts the next line.
            spareLines.push_back(current.substr(0, space));
            current = current.substr(space + 1);
        } else {
            // The character just added moves to the next line: "big" in a box of 25, at 10 pixels
            // a character, gives "bi" and then "g".
            current.pop_back();
            spareLines.push_back(current);
            current.assign(1, c);
        }
    }
    // A text ending in a newline therefore gets no extra blank line, and an empty text gives no
    // lines at all.
    if (!current.empty()) spareLines.push_back(current);
    mesh.text = spareLines.empty() ? std::string() : spareLines.back();
}

void UIText::RewrapText() {
    // The lines depend only on these inputs; when none changed since the last wrap the result
    // would be the same lines, so the wrap is skipped.
    if (wrapValid && wrappedText == text && wrappedBoxWidth == boxWidth && wrappedScaleX == mesh.scaleX &&
        wrappedFontSize == mesh.fontSize && wrappedFont == font.get())
        return;
    WrapText(text);
    // Swapping hands the old lines' storage to spareLines, which the next wrap clears and fills
    // again.
    std::swap(spareLines, lines);
    wrappedText = text;
    wrappedBoxWidth = boxWidth;
    wrappedScaleX = mesh.scaleX;
    wrappedFontSize = mesh.fontSize;
    // A bare address used only for comparison; it does not keep the atlas alive.
    wrappedFont = font.get();
    wrapValid = true;
}

// Wraps at once, so GetLines matches the new text without waiting for a layout. The box and scale
// are those of the last layout.
void UIText::SetUITextText(const std::string& value) {
    text = value;
    RewrapText();
}

void UIText::AddUITextText(const std::string& value) {
    text += value;
    RewrapText();
}

// Finds the height of the block first, then the top of the block from the vertical alignment, then
// draws the lines downwards, since y points up.
void UIText::Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> program) {
    if (lines.empty() || !font) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font->textureId);
    program->SetVector4("Color", colour);
    program->SetFloat("width", style.width);
    program->SetFloat("edge", style.edge);
    program->SetInt("Outline", style.outline);
    program->SetVector3("OutlineColor", style.outlineColour);
    program->SetFloat("borderWidth", style.borderWidth);
    program->SetFloat("borderEdge", style.borderEdge);
    program->SetInt("DropShadow", style.dropShadow);
    program->SetFloat("shadowWidth", style.shadowWidth);
    program->SetFloat("shadowEdge", style.shadowEdge);
    program->SetVector3("shadowColor", style.shadowColour);
    program->SetVector3("shadowOffset", Vector3(style.shadowOffset.x, style.shadowOffset.y, 0.0f));

    // Line height in pixels: font size 24 at a vertical scale of 2 gives 48, so three lines make a
    // block of 144.
    const float t = static_cast<float>(fontSize) * pixelScaleY;
    const float v = static_cast<float>(lines.size()) * t;
    const float X = absolutePosition.x, Y = absolutePosition.y, Z = absolutePosition.z;
    float u = Y;
    // With Y = 0, a box 400 high and a block of 144, the start is 200 for top, 72 for middle and
    // -56 for bottom. An unknown mode, which a level file can hold, starts at Y itself.
    switch (alignmentY) {
    case kTop: u = Y + boxHeight / 2.0f; break;
    case kMiddle: u = Y + v / 2.0f; break;
    case kBottom: u = Y - boxHeight / 2.0f + v; break;
    default: break;
    }
    float y = u + 0.1f * t;
    for (const std::string& line : lines) {
        // Must come before lineWidth is read, because centring and right alignment need this
        // line's own width.
        mesh.SetText(line, *font);
        const float W = mesh.lineWidth;
        float x = X;
        // With X = 0, a box 300 wide and a line of 120, x is -150 for left, -60 for centre and 30
        // for right.
        switch (alignmentX) {
        case kLeft: x = X - boxWidth / 2.0f; break;
        case kCenter: x = X - W / 2.0f; break;
        case kRight: x = X + boxWidth / 2.0f - W; break;
        default: break;
        }
        mesh.x = x;
        mesh.y = y;
        mesh.z = Z;
        mesh.Draw(*program);
        y -= t;
    }
}

// Element and attribute names must match those Deserialise looks for, since it skips elements it
// does not find. Scale is not written here.
void UIText::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = UIElementShared::WriteRect(document, parent, "UIText", *this, colour);
    auto add = [&](const char* name, std::initializer_list<std::pair<const char*, float>> values) {
        return UIElementShared::AddFloats(document, component, name, values);
    };
    auto addValue = [&](const char* name, float value) { add(name, {{"value", value}}); };
    auto addInt = [&](const char* name, const char* attribute, int value) {
        tinyxml2::XMLElement* child = document.NewElement(name);
        child->SetAttribute(attribute, value);
        component->InsertEndChild(child);
    };
    auto addBool = [&](const char* name, int value) {
        tinyxml2::XMLElement* child = document.NewElement(name);
        // The comparison selects tinyxml2's bool overload, which writes "true" or "false";
        // ReadBool parses both.
        child->SetAttribute("value", value != 0);
        component->InsertEndChild(child);
    };
    tinyxml2::XMLElement* textElement = document.NewElement("Text");
    textElement->SetAttribute("string", text.c_str());
    component->InsertEndChild(textElement);
    addInt("FontSize", "value", fontSize);
    std::string fontName;
    if (font) {
        fontName = font->path;
        // SetFontByName puts the root in front again on loading, so it is removed here:
        // "Assets/Fonts/arial.fnt" is saved as "/Fonts/arial.fnt". Only a match at the very start
        // counts.
        if (fontName.rfind(kAssetRoot, 0) == 0) fontName.erase(0, std::strlen(kAssetRoot));
    }
    tinyxml2::XMLElement* fontElement = document.NewElement("Font");
    fontElement->SetAttribute("name", fontName.c_str());
    component->InsertEndChild(fontElement);
    addInt("AlignmentX", "mode", alignmentX);
    addInt("AlignmentY", "mode", alignmentY);
    addValue("DFWidth", style.width);
    addValue("DFEdge", style.edge);
    addBool("Outline", style.outline);
    addValue("DFBorderWidth", style.borderWidth);
    addValue("DFBorderEdge", style.borderEdge);
    add("OutlineColor", {{"r", style.outlineColour.x}, {"g", style.outlineColour.y}, {"b", style.outlineColour.z}});
    addBool("DropShadow", style.dropShadow);
    addValue("DFShadowWidth", style.shadowWidth);
    addValue("DFShadowEdge", style.shadowEdge);
    add("ShadowColor", {{"r", style.shadowColour.x}, {"g", style.shadowColour.y}, {"b", style.shadowColour.z}});
    add("ShadowOffset", {{"x", style.shadowOffset.x}, {"y", style.shadowOffset.y}});
}

// Overwrites only what the element contains. The lines are not rebuilt here but by the next
// RewrapText.
void UIText::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    UIElementShared::ReadRect(element, *this, colour);
    // A Text element without "string" is an empty text; a Font without "name" the default font.
    if (const auto* e = element->FirstChildElement("Text")) {
        const char* value = e->Attribute("string");
        text = value ? value : "";
    }
    ReadInt(element, "FontSize", "value", &fontSize);
    if (const auto* e = element->FirstChildElement("Font")) {
        const char* name = e->Attribute("name");
        SetFontByName(name ? name : "");
    }
    ReadInt(element, "AlignmentX", "mode", &alignmentX);
    ReadInt(element, "AlignmentY", "mode", &alignmentY);
    ReadFloat(element, "DFWidth", &style.width);
    ReadFloat(element, "DFEdge", &style.edge);
    ReadBool(element, "Outline", &style.outline);
    ReadFloat(element, "DFBorderWidth", &style.borderWidth);
    ReadFloat(element, "DFBorderEdge", &style.borderEdge);
    if (const auto* e = element->FirstChildElement("OutlineColor"))
        style.outlineColour = Vector3(FloatAttribute(e, "r"), FloatAttribute(e, "g"), FloatAttribute(e, "b"));
    ReadBool(element, "DropShadow", &style.dropShadow);
    ReadFloat(element, "DFShadowWidth", &style.shadowWidth);
    ReadFloat(element, "DFShadowEdge", &style.shadowEdge);
    if (const auto* e = element->FirstChildElement("ShadowColor"))
        style.shadowColour = Vector3(FloatAttribute(e, "r"), FloatAttribute(e, "g"), FloatAttribute(e, "b"));
    if (const auto* e = element->FirstChildElement("ShadowOffset"))
        style.shadowOffset = Vector2(FloatAttribute(e, "x"), FloatAttribute(e, "y"));
    // The text and font size were written directly, without the setters, so the next RewrapText
    // must not trust the old lines.
    wrapValid = false;
}

namespace {

// The text field: the buffer holds at most 255 characters and a terminator. A longer text (from
// a level file or a script) is shown cut and read-only, so that an edit cannot drop its tail.
bool TextField(const std::string& current, std::string* edited) {
    // Zero-filled and one larger than the limit, so the copied text is always terminated: a text
    // of 300 characters copies 255 and leaves the last byte 0.
    char buffer[UIText::kInspectorTextLimit + 1] = {};
    const size_t count = std::min(current.size(), UIText::kInspectorTextLimit);
    std::memcpy(buffer, current.data(), count);
    const bool tooLong = current.size() > UIText::kInspectorTextLimit;
    const ImGuiInputTextFlags flags = tooLong ? ImGuiInputTextFlags_ReadOnly : 0;
    const bool changed = ImGui::InputTextMultiline("Text", buffer, sizeof(buffer), ImVec2(0, 0), flags);
    if (tooLong) ImGui::TextUnformatted("Longer than 255 characters: edit it in the level file or a script.");
    // The buffer of an overlong text holds only its first part, so it is never handed back as an
    // edit.
    if (!changed || tooLong) return false;
    *edited = buffer;
    return true;
}

// The "Font" combo over the cache's font paths; true with the chosen path.
bool FontCombo(const UIText& first, std::string* chosen) {
    const std::string current = first.font ? first.font->path : std::string();
    bool picked = false;
    if (ImGui::BeginCombo("Font", current.c_str())) {
        for (const auto& [name, path] : FontCache::GetInstance()->GetFontPaths()) {
            if (ImGui::Selectable(path.c_str(), path == current)) {
                *chosen = path;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

// The cached atlas with that file path, or null.
std::shared_ptr<VeltraGraphics::TextAtlas> AtlasByPath(const std::string& path) {
    for (const auto& [name, atlas] : FontCache::GetInstance()->GetAtlases())
        if (atlas && atlas->path == path) return atlas;
    return nullptr;
}

// Applied to inspector input: 0 becomes 1 and 200 becomes 128.
int ClampFontSize(int value) { return std::clamp(value, 1, 128); }

} // namespace

// Most widgets write straight into the fields, which the next layout or draw picks up. Text and
// font go further, because they also affect the stored lines.
void UIText::DrawInspector() {
    ImGui::PushID("UI Text");
    ImGui::DragFloat3("Position", &position.x, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat2("Scale", &scale.x, 1.0f, 0.0f, 0.0f, "%.3f");
    if (ImGui::DragFloat2("Size", &size.x, 1.0f, 0.0f, 0.0f, "%.3f")) RewrapText();
    ImGui::DragFloat3("Rotation", &rotation.x, 1.0f, 0.0f, 0.0f, "%.3f");
    std::string edited;
    if (TextField(text, &edited)) SetUITextText(edited);
    ImGui::Text("Character");
    std::string chosen;
    if (FontCombo(*this, &chosen)) {
        // The combo returns a full path, so it is matched against the atlases directly;
        // SetFontByName would put the asset root in front of it.
        font = AtlasByPath(chosen);
        wrapValid = false;
        RewrapText();
    }
    int size_ = fontSize;
    if (ImGui::InputInt("Font Size", &size_, 1, 100)) {
        // The mesh takes over the new size in ResolveRect, so the lines follow at the next layout.
        fontSize = ClampFontSize(size_);
        RewrapText();
    }
    ImGui::Text("Paragraph");
    ImGui::Combo("Alignment", &alignmentX, kAlignX, 3);
    ImGui::Combo("AlignmentY", &alignmentY, kAlignY, 3);
    ImGui::ColorEdit4("Color", &colour.x);
    ImGui::DragFloat("DF Width", &style.width, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("DF Edge", &style.edge, 0.01f, 0.0f, 0.0f, "%.3f");
    // The style keeps its flags as integers for the shader, while ImGui needs a bool to edit,
    // hence the copy and the write back.
    bool outline = style.outline != 0;
    if (ImGui::Checkbox("Outline", &outline)) style.outline = outline ? 1 : 0;
    ImGui::DragFloat("Outline Width", &style.borderWidth, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("Outline Edge", &style.borderEdge, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::ColorEdit3("Outline Color", &style.outlineColour.x);
    bool shadow = style.dropShadow != 0;
    if (ImGui::Checkbox("Drop Shadow", &shadow)) style.dropShadow = shadow ? 1 : 0;
    ImGui::DragFloat("Shadow Width", &style.shadowWidth, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("Shadow Edge", &style.shadowEdge, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat2("Shadow Offset", &style.shadowOffset.x, 0.001f, 0.0f, 0.0f, "%.3f");
    ImGui::ColorEdit3("Shadow Color", &style.shadowColour.x);
    ImGui::PopID();
}

// Each widget works on a copy of the first text's value. Vectors are applied whole, so dragging
// only x also gives the other texts the first one's y and z.
void UIText::DrawMultiInspector(Selection& selection) {
    // The first text of the selection shows the values; an edit goes into every text.
    UIText* first = UIElementShared::FirstSelected<UIText>(selection);
    if (!first) return;
    auto each = [&](auto apply) { UIElementShared::EachSelected<UIText>(selection, apply); };
    ImGui::PushID("UI Text");
    Vector3 p = first->position;
    if (ImGui::DragFloat3("Position", &p.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIText& t) { t.position = p; });
    Vector2 k = first->scale;
    if (ImGui::DragFloat2("Scale", &k.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIText& t) { t.scale = k; });
    Vector2 s = first->size;
    if (ImGui::DragFloat2("Size", &s.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIText& t) { t.size = s; t.RewrapText(); });
    Vector3 r = first->rotation;
    if (ImGui::DragFloat3("Rotation", &r.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIText& t) { t.rotation = r; });
    std::string edited;
    if (TextField(first->text, &edited)) each([&](UIText& t) { t.SetUITextText(edited); });
    ImGui::Text("Character");
    std::string chosen;
    if (FontCombo(*first, &chosen)) {
        // Looked up once, then shared by all the selected texts.
        auto atlas = AtlasByPath(chosen);
        each([&](UIText& t) { t.font = atlas; t.wrapValid = false; t.RewrapText(); });
    }
    int fs = first->fontSize;
    if (ImGui::InputInt("Font Size", &fs, 1, 100)) {
        fs = ClampFontSize(fs);
        each([&](UIText& t) { t.fontSize = fs; t.RewrapText(); });
    }
    ImGui::Text("Paragraph");
    int ax = first->alignmentX;
    if (ImGui::Combo("Alignment", &ax, kAlignX, 3)) each([&](UIText& t) { t.alignmentX = ax; });
    int ay = first->alignmentY;
    if (ImGui::Combo("AlignmentY", &ay, kAlignY, 3)) each([&](UIText& t) { t.alignmentY = ay; });
    Vector4 c = first->colour;
    if (ImGui::ColorEdit4("Color", &c.x)) each([&](UIText& t) { t.colour = c; });
    // The style is edited as one copy and written back as a whole, so changing a single setting,
    // such as the edge, gives every selected text all of the first one's style.
    TextStyle st = first->style;
    bool changed = false;
    // The |= evaluates its right side every time, so each widget is drawn in every frame; a
    // short-circuiting || would skip the widgets after the first change.
    changed |= ImGui::DragFloat("DF Width", &st.width, 0.01f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::DragFloat("DF Edge", &st.edge, 0.01f, 0.0f, 0.0f, "%.3f");
    bool outline = st.outline != 0;
    if (ImGui::Checkbox("Outline", &outline)) { st.outline = outline ? 1 : 0; changed = true; }
    changed |= ImGui::DragFloat("Outline Width", &st.borderWidth, 0.01f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::DragFloat("Outline Edge", &st.borderEdge, 0.01f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::ColorEdit3("Outline Color", &st.outlineColour.x);
    bool shadow = st.dropShadow != 0;
    if (ImGui::Checkbox("Drop Shadow", &shadow)) { st.dropShadow = shadow ? 1 : 0; changed = true; }
    changed |= ImGui::DragFloat("Shadow Width", &st.shadowWidth, 0.01f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::DragFloat("Shadow Edge", &st.shadowEdge, 0.01f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::DragFloat2("Shadow Offset", &st.shadowOffset.x, 0.001f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::ColorEdit3("Shadow Color", &st.shadowColour.x);
    // Style does not affect where lines break, so no new wrap is requested.
    if (changed) each([&](UIText& t) { t.style = st; });
    ImGui::PopID();
}
