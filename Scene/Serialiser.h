#pragma once
// The level file reader and the XML vector and string helpers that every component uses.
//
// Level files: the document's first "Level" element is the root; each child element of it is
// one scene ("Name", "Bloom"); each "Entity" element of a scene is an entity ("Name", "Tag",
// "ComponentCount", "Status", "Layer") with its "Component" elements, made through the
// factory by the type name in their "Name" attribute, and its nested child "Entity" elements.
// A file that cannot be read, an unknown component type and an unusable "ComponentCount" are
// reported on the console and the level goes on without them.
#include <functional>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "Core/Singleton.h"
#include "Scene/Handle.h"
#include "Scene/XmlUtils.h"
#include "VeltraMath.h"

namespace VeltraObject {

class Serialiser {
    VELTRA_SINGLETON(Serialiser)
public:
    // Reads the level file at `path` into new scenes (the first argument is not used). A file
    // that cannot be opened or parsed returns tinyxml2's error and makes no scene; a document
    // without a "Level" element is an assertion failure.
    tinyxml2::XMLError DeserialiseEverything(const std::string& ignored, const std::string& path);
    // Reads one "Entity" element and its subtree into `scene`'s pending list.
    void DeserialiseEntity(tinyxml2::XMLElement* element, Handle<VeltraScene::Scene>& scene,
                           const Handle<Entity>& parent);

    // Records that loading does not use.
    struct Record {
        std::string first, second, third;
    };
    std::vector<Record> records;

    // --- XML helpers (no Serialiser state). Writers return a new element, not inserted
    // anywhere (the caller appends it), or null when the document makes none.
    static tinyxml2::XMLElement* AddElementWithAttribute(tinyxml2::XMLDocument* document, const std::string& elementName,
                                                         const std::string& attributeName, const std::string& value);
    static tinyxml2::XMLElement* AddVector3Element(tinyxml2::XMLDocument* document, const VeltraMath::Vector3& v,
                                                   const std::string& elementName, const std::string& xName,
                                                   const std::string& yName, const std::string& zName);
    static tinyxml2::XMLElement* AddVector4Element(tinyxml2::XMLDocument* document, const VeltraMath::Vector4& v,
                                                   const std::string& elementName, const std::string& xName,
                                                   const std::string& yName, const std::string& zName,
                                                   const std::string& wName);
    // Readers look at the first child named `elementName`; attributes are read in argument
    // order and stored as they are read, so a failed read keeps the ones before it.
    static bool ReadVector3(const tinyxml2::XMLElement* parent, VeltraMath::Vector3* out, const std::string& elementName,
                            const std::string& xName, const std::string& yName, const std::string& zName);
    static bool ReadVector4(const tinyxml2::XMLElement* parent, VeltraMath::Vector4* out, const std::string& elementName,
                            const std::string& xName, const std::string& yName, const std::string& zName,
                            const std::string& wName);
    static bool ReadStringAttribute(const tinyxml2::XMLElement* parent, std::string* out, const std::string& elementName,
                                    const std::string& attributeName);

private:
    Serialiser() = default;
    ~Serialiser() = default;

    std::string readingPath_; // the level file being read, for messages
};

} // namespace VeltraObject
