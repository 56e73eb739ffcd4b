// The XML number and vector readers. The input is read twice: as the text of one attribute value
// (checked against a "%f" scan in the C locale, which the float reader stands in for), and as an
// XML document whose root and its children are read with every reader.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tinyxml2.h>

#include "FuzzSupport.h"
#include "Scene/Serialiser.h"
#include "Scene/XmlUtils.h"

namespace {

bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckAgainstScan(const std::string& text) {
    float ours = 1234.5f;
    const bool ok = VeltraObject::ParseXmlFloat(text.c_str(), &ours);
    float scanned = 0.0f;
    const bool scanOk = std::sscanf(text.c_str(), "%f", &scanned) == 1;
    if (ok != scanOk || (ok && !SameFloat(ours, scanned))) {
        std::fprintf(stderr, "ParseXmlFloat(\"%s\") = %d %.9g, %%f scan = %d %.9g\n", text.c_str(), ok, ours, scanOk,
                     scanned);
        std::abort();
    }
    if (!ok && ours != 1234.5f) std::abort(); // a failed read leaves the value alone
}

void ReadAll(const tinyxml2::XMLElement* parent, const char* name) {
    VeltraMath::Vector3 v3(7, 8, 9);
    VeltraMath::Vector4 v4(7, 8, 9, 10);
    std::string text;
    bool flag = false;
    float number = 0.0f;
    VeltraObject::Serialiser::ReadVector3(parent, &v3, name, "x", "y", "z");
    VeltraObject::Serialiser::ReadVector4(parent, &v4, name, "x", "y", "z", "w");
    VeltraObject::Serialiser::ReadStringAttribute(parent, &text, name, "value");
    ReadBoolProperty(parent, &flag, name);
    XmlReadFloatValue(parent, name, &number);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    CheckAgainstScan(text);

    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS) return 0;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root) return 0;
    ReadAll(root, "value");
    int budget = 64;
    for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child && budget-- > 0;
         child = child->NextSiblingElement()) {
        ReadAll(root, child->Name());
        ReadAll(child, child->Name());
        for (const tinyxml2::XMLAttribute* a = child->FirstAttribute(); a; a = a->Next()) CheckAgainstScan(a->Value());
    }
    return 0;
}
