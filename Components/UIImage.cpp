/*
 * Places, draws, saves and loads a rectangular UI quad, and lets the editor change one image or a
 * whole selection. Each frame the authored position and size go through NormaliseRect, which makes
 * them fractions of the canvas, and then ResolveRect, which turns those fractions into screen
 * units. Draw takes its placement from that absolute result and adds rotation, colour and sprite.
 * Edits from scripts, levels and the inspector change the authored values, so a move shows only
 * after the next layout. The sprite is held as a shared texture but saved and picked by its name
 * in the texture cache.
 */
#include "Components/UIImage.h"

#include "Components/UIElementShared.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "Components/Canvas.h"
#include "Core/Console.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/Texture.h"
#include "Scene/Entity.h"
#include "Scene/XmlUtils.h"

using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

// Rotations are kept in degrees and the matrix takes radians: 90 * 0.017453292 is about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

using UIElementShared::FloatAttribute;

// "No Sprite" then every cached texture's name, sorted without regard to case.
std::vector<std::string> SpriteItems() {
    std::vector<std::string> names;
    for (const std::string* name : TextureCache::GetInstance()->GetNames()) names.push_back(*name);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // A byte above 127 can be a negative char, which tolower does not accept, hence the
            // cast to unsigned char first.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    // Inserted after the sort, which would otherwise move it away from the top.
    names.insert(names.begin(), "No Sprite");
    return names;
}

// The sprite combo; the chosen name, or null when nothing was chosen.
bool SpriteCombo(const std::string& current, std::string* chosen) {
    bool picked = false;
    const std::string shown = current.empty() ? "No Sprite" : current;
    if (ImGui::BeginCombo("Sprite", shown.c_str())) {
        for (const std::string& item : SpriteItems()) {
            if (ImGui::Selectable(item.c_str(), item == shown)) {
                *chosen = item;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

} // namespace

// A position.x of 100 on a canvas 800 wide gives 0.125. ResolveRect multiplies by the screen size,
// so the element keeps its share of the screen at any resolution.
void UIRenderComponent::NormaliseRect(float canvasWidth, float canvasHeight) {
    relativeSize.x = canvasWidth > 0.0f ? size.x / canvasWidth : 0.0f;
    relativeSize.y = canvasHeight > 0.0f ? size.y / canvasHeight : 0.0f;
    relativePosition.x = canvasWidth > 0.0f ? position.x / canvasWidth : 0.0f;
    relativePosition.y = canvasHeight > 0.0f ? position.y / canvasHeight : 0.0f;
}

namespace VeltraObject {

Canvas* FindCanvasInParents(const Component& component) {
    // A component not yet attached to an entity has no ancestors to search.
    if (!component.ownerEntity) return nullptr;
    Handle<Entity> handle = component.ownerEntity->GetParent();
    // A cycle cannot be built (SetParent refuses it), so the walk ends at the root.
    while (handle.object) {
        // Checked from the parent upwards, so with nested canvases the nearest one wins.
        if (Canvas* canvas = handle.object->GetComponent<Canvas>()) return canvas;
        handle = handle.object->GetParent();
    }
    return nullptr;
}

} // namespace VeltraObject

UIImage::UIImage() {
    typeName = "UIImage";
    kind = kImage;
}

UIImage::~UIImage() { sprite.reset(); }

void UIImage::RegisterProperties() { ComponentData::Set(properties, "rect.size", size); }

// A size.x of 200 on an 800 wide canvas is 0.25, which on a 1600 wide screen gives 400, or 800
// with scale.x at 2. Scale stretches the size only; the position ignores it.
void UIImage::ResolveRect(int32_t screenWidth, int32_t screenHeight) {
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    absoluteSize = Vector2(relativeSize.x * w * scale.x, relativeSize.y * h * scale.y);
    absolutePosition.x = relativePosition.x * w;
    absolutePosition.y = relativePosition.y * h;
    // Reset like a text's, so the parent's z the layout adds next is added once per frame.
    absolutePosition.z = position.z;
}

void UIImage::Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> program) {
    using VeltraMath::Matrix4x4;
    // The quad is scaled first, then turned, then moved, so an uneven size does not skew a rotated
    // image and the turn does not swing it around the screen origin. Only rotation.z takes part.
    const Matrix4x4 model = Matrix4x4::Translation(absolutePosition) *
                            Matrix4x4::Rotation(Vector3(0.0f, 0.0f, 1.0f), rotation.z * kDegreesToRadians) *
                            Matrix4x4::Scale(absoluteSize.x, absoluteSize.y, 1.0f);
    program->SetMatrix4("Model", model);
    program->SetVector4("Color", colour);
    program->SetInt("UseTexture", sprite ? 1 : 0);
    program->SetInt("TextureSampler", 0);
    if (sprite) sprite->Bind(0);
    glBindVertexArray(GetUIQuadVAO());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void UIImage::SetUIImageSpriteName(const std::string& name) {
    if (name.empty()) {
        sprite.reset();
        return;
    }
    // Find may give null for an unknown name. The image is then drawn in plain colour, and
    // Serialise writes an empty sprite name.
    sprite = TextureCache::GetInstance()->Find(name);
}

std::string UIImage::GetUIImageSpriteName() const { return sprite ? sprite->GetName() : std::string(); }

void UIImage::SetUIImageAbsolutePosition(float x, float y, float z) {
    position.z = z;
    Canvas* canvas = VeltraObject::FindCanvasInParents(*this);
    const int width = canvas ? canvas->renderer.targetWidth : 0;
    const int height = canvas ? canvas->renderer.targetHeight : 0;
    // A missing canvas counts as size 0, so this one test also guards the canvas pointer used
    // below.
    if (width <= 0 || height <= 0) {
        Console::GetInstance()->AddLine("SetUIImageAbsolutePosition: the image has no canvas above it; only z was set.");
        return;
    }
    // The inverse of the layout's scaling: x = 400 on a target 1600 wide with a canvas 800 wide
    // stores 200, which the layout turns back into 200 / 800 * 1600 = 400.
    position.x = x / static_cast<float>(width) * canvas->size.x;
    position.y = y / static_cast<float>(height) * canvas->size.y;
}

void UIImage::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = UIElementShared::WriteRect(document, parent, "UIImage", *this, colour);
    tinyxml2::XMLElement* clickableElement = document.NewElement("Clickable");
    clickableElement->SetAttribute("clickable", clickable);
    component->InsertEndChild(clickableElement);
    tinyxml2::XMLElement* spriteElement = document.NewElement("Sprite");
    spriteElement->SetAttribute("name", GetUIImageSpriteName().c_str());
    component->InsertEndChild(spriteElement);
}

void UIImage::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    UIElementShared::ReadRect(element, *this, colour);
    // A number, so "true" (written by bool attributes) must read as well: tinyxml2's bool
    // query takes "true"/"false" and integers.
    if (const auto* e = element->FirstChildElement("Clickable")) {
        bool flag = false;
        // Reached when the attribute is absent or cannot be read as a bool; any number but 0 then
        // counts as true.
        if (e->QueryBoolAttribute("clickable", &flag) != tinyxml2::XML_SUCCESS) flag = FloatAttribute(e, "clickable") != 0.0f;
        clickable = flag;
    }
    // With no Sprite element the current sprite stays, while an element without a name clears it.
    if (const auto* e = element->FirstChildElement("Sprite")) {
        const char* name = e->Attribute("name");
        SetUIImageSpriteName(name ? name : "");
    }
}

void UIImage::DrawInspector() {
    ImGui::PushID("UI Image");
    // ImGui writes three floats starting at x, so x, y and z must lie next to each other. Equal
    // minimum and maximum mean no limits.
    ImGui::DragFloat3("Position", &position.x, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat2("Size", &size.x, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat3("Rotation", &rotation.x, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat2("Scale", &scale.x, 1.0f, 0.0f, 0.0f, "%.3f");
    std::string chosen;
    if (SpriteCombo(GetUIImageSpriteName(), &chosen)) SetUIImageSpriteName(chosen);
    ImGui::ColorEdit4("Color", &colour.x);
    ImGui::Checkbox("Clickable", &clickable);
    ImGui::PopID();
}

void UIImage::DrawMultiInspector(Selection& selection) {
    // The first image of the selection shows the values; an edit goes into every image.
    UIImage* first = UIElementShared::FirstSelected<UIImage>(selection);
    if (!first) return;
    auto each = [&](auto apply) { UIElementShared::EachSelected<UIImage>(selection, apply); };
    ImGui::PushID("UI Image");
    // The widget edits a copy, which is applied only on a change. The whole vector is written, so
    // dragging x alone also gives every selected image the first one's y and z.
    Vector3 p = first->position;
    if (ImGui::DragFloat3("Position", &p.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIImage& i) { i.position = p; });
    Vector2 s = first->size;
    if (ImGui::DragFloat2("Size", &s.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIImage& i) { i.size = s; });
    Vector3 r = first->rotation;
    if (ImGui::DragFloat3("Rotation", &r.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIImage& i) { i.rotation = r; });
    Vector2 k = first->scale;
    if (ImGui::DragFloat2("Scale", &k.x, 1.0f, 0.0f, 0.0f, "%.3f")) each([&](UIImage& i) { i.scale = k; });
    std::string chosen;
    if (SpriteCombo(first->GetUIImageSpriteName(), &chosen)) each([&](UIImage& i) { i.SetUIImageSpriteName(chosen); });
    Vector4 c = first->colour;
    if (ImGui::ColorEdit4("Color", &c.x)) each([&](UIImage& i) { i.colour = c; });
    ImGui::PopID();
}
