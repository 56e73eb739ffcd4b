/*
 * Holds the parts of the mesh components' shared logic that need no component type: console
 * messages, ImGui combos, and the XML for the header, materials and outline. A save starts with
 * WriteHeader, whose returned element is what WriteMaterials and WriteOutline append to, so a null
 * from it must end the save. On load ReadMaterials fills the slot array only; the renderers see
 * the new materials once ApplyMaterials runs.
 */
#include "Components/MeshComponentShared.h"

#include <stdexcept>

#include "Core/Console.h"
#include "Graphics/MeshCache.h"

namespace MeshComponentShared {

void Report(const char* owner, const std::string& text) {
    Console::GetInstance()->AddLine(std::string(owner) + ": " + text);
}

bool ValidSlot(const char* owner, int slot) {
    // Accepts 0 and 31, refuses -1 and 32. SetMaterial asks this before it looks up the name, so a
    // bad slot prints a line and does not throw.
    if (slot >= 0 && slot < kMaxSlots) return true;
    Report(owner, "material slot " + std::to_string(slot) + " is refused; the slots are 0 to 31.");
    return false;
}

bool NameCombo(const char* label, const char* first, std::vector<std::string> names, const std::string& current,
               std::string* chosen) {
    // The list was passed by value, so the extra row does not reach the caller's names. Picking it
    // returns its own text, such as "No Mesh", which the caller's lookup has to handle.
    names.insert(names.begin(), first);
    bool picked = false;
    // An empty current name shows the first row's text as the preview. EndCombo belongs inside
    // this branch because ImGui allows it only after BeginCombo returned true.
    if (ImGui::BeginCombo(label, current.empty() ? first : current.c_str())) {
        for (const std::string& name : names) {
            if (ImGui::Selectable(name.c_str(), name == current)) {
                *chosen = name;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

bool MaterialCombo(int slot, const std::string& current, std::string* chosen) {
    bool picked = false;
    ImGui::PushID(slot);
    const std::string label = "Material" + std::to_string(slot);
    if (ImGui::BeginCombo(label.c_str(), current.c_str())) {
        // The cache hands out pointers to its names, so the chosen one is copied into the caller's
        // string.
        for (const std::string* name : MaterialCache::GetInstance()->GetNames()) {
            if (ImGui::Selectable(name->c_str(), *name == current)) {
                *chosen = *name;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return picked;
}

std::shared_ptr<VeltraGraphics::Material> FindMaterialOrThrow(const std::string& name) {
    std::shared_ptr<VeltraGraphics::Material> material = MaterialCache::GetInstance()->Find(name);
    // SetMaterial assigns the slot from this result, so a throw for an unknown name leaves the
    // slot's previous material in place.
    if (!material) throw std::out_of_range("invalid unordered_map<K, T> key");
    return material;
}

void ReportOversize(const char* owner, const VeltraGraphics::BaseMesh& mesh) {
    const size_t parts = mesh.parts.size();
    const size_t materials = mesh.materials.size();
    // Either count alone is enough: 32 parts and 33 materials are reported, 32 of each are not.
    // This only prints; TakeCounts does the capping.
    if (parts > static_cast<size_t>(kMaxSlots) || materials > static_cast<size_t>(kMaxSlots))
        Report(owner, "the model " + mesh.path + " has " + std::to_string(parts) + " parts and " +
                          std::to_string(materials) + " materials; only the first 32 of each are used.");
}

tinyxml2::XMLElement* WriteHeader(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const char* owner,
                                  bool visible, const std::string& path) {
    // sizeof counts the terminating zero, so the length compared is 7. The test comes before any
    // element is made, so a refused path, including an empty one, leaves the document unchanged.
    if (path.compare(0, sizeof kAssetRoot - 1, kAssetRoot) != 0) return nullptr;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", owner);
    parent->InsertEndChild(component);
    component->InsertEndChild(WriteBoolProperty(&document, "Visible", "value", visible));
    // The root is cut off: "Assets/Models/a.fbx" is saved as "Models/a.fbx".
    component->InsertEndChild(VeltraObject::Serialiser::AddElementWithAttribute(&document, "ModelFilePath", "Path",
                                                                                 path.substr(sizeof kAssetRoot - 1)));
    return component;
}

void WriteMaterials(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component,
                    const std::shared_ptr<VeltraGraphics::Material>* slots, int count) {
    tinyxml2::XMLElement* materials = document.NewElement("Materials");
    materials->SetAttribute("slots", static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
        tinyxml2::XMLElement* slot = document.NewElement(("Material" + std::to_string(i)).c_str());
        // An empty slot still gets its element, so a count of 3 gives Material0 to Material2
        // without gaps.
        slot->SetAttribute("name", slots[i] ? slots[i]->name.c_str() : "");
        materials->InsertEndChild(slot);
    }
    component->InsertEndChild(materials);
}

void WriteOutline(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component, const VeltraMath::Vector4& colour,
                  float thickness, bool castShadows) {
    component->InsertEndChild(
        VeltraObject::Serialiser::AddVector4Element(&document, colour, "OutlineColor", "r", "g", "b", "a"));
    tinyxml2::XMLElement* element = document.NewElement("OutlineThickness");
    VeltraObject::SetXmlFloatAttribute(element, "value", thickness);
    component->InsertEndChild(element);
    // Saved along with the outline because ReadOutline reads all three together.
    component->InsertEndChild(WriteBoolProperty(&document, "CastShadows", "value", castShadows));
}

int ReadMaterials(const char* owner, const tinyxml2::XMLElement* element,
                  std::shared_ptr<VeltraGraphics::Material>* slots) {
    const tinyxml2::XMLElement* materials = element->FirstChildElement("Materials");
    // -1 tells the caller there was no list at all, while an element without a "slots" attribute
    // gives 0.
    if (!materials) return -1;
    unsigned count = materials->UnsignedAttribute("slots", 0);
    // The count bounds the indices written into the caller's array of 32; a file naming 40 slots
    // is read as 32.
    if (count > static_cast<unsigned>(kMaxSlots)) {
        Report(owner, "a Materials element names " + std::to_string(count) + " slots; only 32 are read.");
        count = kMaxSlots;
    }
    for (const auto& [index, child] : VeltraObject::IndexedChildElements(materials, "Material", static_cast<int>(count))) {
        const char* name = child->Attribute("name");
        std::shared_ptr<VeltraGraphics::Material> material = MaterialCache::GetInstance()->Find(name ? name : "");
        if (material) slots[index] = material;
        else Report(owner, std::string("no material is named \"") + (name ? name : "") + "\"; slot " +
                               std::to_string(index) + " keeps its material.");
    }
    // Counts the slots the file names, including those whose material was not found.
    return static_cast<int>(count);
}

// Exact, component by component, so the smallest difference in alpha also makes two colours
// unequal.
bool SameColour(const VeltraMath::Vector4& a, const VeltraMath::Vector4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

} // namespace MeshComponentShared
