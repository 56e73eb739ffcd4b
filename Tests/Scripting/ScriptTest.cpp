// Scripts: Init and the typed variables it seeds, Reset, events, release, and what scripts see of
// their own objects.
#include <gtest/gtest.h>

#include <string>

#include "ScriptingFixture.h"

using namespace ScriptingTest;

namespace {

// An entity "Holder" whose handler carries the script `name`.
LuaScriptHandler* Attach(const std::string& name, const std::string& entityName = "Holder") {
    // Goes through the same route as a loaded level: the script's name with an empty variables
    // string becomes a Script element with variables="0", which the factory reads into the entity.
    // The script file must be written first, because the script runs during the read. Callers keep
    // using the returned handler after the local handle is gone, so the entity has to stay alive
    // in its pool.
    EntityHandle entity = MakeEntity(entityName);
    return AttachHandler(entity, HandlerXml({{name, ""}}));
}

// Init copies its arguments into globals, so the test can compare them with the script's own
// handler and table. The counter `inits` lives in the Lua state that all scripts share, so it adds
// up over entities: 1 after the first Attach, 2 after the second.
TEST(Script, InitRunsOnceWithTheHandlerAndALaterBindingOnlyRebinds) {
    WriteRawScript("Once", ScriptSource("inits = (inits or 0) + 1\n seen = this\n seenTable = table", ""));
    LuaScriptHandler* handler = Attach("Once");
    ASSERT_NE(handler, nullptr);
    Script* script = handler->GetOtherScript("Once");
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->initialised);
    EXPECT_EQ(script->handler, handler);
    EXPECT_EQ(Global("inits").cast<int>(), 1);
    EXPECT_EQ(Global("seen").cast<LuaScriptHandler*>(), handler);
    EXPECT_TRUE(Global("seenTable").rawequal(script->table));

    LuaScriptHandler* other = Attach("Once", "Other");
    // Initialise on a script that has already run Init must change only the handler pointer. A
    // rerun would push `inits` to 3.
    script->Initialise(other);
    EXPECT_EQ(script->handler, other);
    EXPECT_EQ(Global("inits").cast<int>(), 2);  // the second entity's own script, not a rerun
    other->GetOtherScript("Once")->Initialise(handler);
    EXPECT_EQ(Global("inits").cast<int>(), 2);
}

TEST(Script, AScriptWhoseInitIsNilHasNoTypedVariablesAndIgnoresSavedValues) {
    // The Init function stands inside a Lua block comment, so the name is nil once the chunk has
    // run, while Expose still declares `speed`. That separates the two lists: the declaration is
    // found (one exposed variable), but without Init no typed variable is built.
    WriteRawScript("NoInit", "function Expose(table)\n table.speed = 5;\nend\n--[[\nfunction Init(this,table)\nend\n]]\n"
                             "function Reset(this)\nend\nfunction Update(this,dt,table)\nend\n");
    EntityHandle entity = MakeEntity("Holder");
    LuaScriptHandler* handler = AttachHandler(
        entity, HandlerXml({{"NoInit", "<Variable0 type=\"int\" name=\"speed\" value=\"9\"/>"}}));
    Script* script = handler->GetOtherScript("NoInit");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->exposedVariables.size(), 1u);
    EXPECT_TRUE(script->typedVariables.empty());
    // The level element saved speed as 9 and Expose names 5, yet neither reaches the table.
    // Serialise then writes a count of 0, so the saved value is not carried over into the new
    // element.
    EXPECT_TRUE(script->table.get("speed").isNil());
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    script->Serialise(document, component);
    EXPECT_STREQ(component->FirstChildElement("Script")->Attribute("variables"), "0");
}

TEST(Script, AnInitErrorIsReportedAndTheVariablesAreStillBuilt) {
    // Init stores 5 before it fails, while Expose declares 1. The typed variable must end at 5,
    // which shows that values are read from the table as Init left it, not from the declaration.
    // The reported line follows from ScriptSource: an empty first line, Expose on 2 to 4, Init on
    // 5, its body from 6, so the error call is on 7.
    WriteRawScript("Broken", ScriptSource("table.count = 5\n error('init broke')", "", "", "table.count = 1;"));
    VeltraTest::ClearConsole();
    LuaScriptHandler* handler = Attach("Broken");
    Script* script = handler->GetOtherScript("Broken");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(VeltraTest::ConsoleText(), "Entity (Holder) Script Error! (Broken.lua) at Line : 7 ( init broke ) ");
    ASSERT_EQ(script->typedVariables.count("count"), 1u);
    EXPECT_EQ(*static_cast<int32_t*>(script->typedVariables.at("count")->GetValue()), 5);
}

TEST(Script, AMissingOrMistypedEntryKeepsTheDefaultAndTheOthersAreBuilt) {
    // Init leaves three of the four declared entries unusable: pos holds VE.Vec3 itself and not a
    // vector made from it, count holds a string, and gone is never set. Only after is good, and it
    // comes last, so it shows that earlier failures do not stop the loop.
    WriteRawScript("Loose", ScriptSource("table.pos = VE.Vec3\n table.count = 'many'\n table.after = 4", "", "",
                                         "table.pos = VE.Vec3;\n table.count = 1;\n table.gone = 2;\n table.after = 3;"));
    VeltraTest::ClearConsole();
    EntityHandle entity = MakeEntity("Holder");
    LuaScriptHandler* handler = AttachHandler(
        entity, HandlerXml({{"Loose", "<Variable0 type=\"class VeltraMath::Vector3\" name=\"pos\" x=\"1\" y=\"2\" z=\"3\"/>"}}));
    Script* script = handler->GetOtherScript("Loose");
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(script->typedVariables.size(), 4u);
    // The default here is the type's zero, not the 1 and 2 written in Expose.
    EXPECT_EQ(*static_cast<int32_t*>(script->typedVariables.at("count")->GetValue()), 0);
    EXPECT_EQ(*static_cast<int32_t*>(script->typedVariables.at("gone")->GetValue()), 0);
    EXPECT_EQ(*static_cast<int32_t*>(script->typedVariables.at("after")->GetValue()), 4);
    // One console line for each of pos, count and gone.
    EXPECT_EQ(VeltraTest::ConsoleLines().size(), 3u) << VeltraTest::ConsoleText();
    // The saved value still reaches both the typed variable and the table.
    EXPECT_EQ(*static_cast<VeltraMath::Vector3*>(script->typedVariables.at("pos")->GetValue()), VeltraMath::Vector3(1, 2, 3));
    EXPECT_EQ(script->table.get("pos").cast<VeltraMath::Vector3>(), VeltraMath::Vector3(1, 2, 3));
}

TEST(Script, TwoDeclarationsOfOneNameKeepTheLaterOne) {
    // The first declaration reads as a whole number and the second as a fraction. Both stay in
    // exposedVariables, but typedVariables is keyed by name, so one entry remains and it must have
    // the later type, double. Reading 0.5 through an int32_t entry would be wrong, hence the check
    // on typeName before the cast.
    WriteRawScript("Twice", ScriptSource("table.v = 0.5", "", "", "table.v = 1;\n table.v = 0.5;"));
    Script* script = Attach("Twice")->GetOtherScript("Twice");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->exposedVariables.size(), 2u);
    ASSERT_EQ(script->typedVariables.size(), 1u);
    EXPECT_EQ(script->typedVariables.at("v")->typeName, "double");
    EXPECT_EQ(*static_cast<double*>(script->typedVariables.at("v")->GetValue()), 0.5);
}

TEST(Script, ResetRunsOnlyWithAHandlerAndItsErrorIsThrown) {
    WriteRawScript("Resets", ScriptSource("", "", "resets = (resets or 0) + 1\n resetThis = this"));
    bool ok = false;
    // Made straight from the manager, so the script is loaded but no entity has bound a handler to
    // it. CallReset must then return without calling the Lua function, which leaves `resets` nil.
    auto loose = Manager()->CreateScript("Resets", ok);
    ASSERT_TRUE(ok);
    loose->CallReset();  // no handler yet
    EXPECT_TRUE(Global("resets").isNil());

    LuaScriptHandler* handler = Attach("Resets");
    handler->GetOtherScript("Resets")->CallReset();
    EXPECT_EQ(Global("resets").cast<int>(), 1);
    EXPECT_EQ(Global("resetThis").cast<LuaScriptHandler*>(), handler);

    WriteRawScript("ResetFails", ScriptSource("", "", "error('reset broke')"));
    LuaScriptHandler* failing = Attach("ResetFails", "Failing");
    try {
        failing->GetOtherScript("ResetFails")->CallReset();
        FAIL() << "no exception";
    } catch (const VeltraLua::LuaException& e) {
        EXPECT_STREQ(e.what(), "Assets/Scripts/ResetFails.lua:9: reset broke");
    }
    // The Lua stack must be level again even on the throwing path, since every script shares this
    // state and a leftover error value would stay on it.
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST(Script, EventsKeepTheFirstFunctionAndIgnoreOtherValues) {
    // Built directly on the shared state with no file or handler, since registering events needs
    // neither.
    Script script("Events", L());
    RunLua("function first() end function second() end");
    script.RegisterEvent("Open", Global("first"));
    // A second function for a name already taken is dropped, not swapped in.
    script.RegisterEvent("Open", Global("second"));
    // A number and an empty reference are both refused without adding a key, so "Close" and "Shut"
    // must not show up and the map stays at one entry.
    script.RegisterEvent("Close", VeltraLua::LuaRef(L(), 5));
    script.RegisterEvent("Shut", VeltraLua::LuaRef());
    ASSERT_EQ(script.events.size(), 1u);
    EXPECT_TRUE(script.events.at("Open").rawequal(Global("first")));
}

TEST(Script, ReleaseEmptiesTheScript) {
    WriteRawScript("Full", ScriptSource("table.a = 1", "", "", "table.a = 1;"));
    Script* script = Attach("Full")->GetOtherScript("Full");
    ASSERT_NE(script, nullptr);
    ASSERT_FALSE(script->typedVariables.empty());
    // The handler still owns the script object, so the pointer may be read after Release; only the
    // Lua references and the variable lists are given up.
    script->Release();
    for (const VeltraLua::LuaRef* ref :
         {&script->expose, &script->init, &script->update, &script->reset, &script->table, &script->eventReceiver})
        EXPECT_TRUE(ref->isNil());
    EXPECT_TRUE(script->typedVariables.empty());
    EXPECT_TRUE(script->exposedVariables.empty());
}

TEST(Script, ScriptsReachEachOtherThroughTheirHandler) {
    WriteRawScript("Door", ScriptSource("table.state = 'shut'", ""));
    // Key reads Door's table during Update, after Init has filled it while the handler was being
    // attached. The last line asks for a name that no script has, which must give nil and not
    // raise an error.
    WriteRawScript("Key", ScriptSource("", "local door = this:GetOtherScript('Door')\n"
                                           "doorState = door:GetTable().state\n"
                                           "missing = this:GetOtherScript('Nope')"));
    EntityHandle entity = MakeEntity("Holder");
    LuaScriptHandler* handler = AttachHandler(entity, HandlerXml({{"Door", ""}, {"Key", ""}}));
    ASSERT_NE(handler, nullptr);
    VeltraTest::ClearConsole();
    handler->Update(0.1f);
    EXPECT_EQ(VeltraTest::ConsoleText(), "");
    EXPECT_EQ(Global("doorState").cast<std::string>(), "shut");
    EXPECT_TRUE(Global("missing").isNil());
    // A lookup by name must not create an entry, as operator[] on a map would; the count stays at
    // Door and Key.
    EXPECT_EQ(handler->luaEntity->scripts.size(), 2u);  // nothing inserted
    EXPECT_EQ(handler->GetOtherScript("Nope"), nullptr);
}

TEST(Script, AScriptKeptByAnotherAfterItsEntityIsGoneIsAnErrorNotARead) {
    WriteRawScript("Keeper", ScriptSource("", "kept = this:GetOtherScript('Kept')"));
    WriteRawScript("Kept", ScriptSource("table.state = 'open'", ""));
    WriteRawScript("Reader", ScriptSource("", "readState = kept:GetTable().state"));
    EntityHandle first = MakeEntity("First");
    LuaScriptHandler* keeper = AttachHandler(first, HandlerXml({{"Keeper", ""}, {"Kept", ""}}));
    ASSERT_NE(keeper, nullptr);
    // This update must come before Reader's, because it stores the script object in the global
    // `kept` that Reader uses.
    keeper->Update(0.1f);
    // Grabbed while the first entity is still in use, so it gets a slot of its own and outlives
    // the first one's return.
    EntityHandle second = MakeEntity("Second");
    LuaScriptHandler* reader = AttachHandler(second, HandlerXml({{"Reader", ""}}));
    ASSERT_NE(reader, nullptr);
    reader->Update(0.1f);
    EXPECT_EQ(Global("readState").cast<std::string>(), "open");

    // The first entity goes back to its pool: its scripts are destroyed, the global still holds one.
    VeltraObject::Factory::GetInstance()->entityPool.ReturnEntity(first);
    // Clears the "open" left by the earlier update. Otherwise a failed read, which stops before
    // the assignment, would look like a successful one.
    RunLua("readState = nil");
    VeltraTest::ClearConsole();
    reader->Update(0.1f);
    EXPECT_TRUE(Global("readState").isNil());
    EXPECT_EQ(VeltraTest::ConsoleText(),
              "Entity (Second) Script Error! (Reader.lua) at Line : 12 ( the script is no longer loaded ) ");
}

} // namespace
