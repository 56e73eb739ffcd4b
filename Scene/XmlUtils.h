#pragma once
// Small XML helpers every component and the material loader share: a value as the
// attributes of a named child element. Numbers are written and read the same whatever the
// process locale is (a script may change it).
#include <string>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "VeltraMath.h"

namespace VeltraObject {

// Locale-independent float text, the same as tinyxml2's own "%.8g" form in the C locale.
std::string FormatXmlFloat(float value);
// Reads the leading float of `text` the way a "%f" scan does (leading spaces skipped, the
// scan stops at the first character that is not part of the number), in the C locale.
bool ParseXmlFloat(const char* text, float* out);
// A float attribute of `element`; false when missing or unparsable (`out` unchanged).
bool QueryXmlFloatAttribute(const tinyxml2::XMLElement* element, const char* name, float* out);
// Sets a float attribute in the locale-independent form.
void SetXmlFloatAttribute(tinyxml2::XMLElement* element, const char* name, float value);

// The children of `parent` named `prefix` followed by a decimal index from 0 below `count`
// ("AudioPair0", "Variable12"; no sign or leading zero), the first of each name, in index
// order. One pass over the children: the cost follows the elements present, not the count a
// file claims.
std::vector<std::pair<int, const tinyxml2::XMLElement*>> IndexedChildElements(const tinyxml2::XMLElement* parent,
                                                                              const char* prefix, int count);

} // namespace VeltraObject

// An element named `elementName` with one bool attribute written as 1 or 0; not inserted.
tinyxml2::XMLElement* WriteBoolProperty(tinyxml2::XMLDocument* document, const char* elementName,
                                        const char* attributeName, bool value);
// The first child `elementName` of `parent`: its "value" attribute as a bool (words and integers).
bool ReadBoolProperty(const tinyxml2::XMLElement* parent, bool* out, const char* elementName);
// The first child `elementName` of `parent`: the leading float of its "value" attribute.
bool XmlReadFloatValue(const tinyxml2::XMLElement* parent, const char* elementName, float* out);
