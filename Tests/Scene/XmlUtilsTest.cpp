// The XML helpers: vectors, strings, bools and floats as attributes of named child elements.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "Scene/Serialiser.h"
#include "Scene/XmlUtils.h"

using VeltraMath::Vector3;
using VeltraMath::Vector4;
using VeltraObject::Serialiser;

namespace {
// The returned element belongs to doc, so the caller must keep doc alive while using it. The check
// is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
tinyxml2::XMLElement* Parse(tinyxml2::XMLDocument& doc, const char* xml) {
    EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
    return doc.RootElement();
}
}

TEST(XmlUtils, VectorsRoundTripThroughTheirElements) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("Component");
    doc.InsertEndChild(root);
    // The helpers return an element that is created in doc but not yet placed, so each result has
    // to be inserted under root before it shows up in the printed text.
    root->InsertEndChild(Serialiser::AddVector3Element(&doc, Vector3(1.5f, -2.25f, 1e-7f), "Pos", "x", "y", "z"));
    root->InsertEndChild(Serialiser::AddVector4Element(&doc, Vector4(0.1f, 0.2f, 0.3f, 1.0f), "Col", "r", "g", "b", "a"));
    root->InsertEndChild(Serialiser::AddElementWithAttribute(&doc, "Mesh", "value", "cube"));
    root->InsertEndChild(WriteBoolProperty(&doc, "Cast", "value", true));
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);

    // Reading goes through a second document parsed from the printed text, so the values really
    // pass through their written form and not through nodes still in memory.
    tinyxml2::XMLDocument back;
    tinyxml2::XMLElement* r = Parse(back, printer.CStr());
    Vector3 p;
    Vector4 c;
    std::string mesh;
    bool cast = false;
    ASSERT_TRUE(Serialiser::ReadVector3(r, &p, "Pos", "x", "y", "z"));
    ASSERT_TRUE(Serialiser::ReadVector4(r, &c, "Col", "r", "g", "b", "a"));
    ASSERT_TRUE(Serialiser::ReadStringAttribute(r, &mesh, "Mesh", "value"));
    ASSERT_TRUE(ReadBoolProperty(r, &cast, "Cast"));
    EXPECT_EQ(p, Vector3(1.5f, -2.25f, 1e-7f));
    EXPECT_EQ(c, Vector4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(mesh, "cube");
    EXPECT_TRUE(cast);
    // A bool is written as the digit 1, not as the word "true", although the reader accepts both.
    EXPECT_NE(std::string(printer.CStr()).find("<Cast value=\"1\"/>"), std::string::npos);
}

// Components are stored one by one in the order of the names, and a failure stops the read without
// undoing earlier ones. V gives x=1 and y=2 before z is found missing, so (7,7,7) becomes (1,2,7).
// W fails on its first component and stays all fives. The later, complete V is not used as a
// fallback.
TEST(XmlUtils, FailedVectorReadsKeepWhatWasReadBeforeTheFailure) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* r = Parse(doc, "<C><V x=\"1\" y=\"2\"/><W x=\"oops\" y=\"1\" z=\"2\" w=\"3\"/>"
                                         "<V x=\"9\" y=\"9\" z=\"9\"/></C>");
    Vector3 v(7, 7, 7);
    EXPECT_FALSE(Serialiser::ReadVector3(r, &v, "V", "x", "y", "z")); // first V only; z missing
    EXPECT_EQ(v, Vector3(1, 2, 7));
    Vector4 w(5, 5, 5, 5);
    EXPECT_FALSE(Serialiser::ReadVector4(r, &w, "W", "x", "y", "z", "w"));
    EXPECT_EQ(w, Vector4(5, 5, 5, 5));
    EXPECT_FALSE(Serialiser::ReadVector3(r, &v, "Missing", "x", "y", "z"));
    std::string s = "keep";
    // Two different failures leave the string alone: here the element exists without the
    // attribute, and below the element itself is absent.
    EXPECT_FALSE(Serialiser::ReadStringAttribute(r, &s, "V", "name"));
    EXPECT_FALSE(Serialiser::ReadStringAttribute(r, &s, "Missing", "x"));
    EXPECT_EQ(s, "keep");
}

TEST(XmlUtils, BoolAndFloatValueReaders) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* r = Parse(doc,
        "<C><One value=\"1\"/><Two value=\"2\"/><Zero value=\"0\"/><Yes value=\"yes\"/><T value=\"true\"/>"
        "<F value=\"2.5kg\"/><G value=\"  -3e2\"/><H value=\"abc\"/><I/><J value=\".5\"/></C>");
    // Any nonzero number counts as true, so "2" passes. Of the words tried, "true" is accepted,
    // while "yes" is a failed read and not a false value.
    struct BoolCase { const char* name; bool ok; bool value; };
    for (BoolCase c : {BoolCase{"One", true, true}, BoolCase{"Two", true, true}, BoolCase{"Zero", true, false},
                       BoolCase{"Yes", false, false}, BoolCase{"T", true, true}, BoolCase{"I", false, false},
                       BoolCase{"Missing", false, false}}) {
        bool out = false;
        EXPECT_EQ(ReadBoolProperty(r, &out, c.name), c.ok) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
    // A number is read from the front of the text: leading blanks are skipped and trailing text is
    // ignored, so "2.5kg" gives 2.5 and "  -3e2" gives -300. With no number at the front the read
    // fails.
    struct FloatCase { const char* name; bool ok; float value; };
    for (FloatCase c : {FloatCase{"F", true, 2.5f}, FloatCase{"G", true, -300.0f}, FloatCase{"H", false, 42.0f},
                        FloatCase{"I", false, 42.0f}, FloatCase{"J", true, 0.5f}, FloatCase{"Missing", false, 42.0f}}) {
        // None of the texts spells 42, so finding it afterwards shows that a failed read did not
        // touch the output.
        float out = 42.0f;
        EXPECT_EQ(XmlReadFloatValue(r, c.name, &out), c.ok) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
}

TEST(XmlUtils, NumbersReadAndWriteTheSameUnderAnyLocale) {
    // A script may switch the process locale; a comma-decimal locale must change nothing.
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    ASSERT_TRUE(switched) << "no comma-decimal locale installed (packages.txt lists locales-all)";
    float f = 0;
    // A scan that followed the locale would stop at the point, which is no decimal sign here, and
    // give 1.
    EXPECT_TRUE(VeltraObject::ParseXmlFloat("1.25", &f));
    EXPECT_EQ(f, 1.25f);
    EXPECT_EQ(VeltraObject::FormatXmlFloat(1.25f), "1.25");
    EXPECT_EQ(VeltraObject::FormatXmlFloat(0.1f), "0.1");
    EXPECT_EQ(VeltraObject::FormatXmlFloat(123456789.0f), "1.2345679e+08");
    // The locale belongs to the whole process, so it is put back before the remaining checks and
    // later tests run.
    std::setlocale(LC_ALL, "C");
    // These sit at the edges of float: the largest finite value, one that rounds to the smallest
    // denormal, and 16777217 (2^24 + 1), which has no exact float. The comparison is therefore
    // between the two parsed floats, not with the text.
    for (const char* text : {"0.1", "3.4028235e+38", "-1e-45", "1e-7", "16777217"}) {
        float v = 0, back = 0;
        ASSERT_TRUE(VeltraObject::ParseXmlFloat(text, &v)) << text;
        ASSERT_TRUE(VeltraObject::ParseXmlFloat(VeltraObject::FormatXmlFloat(v).c_str(), &back));
        EXPECT_EQ(v, back) << text;
    }
    EXPECT_TRUE(VeltraObject::ParseXmlFloat("1e999", &f));   // saturates like a "%f" scan
    EXPECT_TRUE(std::isinf(f));
    EXPECT_FALSE(VeltraObject::ParseXmlFloat("", &f));
    EXPECT_FALSE(VeltraObject::ParseXmlFloat("+-1", &f));
}

TEST(XmlUtils, NumbersOutOfRangeSaturateByTheirValueNotTheirExponentsSign) {
    // Past the float range a "%f" scan gives infinity for a huge value and zero for a tiny one,
    // whichever way the exponent is written.
    const std::string many5 = "1" + std::string(87, '5');          // about 1.6e87
    // With "e10" appended this is 1e-60, still far below the smallest float, so a positive
    // exponent ends in zero. In the other direction, 1.6e87 with "e-45" is about 1.6e42, above the
    // float maximum of about 3.4e38, so a negative exponent ends in infinity.
    const std::string tinyFraction = "0." + std::string(69, '0') + "1"; // 1e-70
    struct Case { std::string text; float value; };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{many5 + "e-45", inf}, Case{"-" + many5 + "e-10", -inf}, Case{tinyFraction + "e10", 0.0f},
                          Case{"1e999", inf}, Case{"-1e999", -inf}, Case{"1e-999", 0.0f}}) {
        float out = 42.0f;
        ASSERT_TRUE(VeltraObject::ParseXmlFloat(c.text.c_str(), &out)) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

TEST(XmlUtils, HexadecimalNumbersReadAsAFloatScanReadsThem) {
    struct Case { const char* text; bool ok; float value; };
    const float inf = std::numeric_limits<float>::infinity();
    // After "0x" an 'e' is a digit, so "0x1e110" is 65536 + 14*4096 + 256 + 16 = 123152; the
    // exponent mark is 'p' and scales by powers of two, making "-0X1P-2" -0.25. A 'p' without
    // digits is dropped. A bare "0x" fails instead of falling back to its leading zero, yet "0x."
    // reads as 0.
    for (const Case& c : {Case{"0x10", true, 16.0f}, Case{" -0X1P-2", true, -0.25f}, Case{"0x.8", true, 0.5f},
                          Case{"0x1e110", true, 123152.0f}, Case{"0x1p999", true, inf}, Case{"0x1pz", true, 1.0f},
                          Case{"0x", false, 42.0f}, Case{"0xg", false, 42.0f}, Case{"0x.", true, 0.0f}}) {
        float out = 42.0f;
        EXPECT_EQ(VeltraObject::ParseXmlFloat(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}
