// The Serialiser's XML vector and string helpers.
#include "Scene/Serialiser.h"

namespace VeltraObject {

// The document owns the new element's memory, so the caller must not delete it or use it after the
// document is gone. An empty value is still written, as an attribute with empty text.
tinyxml2::XMLElement* Serialiser::AddElementWithAttribute(tinyxml2::XMLDocument* document,
                                                          const std::string& elementName,
                                                          const std::string& attributeName, const std::string& value) {
    if (!document) return nullptr;
    tinyxml2::XMLElement* element = document->NewElement(elementName.c_str());
    if (!element) return nullptr;
    element->SetAttribute(attributeName.c_str(), value.c_str());
    return element;
}

// To read the vector back with ReadVector3, pass the same element and attribute names there;
// nothing here records them.
tinyxml2::XMLElement* Serialiser::AddVector3Element(tinyxml2::XMLDocument* document, const VeltraMath::Vector3& v,
                                                    const std::string& elementName, const std::string& xName,
                                                    const std::string& yName, const std::string& zName) {
    if (!document) return nullptr;
    tinyxml2::XMLElement* element = document->NewElement(elementName.c_str());
    if (!element) return nullptr;
    SetXmlFloatAttribute(element, xName.c_str(), v.x);
    SetXmlFloatAttribute(element, yName.c_str(), v.y);
    SetXmlFloatAttribute(element, zName.c_str(), v.z);
    return element;
}

// The same steps as AddVector3Element, with w written last, matching the order in which
// ReadVector4 reads.
tinyxml2::XMLElement* Serialiser::AddVector4Element(tinyxml2::XMLDocument* document, const VeltraMath::Vector4& v,
                                                    const std::string& elementName, const std::string& xName,
                                                    const std::string& yName, const std::string& zName,
                                                    const std::string& wName) {
    if (!document) return nullptr;
    tinyxml2::XMLElement* element = document->NewElement(elementName.c_str());
    if (!element) return nullptr;
    SetXmlFloatAttribute(element, xName.c_str(), v.x);
    SetXmlFloatAttribute(element, yName.c_str(), v.y);
    SetXmlFloatAttribute(element, zName.c_str(), v.z);
    SetXmlFloatAttribute(element, wName.c_str(), v.w);
    return element;
}

// The chain of && stops at the first attribute that fails. With *out at (9, 9, 9), x in the file
// as 1 and y missing, the result is false and *out is (1, 9, 9). A caller that needs all or
// nothing should read into a temporary. A null parent is accepted, but out must point to a vector
// once the element is found.
bool Serialiser::ReadVector3(const tinyxml2::XMLElement* parent, VeltraMath::Vector3* out,
                             const std::string& elementName, const std::string& xName, const std::string& yName,
                             const std::string& zName) {
    if (!parent) return false;
    // Looks at direct children only, not deeper descendants; when the name is repeated, the later
    // elements are ignored.
    const tinyxml2::XMLElement* e = parent->FirstChildElement(elementName.c_str());
    if (!e) return false;
    return QueryXmlFloatAttribute(e, xName.c_str(), &out->x) && QueryXmlFloatAttribute(e, yName.c_str(), &out->y) &&
           QueryXmlFloatAttribute(e, zName.c_str(), &out->z);
}

// Stops early in the same way as ReadVector3: if only w is missing, x, y and z have already been
// replaced when false is returned.
bool Serialiser::ReadVector4(const tinyxml2::XMLElement* parent, VeltraMath::Vector4* out,
                             const std::string& elementName, const std::string& xName, const std::string& yName,
                             const std::string& zName, const std::string& wName) {
    if (!parent) return false;
    const tinyxml2::XMLElement* e = parent->FirstChildElement(elementName.c_str());
    if (!e) return false;
    return QueryXmlFloatAttribute(e, xName.c_str(), &out->x) && QueryXmlFloatAttribute(e, yName.c_str(), &out->y) &&
           QueryXmlFloatAttribute(e, zName.c_str(), &out->z) && QueryXmlFloatAttribute(e, wName.c_str(), &out->w);
}

// Unlike the vector readers this one has no partial result: *out changes only when true is
// returned, so a default placed there beforehand survives a missing element or attribute.
bool Serialiser::ReadStringAttribute(const tinyxml2::XMLElement* parent, std::string* out,
                                     const std::string& elementName, const std::string& attributeName) {
    if (!parent) return false;
    const tinyxml2::XMLElement* e = parent->FirstChildElement(elementName.c_str());
    if (!e) return false;
    // Null means the attribute is absent. An attribute present with empty text is a success and
    // empties *out. The pointer refers to the document's memory, so the text is copied into the
    // string.
    const char* text = e->Attribute(attributeName.c_str());
    if (!text) return false;
    *out = text;
    return true;
}

} // namespace VeltraObject
