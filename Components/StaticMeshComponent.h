#pragma once
// Draws an imported model at its entity's transform: one StaticMeshRenderer per part of the
// model, registered in the render engine's table, each with its material, outline settings and
// owner. 32 material slots can replace the model's own materials by name.
//
// Level element (written only for a model under "Assets/"): Visible (value), ModelFilePath
// (Path, relative to the asset folder), Materials (slots; children Material0, Material1, ...
// with name), OutlineColor (r, g, b, a), OutlineThickness (value), CastShadows (value).
//
// Limits and bad input: a model has at most 32 parts and 32 materials; a larger model draws
// its first 32 parts with its first 32 materials (with a console line), and a part whose
// material index is 32 or more draws without a material. A new model empties the slots past its
// own materials, so nothing of the previous model's materials stays behind. A slot index outside 0..31 from a
// file or a script is refused with a console line. A material name that names no material is
// a console line in a level file (the slot stays as it was) and the material lookup's
// std::out_of_range ("invalid unordered_map<K, T> key") from SetStaticMeshMaterial. A model
// path is taken relative to the asset folder with '\' read as '/'; one that climbs out of it
// ("..") is refused with a console line and the component has no mesh.
#include <memory>
#include <string>

#include "Graphics/StaticMeshRenderer.h"
#include "Scene/Component.h"

namespace VeltraGraphics {
class BaseMesh;
class Material;
}

class StaticMeshComponent : public VeltraObject::Component {
public:
    static constexpr int kMaxParts = 32;
    static constexpr int kMaxMaterials = 32;
    using MeshPtr = std::shared_ptr<VeltraGraphics::BaseMesh>;

    StaticMeshComponent();
    ~StaticMeshComponent() override;

    void RegisterProperties() override {}
    // The owner handle into all 32 renderers.
    void Initialise() override;
    void Start() override {}
    void Update(float) override {}
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;
    bool Equals(const VeltraObject::Component& other) const override;

    // Mesh operations.
    void AssignMesh(const MeshPtr& newMesh);
    void SetMesh(const MeshPtr& newMesh);
    void ClearMesh();
    void UnregisterRenderers();
    void ApplyMaterials();

    // Scripts.
    void SetStaticMesh(const std::string& name);
    void SetStaticMeshMaterial(const std::string& materialName, int slot);
    std::string GetStaticMeshName() const;
    std::string GetStaticMeshMaterialName(int slot) const;
    int GetMaterialCount() const { return materialCount; }
    VeltraMath::Vector3 GetMeshCenter() const;
    void SetStaticMeshOutline(bool value);
    bool GetStaticMeshOutline() const { return outline; }
    void SetStaticMeshOutlineColor(const VeltraMath::Vector4& colour);
    void StaticMeshSetVisible(bool value) { visible = value; }

    // The model's file path, or "" without a mesh.
    std::string ModelPath() const;
    // The path a level file's ModelFilePath names, as the mesh cache is asked for it
    // ("Assets/" + path, '\' as '/'); empty, with a console line, for one that climbs out.
    static std::string ResolveModelPath(const std::string& path);

    // Fields, in this order.
    bool visible = true;
    bool castShadows = true;
    bool outline = false;
    VeltraMath::Vector4 outlineColour{1.0f, 0.8f, 0.0f, 1.0f};
    float outlineThickness = 1.0f;
    MeshPtr mesh;
    int partCount = 0;
    int materialCount = 0;
    StaticMeshRenderer renderers[kMaxParts];
    int32_t rendererSlots[kMaxParts];
    std::shared_ptr<VeltraGraphics::Material> materialSlots[kMaxMaterials];
};

// The scene's submission: a visible component with a mesh submits its renderer slots in order.
void SubmitStaticMesh(StaticMeshComponent& component);
