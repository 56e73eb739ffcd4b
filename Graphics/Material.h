#pragma once
// Surface parameters that the mesh renderers hand to the shaders, and the cache that owns them.
//
// Materials come from ".material" XML files (MaterialCache::LoadMaterial, from the asset scan)
// and from imported models (MaterialCache::Create, MaterialCache::Find). The cache keeps one
// reference to each material until MaterialCache::Remove or exit; renderers, models and mesh
// components hold the others. Reloading a file updates the cached object in place, so every
// holder sees the new values at its next draw.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Singleton.h"
#include "VeltraMath.h"

namespace VeltraGraphics {

class ShaderProgram;
class Texture;

class Material {
public:
    static constexpr int kOpaque = 0;
    static constexpr int kTransparent = 1;

    explicit Material(std::string name_ = std::string()) : name(std::move(name_)) {}

    // Uploads the colours and the four bound maps to `program`, which must be in use: each
    // map that is set goes to its unit (diffuse 0, specular 1, normal 2, emissive 3) with
    // its count uniform 1; an empty map sets its count to 0 and binds nothing.
    void Bind(const ShaderProgram& program) const;

    std::string name;
    VeltraMath::Vector3 ambient{0.1f, 0.1f, 0.1f};
    VeltraMath::Vector4 diffuse{1.0f, 1.0f, 1.0f, 1.0f}; // w is the opacity
    VeltraMath::Vector3 specular{1.0f, 1.0f, 1.0f};
    VeltraMath::Vector3 emissive{0.0f, 0.0f, 0.0f};
    float shininess = 32.0f;
    std::shared_ptr<Texture> diffuseMap;
    std::shared_ptr<Texture> specularMap;
    std::shared_ptr<Texture> normalMap;
    std::shared_ptr<Texture> emissiveMap;
    std::shared_ptr<Texture> opacityMap; // set by model import only; never bound
    int renderingMode = kOpaque;         // 0 opaque, 1 transparent
};

} // namespace VeltraGraphics

// The order of the resource caches' name lists: both names lowered with tolower, then compared
// as byte strings; true when `a` sorts before `b`.
bool CompareNamesCaseInsensitive(const std::string& a, const std::string& b);

// MaterialCache::GetInstance() -> MaterialCache* (made on first use, destroyed at exit).
class MaterialCache {
    VELTRA_SINGLETON(MaterialCache)

public:
    // Reads a material file. The material element is the document's root element (any XML
    // declaration or comment before it is passed over); its children "MaterialName",
    // "ambient", "diffuse", "specular", "emissive", "shininess", the four "...Map" elements
    // and "renderingMode" are each optional. The key is the "MaterialName" "name" attribute
    // (empty when missing). A key already cached is updated in place (name and opacity map
    // kept). Empty when the file cannot be read or holds no element, with a console line.
    // A map path is relative to the asset folder; one that is absolute or climbs out of it
    // ("..") is refused with a console line and the map stays empty.
    std::shared_ptr<VeltraGraphics::Material> LoadMaterial(const std::string& path);

    // Exact, case-sensitive name; empty when absent.
    std::shared_ptr<VeltraGraphics::Material> Find(const std::string& name) const;

    // The material a model's own material of this name resolves to, before it makes its own:
    // a material file or an earlier model of the same name wins. A name that says nothing about
    // which material is meant is not shared between models: the empty name never resolves, and
    // the importer's stand-in "DefaultMaterial" resolves only to a material file of that name.
    std::shared_ptr<VeltraGraphics::Material> FindForModel(const std::string& name) const;

    // A new default material under `name`, with '0' appended while the name is taken
    // (Metal, Metal0, Metal00, ...).
    std::shared_ptr<VeltraGraphics::Material> Create(const std::string& name);

    // Erases the entry keyed by the path's file stem (text between the last '/' and the last
    // '.'); false when the path has no '/' or no '.', or nothing was keyed so.
    bool Remove(const std::string& path);

    // Pointers to the cache's own key strings, sorted with CompareNamesCaseInsensitive. They
    // stay valid until the entry is removed.
    std::vector<const std::string*> GetNames() const;

    size_t Size() const { return materials_.size(); }

private:
    MaterialCache() = default;
    ~MaterialCache() = default;

    std::unordered_map<std::string, std::shared_ptr<VeltraGraphics::Material>> materials_;
    std::unordered_set<std::string> fileKeys_; // keys last read from a material file
};
