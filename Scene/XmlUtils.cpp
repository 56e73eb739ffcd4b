#include "Scene/XmlUtils.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

namespace VeltraObject {

std::string FormatXmlFloat(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 8);
    return std::string(buffer, result.ptr);
}

bool ParseXmlFloat(const char* text, float* out) {
    if (!text) return false;
    const char* p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '+' || *p == '-') return false;
    const char* end = p + std::strlen(p);
    float value = 0.0f;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // A "%f" scan saturates to infinity or flushes to zero; so do we.
        if (result.ptr == p) return false;
        std::string_view span(p, static_cast<size_t>(result.ptr - p));
        size_t e = span.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < span.size() && span[e + 1] == '-';
        value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    } else if (result.ec != std::errc()) {
        return false;
    }
    *out = negative ? -value : value;
    return true;
}

bool QueryXmlFloatAttribute(const tinyxml2::XMLElement* element, const char* name, float* out) {
    if (!element) return false;
    const char* text = element->Attribute(name);
    if (!text) return false;
    return ParseXmlFloat(text, out);
}

void SetXmlFloatAttribute(tinyxml2::XMLElement* element, const char* name, float value) {
    element->SetAttribute(name, FormatXmlFloat(value).c_str());
}

std::vector<std::pair<int, const tinyxml2::XMLElement*>> IndexedChildElements(const tinyxml2::XMLElement* parent,
                                                                              const char* prefix, int count) {
    std::map<int, const tinyxml2::XMLElement*> byIndex;
    if (!parent || count <= 0) return {};
    const size_t prefixLength = std::strlen(prefix);
    for (const tinyxml2::XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* name = child->Name();
        if (std::strncmp(name, prefix, prefixLength) != 0) continue;
        const char* digits = name + prefixLength;
        const char* end = digits + std::strlen(digits);
        // Plain decimal only: "Variable01" and "Variable-0" are not "Variable1" and "Variable0".
        if (digits == end || !std::isdigit(static_cast<unsigned char>(*digits)) || (*digits == '0' && end - digits > 1))
            continue;
        int index = 0;
        const auto parsed = std::from_chars(digits, end, index);
        if (parsed.ec != std::errc() || parsed.ptr != end || index < 0 || index >= count) continue;
        byIndex.try_emplace(index, child);
    }
    return {byIndex.begin(), byIndex.end()};
}

} // namespace VeltraObject

tinyxml2::XMLElement* WriteBoolProperty(tinyxml2::XMLDocument* document, const char* elementName,
                                        const char* attributeName, bool value) {
    if (!document) return nullptr;
    tinyxml2::XMLElement* element = document->NewElement(elementName);
    if (!element) return nullptr;
    element->SetAttribute(attributeName, value ? 1 : 0);
    return element;
}

bool ReadBoolProperty(const tinyxml2::XMLElement* parent, bool* out, const char* elementName) {
    if (!parent) return false;
    const tinyxml2::XMLElement* child = parent->FirstChildElement(elementName);
    if (!child) return false;
    bool value = false;
    if (child->QueryBoolAttribute("value", &value) != tinyxml2::XML_SUCCESS) return false;
    *out = value;
    return true;
}

bool XmlReadFloatValue(const tinyxml2::XMLElement* parent, const char* elementName, float* out) {
    if (!parent) return false;
    const tinyxml2::XMLElement* child = parent->FirstChildElement(elementName);
    if (!child) return false;
    return VeltraObject::QueryXmlFloatAttribute(child, "value", out);
}
