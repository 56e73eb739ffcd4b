// The component base: reflected properties, generic writing, reading and comparison, the
// generic inspectors and the type-name rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Scene/Component.h"
#include "Support/Engine/ImGuiContext.h"

using VeltraMath::Angles;
using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

// A component with one member of every reflected type. Components live in pools in the
// engine; these tests only use the reflection, so plain objects do.
class Everything : public VeltraObject::Component {
public:
    // The serialise test expects this text as the Name attribute of the Component element.
    Everything() { typeName = "Everything"; }
    // Set keeps the address of the member, not its value: a test can register first and assign
    // afterwards, and Serialise still writes the assigned values. The constructor does not call
    // this, so a test that needs reflection has to. The order of the calls does not matter, as the
    // output is sorted by name.
    void RegisterProperties() override {
        ComponentData::Set(properties, "flag_", flag_);
        ComponentData::Set(properties, "count_", count_);
        ComponentData::Set(properties, "speed_", speed_);
        ComponentData::Set(properties, "mask_", mask_);
        ComponentData::Set(properties, "size_", size_);
        ComponentData::Set(properties, "position_", position_);
        ComponentData::Set(properties, "colour_", colour_);
        ComponentData::Set(properties, "angles_", angles_);
        ComponentData::Set(properties, "texture_", texture_);
    }
    void Initialise() override {}
    void Start() override {}
    void Update(float) override {}

    // The tests lean on these defaults: a fresh object must differ from a filled one, and a value
    // that fails to parse must leave the default in place.
    bool flag_ = false;
    int count_ = 0;
    float speed_ = 0;
    unsigned mask_ = 0;
    Vector2 size_;
    Vector3 position_;
    Vector4 colour_;
    Angles angles_;
    std::string texture_;
};

// Registers no properties, which shows what the base does by itself: its default flags, an empty
// Component element, equality of two empty property sets and the inspector's ID scope.
class Bare : public VeltraObject::Component {
public:
    Bare() { typeName = "Bare"; }
    void RegisterProperties() override {}
    void Initialise() override {}
    void Start() override {}
    void Update(float) override {}
};

// The null file makes the printer write to memory, and the second argument selects compact output,
// so a whole document compares as one string without line breaks or indentation. The text is
// copied into the returned string before the printer, which owns the buffer, goes away.
std::string Print(tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

} // namespace

TEST(Component, StartsWithTheBaseDefaults) {
    Bare c;
    EXPECT_EQ(c.ownerEntity, nullptr);
    EXPECT_TRUE(c.ownerHandle.IsNull());
    // All bits set is the null generation; pool slots count up from 0, so a fresh slot does not
    // match it.
    EXPECT_EQ(c.ownerHandle.generation, 0xFFFFFFFFu);
    EXPECT_FALSE(c.IsActiveComponent());
    EXPECT_TRUE(c.keep);
    c.ActivateComponent();
    EXPECT_TRUE(c.active);
    c.DeactivateComponent();
    EXPECT_FALSE(c.active);
}

TEST(Component, SerialiseWritesEveryPropertyInNameOrderInItsForm) {
    Everything c;
    // Registering before the assignments is deliberate use of the stored addresses: the values are
    // read when Serialise runs.
    c.RegisterProperties();
    c.flag_ = true;
    c.count_ = -3;
    c.speed_ = 2.5f;
    c.mask_ = 7;
    c.size_ = {1, 2};
    c.position_ = {1, 2, 3};
    c.colour_ = {0.5f, 0.25f, 1, 0};
    c.angles_ = {0.5f, -1, 0};
    c.texture_ = "grass";
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("Entity");
    doc.InsertEndChild(root);
    c.Serialise(doc, root);
    // flag_ was registered first but comes fourth, because the elements follow the names. A bool
    // is written as 1, and a string uses the property's own name as its attribute where the other
    // single values use "value".
    EXPECT_EQ(Print(doc), "<Entity><Component Name=\"Everything\">"
                          "<angles_ x=\"0.5\" y=\"-1\" z=\"0\"/>"
                          "<colour_ x=\"0.5\" y=\"0.25\" z=\"1\" w=\"0\"/>"
                          "<count_ value=\"-3\"/>"
                          "<flag_ value=\"1\"/>"
                          "<mask_ value=\"7\"/>"
                          "<position_ x=\"1\" y=\"2\" z=\"3\"/>"
                          "<size_ x=\"1\" y=\"2\"/>"
                          "<speed_ value=\"2.5\"/>"
                          "<texture_ texture_=\"grass\"/>"
                          "</Component></Entity>");
}

TEST(Component, DeserialiseReadsWhatSerialiseWroteIntoTheMembers) {
    Everything a;
    a.RegisterProperties();
    a.flag_ = true;
    a.count_ = 42;
    a.speed_ = -0.125f;
    // Larger than 2147483647, the highest int, so the mask has to come back as an unsigned value.
    a.mask_ = 4000000000u;
    a.size_ = {3, 4};
    // Neither 0.1 nor 1e-7 is exact in binary. Attributes are held as text, so enough digits must
    // be written for the same float to be read back; z is compared exactly below.
    a.position_ = {-1, 0.1f, 1e-7f};
    a.colour_ = {1, 2, 3, 4};
    a.angles_ = {0.3f, 0.2f, 0.1f};
    // The text stays inside the element tree and is not printed and parsed here, so the quotes and
    // brackets travel as ordinary characters.
    a.texture_ = "a \"quoted\" <name>";
    tinyxml2::XMLDocument doc;
    a.Serialise(doc, nullptr); // parentless: the element is made but attached nowhere
    tinyxml2::XMLElement* parent = doc.NewElement("Entity");
    doc.InsertEndChild(parent);
    // Makes a second Component element in the same document. Only this one hangs under the parent,
    // so FirstChildElement below finds it and not the parentless one.
    a.Serialise(doc, parent);

    Everything b;
    // b needs its own registration: its entries point at b's members, and Deserialise writes
    // through them.
    b.RegisterProperties();
    // Shows that the two differ beforehand; otherwise the equality after reading would prove
    // nothing.
    EXPECT_FALSE(b.Equals(a));
    b.Deserialise(parent->FirstChildElement("Component"));
    EXPECT_TRUE(b.Equals(a));
    EXPECT_EQ(b.texture_, a.texture_);
    EXPECT_EQ(b.mask_, 4000000000u);
    EXPECT_EQ(b.position_.z, 1e-7f);
}

TEST(Component, DeserialiseLeavesMembersWhoseElementOrAttributeIsMissingOrBroken) {
    tinyxml2::XMLDocument doc;
    // The text is well-formed XML and must parse; only the values and attributes in it are wrong.
    // There is no angles_ element at all.
    ASSERT_EQ(doc.Parse("<Component Name=\"Everything\">"
                        "<size_ x=\"oops\" y=\"5\"/>"
                        "<position_ x=\"4\" z=\"6\"/>"
                        "<colour_ x=\"1\" y=\"2\" z=\"bad\" w=\"4\"/>"
                        "<flag_ value=\"yes\"/>"
                        "<count_ value=\"many\"/>"
                        "<speed_ value=\"2.5kg\"/>"
                        "<texture_ other=\"x\"/>"
                        "</Component>"),
              tinyxml2::XML_SUCCESS);
    Everything c;
    c.RegisterProperties();
    // Values other than the defaults, so that a member left alone can be told from one reset to
    // zero.
    c.size_ = {7, 8};
    c.position_ = {7, 8, 9};
    c.colour_ = {7, 7, 7, 7};
    c.count_ = 11;
    c.texture_ = "kept";
    c.Deserialise(doc.FirstChildElement());
    EXPECT_EQ(c.size_, Vector2(7, 8));          // x does not parse: neither is taken
    EXPECT_EQ(c.position_, Vector3(4, 8, 9));   // x taken, y missing: y and z kept
    EXPECT_EQ(c.colour_, Vector4(1, 2, 7, 7));  // stops at z
    // flag_ was not assigned above, so this is its default: "yes" does not switch it on.
    EXPECT_FALSE(c.flag_);
    EXPECT_EQ(c.count_, 11);
    EXPECT_EQ(c.speed_, 2.5f); // the scan stops at the first letter
    EXPECT_EQ(c.texture_, "kept");
    EXPECT_EQ(c.angles_, Angles(0, 0, 0)); // no element at all
}

TEST(Component, EqualsComparesTheReflectedValuesOnly) {
    Everything a, b;
    a.RegisterProperties();
    b.RegisterProperties();
    // The two zeros differ in their bits but compare equal as floats, so this fails if Equals ever
    // compares raw memory.
    a.position_ = {0.0f, 1, 2};
    b.position_ = {-0.0f, 1, 2};
    EXPECT_TRUE(a.Equals(b)); // -0 == +0

    a.speed_ = std::numeric_limits<float>::quiet_NaN();
    b.speed_ = a.speed_;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(a.Equals(a)); // NaN equals nothing, itself included

    Bare x, y;
    EXPECT_TRUE(x.Equals(y));  // no properties: always equal
    EXPECT_FALSE(x.Equals(a)); // different sizes

    // Different types with the same reflected properties are equal: type names are not compared.
    class Other : public Everything {
    public:
        // Runs after the constructor of Everything and replaces its name, which leaves the same
        // nine properties under another type name.
        Other() { typeName = "Other"; }
    };
    Everything e;
    Other o;
    e.RegisterProperties();
    o.RegisterProperties();
    EXPECT_TRUE(e.Equals(o));
}

TEST(Component, AComponentWithoutPropertiesWritesOnlyItsName) {
    Bare c;
    c.RegisterProperties();
    tinyxml2::XMLDocument doc;
    // This Root is never inserted into the document, so what is written under it must not show up
    // in the printed text.
    c.Serialise(doc, doc.NewElement("Root"));
    tinyxml2::XMLElement* root = doc.NewElement("Root");
    doc.InsertEndChild(root);
    c.Serialise(doc, root);
    EXPECT_EQ(Print(doc), "<Root><Component Name=\"Bare\"/></Root>");
}

TEST(Component, RegisteringTwoMembersUnderOneNameKeepsTheSecond) {
    // RegisterProperties is left out on purpose: the map starts empty, and a size of 1 counts
    // "value_" alone.
    Everything c;
    ComponentData::Set(c.properties, "value_", c.speed_);
    ComponentData::Set(c.properties, "value_", c.position_);
    ASSERT_EQ(c.properties.size(), 1u);
    // Both the tag and the address must come from the second call. A mix of the two would read a
    // float member as a Vector3.
    EXPECT_EQ(c.properties["value_"]->type, ComponentData::Vector3Type);
    EXPECT_EQ(c.properties["value_"]->member, &c.position_);
    // Angles are tag 5, like a Vector3; nothing carries tag 7.
    ComponentData::Set(c.properties, "angles_", c.angles_);
    EXPECT_EQ(c.properties["angles_"]->type, ComponentData::Vector3Type);
}

TEST(Component, TheRegisteredTypeNameComesFromTheRunTimeTypeName) {
    struct Case {
        const char* runtime;
        const char* expected;
    };
    // The leading keyword and every qualifier up to the last "::" are dropped. "class UI Image"
    // shows that only the keyword goes, not everything before the last space; a name with neither
    // part, or an empty one, comes back as it is.
    const Case cases[] = {
        {"class VeltraComponent::Transform", "Transform"},
        {"class Canvas", "Canvas"},
        {"struct A::B::C", "C"},
        {"Canvas", "Canvas"},
        {"class UI Image", "UI Image"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(VeltraObject::GetComponentTypeName(c.runtime), c.expected) << c.runtime;
    // The language leaves the text of typeid names to the compiler, so the exact spelling is
    // pinned here: the keyword, then the anonymous namespace in brackets.
    EXPECT_EQ(VeltraObject::RuntimeTypeName(typeid(Bare)), "class (anonymous namespace)::Bare");
    EXPECT_EQ(VeltraObject::GetComponentTypeName(VeltraObject::RuntimeTypeName(typeid(VeltraObject::Component))),
              "Component");
}

// ---- Generic inspectors, in a headless ImGui context ----

namespace {
bool g_hookFlag = false;
// A free function over a global: once its address is installed as InspectorHookEnabled, a test
// switches the hook by changing the flag alone.
bool HookFlag() { return g_hookFlag; }
} // namespace

class ComponentInspector : public VeltraTest::ImGuiTest {};

TEST_F(ComponentInspector, DrawsTheWidgetsInOrderAndTheHookOnlyWhenTheEditorFlagIsSet) {
    Bare c;
    std::vector<std::string> calls;
    ImGuiID insideId = 0;
    c.widgets.push_back([&](VeltraObject::Component* self) {
        calls.push_back(self == &c ? "first" : "wrong");
        // ImGui hashes an ID together with the current ID stack, so the same "x" gives another
        // number in another scope. That makes the scope visible to the test.
        insideId = ImGui::GetID("x");
    });
    c.widgets.push_back([&](VeltraObject::Component*) { calls.push_back("second"); });
    c.inspectorHook = [&] { calls.push_back("hook"); };

    BeginFrame();
    // Takes the ID of "x" once outside and once under a hand-pushed "Bare", as references for what
    // DrawInspector does with the stack.
    const ImGuiID outside = ImGui::GetID("x");
    ImGui::PushID("Bare");
    const ImGuiID scoped = ImGui::GetID("x");
    ImGui::PopID();
    c.DrawInspector();
    EXPECT_EQ(insideId, scoped);           // the widgets draw inside the type name's ID
    EXPECT_EQ(ImGui::GetID("x"), outside); // and it is popped again
    EndFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    calls.clear();
    g_hookFlag = true;
    // With the installed function returning true the hook runs too, after the widgets.
    VeltraObject::Component::InspectorHookEnabled = &HookFlag;
    BeginFrame();
    c.DrawInspector();
    EndFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "hook"}));
}

TEST_F(ComponentInspector, TheMultiInspectorHandsEveryWidgetTheSelectionButNotTheHook) {
    Bare c;
    std::vector<size_t> seen;
    c.multiWidgets.push_back([&](VeltraObject::Component::Selection& s) { seen.push_back(s.size()); });
    // Records ten times the size, so the result {3, 30} shows that both widgets ran, in the order
    // they were added.
    c.multiWidgets.push_back([&](VeltraObject::Component::Selection& s) { seen.push_back(s.size() * 10); });
    bool hookRan = false;
    c.inspectorHook = [&] { hookRan = true; };
    // The hook is switched on here, so its absence below is the doing of DrawMultiInspector and
    // not of the flag.
    g_hookFlag = true;
    VeltraObject::Component::InspectorHookEnabled = &HookFlag;
    VeltraObject::Component::Selection selection(3);
    BeginFrame();
    c.DrawMultiInspector(selection);
    EndFrame();
    EXPECT_EQ(seen, (std::vector<size_t>{3, 30}));
    EXPECT_FALSE(hookRan);
}
