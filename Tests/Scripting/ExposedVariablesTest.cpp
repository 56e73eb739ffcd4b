// Exposed variables: the scan of the Expose block, the type deduction, and the script's element of a
// level file with its writer and reader.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "Scripting/ExposedVariables.h"
#include "ScriptingFixture.h"
#include "Support/TempFolder.h"

using namespace ScriptingTest;

namespace {

// One literal with the expected return value and type name. The type is compared only when the
// result is 1; rows with result 8 leave it empty.
struct DeduceCase {
    std::string literal;
    int result;
    std::string type;
};

// The table pins the order in which the rules win. A dot outweighs quotes, so "\"a.b\"" is a
// double, and so is VE.Entity. VE.Vector and a constructor call such as VE.Vec3(1,2,3) are refused
// with 8 and do not fall through to double. Words with no better match, such as nil or True, end
// up as int.
TEST(DeduceScriptType, GivesTheKindOfADefaultLiteral) {
    const std::vector<DeduceCase> cases = {
        {"5", 1, "int"},          {"-12", 1, "int"},          {"0.5", 1, "double"},      {".5", 1, "double"},
        {"true", 1, "bool"},      {"false", 1, "bool"},       {"True", 1, "int"},        {"\"door\"", 1, "string"},
        {"\"a.b\"", 1, "double"}, {"VE.Vec2", 1, "Vector2"},  {"VE.Vec3", 1, "Vector3"}, {"VE.Vec4", 1, "Vector4"},
        {"VE.Vec3(1,2,3)", 8, ""}, {"VE.Vector", 8, ""},      {"VE.Entity", 1, "double"}, {"", 8, ""},
        {"nil", 1, "int"},
    };
    for (const DeduceCase& c : cases) {
        // The preset text shows that a refused literal leaves the caller's type string as it was.
        std::string type = "unchanged";
        EXPECT_EQ(DeduceScriptType(c.literal, type), c.result) << c.literal;
        EXPECT_EQ(type, c.result == 1 ? c.type : "unchanged") << c.literal;
    }
}

// Runs the scanner on source text by way of a file, since ParseExposedVariables takes a path. The
// list is returned by value because the Script holding it ends with this function. A result of 1
// is expected even for sources that declare nothing.
std::vector<ExposedVariable> Parse(const std::string& source) {
    VeltraTest::WriteTextFile("Parse.lua", source);
    Script script("Parse", nullptr);
    EXPECT_EQ(ParseExposedVariables("Parse.lua", script), 1);
    return script.exposedVariables;
}

// Flattens the list into "name:type=literal " entries, keeping their order. Every entry ends in a
// blank, which is why the expected strings do too, and an empty list gives an empty string.
std::string Describe(const std::vector<ExposedVariable>& variables) {
    std::string text;
    for (const auto& v : variables) text += v.name + ":" + v.typeName + "=" + v.literal + " ";
    return text;
}

TEST(ParseExposedVariables, ReadsEachDeclarationInFileOrder) {
    // The source is split at blanks and line breaks alike, so a value may stand on the line after
    // its "=". It also means "two words" is cut in half: the value is the word that ends in ';',
    // leaving words" as the literal, still a string because of its quote. The entry table.made is
    // dropped since its type cannot be deduced, and table.late lies beyond the block's "end".
    EXPECT_EQ(Describe(Parse("function Expose(table)\n"
                             "    table.speed = 5;\n"
                             "    table.gravity = 0.5;  table.open = false;\n"
                             "    table.label =\n\"door\";\n"
                             "    table.size = VE.Vec2;\n"
                             "    table.target = VE.Vec3;\n"
                             "    table.tint = VE.Vec4;\n"
                             "    table.made = VE.Vec3(1,2,3);\n"
                             "    table.title = \"two words\";\n"
                             "end\n"
                             "function Init(this,table)\n    table.late = 1;\nend\n")),
              "speed:int=5 gravity:double=0.5 open:bool=false label:string=\"door\" size:Vector2=VE.Vec2 "
              "target:Vector3=VE.Vec3 tint:Vector4=VE.Vec4 title:string=words\" ");
}

TEST(ParseExposedVariables, FollowsTheWordRulesWhereTheyMisleadToo) {
    // No blank before "=": the name word holds the rest; the next word ending in ';' is its value.
    EXPECT_EQ(Describe(Parse("function Expose(table)\n table.speed= 5;\n table.next = 2;\nend")),
              "speed=:int=5 next:int=2 ");
    // A comment word starting with "Expose" starts the block early.
    EXPECT_EQ(Describe(Parse("-- Exposed\ntable.early = 2;\nfunction Expose(table)\n table.a = 1;\nend")),
              "early:int=2 a:int=1 ");
    // Without a block nothing counts; the first "end" (of an inner if too) ends the scan.
    EXPECT_EQ(Describe(Parse("table.a = 1;\nfunction Init(this,table)\nend")), "");
    EXPECT_EQ(Describe(Parse("function Expose(table)\n if x then\n table.a = 1;\n end\n table.b = 2;\nend")),
              "a:int=1 ");
    EXPECT_EQ(Describe(Parse("function Expose(table)\n table.a = 1;\n end\n table.b = 2;\nend")), "a:int=1 ");
    // A short word where a name is expected is tested for "end"; an empty literal makes nothing.
    EXPECT_EQ(Describe(Parse("function Expose(table)\n tab = 3;\n table.b = ;\n table.c = 4;\nend")), "c:int=4 ");
    // A name without a '.' is the whole word.
    EXPECT_EQ(Describe(Parse("function Expose(table)\n counter = 3;\nend")), "counter:int=3 ");
    EXPECT_TRUE(Parse("").empty());
    Script script("None", nullptr);
    // A file that does not exist also gives 1 with no variables, so the return value alone does
    // not tell it from a script that declares nothing.
    EXPECT_EQ(ParseExposedVariables("Missing.lua", script), 1);
    EXPECT_TRUE(script.exposedVariables.empty());
}

// ---- The level-file element ----

class ScriptElement : public ::testing::Test {
protected:
    // A script on an entity's handler whose Init sets the values below; variables read from `saved`.
    Script* Load(const std::string& saved = "", int count = -1) {
        // Each variable has one value set in Init and a different default in the Expose block, so
        // a test can tell which source won: count is 1 as declared, 3 after Init, and something
        // else again when it comes from the saved elements.
        WriteRawScript("Vars", ScriptSource("table.count = 3\n table.ratio = 0.25\n table.flag = true\n"
                                            " table.label = 'plain'\n table.size = VE.Vec2(1, 2)\n"
                                            " table.pos = VE.Vec3(1, 2, 3)\n table.tint = VE.Vec4(1, 2, 3, 4)",
                                            "",
                                            "",
                                            "table.count = 1;\n table.ratio = 0.5;\n table.flag = false;\n"
                                            " table.label = \"x\";\n table.size = VE.Vec2;\n table.pos = VE.Vec3;\n"
                                            " table.tint = VE.Vec4;"));
        entity = MakeEntity("Holder");
        // The saved text is placed as the children of the Script element, and count becomes its
        // "variables" attribute independently of how many children there are. Tests use that to
        // make the two disagree.
        std::string xml = "<Component Name=\"LuaScriptHandler\"><Lua scripts=\"1\"/><Script filename=\"Vars\" variables=\"" +
                          std::to_string(count) + "\">" + saved + "</Script></Component>";
        handler = AttachHandler(entity, xml);
        // Load returns a value and so cannot use ASSERT; it records the failure, guards the next
        // call against a null handler and may return null. Callers therefore check the script
        // before using it.
        EXPECT_NE(handler, nullptr);
        Script* script = handler ? handler->GetOtherScript("Vars") : nullptr;
        EXPECT_NE(script, nullptr);
        return script;
    }

    // Gives direct access to the stored C++ value, so tests can change it as well as read it. The
    // cast is unchecked: T must be the type behind the variable, such as int32_t for "int" and
    // double for "double". An unknown name throws from at().
    template <class T>
    T& Value(Script& script, const std::string& name) {
        return *static_cast<T*>(script.typedVariables.at(name)->GetValue());
    }

    // Reads the Lua side of a variable, which is held apart from the typed value that Value()
    // returns. Lua's own text form also shows the number kind: an integer prints as "12", a float
    // as "25.0".
    std::string TableText(Script& script, const std::string& name) { return script.table.get(name).tostring(); }

    // Both fields describe the latest Load; a further call overwrites them, so a test that loads
    // repeatedly has to return the entity first.
    EntityHandle entity;
    LuaScriptHandler* handler = nullptr;
};

TEST_F(ScriptElement, InitGivesTheFirstValuesOfTheTypedVariables) {
    Script* script = Load();
    ASSERT_NE(script, nullptr);
    // All seven declared variables get a typed entry, and the values below are Init's, not the
    // defaults from the Expose block: ratio is 0.25 where the declaration says 0.5.
    ASSERT_EQ(script->typedVariables.size(), 7u);
    EXPECT_EQ(Value<int32_t>(*script, "count"), 3);
    EXPECT_EQ(Value<double>(*script, "ratio"), 0.25);
    EXPECT_TRUE(Value<bool>(*script, "flag"));
    EXPECT_EQ(Value<std::string>(*script, "label"), "plain");
    EXPECT_EQ(Value<VeltraMath::Vector2>(*script, "size"), VeltraMath::Vector2(1, 2));
    EXPECT_EQ(Value<VeltraMath::Vector3>(*script, "pos"), VeltraMath::Vector3(1, 2, 3));
    EXPECT_EQ(Value<VeltraMath::Vector4>(*script, "tint"), VeltraMath::Vector4(1, 2, 3, 4));
    // This long spelling is the type name that stands for a string in level files. The
    // saved-values test uses the same text, escaped for XML, so a change here would stop saved
    // strings from matching.
    EXPECT_EQ(script->typedVariables.at("label")->GetTypeName(),
              "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >");
}

TEST_F(ScriptElement, WritesTheTypedValuesInTheLevelFormat) {
    Script* script = Load();
    ASSERT_NE(script, nullptr);
    // Both values are changed through the typed variables only, without touching the Lua table, so
    // the output shows that Serialise takes its values from the typed side.
    Value<double>(*script, "ratio") = 0.1;
    Value<VeltraMath::Vector3>(*script, "pos") = VeltraMath::Vector3(0.1f, -2.5f, 123456.789f);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    document.InsertEndChild(component);
    script->Serialise(document, component);
    const tinyxml2::XMLElement* element = component->FirstChildElement("Script");
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->Attribute("filename"), "Vars");
    EXPECT_STREQ(element->Attribute("variables"), "7");

    // Every Variable<i> names one variable; collect them by name.
    std::map<std::string, const tinyxml2::XMLElement*> byName;
    // The indexes must run from 0 to 6 without a gap, but which variable gets which index is left
    // open.
    for (int i = 0; i < 7; ++i) {
        const tinyxml2::XMLElement* v = element->FirstChildElement(("Variable" + std::to_string(i)).c_str());
        ASSERT_NE(v, nullptr) << i;
        // Attribute order: type, name, then the value.
        ASSERT_STREQ(v->FirstAttribute()->Name(), "type");
        ASSERT_STREQ(v->FirstAttribute()->Next()->Name(), "name");
        byName[v->Attribute("name")] = v;
    }
    EXPECT_STREQ(byName["count"]->Attribute("type"), "int");
    EXPECT_STREQ(byName["count"]->Attribute("value"), "3");
    EXPECT_STREQ(byName["ratio"]->Attribute("type"), "double");
    // A double is written with 17 significant digits, enough to restore any double exactly, so 0.1
    // shows its rounding. The float components below use a shorter form, where 0.1f is simply
    // "0.1".
    EXPECT_STREQ(byName["ratio"]->Attribute("value"), "0.10000000000000001");
    EXPECT_STREQ(byName["flag"]->Attribute("type"), "bool");
    EXPECT_STREQ(byName["flag"]->Attribute("value"), "1");
    EXPECT_STREQ(byName["label"]->Attribute("value"), "plain");
    EXPECT_STREQ(byName["size"]->Attribute("type"), "class VeltraMath::Vector2");
    EXPECT_STREQ(byName["size"]->Attribute("x"), "1");
    EXPECT_STREQ(byName["size"]->Attribute("y"), "2");
    EXPECT_STREQ(byName["pos"]->Attribute("type"), "class VeltraMath::Vector3");
    EXPECT_STREQ(byName["pos"]->Attribute("x"), "0.1");
    EXPECT_STREQ(byName["pos"]->Attribute("y"), "-2.5");
    // The nearest float to 123456.789 is 123456.7890625, and its neighbours are 1/128 away, so the
    // shorter "123456.79" still reads back as the same float.
    EXPECT_STREQ(byName["pos"]->Attribute("z"), "123456.79");
    EXPECT_STREQ(byName["tint"]->Attribute("type"), "class VeltraMath::Vector4");
    EXPECT_STREQ(byName["tint"]->Attribute("w"), "4");
}

TEST_F(ScriptElement, NumbersAreWrittenAndReadTheSameInAnyLocale) {
    // The locale is switched before Load, so the saved values are parsed under it as well as
    // written under it later. A reader that followed the locale would stop at the point and turn
    // "1.5" into 1.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no comma-decimal locale";
    Script* script = Load("<Variable0 type=\"double\" name=\"ratio\" value=\"1.5\"/>"
                          "<Variable1 type=\"class VeltraMath::Vector2\" name=\"size\" x=\"0.25\" y=\"-3.5\"/>",
                          2);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Value<double>(*script, "ratio"), 1.5);
    EXPECT_EQ(Value<VeltraMath::Vector2>(*script, "size"), VeltraMath::Vector2(0.25f, -3.5f));
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    script->Serialise(document, component);
    // The position of ratio among the written elements is not fixed, so the loop goes through all
    // of them and checks the one with that name.
    for (const tinyxml2::XMLElement* v = component->FirstChildElement("Script")->FirstChildElement(); v;
         v = v->NextSiblingElement()) {
        if (std::string(v->Attribute("name")) == "ratio") {
            EXPECT_STREQ(v->Attribute("value"), "1.5");
        }
    }
    // Restores the process-wide locale for the tests that run after this one.
    std::setlocale(LC_ALL, "C");
}

TEST_F(ScriptElement, SavedValuesReplaceInitsInTheTypedVariablesAndTheTable) {
    // Numbers are read from the front of the text, so "12abc" gives 12 and " 2.5e1x" gives 25. The
    // type has to name the variable's stored type in full; the &lt; and &gt; in the string type
    // become plain brackets when the XML is parsed.
    Script* script = Load("<Variable0 type=\"int\" name=\"count\" value=\"12abc\"/>"
                          "<Variable1 type=\"double\" name=\"ratio\" value=\" 2.5e1x\"/>"
                          "<Variable2 type=\"class std::basic_string&lt;char,struct std::char_traits&lt;char&gt;,class "
                          "std::allocator&lt;char&gt; &gt;\" name=\"label\" value=\"a b\"/>"
                          "<Variable3 type=\"class VeltraMath::Vector3\" name=\"pos\" x=\"4\" y=\"5.5\" z=\"-6\"/>"
                          "<Variable4 type=\"class VeltraMath::Vector2\" name=\"size\" x=\"7\"/>"
                          "<Variable5 type=\"class VeltraMath::Vector4\" name=\"tint\" x=\"1\" y=\"1\" z=\"1\" w=\"0.5\"/>",
                          6);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Value<int32_t>(*script, "count"), 12);
    EXPECT_EQ(Value<double>(*script, "ratio"), 25.0);
    EXPECT_EQ(Value<std::string>(*script, "label"), "a b");
    EXPECT_EQ(Value<VeltraMath::Vector3>(*script, "pos"), VeltraMath::Vector3(4, 5.5f, -6));
    // The missing y becomes 0 and does not keep Init's 2: a vector entry replaces the whole value,
    // not just the parts it names.
    EXPECT_EQ(Value<VeltraMath::Vector2>(*script, "size"), VeltraMath::Vector2(7, 0));  // a missing part reads 0
    // From here on the Lua table is checked, because a saved value has to reach both places;
    // otherwise the script would go on working with Init's value.
    EXPECT_EQ(TableText(*script, "count"), "12");
    EXPECT_EQ(TableText(*script, "ratio"), "25.0");
    EXPECT_EQ(TableText(*script, "label"), "a b");
    const VeltraLua::LuaRef pos = script->table.get("pos");
    ASSERT_TRUE(pos.isInstance<VeltraMath::Vector3>());
    EXPECT_EQ(pos.cast<VeltraMath::Vector3>(), VeltraMath::Vector3(4, 5.5f, -6));
    EXPECT_EQ(script->table.get("tint").cast<VeltraMath::Vector4>().w, 0.5f);
    EXPECT_TRUE(Value<bool>(*script, "flag"));  // not saved: Init's value stays
}

// Init sets flag to true, so each false below proves that the entry was applied. Empty or unknown
// text such as "yes" therefore stores false and does not leave Init's value in place, unlike
// ReadBoolProperty, which reports a failure.
TEST_F(ScriptElement, BoolsReadBothTheNumbersAndTheWords) {
    struct Case {
        const char* text;
        bool value;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"true", true}, Case{"false", false},
                          Case{"7", true}, Case{"", false}, Case{"yes", false}, Case{" true", true}}) {
        Script* script = Load(std::string("<Variable0 type=\"bool\" name=\"flag\" value=\"") + c.text + "\"/>", 1);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(Value<bool>(*script, "flag"), c.value) << "'" << c.text << "'";
        EXPECT_EQ(script->table.get("flag").cast<bool>(), c.value) << c.text;
        // Every pass loads a new entity into the same fixture field, so the current one goes back
        // to the pool first. This comes after the last use of script, which belongs to that
        // entity's handler.
        VeltraObject::Factory::GetInstance()->entityPool.ReturnEntity(entity);
    }
}

TEST_F(ScriptElement, OnlyMatchingEntriesWithinTheCountAreApplied) {
    // The count of 5 admits the indexes 0 to 4. Variable0 sets count to 10, and neither the
    // mistyped 11 nor the out-of-range 17 replaces it. For ratio, the entries 13 and 14 are passed
    // over, and the first Variable4 gives 15.
    Script* script = Load("<Variable0 type=\"int\" name=\"count\" value=\"10\"/>"
                          "<Variable1 type=\"double\" name=\"count\" value=\"11\"/>"   // type does not match
                          "<Variable2 type=\"int\" name=\"gone\" value=\"12\"/>"       // no such variable
                          "<Variable3 name=\"ratio\" value=\"13\"/>"                   // no type
                          "<Variable01 type=\"double\" name=\"ratio\" value=\"14\"/>"  // not an index name
                          "<Variable4 type=\"double\" name=\"ratio\" value=\"15\"/>"
                          "<Variable4 type=\"double\" name=\"ratio\" value=\"16\"/>"   // the first of a name wins
                          "<Variable5 type=\"int\" name=\"count\" value=\"17\"/>",    // beyond the count
                          5);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Value<int32_t>(*script, "count"), 10);
    EXPECT_EQ(Value<double>(*script, "ratio"), 15.0);
    // An entry for an undeclared name is dropped and does not create a variable.
    EXPECT_EQ(script->typedVariables.count("gone"), 0u);
}

TEST_F(ScriptElement, AHugeCountReadsOnlyTheChildrenThatAreThere) {
    // The index 1000000 is below the count of 2000000000, so the entry applies even though none of
    // the lower indexes has an element. Gaps do not end the reading, and the work must depend on
    // the children present, not on the count.
    Script* script = Load("<Variable1000000 type=\"int\" name=\"count\" value=\"9\"/>", 2000000000);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Value<int32_t>(*script, "count"), 9);
}

TEST_F(ScriptElement, WrittenValuesReadBackUnchanged) {
    Script* script = Load();
    ASSERT_NE(script, nullptr);
    // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int and
    // the minus sign is applied only after the literal is read.
    Value<int32_t>(*script, "count") = -2147483647 - 1;
    // These values strain the text form: 1/3 needs all 17 digits, the label holds quotes and
    // markup that must be escaped, and the vector mixes very different magnitudes.
    Value<double>(*script, "ratio") = 1.0 / 3.0;
    Value<bool>(*script, "flag") = false;
    Value<std::string>(*script, "label") = "with \"quotes\" & <marks>";
    Value<VeltraMath::Vector4>(*script, "tint") = VeltraMath::Vector4(0.1f, 1e10f, -0.0f, 3.14159274f);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    document.InsertEndChild(component);
    script->Serialise(document, component);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);

    tinyxml2::XMLDocument reread;
    ASSERT_EQ(reread.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);
    Script* copy = nullptr;
    {
        // A second entity with the same script reads the element back.
        EntityHandle other = MakeEntity("Copy");
        // This handler's XML carries no saved variables, so the copy starts with Init's values and
        // any difference seen below comes from Deserialise. It uses the Vars script file that Load
        // wrote earlier.
        LuaScriptHandler* otherHandler = AttachHandler(other, HandlerXml({{"Vars", ""}}));
        ASSERT_NE(otherHandler, nullptr);
        copy = otherHandler->GetOtherScript("Vars");
        ASSERT_NE(copy, nullptr);
        // Deserialise takes the Script element itself, whereas Serialise is given the parent to
        // add it to.
        copy->Deserialise(reread.RootElement()->FirstChildElement("Script"));
    }
    // The copy is used after the handle named other has gone out of scope, so the test relies on
    // the entity and its script outliving that handle.
    EXPECT_EQ(Value<int32_t>(*copy, "count"), -2147483647 - 1);
    EXPECT_EQ(Value<double>(*copy, "ratio"), 1.0 / 3.0);
    EXPECT_FALSE(Value<bool>(*copy, "flag"));
    EXPECT_EQ(Value<std::string>(*copy, "label"), "with \"quotes\" & <marks>");
    EXPECT_EQ(Value<VeltraMath::Vector4>(*copy, "tint"), VeltraMath::Vector4(0.1f, 1e10f, -0.0f, 3.14159274f));
    // The position was never changed in the first script, so it was written with Init's value and
    // must come back as the same.
    EXPECT_EQ(Value<VeltraMath::Vector3>(*copy, "pos"), VeltraMath::Vector3(1, 2, 3));
}

} // namespace
