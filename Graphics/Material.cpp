/*
 * Uploads a material's colours and textures to a shader program, and keeps the table of shared
 * materials keyed by name. Loading a file parses it into a scratch material first and touches the
 * table only at the end, so a file that cannot be read changes nothing. The table works with a
 * second set recording which keys came from files, and the lookup made for imported models
 * consults both. Renderers hold the same objects as the table, which is why a reload writes into
 * the existing object and does not replace it.
 */
#include "Graphics/Material.h"

#include <GL/glew.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Core/AssetManager.h"
#include "Core/Console.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/Texture.h"
#include "Scene/Serialiser.h"
#include "Scene/XmlUtils.h"

namespace VeltraGraphics {

namespace {

// Ties a texture member of the material to its uniforms and texture unit; the member pointer lets
// one loop in Bind serve every map.
struct MapUniforms {
    std::shared_ptr<Texture> Material::*map;
    const char* sampler;
    const char* count;
    uint8_t unit;
};

// A map missing from this table is never uploaded, as with the opacity map. Units must stay
// distinct, or a later texture would displace an earlier one.
constexpr MapUniforms kMaps[] = {
    {&Material::diffuseMap, "InputMaterial.diffuseMap1", "InputMaterial.diffuseMapCount", 0},
    {&Material::specularMap, "InputMaterial.specularMap1", "InputMaterial.specularMapCount", 1},
    {&Material::normalMap, "InputMaterial.normalMap", "InputMaterial.normalMapCount", 2},
    {&Material::emissiveMap, "InputMaterial.emissiveMap", "InputMaterial.emissiveMapCount", 3},
};

} // namespace

void Material::Bind(const ShaderProgram& program) const {
    program.SetVector3("InputMaterial.ambient", ambient);
    program.SetVector4("InputMaterial.diffuse", diffuse);
    program.SetVector3("InputMaterial.specular", specular);
    program.SetVector3("InputMaterial.emissive", emissive);
    program.SetFloat("InputMaterial.shininess", shininess);
    for (const MapUniforms& m : kMaps) {
        const std::shared_ptr<Texture>& texture = this->*m.map;
        if (texture) {
            program.SetInt(m.sampler, m.unit);
            program.SetInt(m.count, 1);
            // An unbuilt texture prints its own message and binds nothing; the count stays 1.
            texture->Bind(m.unit);
        } else {
            // Uniform values persist in the program between draws, so the zero has to be written:
            // otherwise the count left by the previous material would still apply.
            program.SetInt(m.count, 0);
        }
    }
}

} // namespace VeltraGraphics

// Names differing only in case, such as "Metal" and "metal", count as equal here, although the
// cache keys them separately. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
bool CompareNamesCaseInsensitive(const std::string& a, const std::string& b) {
    std::string left = a, right = b;
    for (char& c : left) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : right) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return left < right;
}

namespace {

using VeltraGraphics::Material;
using VeltraGraphics::Texture;

// A map path names a file under the asset folder: not absolute, and no ".." component
// (either separator counts, so a path written for Windows is judged the same way).
bool StaysInAssetFolder(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false; // drive letter
    size_t start = 0;
    // Compares whole components, so "a..b" passes. For "a/../b" the first component spans 0 to 1,
    // the next 2 to 4 and equals "..", which refuses the path. Using <= also lets an empty last
    // component through the loop; start then becomes size + 1 and ends it.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// The map named by `element`'s "filepath"; untouched when the element or attribute is missing
// or the path is empty. A DDS file that fails leaves the map empty.
void ReadMap(const tinyxml2::XMLElement* materialElement, const char* elementName, const std::string& file,
             std::shared_ptr<Texture>* map) {
    std::string relative;
    if (!VeltraObject::Serialiser::ReadStringAttribute(materialElement, &relative, elementName, "filepath")) return;
    if (relative.empty()) return;
    // The path is judged as written in the file, before the root is prepended by plain
    // concatenation. An accepted path never begins with a separator, so the root has to bring its
    // own.
    if (!StaysInAssetFolder(relative)) {
        Console::GetInstance()->AddLine("Material " + file + ": " + elementName + " \"" + relative +
                                        "\" is outside the asset folder; the map is left empty.");
        return;
    }
    *map = TextureCache::GetInstance()->Load(AssetManager::GetInstance()->root + relative, 0, GL_LINEAR);
}

// The leading int of the "value" attribute of the first child `elementName`, as "%d" reads it.
bool ReadIntValue(const tinyxml2::XMLElement* parent, const char* elementName, int* out) {
    const tinyxml2::XMLElement* child = parent->FirstChildElement(elementName);
    if (!child) return false;
    const char* text = child->Attribute("value");
    if (!text) return false;
    // Parsing goes through a local, so the caller's default survives a missing or non-numeric
    // value; "1abc" still reads as 1.
    int value = 0;
    if (std::sscanf(text, "%d", &value) != 1) return false;
    *out = value;
    return true;
}

// The text between the last '/' and the last '.' after it; false without either.
bool StemAfterSlash(const std::string& path, std::string* stem) {
    // For "maps/brick.v2.material" the slash is at 4 and the last dot at 13, giving "brick.v2". A
    // dot found only in a folder name, as in "a.b/c", is rejected by the dot < slash test.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash) return false;
    *stem = path.substr(slash + 1, dot - slash - 1);
    return true;
}

} // namespace

std::shared_ptr<Material> MaterialCache::LoadMaterial(const std::string& path) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        Console::GetInstance()->AddLine("Material file " + path + " could not be read: " +
                                        (document.ErrorStr() ? document.ErrorStr() : "unknown error"));
        return nullptr;
    }
    const tinyxml2::XMLElement* element = document.RootElement();
    if (!element) {
        Console::GetInstance()->AddLine("Material file " + path + " holds no material element.");
        return nullptr;
    }

    // Starts from the class defaults, so on a reload an element that has been deleted from the
    // file returns to its default instead of keeping the cached value.
    Material working("Uninitialized Material");
    using VeltraObject::Serialiser;
    // The key is the "MaterialName" text; without it the key is empty and the name stays.
    std::string key;
    if (Serialiser::ReadStringAttribute(element, &key, "MaterialName", "name")) working.name = key;
    Serialiser::ReadVector3(element, &working.ambient, "ambient", "r", "g", "b");
    Serialiser::ReadVector4(element, &working.diffuse, "diffuse", "r", "g", "b", "a");
    Serialiser::ReadVector3(element, &working.specular, "specular", "r", "g", "b");
    Serialiser::ReadVector3(element, &working.emissive, "emissive", "r", "g", "b");
    XmlReadFloatValue(element, "shininess", &working.shininess);
    ReadMap(element, "diffuseMap", path, &working.diffuseMap);
    ReadMap(element, "specularMap", path, &working.specularMap);
    ReadMap(element, "normalMap", path, &working.normalMap);
    ReadMap(element, "emissiveMap", path, &working.emissiveMap);
    ReadIntValue(element, "renderingMode", &working.renderingMode);


    // Recorded before the lookup, so a material first made by Create also counts as file-backed
    // once a file with its key is loaded.
    fileKeys_.insert(key);
    auto found = materials_.find(key);
    if (found != materials_.end()) {
        // Same object, new values: every holder sees them at its next draw.
        Material& m = *found->second;
        m.ambient = working.ambient;
        m.diffuse = working.diffuse;
        m.specular = working.specular;
        m.emissive = working.emissive;
        m.shininess = working.shininess;
        m.diffuseMap = working.diffuseMap;
        m.specularMap = working.specularMap;
        m.normalMap = working.normalMap;
        m.emissiveMap = working.emissiveMap;
        m.renderingMode = working.renderingMode;
        return found->second;
    }
    auto material = std::make_shared<Material>(working);
    materials_.emplace(key, material);
    return material;
}

std::shared_ptr<Material> MaterialCache::Find(const std::string& name) const {
    auto found = materials_.find(name);
    return found == materials_.end() ? nullptr : found->second;
}

// Create does not record its keys in fileKeys_, so a "DefaultMaterial" made for one model stays
// hidden from the next, which then has to make its own.
std::shared_ptr<Material> MaterialCache::FindForModel(const std::string& name) const {
    // assimp's name for the material it makes up when a file gives none.
    static const std::string kImporterDefault = "DefaultMaterial";
    if (name.empty()) return nullptr;
    if (name == kImporterDefault && !fileKeys_.count(name)) return nullptr;
    return Find(name);
}

std::shared_ptr<Material> MaterialCache::Create(const std::string& name) {
    std::string unique = name;
    while (materials_.count(unique)) unique += '0';
    auto material = std::make_shared<Material>(unique);
    materials_.emplace(unique, material);
    return material;
}

// The stem is matched against keys that LoadMaterial takes from the "MaterialName" text, so an
// entry is found only where the two agree. Erasing drops just the cache's reference; other holders
// keep their material alive.
bool MaterialCache::Remove(const std::string& path) {
    std::string stem;
    if (!StemAfterSlash(path, &stem)) return false;
    fileKeys_.erase(stem);
    return materials_.erase(stem) > 0;
}

// Pointers to keys remain good while other entries are added, because unordered_map does not move
// its elements on a rehash. Names equal apart from case come out in no fixed order, since
// std::sort is not stable.
std::vector<const std::string*> MaterialCache::GetNames() const {
    std::vector<const std::string*> keys;
    keys.reserve(materials_.size());
    for (const auto& entry : materials_) keys.push_back(&entry.first);
    std::sort(keys.begin(), keys.end(),
              [](const std::string* a, const std::string* b) { return CompareNamesCaseInsensitive(*a, *b); });
    return keys;
}
