#pragma once
// The level file reader and the XML vector and string helpers that every component uses.
#include <string>

#include <tinyxml2.h>

#include "Scene/XmlUtils.h"
#include "VeltraMath.h"

namespace VeltraObject {

class Serialiser {
public:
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
};

} // namespace VeltraObject
