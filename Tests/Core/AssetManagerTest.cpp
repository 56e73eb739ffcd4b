// The asset folder walk: registered extensions, dispatch to owners, rescans, listing order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/AssetManager.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;
using VeltraTest::WriteAsset;
using VeltraTest::WriteExtensionConfig;

namespace {

// Every test works through one shared record: the owners built by Recorder append a line to trace
// for each load or unload they receive, and Walk empties it first. After a Walk, trace therefore
// holds that walk's calls alone, in call order, and comparing it with a full list also proves that
// nothing else was called.
class AssetManagerTest : public ::testing::Test {
protected:
    // Makes the manager (reading the config written before) and gives `extensions` a
    // recording owner that accepts every file.
    AssetManager& Manager(std::initializer_list<const char*> owned = {}) {
        AssetManager* manager = AssetManager::GetInstance();
        for (const char* extension : owned) manager->RegisterOwner(extension, Recorder());
        return *manager;
    }

    // The load line is written before accept gives its verdict, so a refused file shows up in
    // trace too. Both callbacks hold the fixture's this pointer, so they must not run once the
    // test object is gone.
    AssetOwner Recorder(std::function<bool()> accept = [] { return true; }) {
        return AssetOwner{[this, accept](FileEntry& e) {
                              trace.push_back("load " + e.path);
                              return accept();
                          },
                          [this](FileEntry& e) { trace.push_back("unload " + e.path); }};
    }

    // An empty folder string means the top of the asset folder, while a subfolder is given with a
    // leading slash, as in "/Models". That is where the double slash in expected paths such as
    // "Assets//rock.png" comes from.
    void Walk() {
        trace.clear();
        AssetManager* m = AssetManager::GetInstance();
        m->LoadDirectory("", m->rootRegistry);
    }

    // The keys come out in the container's own iteration order, so comparisons against a list
    // check the order as well as the contents.
    static std::vector<std::string> Keys(const AssetRegistry& registry) {
        std::vector<std::string> keys;
        for (const auto& [key, entry] : registry.files) keys.push_back(key);
        return keys;
    }

    // Shifting the file's present time, rather than setting it to now, makes the difference
    // certain even when the test runs within one clock tick.
    static void Touch(const std::string& path, std::chrono::seconds shift) {
        fs::last_write_time(path, fs::last_write_time(path) + shift);
    }

    std::vector<std::string> trace;
};

using Strings = std::vector<std::string>;

TEST_F(AssetManagerTest, ExtensionConfigRegistersTheRootElementsExtensionChildren) {
    struct Case {
        const char* what;
        const char* xml; // null: no file
        Strings expected;
    };
    // The broken case expects an empty list although png stands before the missing end tag: a
    // failed parse registers nothing, not the part read so far. "PNG" is expected back exactly as
    // written.
    const Case cases[] = {
        {"plain", "<Extensions><Extension name=\"png\"/><Extension name=\"lua\"/></Extensions>", {"png", "lua"}},
        {"declaration first", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Extensions><Extension name=\"png\"/></Extensions>",
         {"png"}},
        {"comment first, any root name", "<!-- asset kinds -->\n<Config><Extension name=\"fbx\"/></Config>", {"fbx"}},
        {"other children and nameless entries skipped",
         "<E><Other name=\"x\"/><Extension/><Extension name=\"wav\"/><Extension name=\"PNG\"/></E>", {"wav", "PNG"}},
        {"broken", "<E><Extension name=\"png\">", {}},
        {"empty document", "", {}},
        {"missing", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the config of the previous case; the last case relies on this to find no file at
        // all.
        fs::remove_all("Assets");
        // A null xml leaves the file out, whereas an empty string still writes one with no
        // content, so the two cases stay distinct.
        if (c.xml) WriteAsset("extensionconfig.xml", c.xml);
        // The config is read when the instance is made, so without this the extensions of the
        // previous case would still be reported.
        AssetManager::DestroyInstance();
        EXPECT_EQ(AssetManager::GetInstance()->GetRegisteredExtensions(), c.expected);
    }
}

TEST_F(AssetManagerTest, WalkHandsRegisteredFilesToTheirOwnersAndRecursesIntoFolders) {
    WriteExtensionConfig({"png", "dds", "xml", "dat"});
    WriteAsset("rock.png", "x");
    WriteAsset("SHOUT.PNG", "x");
    WriteAsset("level.xml", "<Level/>");
    WriteAsset("notes.txt", "not registered");
    WriteAsset("data.dat", "registered, no owner");
    WriteAsset("Textures/Skybox/default_right.dds", "x");
    // The two conditions are split on purpose: txt has an owner but is not in the config, and dat
    // is in the config but has no owner. Neither may reach the trace.
    AssetManager& m = Manager({"png", "dds", "txt"});
    EXPECT_FALSE(m.HasOwner("dat"));

    Walk();
    EXPECT_EQ(trace, (Strings{"load Assets//rock.png", "load Assets//SHOUT.PNG",
                              "load Assets//Textures/Skybox/default_right.dds"}));
    // "xml" is accepted without an owner call; the config itself and unowned files are not stored.
    EXPECT_EQ(Keys(m.rootRegistry), (Strings{"level.xml", "rock.png", "SHOUT.PNG"}));
    // The key keeps the spelling on disk, while the extension is lowered, which is how SHOUT.PNG
    // reaches the owner registered for "png".
    const FileEntry& shout = *m.rootRegistry.files.Find("SHOUT.PNG");
    EXPECT_EQ(shout.name, "SHOUT");
    EXPECT_EQ(shout.extension, "png");

    ASSERT_EQ(m.rootRegistry.folders.count("Textures"), 1u);
    const AssetRegistry& textures = m.rootRegistry.folders.at("Textures");
    EXPECT_EQ(textures.name, "Textures");
    EXPECT_EQ(textures.parent, &m.rootRegistry);
    ASSERT_EQ(textures.folders.count("Skybox"), 1u);
    const AssetRegistry& skybox = textures.folders.at("Skybox");
    EXPECT_EQ(skybox.parent, &textures);
    ASSERT_NE(skybox.files.Find("default_right.dds"), nullptr);
    EXPECT_EQ(skybox.files.Find("default_right.dds")->path, "Assets//Textures/Skybox/default_right.dds");
    EXPECT_EQ(m.rootRegistry.parent, nullptr);
    EXPECT_EQ(m.currentFolder, &m.rootRegistry);

    // An owner that joins later gets the listed-but-unloaded file on the next walk.
    m.RegisterOwner("dat", Recorder());
    // Files stored by the first walk are not offered to their owners again, so only data.dat
    // appears.
    Walk();
    EXPECT_EQ(trace, (Strings{"load Assets//data.dat"}));
}

TEST_F(AssetManagerTest, NothingLoadsWithoutTheExtensionRegistered) {
    WriteExtensionConfig({"lua"});
    WriteAsset("rock.png", "x");
    AssetManager& m = Manager({"png"});
    Walk();
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(m.rootRegistry.files.empty());
    // The config file is refused even when handed over directly.
    FileEntry config;
    config.path = "Assets//extensionconfig.xml";
    config.name = "extensionconfig";
    config.extension = "xml";
    EXPECT_FALSE(m.LoadAsset(config));
}

// The underscore shows which way case is folded: it sorts after "B" but before "b", so
// UIButton.png precedes UI_Cursor.png only under upper-case folding. Names that fold alike,
// SAME.png and same.png, still have a fixed order. Having both needs a case-sensitive file system.
TEST_F(AssetManagerTest, ListingIsSortedByUpperCaseFoldingAndSkipsDotEntries) {
    for (const char* name : {"UI_Cursor.png", "UIButton.png", "beta.png", "B.png", "alpha", "same.png", "SAME.png"})
        WriteAsset(name, "x");
    WriteExtensionConfig({"png"});
    AssetManager& m = Manager();
    Strings names;
    for (const FileEntry& e : m.ListDirectory("")) names.push_back(e.FileName());
    EXPECT_EQ(names, (Strings{"alpha", "B.png", "beta.png", "extensionconfig.xml", "SAME.png", "same.png",
                              "UIButton.png", "UI_Cursor.png"}));
    // A folder that does not exist yields an empty list rather than an exception.
    EXPECT_TRUE(m.ListDirectory("/NoSuchFolder").empty());
}

TEST_F(AssetManagerTest, EntryNamesExtensionsAndLocalTimes) {
    WriteExtensionConfig({});
    WriteAsset("Models/crate.box.OBJ", "x");
    WriteAsset("Models/.hidden", "x");
    WriteAsset("Models/trail.", "x");
    // A fixed zone east of UTC shows that the fields are local time.
    setenv("TZ", "XYZ-5:30", 1);
    // Makes the C library take up the new TZ value. POSIX counts the offset westward, so "-5:30"
    // means local time is UTC plus five and a half hours.
    tzset();
    std::tm utc{};
    utc.tm_year = 2024 - 1900;
    // Months count from zero in std::tm, so 2 is March; FileEntry counts from one and expects 3
    // below.
    utc.tm_mon = 2;
    utc.tm_mday = 5;
    utc.tm_hour = 20;
    utc.tm_min = 40;
    utc.tm_sec = 30;
    // timegm reads the fields as UTC; mktime would apply the zone just set and hide the shift
    // being tested.
    const auto when = std::chrono::system_clock::from_time_t(timegm(&utc));
    fs::last_write_time("Assets/Models/crate.box.OBJ", std::chrono::file_clock::from_sys(when));

    std::vector<FileEntry> entries = Manager().ListDirectory("/Models");
    ASSERT_EQ(entries.size(), 3u);
    // The split is at the last dot: ".hidden" has an empty name and the extension "hidden",
    // "crate.box.OBJ" keeps "crate.box" as its name, and "trail." has an empty extension.
    EXPECT_EQ(entries[0].name, "");
    EXPECT_EQ(entries[0].extension, "hidden");
    const FileEntry& crate = entries[1];
    EXPECT_EQ(crate.path, "Assets//Models/crate.box.OBJ");
    EXPECT_EQ(crate.name, "crate.box");
    EXPECT_EQ(crate.extension, "obj");
    EXPECT_EQ(crate.year, 2024);
    EXPECT_EQ(crate.month, 3);
    // 20:40:30 UTC on 5 March plus 5:30 is 02:10:30 on 6 March, so the day changes along with the
    // hour and minute.
    EXPECT_EQ(crate.day, 6);
    EXPECT_EQ(crate.hour, 2);
    EXPECT_EQ(crate.minute, 10);
    EXPECT_EQ(crate.second, 30);
    EXPECT_EQ(entries[2].name, "trail");
    EXPECT_EQ(entries[2].extension, "");

    // Equality covers the path, the name, the extension and every time field.
    EXPECT_EQ(crate, crate);
    // Each pass alters one field of a fresh copy, so a field left out of the comparison is named
    // by its number. A new compared field needs its own case and a higher bound.
    for (int field = 0; field < 9; ++field) {
        FileEntry other = crate;
        switch (field) {
        case 0: other.path += "x"; break;
        case 1: other.name += "x"; break;
        case 2: other.extension += "x"; break;
        case 3: ++other.day; break;
        case 4: ++other.month; break;
        case 5: ++other.year; break;
        case 6: ++other.second; break;
        case 7: ++other.minute; break;
        case 8: ++other.hour; break;
        }
        EXPECT_NE(other, crate) << "field " << field;
    }
}

TEST_F(AssetManagerTest, FilesSharingANameWithDifferentExtensionsAreBothLoaded) {
    WriteExtensionConfig({"png", "fbx"});
    WriteAsset("crate.png", "x");
    WriteAsset("crate.fbx", "x");
    AssetManager& m = Manager({"png", "fbx"});
    Walk();
    EXPECT_EQ(trace, (Strings{"load Assets//crate.fbx", "load Assets//crate.png"}));
    EXPECT_EQ(Keys(m.rootRegistry), (Strings{"crate.fbx", "crate.png"}));
    // A silent second walk shows that both entries were kept; if they shared the key "crate", one
    // would be missing and loaded again.
    Walk();
    EXPECT_TRUE(trace.empty());
}

TEST_F(AssetManagerTest, ARefusedFileIsNotStoredAndIsTriedAgain) {
    WriteExtensionConfig({"png"});
    WriteAsset("late.png", "x");
    int calls = 0;
    AssetManager& m = Manager();
    // The first call makes calls 1 and is refused; the second makes it 2 and is accepted. The
    // counter is captured by reference, so it has to outlive both walks.
    m.RegisterOwner("png", Recorder([&] { return ++calls > 1; }));
    Walk();
    EXPECT_TRUE(m.rootRegistry.files.empty());
    Walk();
    EXPECT_EQ(trace, (Strings{"load Assets//late.png"}));
    EXPECT_EQ(Keys(m.rootRegistry), (Strings{"late.png"}));
}

TEST_F(AssetManagerTest, RescansLoadNewFilesRecordChangesAndUnloadVanishedOnes) {
    WriteExtensionConfig({"png"});
    WriteAsset("a.png", "x");
    WriteAsset("b.png", "x");
    AssetManager& m = Manager({"png"});
    Walk();
    EXPECT_EQ(trace.size(), 2u);

    // A new file is the only one loaded.
    WriteAsset("c.png", "x");
    Walk();
    EXPECT_EQ(trace, (Strings{"load Assets//c.png"}));

    // One file deleted and one added: the count stays the same and the deletion is still seen.
    fs::remove("Assets/a.png");
    WriteAsset("d.png", "x");
    Walk();
    // The folder goes from a, b, c to b, c, d, three files each time, so comparing counts would
    // miss the change. The new file is loaded before the vanished one is unloaded.
    EXPECT_EQ(trace, (Strings{"load Assets//d.png", "unload Assets//a.png"}));
    EXPECT_EQ(Keys(m.rootRegistry), (Strings{"b.png", "c.png", "d.png"}));

    // A changed file has its entry replaced but is not reloaded.
    const FileEntry before = *m.rootRegistry.files.Find("b.png");
    // Moving the time backwards shows that any difference counts as a change, not only a newer
    // time.
    Touch("Assets/b.png", std::chrono::hours(-30));
    Walk();
    EXPECT_TRUE(trace.empty());
    EXPECT_NE(*m.rootRegistry.files.Find("b.png"), before);
    // Index 0 is b.png, since the listing is sorted and a.png is gone.
    EXPECT_EQ(*m.rootRegistry.files.Find("b.png"), m.ListDirectory("")[0]);
}

TEST_F(AssetManagerTest, AVanishedFolderIsUnloadedAndLeftByTheCurrentFolder) {
    WriteExtensionConfig({"fbx"});
    WriteAsset("Models/Props/m.fbx", "x");
    WriteAsset("Models/n.fbx", "x");
    AssetManager& m = Manager({"fbx"});
    Walk();
    // Points into a registry that the next walk erases; unless the walk moves currentFolder back
    // to a living one, it would dangle.
    m.currentFolder = &m.rootRegistry.folders.at("Models").folders.at("Props");

    fs::remove_all("Assets/Models");
    Walk();
    // Subfolders are emptied before the folder's own files: in listing order n.fbx would come
    // ahead of Props.
    EXPECT_EQ(trace, (Strings{"unload Assets//Models/Props/m.fbx", "unload Assets//Models/n.fbx"}));
    EXPECT_TRUE(m.rootRegistry.folders.empty());
    EXPECT_EQ(m.currentFolder, &m.rootRegistry);

    // Back again, it loads again.
    WriteAsset("Models/n.fbx", "x");
    Walk();
    EXPECT_EQ(trace, (Strings{"load Assets//Models/n.fbx"}));
}

TEST_F(AssetManagerTest, ExtensionlessFilesAreWalkedAsFoldersAndLinkCyclesEnd) {
    WriteExtensionConfig({"png"});
    WriteAsset("README", "a file without an extension");
    WriteAsset("Sub/s.png", "x");
    // The target is resolved from the link's own folder, Assets/Sub, so Back leads to Assets.
    // Followed blindly, the walk would go on through Sub/Back/Sub/Back and load s.png repeatedly.
    fs::create_directory_symlink("..", "Assets/Sub/Back");
    AssetManager& m = Manager({"png"});
    Walk();
    EXPECT_EQ(trace, (Strings{"load Assets//Sub/s.png"}));
    ASSERT_EQ(m.rootRegistry.folders.count("README"), 1u);
    const AssetRegistry& readme = m.rootRegistry.folders.at("README");
    EXPECT_TRUE(readme.files.empty());
    EXPECT_TRUE(readme.folders.empty());
    EXPECT_EQ(readme.parent, &m.rootRegistry);
    // The link back to the top leaves an empty registry instead of a second copy of the tree.
    const AssetRegistry& back = m.rootRegistry.folders.at("Sub").folders.at("Back");
    EXPECT_TRUE(back.files.empty());
    EXPECT_TRUE(back.folders.empty());
}

TEST_F(AssetManagerTest, UnloadGoesToTheOwnerOfTheExtension) {
    WriteExtensionConfig({"png", "lua"});
    AssetManager& m = Manager({"png"});
    FileEntry entry;
    entry.path = "Assets//x.png";
    entry.name = "x";
    entry.extension = "png";
    m.UnloadAsset(entry);
    // The path still ends in .png, so the single line in trace proves that the owner is chosen by
    // the extension field. The entry was never stored by a walk, and unloading does not require
    // that.
    entry.extension = "lua"; // no owner: nothing happens
    m.UnloadAsset(entry);
    EXPECT_EQ(trace, (Strings{"unload Assets//x.png"}));
}

} // namespace
