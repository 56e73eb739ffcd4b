#include "Scene/XmlUtils.h"

#include <locale.h>
#include <stdlib.h>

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

namespace {
// The C locale, for the few forms the C library reads for us.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
} // namespace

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
    float value = 0.0f;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // A "%f" scan reads hexadecimal floats too ("0x1.8p3"). Once it has taken the "0x" it
        // needs a hex digit or the point, so a bare "0x" reads nothing (and "0x." reads 0).
        const char* digits = p + 2;
        if (!IsHexDigit(digits[0]) && digits[0] != '.') return false;
        if (!CLocale()) return false;
        value = strtof_l(p, nullptr, CLocale());
        *out = negative ? -value : value;
        return true;
    }
    const char* end = p + std::strlen(p);
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // A "%f" scan saturates a huge value to infinity and flushes a tiny one to zero. Which of
        // the two it is depends on the value, not on how its exponent is written (a long mantissa
        // with a negative exponent can still be huge), so the C library decides, in the C locale.
        if (result.ptr == p) return false;
        if (!CLocale()) return false;
        const std::string span(p, static_cast<size_t>(result.ptr - p));
        value = strtof_l(span.c_str(), nullptr, CLocale());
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
