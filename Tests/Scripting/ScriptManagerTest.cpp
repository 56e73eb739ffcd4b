// The script manager: validation of the required declarations, loading, entity keys, script names,
// hot reload and the asset scan's ".lua" owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/AssetManager.h"
#include "Scene/SceneManager.h"
#include "ScriptingFixture.h"
#include "Support/TempFolder.h"

using namespace ScriptingTest;

namespace {

// One minimal declaration each, so a case can leave one out, reorder them or swap in a variant
// while the others stay valid.
const std::string kExpose = "function Expose(table)\nend\n";
const std::string kInit = "function Init(this,table)\nend\n";
const std::string kReset = "function Reset(this)\nend\n";
const std::string kUpdate = "function Update(this,dt,table)\nend\n";

struct ValidationCase {
    const char* label;
    std::string source;
    bool accepted;
    std::string message;  // the console line, empty when none
};

// GoogleTest finds this function by argument-dependent lookup and prints the label when a case
// fails; without it the struct would appear as raw bytes.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.label; }

// The rules the cases set out: a declaration starts in the first column, spaces may follow the
// word `function` but a tab may not, blanks between parameters do not matter, and a comment after
// the closing bracket spoils it. The order of the four and the code between them are free.
class Validation : public ::testing::TestWithParam<ValidationCase> {};

// Writes the case's source as V.lua and checks the verdict together with the console. The
// validator reads text only, so none of the source is run here.
TEST_P(Validation, ChecksTheFourDeclarationsLineByLine) {
    const ValidationCase& c = GetParam();
    WriteRawScript("V", c.source);
    VeltraTest::ClearConsole();
    EXPECT_EQ(ValidateScriptSource("Assets/Scripts/V.lua"), c.accepted);
    // An empty message means that the console must stay silent, which is stricter than comparing
    // with an empty string.
    if (c.message.empty())
        EXPECT_TRUE(VeltraTest::ConsoleLines().empty()) << VeltraTest::ConsoleText();
    else
        EXPECT_EQ(VeltraTest::ConsoleText(), c.message);
}

// Three cases probe the line length. A line of 254 characters (3 + 251) is read and the scan goes
// on; one of 300 ends it, so all four declarations count as missing. A line of 262 (22 + 240
// blanks) also ends the scan but is itself still examined: Expose is found and the other three are
// missing. The names are padded in the message, hence the two spaces after Init.
INSTANTIATE_TEST_SUITE_P(
    ScriptManager, Validation,
    ::testing::Values(
        ValidationCase{"AllFour", kExpose + kInit + kReset + kUpdate, true, ""},
        ValidationCase{"AnyOrderAndBodies", kUpdate + "x = 1\n" + kReset + kExpose + kInit, true, ""},
        ValidationCase{"IndentedInit", kExpose + "  function Init(this,table)\nend\n" + kReset + kUpdate, false,
                       "Script (V.lua) Missing ( Init  )!"},
        ValidationCase{"BlanksBetweenParameters", kExpose + kInit + kReset + "function Update( this , dt,\ttable )\nend\n",
                       true, ""},
        ValidationCase{"BlanksAfterTheWord", kExpose + "function   Init(this,table)\nend\n" + kReset + kUpdate, true, ""},
        ValidationCase{"TabAfterTheWord", kExpose + "function\tInit(this,table)\nend\n" + kReset + kUpdate, false,
                       "Script (V.lua) Missing ( Init  )!"},
        ValidationCase{"TrailingComment", kExpose + kInit + "function Reset(this) -- start over\nend\n" + kUpdate, false,
                       "Script (V.lua) Missing ( Reset )!"},
        ValidationCase{"LocalFunction", "local function Expose(table)\nend\n" + kInit + kReset + kUpdate, false,
                       "Script (V.lua) Missing ( Expose )!"},
        ValidationCase{"MissingInitAndReset", kExpose + kUpdate, false, "Script (V.lua) Missing ( Init  Reset )!"},
        ValidationCase{"LongLineEndsTheScan", "-- " + std::string(297, 'x') + "\n" + kExpose + kInit + kReset + kUpdate,
                       false, "Script (V.lua) Missing ( Expose Init  Reset Update )!"},
        ValidationCase{"LongestLineIsRead", "-- " + std::string(251, 'x') + "\n" + kExpose + kInit + kReset + kUpdate,
                       true, ""},
        ValidationCase{"LongLineIsStillExamined",
                       "function Expose(table)" + std::string(240, ' ') + "\nend\n" + kInit + kReset + kUpdate, false,
                       "Script (V.lua) Missing ( Init  Reset Update )!"},
        ValidationCase{"WindowsLineEnds", "function Expose(table)\r\nend\r\nfunction Init(this,table)\r\nend\r\n"
                                          "function Reset(this)\r\nend\r\nfunction Update(this,dt,table)\r\nend\r\n",
                       true, ""},
        ValidationCase{"EmptyFile", "", false, "Script (V.lua) Missing ( Expose Init  Reset Update )!"}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.label); });

TEST(ScriptManager, AnUnreadableFileIsRefusedWithoutAMessage) {
    VeltraTest::ClearConsole();
    // A file that cannot be opened gives plain false, so silence on the console does not mean that
    // a script was accepted.
    EXPECT_FALSE(ValidateScriptSource("Assets/Scripts/Nowhere.lua"));
    EXPECT_TRUE(VeltraTest::ConsoleLines().empty());
}

TEST(ScriptManager, TheMessageNamesTheTextAfterTheLastSlashOnly) {
    // The path has no slash at all, so the name in the brackets comes out empty.
    VeltraTest::WriteTextFile("Plain.lua", kExpose);
    VeltraTest::ClearConsole();
    EXPECT_FALSE(ValidateScriptSource("Plain.lua"));
    EXPECT_EQ(VeltraTest::ConsoleText(), "Script () Missing ( Init  Reset Update )!");
}

TEST(ScriptManager, OwnsOneStateWithTheVectorClassesRegistered) {
    ASSERT_NE(L(), nullptr);
    EXPECT_EQ(L(), Manager()->GetState());
    // Covers construction, operators, field reads and a field write from the Lua side: (1,2,3) +
    // (1,1,1) must give (2,3,4), and Vec2(1,2) * 3 must give (3,6).
    RunLua("local a = VE.Vec3(1, 2, 3) + VE.Vec3(1, 1, 1)\n"
        "assert(a.x == 2 and a.y == 3 and a.z == 4)\n"
        "local b = VE.Vec2(1, 2) * 3\n"
        "assert(b.x == 3 and b.y == 6)\n"
        "local c = VE.Vec4(4, 3, 2, 1) - VE.Vec4(1, 1, 1, 1)\n"
        "assert(c.x == 3 and c.y == 2 and c.z == 1 and c.w == 0)\n"
        "c.w = 7; assert(c.w == 7)\n"
        "assert(string.format('%d', 3) == '3')  -- the standard libraries are open\n"
        "assert(VE.LuaEntity ~= nil and VE.Script ~= nil and VE.LuaScriptHandler ~= nil)\n");
    // This is the registry table that holds the entities by key, ready before the first one is
    // made.
    EXPECT_TRUE(Manager()->entityTable.isTable());
}

TEST(ScriptManager, TheTopLevelOfAFileRunsTwicePerLoad) {
    // The counter stands outside the functions, so it goes up whenever the file's top level runs:
    // 2 after the first CreateScript, 4 after the second. Top-level code in a script must
    // therefore bear being repeated.
    WriteRawScript("Counter", "loads = (loads or 0) + 1\n" + ScriptSource("", ""));
    bool ok = false;
    auto first = Manager()->CreateScript("Counter", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Global("loads").cast<int>(), 2);
    auto second = Manager()->CreateScript("Counter", ok);
    EXPECT_EQ(Global("loads").cast<int>(), 4);
    EXPECT_TRUE(first->table.isTable());
    // rawequal compares identity, so two tables with equal contents still count as different.
    EXPECT_FALSE(first->table.rawequal(second->table));  // each load has a table of its own
    EXPECT_TRUE(first->update.isFunction());
    EXPECT_TRUE(first->eventReceiver.isNil());  // not taken on the first load
}

TEST(ScriptManager, EachLoadSetsTheLibrariesGlobalNamesAfresh) {
    // The top level wrecks two library names in the globals that all scripts share. If they were
    // not put back, string.upper would index nil and math.floor a number in the check below.
    WriteRawScript("Vandal", "string = nil\nmath = 5\n" + ScriptSource("", ""));
    bool ok = false;
    Manager()->CreateScript("Vandal", ok);
    ASSERT_TRUE(ok);
    RunLua("assert(string.upper('a') == 'A' and math.floor(1.5) == 1)");
}

TEST(ScriptManager, AFileChangedSinceItsLastLoadIsCompiledAnew) {
    WriteRawScript("Changing", ScriptSource("", "seen = 1"));
    bool ok = false;
    // This first load leaves a compiled form behind that the second must not reuse, since the file
    // has been rewritten in between.
    auto before = Manager()->CreateScript("Changing", ok);
    WriteRawScript("Changing", ScriptSource("", "seen = 2"));
    auto after = Manager()->CreateScript("Changing", ok);
    ASSERT_TRUE(ok);
    // Calls the stored function directly with a null `this` and a zero step, which is enough
    // because the body only sets a global.
    after->update(nullptr, 0.0, after->table);
    EXPECT_EQ(Global("seen").cast<int>(), 2);
    // The earlier Script still holds the functions of the old source; loading the file again does
    // not replace them behind its back.
    before->update(nullptr, 0.0, before->table);
    EXPECT_EQ(Global("seen").cast<int>(), 1);
    // With the file gone, an earlier successful load must not let CreateScript succeed.
    std::filesystem::remove("Assets/Scripts/Changing.lua");
    Manager()->CreateScript("Changing", ok);
    EXPECT_FALSE(ok);
}

TEST(ScriptManager, AFileThatFailsToLoadOrRunIsRefused) {
    // Two ways to fail past the declaration check: Syntax does not compile, while Runtime compiles
    // and then raises an error as its top level runs.
    WriteRawScript("Syntax", ScriptSource("", "local x = = 1"));
    WriteRawScript("Runtime", "error('broken at load')\n" + ScriptSource("", ""));
    for (const char* name : {"Syntax", "Runtime"}) {
        // Starts as true so that the check below proves CreateScript wrote the flag on failure.
        bool ok = true;
        auto script = Manager()->CreateScript(name, ok);
        EXPECT_FALSE(ok) << name;
        // A failed load still returns a Script object carrying its name; callers must go by the
        // flag and not by a null pointer.
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->name, name);
        EXPECT_NE(Manager()->LastLoadError().find(std::string(name) + ".lua:"), std::string::npos)
            << Manager()->LastLoadError();
    }
    EntityHandle door = MakeEntity("Door");
    // The LuaEntity has to exist before a script is added, so the exception below can only come
    // from the script itself.
    Manager()->CreateLuaEntity(*door.object);
    try {
        Manager()->AddScriptToEntity(*door.object, "Syntax");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The exception names the script and the entity but not the Lua error, which stays
        // available through LastLoadError.
        EXPECT_STREQ(e.what(), "Adding Script Syntax to Door failed!");
    }
    EXPECT_FALSE(Manager()->EntityHasScript(*door.object, "Syntax"));
}

// All scripts share the global environment; each takes only its own file's functions.
TEST(ScriptManager, AScriptDoesNotPickUpTheFunctionsOfTheScriptLoadedBeforeIt) {
    WriteRawScript("First", ScriptSource("first_init = true", "first_update = true"));
    // The declarations sit inside a block comment, so the check accepts the file but running it
    // defines none of the four functions. The globals left by First would then be picked up if
    // they were not cleared.
    WriteRawScript("Second", "--[[\n" + ScriptSource("", "") + "]]\nshared_value = 42\n");
    bool ok = false;
    auto first = Manager()->CreateScript("First", ok);
    ASSERT_TRUE(ok);
    auto second = Manager()->CreateScript("Second", ok);
    ASSERT_TRUE(ok);  // the declarations are there, inside a comment
    EXPECT_TRUE(second->init.isNil());
    EXPECT_TRUE(second->update.isNil());
    EXPECT_TRUE(second->reset.isNil());
    EXPECT_TRUE(first->init.isFunction());  // the first keeps its own
    // The file did run in the shared globals: what it sets there stays, and just the four script
    // functions are kept apart.
    EXPECT_EQ(Global("shared_value").cast<int>(), 42);
}

TEST(ScriptManager, EntityKeysKeepEntitiesApart) {
    // Slot 0..11 taken so that "Door1" lands in slot 2 and "Door" in slot 12.
    std::vector<EntityHandle> entities;
    // Thirteen entities fill slots 0 to 12. They are renamed afterwards, so the names play no part
    // in which slot they get.
    for (int i = 0; i < 13; ++i) entities.push_back(MakeEntity("Filler"));
    entities[2].object->name = "Door1";
    entities[12].object->name = "Door";
    entities[5].object->name = "Door";
    // The '#' is what keeps the keys apart: joined without it, "Door1" in slot 2 and "Door" in
    // slot 12 would both read "Door12".
    EXPECT_EQ(ScriptManager::EntityKey(*entities[12].object), "Door#12");
    auto door1 = Manager()->CreateLuaEntity(*entities[2].object);
    auto door12 = Manager()->CreateLuaEntity(*entities[12].object);
    // Shares its name with the entity in slot 12, so the slot number alone has to tell them apart.
    auto door5 = Manager()->CreateLuaEntity(*entities[5].object);
    EXPECT_NE(door1, door12);
    EXPECT_NE(door5, door12);
    // Asking again for the same entity returns the existing object, which is why the count below
    // stays at three.
    EXPECT_EQ(Manager()->CreateLuaEntity(*entities[12].object), door12);
    EXPECT_EQ(Manager()->luaEntities.size(), 3u);
    // The registry table holds each one as a "LuaEntity" userdata.
    EXPECT_EQ(Manager()->entityTable.get("Door#12").cast<LuaEntity*>(), door12.get());
}

TEST(ScriptManager, AnEntityWhoseOwnHandleIsUnsetIsKeyedByItsSlot) {
    EntityHandle handle = MakeEntity("Lamp");
    // Overwrites the entity's own handle with an unset one. The key must still carry the real
    // slot, the index in the handle that MakeEntity returned.
    handle.object->myHandle = VeltraObject::Handle<VeltraObject::Entity>();
    EXPECT_EQ(ScriptManager::EntityKey(*handle.object), "Lamp#" + std::to_string(handle.index));
}

TEST(ScriptManager, ScriptNamesThatReachOutsideTheScriptsFolderAreRefused) {
    // The file exists and is a valid script, so "../Evil" can only be refused for its name and not
    // for a missing file.
    VeltraTest::WriteAsset("Evil.lua", "escaped = true\n" + ScriptSource("", ""));
    // Covers folder parts with either slash, the two dot names, an empty name and one with a line
    // break.
    for (const char* name : {"../Evil", "..", ".", "", "Sub/Name", "Sub\\Name", "Bad\nName"}) {
        EXPECT_FALSE(IsPlainScriptName(name)) << name;
        bool ok = true;
        Manager()->CreateScript(name, ok);
        EXPECT_FALSE(ok) << name;
    }
    EXPECT_TRUE(Global("escaped").isNil());
    // Dots and blanks are fine inside a name: "..Door" is an ordinary file name, whereas ".."
    // alone is a folder.
    for (const char* name : {"Door", "Door.Old", "Pause Menu", "..Door"}) EXPECT_TRUE(IsPlainScriptName(name)) << name;
}

TEST(ScriptManager, ScriptsLiveUnderTheAssetManagersFolder) {
    EXPECT_EQ(Manager()->ScriptPath("Door"), "Assets/Scripts/Door.lua");
    // The path is built from the root at each call, so a changed root takes effect at once.
    AssetManager::GetInstance()->root = "Other/";
    EXPECT_EQ(Manager()->ScriptPath("Door"), "Other/Scripts/Door.lua");
}

TEST(ScriptManager, AnEntityWithoutALuaEntityHasNoScript) {
    EntityHandle e = MakeEntity("Nobody");
    EXPECT_FALSE(Manager()->EntityHasScript(*e.object, "Anything"));
}

// ---- Hot reload ----

class HotReload : public ::testing::Test {
protected:
    // Builds a level of two scenes, A and B in the first and C in the second, all with the script
    // Mover. The first is the active one, so C shows what a reload leaves alone.
    void SetUp() override {
        WriteRawScript("Mover", ScriptSource("", "version = 1", "resets = (resets or 0) + 1"));
        VeltraTest::WriteLevel("level", R"(<Scene>
              <Entity Name="A" Status="1">)" + HandlerXml({{"Mover", ""}}) + R"(</Entity>
              <Entity Name="B" Status="1">)" + HandlerXml({{"Mover", ""}}) + R"(</Entity>
            </Scene><Other><Entity Name="C" Status="1">)" + HandlerXml({{"Mover", ""}}) + R"(</Entity></Other>)");
        SceneManager* scenes = SceneManager::GetInstance();
        scenes->LoadLevel("level");
        // Carries the load out at once, so the entities are in place without a frame having run.
        // No handler has been started, and the count of resets begins at nothing.
        scenes->LoadCurrentLevel();
        ASSERT_EQ(scenes->scenes.size(), 2u);
        for (int scene = 0; scene < 2; ++scene)
            for (auto& h : scenes->scenes[static_cast<size_t>(scene)].object->entities)
                handlers.push_back(h.object->GetComponent<LuaScriptHandler>());
        ASSERT_EQ(handlers.size(), 3u);
        // Enters the path as the asset scan would, so that the tests can see ReloadScript take it
        // out again.
        Manager()->AddScriptPath("Assets//Scripts/Mover.lua");
    }

    // Clears the global first, so the text returned comes from this handler's Update and not from
    // one that ran earlier.
    std::string UpdateVersion(LuaScriptHandler* handler) {
        RunLua("version = nil");
        handler->Update(0.0f);
        return Global("version").tostring();
    }

    // In scene order: 0 and 1 are A and B in the active scene, 2 is C in the other one.
    std::vector<LuaScriptHandler*> handlers;
};

TEST_F(HotReload, ReloadsTheScriptOfEveryEntityOfTheActiveSceneOnly) {
    WriteRawScript("Mover", ScriptSource("", "version = 2", "resets = (resets or 0) + 1"));
    Manager()->ReloadScript("Assets//Scripts/Mover.lua");
    // The reload also removes the path from the list; a file that still exists is entered again by
    // the asset scan.
    EXPECT_TRUE(Manager()->GetScriptPaths().empty());
    EXPECT_EQ(UpdateVersion(handlers[0]), "2");
    EXPECT_EQ(UpdateVersion(handlers[1]), "2");
    EXPECT_EQ(UpdateVersion(handlers[2]), "1");  // inactive scene: the old functions
    EXPECT_EQ(Global("resets").cast<int>(), 2);   // Reset after each reload
}

TEST_F(HotReload, KeepsTheTableAndTheTypedVariablesAndAppendsExposedRecords) {
    Script* script = handlers[0]->GetOtherScript("Mover");
    ASSERT_NE(script, nullptr);
    // A second reference to the same Lua table, kept to check after the reload that the script
    // still has that table and not a new one with equal contents.
    const VeltraLua::LuaRef table = script->table;
    WriteRawScript("Mover", ScriptSource("", "version = 3", "", "table.speed = 4;"));
    Manager()->ReloadScript("Assets//Scripts/Mover.lua");
    EXPECT_TRUE(script->table.rawequal(table));
    // The first version exposed nothing, so the one record comes from the Expose of the reloaded
    // file.
    ASSERT_EQ(script->exposedVariables.size(), 1u);
    EXPECT_EQ(script->exposedVariables[0].name, "speed");
    EXPECT_TRUE(script->typedVariables.empty());  // built only at the first initialisation
    EXPECT_TRUE(script->initialised);
}

TEST_F(HotReload, AFileThatNoLongerLoadsLeavesTheOldFunctions) {
    WriteRawScript("Mover", ScriptSource("", "version = = 9"));
    Manager()->ReloadScript("Assets//Scripts/Mover.lua");
    // Version 1 still runs: a file that does not compile must not cost the entity its working
    // functions.
    EXPECT_EQ(UpdateVersion(handlers[0]), "1");
    std::filesystem::remove("Assets/Scripts/Mover.lua");
    // A missing file is reported through a non-zero result and not by an exception.
    EXPECT_NE(Manager()->LoadScript("Assets/Scripts/Mover.lua", *handlers[0]->GetOtherScript("Mover")), 0);
    EXPECT_EQ(UpdateVersion(handlers[0]), "1");
}

TEST_F(HotReload, AFailingResetIsReportedAndTheOtherEntitiesStillReload) {
    WriteRawScript("Mover", ScriptSource("", "version = 5", "error('reset failed')"));
    VeltraTest::ClearConsole();
    EXPECT_NO_THROW(Manager()->ReloadScript("Assets//Scripts/Mover.lua"));
    const auto lines = VeltraTest::ConsoleLines();
    // One report each for A and B: the error in A's Reset did not stop the loop before B.
    ASSERT_EQ(lines.size(), 2u) << VeltraTest::ConsoleText();
    EXPECT_EQ(lines[0], "Entity (A) Script Error! (Mover.lua) at Line : 9 ( reset failed ) ");
    // The new functions are already in place when Reset runs, so a failing Reset does not bring
    // the old Update back.
    EXPECT_EQ(UpdateVersion(handlers[1]), "5");
    // Called directly, the Reset error is thrown.
    EXPECT_THROW(Manager()->LoadScript("Assets/Scripts/Mover.lua", *handlers[0]->GetOtherScript("Mover")),
                 VeltraLua::LuaException);
}

TEST_F(HotReload, WithoutAnActiveSceneOnlyThePathIsForgotten) {
    // Unloading returns the entities, so the handlers collected in SetUp must not be used from
    // here on.
    SceneManager::GetInstance()->UnloadAll();
    Manager()->ReloadScript("Assets//Scripts/Mover.lua");
    EXPECT_TRUE(Manager()->GetScriptPaths().empty());
}

// ---- The asset scan's ".lua" owner ----

TEST(ScriptManager, TheAssetScanListsScriptFilesAndAVanishedOneIsReloaded) {
    VeltraTest::WriteExtensionConfig({"lua"});
    VeltraTest::WriteScript("Alpha", "");
    VeltraTest::WriteScript("Beta", "");
    AssetManager* assets = AssetManager::GetInstance();
    assets->LoadDirectory("", assets->rootRegistry);
    // The scan's paths carry a double slash after the root. The list is compared by exact text, so
    // a path passed to ReloadScript needs the same form, as in the tests above.
    EXPECT_EQ(Manager()->GetScriptPaths(),
              (std::vector<std::string>{"Assets//Scripts/Alpha.lua", "Assets//Scripts/Beta.lua"}));
    std::filesystem::remove("Assets/Scripts/Alpha.lua");
    // The second scan finds Alpha gone and hands its path to the reload. With no active scene,
    // that simply drops it from the list.
    assets->LoadDirectory("", assets->rootRegistry);
    EXPECT_EQ(Manager()->GetScriptPaths(), (std::vector<std::string>{"Assets//Scripts/Beta.lua"}));
}

TEST(ScriptManager, TeardownWithScriptsStillAttachedClosesTheStateCleanly) {
    WriteRawScript("Keeper", ScriptSource("", ""));
    EntityHandle e = MakeEntity("Keeper");
    LuaScriptHandler* handler = AttachHandler(e, HandlerXml({{"Keeper", ""}}));
    ASSERT_NE(handler, nullptr);
    // Holds the Script past the end of the manager, so references into Lua are still owned by a
    // live object when the state closes.
    std::shared_ptr<Script> held = handler->luaEntity->scripts.at("Keeper");
    handler->RegisterProperties();
    RunLua("function kept() end");
    // Gives the script one more Lua reference, a function kept in its event table, which teardown
    // must release along with the script's own functions.
    held->RegisterEvent("Open", Global("kept"));
    ScriptManager::DestroyInstance();
    EXPECT_FALSE(Veltra::Singleton<ScriptManager>::Exists());
    // The references were emptied before the state closed. Releasing one later would call into a
    // state that no longer exists.
    EXPECT_TRUE(held->update.isNil());
    EXPECT_TRUE(held->events.empty());
    // Destroys the last owner after the state is gone, which works only because its references are
    // already empty.
    held.reset();
    // The handler goes back to its pool after the state has closed.
    VeltraObject::Factory::GetInstance()->entityPool.ReturnEntity(e);
}

} // namespace
