// The script handler component: reading its level element, the per-frame update through its pool,
// the paused update, Start, error reports, its own element and the end of its life.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "Scene/SceneManager.h"
#include "Scene/Serialiser.h"
#include "ScriptingFixture.h"
#include "Support/Engine/ImGuiContext.h"

using namespace ScriptingTest;
using VeltraObject::Factory;

namespace {

// A script whose Update appends "<name>:<dt> " to the global `calls`.
void WriteRecorder(const std::string& name) {
    // The text goes into the Update body, ScriptSource's second argument; the first is Init's. Lua
    // prints the step as a double, so callers comparing the text need steps exact in binary: 0.25
    // prints as 0.25, but a float 0.1 would print as 0.10000000149012.
    WriteRawScript(name, ScriptSource("", "calls = (calls or '') .. '" + name + ":' .. dt .. ' '"));
}

// A nil global means no recorder has run yet and reads as an empty string, so a test can compare
// the result without checking first.
std::string Calls() {
    const VeltraLua::LuaRef calls = Global("calls");
    return calls.isNil() ? std::string() : calls.cast<std::string>();
}

// Gives each script an empty variable list and keeps the order of the names in the element, which
// lets a test set a file order different from the name order.
LuaScriptHandler* AttachScripts(const std::string& entityName, const std::vector<std::string>& names) {
    EntityHandle entity = MakeEntity(entityName);
    std::vector<std::pair<std::string, std::string>> scripts;
    for (const auto& n : names) scripts.push_back({n, ""});
    return AttachHandler(entity, HandlerXml(scripts));
}

TEST(LuaScriptHandler, IsMadeByTypeNameThroughItsPool) {
    BasePool* pool = Factory::GetInstance()->GetPool("LuaScriptHandler");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetChunkCapacity(), 256u);
    // The pool is left out of the ordinary component update; the factory runs these handlers at a
    // point of its own in the frame, as the frame tests below show.
    EXPECT_TRUE(pool->manuallyUpdated);
    EntityHandle entity = MakeEntity("Made");
    auto* handler = entity.object->CreateComponent<LuaScriptHandler>();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->typeName, "LuaScriptHandler");
    // Creating the component alone makes no LuaEntity; reading the level element does, even when
    // the element lists no script.
    EXPECT_EQ(handler->luaEntity, nullptr);
    // Without a LuaEntity there is nothing to start or update.
    handler->Start();
    handler->Update(0.5f);
    EXPECT_EQ(handler->GetOtherScript("Any"), nullptr);
}

TEST(LuaScriptHandler, UpdatesItsScriptsInNameOrderWhateverTheFileOrder) {
    WriteRecorder("Alpha");
    WriteRecorder("Beta");
    LuaScriptHandler* handler = AttachScripts("Pair", {"Beta", "Alpha"});
    ASSERT_NE(handler, nullptr);
    handler->Update(0.25f);
    // The element lists Beta first, so this order can only come from the names.
    EXPECT_EQ(Calls(), "Alpha:0.25 Beta:0.25 ");
}

TEST(LuaScriptHandler, AScriptListedTwiceIsAttachedOnce) {
    WriteRawScript("Once", ScriptSource("inits = (inits or 0) + 1", ""));
    LuaScriptHandler* handler = AttachScripts("Twice", {"Once", "Once"});
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->luaEntity->scripts.size(), 1u);
    // Init adds one to the global each time it runs, so a second, discarded attachment would still
    // show here as 2.
    EXPECT_EQ(Global("inits").cast<int>(), 1);
}

TEST(LuaScriptHandler, ReadsOnlyAsManyScriptElementsAsTheLuaElementCounts) {
    WriteRecorder("Alpha");
    WriteRecorder("Beta");
    EntityHandle one = MakeEntity("One");
    // The last argument overrides the count in the Lua element: two Script elements follow, but a
    // count of 1 stops the reading after Alpha.
    LuaScriptHandler* handler = AttachHandler(one, HandlerXml({{"Alpha", ""}, {"Beta", ""}}, 1));
    EXPECT_EQ(handler->luaEntity->scripts.size(), 1u);
    EntityHandle none = MakeEntity("None");
    // With no Lua element the count is zero, so the Script element is passed over.
    handler = AttachHandler(none, "<Component Name=\"LuaScriptHandler\"><Script filename=\"Alpha\"/></Component>");
    ASSERT_NE(handler->luaEntity, nullptr);  // made all the same
    EXPECT_TRUE(handler->luaEntity->scripts.empty());
    EntityHandle unnamed = MakeEntity("Unnamed");
    // The Script element without a filename uses up one of the two counted places but attaches
    // nothing; Beta is the second and is still read.
    handler = AttachHandler(unnamed, "<Component Name=\"LuaScriptHandler\"><Lua scripts=\"2\"/><Script/>"
                                     "<Script filename=\"Beta\"/></Component>");
    EXPECT_EQ(handler->luaEntity->scripts.size(), 1u);
    EXPECT_EQ(handler->luaEntity->scripts.count("Beta"), 1u);
    // A count larger than the elements present stops at the last one.
    EntityHandle many = MakeEntity("Many");
    handler = AttachHandler(many, HandlerXml({{"Alpha", ""}, {"Beta", ""}}, 2147483647));
    EXPECT_EQ(handler->luaEntity->scripts.size(), 2u);
}

TEST(LuaScriptHandler, AScriptWithoutUpdateIsSkippedWithoutAReport) {
    // The check for the four declarations reads plain lines and also accepts one inside a block
    // comment. The script therefore loads, but Lua never defines its Update and there is nothing
    // to call.
    WriteRawScript("Quiet", "function Expose(table)\nend\nfunction Init(this,table)\nend\nfunction Reset(this)\nend\n"
                            "--[[\nfunction Update(this,dt,table)\nend\n]]\n");
    WriteRecorder("Zed");
    LuaScriptHandler* handler = AttachScripts("Mixed", {"Quiet", "Zed"});
    // Cleared after attaching, so that messages from loading cannot be mistaken for one from
    // Update.
    VeltraTest::ClearConsole();
    handler->Update(1.0f);
    EXPECT_EQ(VeltraTest::ConsoleText(), "");
    EXPECT_EQ(Calls(), "Zed:1.0 ");
}

TEST(LuaScriptHandler, AnUpdateErrorIsReportedAndTheNextScriptStillRuns) {
    WriteRawScript("Faulty", ScriptSource("", "faults = (faults or 0) + 1\n local x = nil\n x.field = 1"));
    WriteRecorder("Later");
    LuaScriptHandler* handler = AttachScripts("Door", {"Faulty", "Later"});
    VeltraTest::ClearConsole();
    handler->Update(0.5f);
    handler->Update(0.5f);
    EXPECT_EQ(Global("faults").cast<int>(), 2);  // called again on the next frame
    EXPECT_EQ(Calls(), "Later:0.5 Later:0.5 ");
    const auto lines = VeltraTest::ConsoleLines();
    // One report for each of the two frames: a failing script is neither silenced nor detached
    // after its first error.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Entity (Door) Script Error! (Faulty.lua) at Line : 14 ( attempt to index a nil value "
                        "(local 'x') ) ");
    // An error must leave nothing on the Lua stack, or the stack would grow with each failing
    // frame.
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST(LuaScriptHandler, ReportsAreBuiltFromAnyText) {
    WriteRecorder("Alpha");
    LuaScriptHandler* handler = AttachScripts("Lamp", {"Alpha"});
    struct Case {
        const char* text;
        const char* report;
    };
    // A well-formed message gives the file after the last slash, the number between the colons and
    // the text that follows. With no marks at all, the whole text stands for both file and
    // description and the line stays blank.
    for (const Case& c : {
             Case{"Assets/Scripts/Lamp.lua:3: boom", "Entity (Lamp) Script Error! (Lamp.lua) at Line : 3 ( boom ) "},
             Case{"Lamp.lua:12: no folder", "Entity (Lamp) Script Error! (Lamp.lua) at Line : 12 ( no folder ) "},
             // A '.' in the description shifts the pieces; the report is built all the same.
             Case{"Assets/Scripts/Lamp.lua:3: bad value 1.5",
                  "Entity (Lamp) Script Error! (Lamp.lua:3: bad value 1.5) at Line :  ( bad value 1.5 ) "},
             Case{"no marks at all", "Entity (Lamp) Script Error! (no marks at all) at Line :  ( no marks at all ) "},
             Case{"", "Entity (Lamp) Script Error! () at Line :  (  ) "},
             Case{"a:", "Entity (Lamp) Script Error! (a:) at Line :  (  ) "},
             Case{"x.y", "Entity (Lamp) Script Error! (x.y) at Line :  ( x.y ) "},
         }) {
        EXPECT_EQ(handler->ReportScriptError(c.text), c.report) << c.text;
    }
    // This handler has no entity to name in a report, so the message comes back unchanged.
    LuaScriptHandler loose;
    EXPECT_EQ(loose.ReportScriptError("Assets/Scripts/Lamp.lua:3: boom"), "Assets/Scripts/Lamp.lua:3: boom");
}

TEST(LuaScriptHandler, WhileThePauseLastsScriptsGetAZeroStep) {
    WriteRecorder("Alpha");
    LuaScriptHandler* handler = AttachScripts("Paused", {"Alpha"});
    // The flag belongs to the shared SceneManager, not to the handler. It must be cleared before
    // the second update, or that one would also record 0.0.
    SceneManager::GetInstance()->paused = true;
    handler->Update(0.5f);
    SceneManager::GetInstance()->paused = false;
    handler->Update(0.5f);
    EXPECT_EQ(Calls(), "Alpha:0.0 Alpha:0.5 ");
}

TEST(LuaScriptHandler, ThePausedUpdateRunsOnlyHandlersHoldingAPauseScript) {
    // Each name gets a recorder, so a handler that should have been passed over would leave its
    // name in Calls().
    for (const char* name : {"MainMenu", "OptionsPauseMenu", "Gameplay", "TrueEndCamera"}) WriteRecorder(name);
    LuaScriptHandler* menus = AttachScripts("Menus", {"MainMenu", "OptionsPauseMenu"});
    LuaScriptHandler* game = AttachScripts("Game", {"Gameplay"});
    LuaScriptHandler* idle = AttachScripts("Idle", {"TrueEndCamera"});
    ASSERT_TRUE(menus && game && idle);
    // The Game handler is active but holds no pause script, and this one is switched off; neither
    // may appear in the result.
    idle->active = false;
    SceneManager::GetInstance()->paused = true;
    // Two pause scripts give two passes over the Menus handler, and each pass runs both of its
    // scripts: 2 x 2 = 4 entries.
    Factory::GetInstance()->PausedUpdate(0.5f);
    // The menu handler is updated once per pause script it holds, each time with dt = 0.
    EXPECT_EQ(Calls(), "MainMenu:0.0 OptionsPauseMenu:0.0 MainMenu:0.0 OptionsPauseMenu:0.0 ");
}

TEST(LuaScriptHandler, TheFactorysFrameRunsTheScriptsThenCollectsGarbage) {
    // Each Update leaves a table that nothing refers to, and its finaliser runs only when the
    // collector finds it. The `collected` count thus shows whether a collection took place.
    WriteRawScript("Litter", ScriptSource("", "steps = (steps or 0) + 1\n"
                                              "setmetatable({}, {__gc = function() collected = (collected or 0) + 1 end})"));
    LuaScriptHandler* handler = AttachScripts("Litter", {"Litter"});
    ASSERT_NE(handler, nullptr);
    Factory::GetInstance()->Update(0.01f);
    EXPECT_EQ(Global("steps").cast<int>(), 1);
    // The table was made during this same frame, so a collection that ran before the scripts would
    // have left this global unset.
    EXPECT_EQ(Global("collected").cast<int>(), 1);
    handler->active = false;  // an inactive handler is not updated
    Factory::GetInstance()->Update(0.01f);
    EXPECT_EQ(Global("steps").cast<int>(), 1);
}

TEST(LuaScriptHandler, AFinaliserErrorInTheFramesCollectionIsReportedAndTheGameGoesOn) {
    // Same litter as above, but the finaliser raises an error, so the failure comes out of the
    // collection and not out of the script's own call.
    WriteRawScript("Finaliser", ScriptSource("", "steps = (steps or 0) + 1\n"
                                                 "setmetatable({}, {__gc = function() error('bad finaliser') end})"));
    LuaScriptHandler* handler = AttachScripts("Litter", {"Finaliser"});
    ASSERT_NE(handler, nullptr);
    VeltraTest::ClearConsole();
    Factory::GetInstance()->Update(0.01f);
    SceneManager::GetInstance()->paused = true;
    // The handler holds no pause script, so the paused frame makes no new litter and adds no
    // report: three frames, but two steps and two console lines.
    Factory::GetInstance()->PausedUpdate(0.01f);
    SceneManager::GetInstance()->paused = false;
    Factory::GetInstance()->Update(0.01f);
    EXPECT_EQ(Global("steps").cast<int>(), 2);
    const auto lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 2u) << VeltraTest::ConsoleText();
    // Looks for the text anywhere in the line, since Lua may wrap a finaliser's error in wording
    // of its own.
    EXPECT_NE(lines[0].find("bad finaliser"), std::string::npos) << lines[0];
    EXPECT_EQ(lua_gettop(L()), 0);
}

// The collector steps on any allocation; a step may run finalisers, and a finaliser's error raised
// outside a protected call would end the program. Reading, starting and updating handlers stays
// safe however eagerly the collector runs.
TEST(LuaScriptHandler, FinaliserErrorsWhileHandlersAreReadStartedAndUpdatedNeverEndTheProgram) {
    // Both Init and Update drop a table with a failing finaliser, so there is garbage to finalise
    // while later handlers are being read, started and updated.
    WriteRawScript("Litter", ScriptSource("setmetatable({}, {__gc = function() error('bad finaliser') end})",
                                          "setmetatable({}, {__gc = function() error('bad finaliser') end})", "",
                                          "table.n = 1;"));
    // A pause of 0 begins a new collection cycle as soon as the last one ends, and the huge step
    // multiplier makes each step do a great deal of work. Finalisers can then run at almost any
    // allocation.
    RunLua("collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000)");
    std::vector<LuaScriptHandler*> handlers;
    for (int i = 0; i < 20; ++i) {
        EntityHandle entity = MakeEntity("Litter" + std::to_string(i));
        // Expose sets n to 1 and the level element gives 4. The value checked at the end shows
        // that reading still finished its work with finalisers failing around it.
        handlers.push_back(
            AttachHandler(entity, HandlerXml({{"Litter", "<Variable0 type=\"int\" name=\"n\" value=\"4\"/>"}})));
        ASSERT_NE(handlers.back(), nullptr);
    }
    // Starting and updating are separate loops over all handlers, so each phase runs with the
    // litter of the one before it still about.
    for (LuaScriptHandler* handler : handlers) handler->Start();
    for (LuaScriptHandler* handler : handlers) handler->Update(0.1f);
    Factory::GetInstance()->Update(0.1f);
    EXPECT_EQ(handlers.back()->GetOtherScript("Litter")->table.get("n").cast<int>(), 4);
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(lua_gc(L(), LUA_GCISRUNNING, 0), 1);  // the collector runs again afterwards
}

TEST(LuaScriptHandler, StartResetsInNameOrderAndAResetErrorIsReportedAndTheRestStart) {
    WriteRawScript("B", ScriptSource("", "", "resets = (resets or '') .. 'B'"));
    WriteRawScript("A", ScriptSource("", "", "resets = (resets or '') .. 'A'"));
    LuaScriptHandler* handler = AttachScripts("Starter", {"B", "A"});
    handler->Start();
    // The element lists B before A, so "AB" shows that Start follows the names just as Update
    // does.
    EXPECT_EQ(Global("resets").cast<std::string>(), "AB");

    WriteRawScript("Bad", ScriptSource("", "", "error('no reset')"));
    WriteRawScript("C", ScriptSource("", "", "resets = resets .. 'C'"));
    // Bad sorts before C, so C's Reset runs only if Start carries on after the error. It appends
    // to the global left by the first handler, turning "AB" into "ABC".
    LuaScriptHandler* failing = AttachScripts("Failing", {"Bad", "C"});
    VeltraTest::ClearConsole();
    // Start catches a Reset error itself and reports it. ScriptManager's LoadScript, called
    // directly, lets the same kind of error through to its caller.
    EXPECT_NO_THROW(failing->Start());
    EXPECT_EQ(Global("resets").cast<std::string>(), "ABC");
    EXPECT_EQ(VeltraTest::ConsoleText(), "Entity (Failing) Script Error! (Bad.lua) at Line : 9 ( no reset ) ");
    EXPECT_EQ(lua_gettop(L()), 0);
}

// A Reset error at level start is one console report; the level starts and runs on.
TEST(LuaScriptHandler, AResetErrorAtLevelStartDoesNotStopTheLevel) {
    // Update counts its calls so that the test can tell whether a script whose Reset failed goes
    // on being updated.
    WriteRawScript("Bad", ScriptSource("", "updates = (updates or 0) + 1", "error('no reset')"));
    WriteRawScript("Good", ScriptSource("", "", "goodResets = (goodResets or 0) + 1"));
    VeltraTest::WriteLevel("scripted", "<Scene><Entity Name=\"Door\" Status=\"1\">" +
                                           HandlerXml({{"Bad", ""}, {"Good", ""}}) +
                                           "</Entity><Entity Name=\"Lamp\" Status=\"1\">" + HandlerXml({{"Good", ""}}) +
                                           "</Entity></Scene>");
    SceneManager* sm = SceneManager::GetInstance();
    sm->windowActive = true;
    sm->LoadLevel("scripted");
    // Cleared between loading and the first frame, so the single line expected below comes from
    // the frames.
    VeltraTest::ClearConsole();
    EXPECT_NO_THROW({
        sm->Update(0.016f);
        sm->Update(0.016f);
    });
    EXPECT_EQ(sm->currentState, SceneManager::kRunning);
    // Good is on both entities and each Reset ran once. A second Start on the next frame would
    // have made this 4.
    EXPECT_EQ(Global("goodResets").cast<int>(), 2);
    EXPECT_FALSE(Global("updates").isNil());  // the failing script is still updated
    EXPECT_EQ(VeltraTest::ConsoleText(), "Entity (Door) Script Error! (Bad.lua) at Line : 9 ( no reset ) ");
}

// ---- Level files ----

class LevelWithScripts : public ::testing::Test {
protected:
    // Reads the file straight through the Serialiser without running a frame, so the entities can
    // be examined before any of them has been started.
    tinyxml2::XMLError Read(const std::string& body) {
        VeltraTest::WriteLevel("level", body);
        return VeltraObject::Serialiser::GetInstance()->DeserialiseEverything("", "level.xml");
    }
    // Entities just read wait in the scene's pending list, in file order. at() throws on a missing
    // index, so a level that was read short fails the test instead of reading past the end.
    VeltraObject::Entity& EntityAt(size_t i) { return *SceneManager::GetInstance()->scenes.at(0).object->pending.at(i).object; }
};

TEST_F(LevelWithScripts, AScriptThatFailsToLoadIsLeftOutAndTheLevelGoesOn) {
    WriteRawScript("Broken", ScriptSource("", "local x = = 1"));
    WriteRecorder("Good");
    VeltraTest::ClearConsole();
    ASSERT_EQ(Read("<Scene><Entity Name=\"Door\" Status=\"1\">" + HandlerXml({{"Broken", ""}, {"Good", ""}}) +
                   "</Entity><Entity Name=\"After\"/></Scene>"),
              tinyxml2::XML_SUCCESS);
    // Both entities are there: the bad script ended neither its own entity's reading nor the
    // level's.
    EXPECT_EQ(SceneManager::GetInstance()->scenes.at(0).object->pending.size(), 2u);
    LuaScriptHandler* handler = EntityAt(0).GetComponent<LuaScriptHandler>();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->GetOtherScript("Broken"), nullptr);
    EXPECT_NE(handler->GetOtherScript("Good"), nullptr);
    const std::string console = VeltraTest::ConsoleText();
    // rfind with position 0 is a test for a prefix. What follows the line number is Lua's own
    // wording and is left open.
    EXPECT_EQ(console.rfind("Adding Script Broken to Door failed! Assets/Scripts/Broken.lua:12: ", 0), 0u) << console;
}

TEST_F(LevelWithScripts, AScriptMissingADeclarationIsSkippedAndTheRestIsRead) {
    // Init and Reset are missing, so the declaration check refuses the file before any of it is
    // attached.
    WriteRawScript("Partial", "function Expose(table)\nend\nfunction Update(this,dt,table)\nend\n");
    WriteRecorder("Good");
    VeltraTest::ClearConsole();
    ASSERT_EQ(Read("<Scene><Entity Name=\"Door\">" + HandlerXml({{"Partial", ""}, {"Good", ""}}) + "</Entity></Scene>"),
              tinyxml2::XML_SUCCESS);
    LuaScriptHandler* handler = EntityAt(0).GetComponent<LuaScriptHandler>();
    EXPECT_EQ(handler->luaEntity->scripts.size(), 1u);
    EXPECT_EQ(VeltraTest::ConsoleText(), "Script (Partial.lua) Missing ( Init  Reset )!");
}

TEST_F(LevelWithScripts, AScriptNameWithAFolderPartIsRefused) {
    // The file sits one folder above Scripts and holds valid script source. Were the path
    // followed, its first line would set `escaped`, so a nil global shows that the file never ran.
    VeltraTest::WriteAsset("Evil.lua", "escaped = true\n" + ScriptSource("", ""));
    VeltraTest::ClearConsole();
    ASSERT_EQ(Read("<Scene><Entity Name=\"Door\">" + HandlerXml({{"../Evil", ""}}) + "</Entity></Scene>"),
              tinyxml2::XML_SUCCESS);
    // The LuaEntity is made even though its single script was refused.
    EXPECT_TRUE(EntityAt(0).GetComponent<LuaScriptHandler>()->luaEntity->scripts.empty());
    EXPECT_TRUE(Global("escaped").isNil());
    EXPECT_EQ(VeltraTest::ConsoleText(), "Entity (Door): script name \"../Evil\" is not a file name; skipped.");
}

TEST_F(LevelWithScripts, TheHandlerWritesItsElementWithTheScriptsInNameOrder) {
    // n has three sources: Expose sets 1, Init sets 2 and the level element gives 7. The element
    // written back carries the level's 7.
    WriteRawScript("Zeta", ScriptSource("table.n = 2", "", "", "table.n = 1;"));
    WriteRecorder("Alpha");
    ASSERT_EQ(Read("<Scene><Entity Name=\"Door\">" +
                   HandlerXml({{"Zeta", "<Variable0 type=\"int\" name=\"n\" value=\"7\"/>"}, {"Alpha", ""}}) +
                   "</Entity></Scene>"),
              tinyxml2::XML_SUCCESS);
    LuaScriptHandler* handler = EntityAt(0).GetComponent<LuaScriptHandler>();
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* entity = document.NewElement("Entity");
    // The element must be linked into the document, since Print walks the document's own tree. The
    // second one below is read directly and needs no link.
    document.InsertEndChild(entity);
    handler->Serialise(document, entity);
    // The compact flag drops line breaks and indentation, which lets the result be compared as a
    // single string.
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    EXPECT_STREQ(printer.CStr(),
                 "<Entity><Component Name=\"LuaScriptHandler\"><Lua scripts=\"2\"/>"
                 "<Script filename=\"Alpha\" variables=\"0\"/>"
                 "<Script filename=\"Zeta\" variables=\"1\"><Variable0 type=\"int\" name=\"n\" value=\"7\"/></Script>"
                 "</Component></Entity>");
    // A handler with no LuaEntity still writes its element, with a count of zero.
    LuaScriptHandler empty;
    tinyxml2::XMLElement* other = document.NewElement("Entity");
    empty.Serialise(document, other);
    EXPECT_STREQ(other->FirstChildElement("Component")->FirstChildElement("Lua")->Attribute("scripts"), "0");
}

TEST_F(LevelWithScripts, AReturnedEntityLeavesAnEmptyLuaEntityForTheNextOneOfItsNameAndSlot) {
    WriteRawScript("Keep", ScriptSource("table.mark = 1", ""));
    ASSERT_EQ(Read("<Scene><Entity Name=\"Door\">" + HandlerXml({{"Keep", ""}}) + "</Entity></Scene>"),
              tinyxml2::XML_SUCCESS);
    LuaScriptHandler* handler = EntityAt(0).GetComponent<LuaScriptHandler>();
    // These shared pointers keep the objects alive past UnloadAll so their state can be examined.
    // The plain handler pointer must not be used once its entity has been returned.
    std::shared_ptr<LuaEntity> luaEntity = handler->luaEntity;
    std::shared_ptr<Script> script = luaEntity->scripts.at("Keep");
    SceneManager::GetInstance()->UnloadAll();
    EXPECT_TRUE(luaEntity->scripts.empty());
    // The table is let go even though the Script object itself is still held here.
    EXPECT_TRUE(script->table.isNil());
    EXPECT_EQ(Manager()->luaEntities.size(), 1u);  // kept until exit

    ASSERT_EQ(Read("<Scene><Entity Name=\"Door\">" + HandlerXml({}) + "</Entity></Scene>"), tinyxml2::XML_SUCCESS);
    // The new Door lands in the same slot, so its key is the same and it is given the old, emptied
    // LuaEntity instead of a new one.
    EXPECT_EQ(EntityAt(0).GetComponent<LuaScriptHandler>()->luaEntity, luaEntity);
}

// ---- The inspector ----

class HandlerInspector : public VeltraTest::ImGuiTest {
protected:
    // Draws one complete ImGui frame. `handler` must be set first, as it is used without a check.
    void Frame() {
        BeginFrame();
        handler->DrawInspector();
        EndFrame();
    }
    // Takes three frames: one to hover, one to press and one to release. ImGui samples the mouse
    // at the start of a frame and a button acts on release, so a press and release within one
    // frame would be missed.
    void ClickAt(ImVec2 point) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = point;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    LuaScriptHandler* handler = nullptr;
};

TEST_F(HandlerInspector, TheRemoveButtonTakesTheScriptOffTheEntity) {
    WriteRawScript("Alpha", ScriptSource("table.n = 3", "", "", "table.n = 1;"));
    handler = AttachScripts("Door", {"Alpha"});
    // Draws once so that the window exists; before its first frame FindWindowByName would return
    // null.
    Frame();
    const ImVec2 origin = ImGui::FindWindowByName("Test")->DC.CursorStartPos;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The button follows the label on the same row: the label's width, then the item spacing, then
    // 4 pixels to land inside the button. Half a frame height down is the middle of that row.
    const float x = origin.x + ImGui::CalcTextSize("Script : Alpha").x + style.ItemSpacing.x + 4.0f;
    ClickAt(ImVec2(x, origin.y + ImGui::GetFrameHeight() * 0.5f));
    EXPECT_EQ(handler->GetOtherScript("Alpha"), nullptr);
}

TEST_F(HandlerInspector, TheAddScriptListAttachesAndInitialisesTheChosenScript) {
    // Init keeps its `this` argument in a global, so the test can check that the script was given
    // this very handler.
    WriteRawScript("Glow", ScriptSource("glowInit = this", ""));
    EntityHandle entity = MakeEntity("Lamp");
    // Made without reading an element, so it has no LuaEntity yet; choosing a script from the list
    // has to work from that state.
    handler = entity.object->CreateComponent<LuaScriptHandler>();
    // The list is filled from the manager's known script paths, not from the folder, so the file
    // must be announced as the asset scan would do it.
    Manager()->AddScriptPath("Assets//Scripts/Glow.lua");
    Frame();
    const ImVec2 origin = ImGui::FindWindowByName("Test")->DC.CursorStartPos;
    // Half a frame height down is the middle of the combo's own row. The next click goes past that
    // row, the popup's padding and the first entry to reach the second.
    ClickAt(ImVec2(origin.x + 10, origin.y + ImGui::GetFrameHeight() * 0.5f));  // opens the list
    // The entries follow below the combo: "No Script", then "Glow.lua".
    ClickAt(ImVec2(origin.x + 10, origin.y + ImGui::GetFrameHeight() * 1.5f + ImGui::GetTextLineHeightWithSpacing() +
                                      ImGui::GetStyle().WindowPadding.y));
    // The script is found under "Glow": the list shows the file name, while the attached script
    // goes by the name without its extension.
    ASSERT_NE(handler->GetOtherScript("Glow"), nullptr);
    EXPECT_EQ(Global("glowInit").cast<LuaScriptHandler*>(), handler);
}

} // namespace
