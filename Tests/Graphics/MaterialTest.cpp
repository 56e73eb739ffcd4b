// Material files, the material cache's keys and names, and the name order the caches share.
// Nothing here needs a GL context: these files name no texture maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Graphics/Material.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"

using VeltraGraphics::Material;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

// Writes the text under the asset folder and returns the path to load it by. The double slash is
// the form these tests pass to LoadMaterial, and the file system treats it as one.
std::string LoadFromText(const std::string& name, const std::string& text) {
    VeltraTest::WriteAsset("Materials/" + name, text);
    return "Assets//Materials/" + name;
}

// The initial values are the defaults of a material, so {} in a table means that nothing was
// changed. The cases fill the fields by position, so reordering them would silently change what
// the cases expect.
struct Expected {
    Vector3 ambient{0.1f, 0.1f, 0.1f};
    Vector4 diffuse{1, 1, 1, 1};
    Vector3 specular{1, 1, 1};
    Vector3 emissive{0, 0, 0};
    float shininess = 32.0f;
    int renderingMode = 0;
};

// Compares floats exactly, as the expected values are literals of the same numbers the files hold.
// The maps must be null in each case, since none of the files names one that could be loaded.
void ExpectFields(const Material& m, const Expected& e, const std::string& what) {
    EXPECT_EQ(m.ambient, e.ambient) << what;
    EXPECT_EQ(m.diffuse, e.diffuse) << what;
    EXPECT_EQ(m.specular, e.specular) << what;
    EXPECT_EQ(m.emissive, e.emissive) << what;
    EXPECT_EQ(m.shininess, e.shininess) << what;
    EXPECT_EQ(m.renderingMode, e.renderingMode) << what;
    EXPECT_EQ(m.diffuseMap, nullptr) << what;
    EXPECT_EQ(m.specularMap, nullptr) << what;
    EXPECT_EQ(m.normalMap, nullptr) << what;
    EXPECT_EQ(m.emissiveMap, nullptr) << what;
    EXPECT_EQ(m.opacityMap, nullptr) << what;
}

struct FileCase {
    const char* what;
    const char* text;
    // Kept apart from the name because they differ when a file has no usable MaterialName: the key
    // is then empty while the material is called "Uninitialized Material".
    const char* key;  // cache key
    const char* name; // material name
    Expected expected;
};

// One row for each reading rule. "2.5mm" gives 2.5 and "1st" gives 1, but "shiny" leaves 32. An
// ambient with only r and g keeps 0.1 for blue, and a diffuse with only g changes nothing, because
// reading stops at the missing r.
const std::vector<FileCase>& FileCases() {
    static const std::vector<FileCase> cases = {
        {"only a name: every default", "<Material><MaterialName name=\"Brick\"/></Material>", "Brick", "Brick", {}},
        {"every element",
         "<Anything><MaterialName name=\"Full\"/>"
         "<ambient r=\"0.5\" g=\"0.25\" b=\"0.125\"/><diffuse r=\"0.1\" g=\"0.2\" b=\"0.3\" a=\"0.4\"/>"
         "<specular r=\"0.7\" g=\"0.8\" b=\"0.9\"/><emissive r=\"2\" g=\"3\" b=\"4\"/>"
         "<shininess value=\"8.5\"/><renderingMode value=\"1\"/></Anything>",
         "Full", "Full",
         {{0.5f, 0.25f, 0.125f}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.7f, 0.8f, 0.9f}, {2, 3, 4}, 8.5f, 1}},
        {"no MaterialName: empty key", "<Material><shininess value=\"4\"/></Material>", "", "Uninitialized Material",
         {{0.1f, 0.1f, 0.1f}, {1, 1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 4.0f, 0}},
        {"MaterialName without its attribute", "<Material><MaterialName/></Material>", "", "Uninitialized Material",
         {}},
        {"numbers that do not parse keep the defaults",
         "<Material><MaterialName name=\"Bad\"/><shininess value=\"shiny\"/><renderingMode value=\"x1\"/></Material>",
         "Bad", "Bad", {}},
        {"leading numbers are read as a scan reads them",
         "<Material><MaterialName name=\"Lead\"/><shininess value=\"2.5mm\"/><renderingMode value=\"1st\"/></Material>",
         "Lead", "Lead", {{0.1f, 0.1f, 0.1f}, {1, 1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 2.5f, 1}},
        {"a colour read stops at its first missing channel",
         "<Material><MaterialName name=\"Part\"/><ambient r=\"0.5\" g=\"0.6\"/><diffuse g=\"0\"/></Material>", "Part",
         "Part", {{0.5f, 0.6f, 0.1f}, {1, 1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 32.0f, 0}},
        {"an empty filepath loads nothing",
         "<Material><MaterialName name=\"NoMap\"/><diffuseMap filepath=\"\"/><normalMap/></Material>", "NoMap",
         "NoMap", {}},
        // The material element is the root element: a declaration or a comment before it is
        // passed over instead of being taken for the material.
        {"a declaration and a comment before the element",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
         "<Material><MaterialName name=\"Declared\"/><shininess value=\"64\"/></Material>",
         "Declared", "Declared", {{0.1f, 0.1f, 0.1f}, {1, 1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 64.0f, 0}},
    };
    return cases;
}

// Each test starts with an empty cache, also when the binary runs them in one process.
class MaterialFile : public ::testing::Test {
protected:
    void SetUp() override { MaterialCache::DestroyInstance(); }
    void TearDown() override { MaterialCache::DestroyInstance(); }
};
using MaterialCacheNames = MaterialFile;

} // namespace

TEST_F(MaterialFile, FieldsKeyAndNameOfEachFile) {
    for (const FileCase& c : FileCases()) {
        // Each row reuses the same file name, and several share the empty key. A new cache for
        // each row makes the size of 1 below mean exactly one entry for this load.
        MaterialCache::DestroyInstance();
        MaterialCache* cache = MaterialCache::GetInstance();
        auto material = cache->LoadMaterial(LoadFromText("Case.material", c.text));
        ASSERT_NE(material, nullptr) << c.what;
        EXPECT_EQ(material->name, c.name) << c.what;
        // Comparing shared pointers compares addresses, so the cache must hold the very object it
        // returned, not an equal copy.
        EXPECT_EQ(cache->Find(c.key), material) << c.what;
        EXPECT_EQ(cache->Size(), 1u) << c.what;
        ExpectFields(*material, c.expected, c.what);
    }
}

// Covers a file that can't be opened and four that open but hold no complete root element. All
// give null, leave the cache empty and name the file on the console.
TEST_F(MaterialFile, FilesThatYieldNothingAreReportedAndNotCached) {
    const struct {
        const char* what;
        const char* file; // null: the file does not exist
    } cases[] = {
        {"missing file", nullptr},
        {"not XML", "this is not a material"},
        {"unclosed element", "<Material><MaterialName name=\"Broken\"/>"},
        {"only a comment", "<!-- nothing here -->"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        MaterialCache::DestroyInstance();
        VeltraTest::ClearConsole();
        // A null text means nothing is written and the path points to a file that no case creates.
        const std::string path = c.file ? LoadFromText("Bad.material", c.file) : "Assets//Materials/None.material";
        EXPECT_EQ(MaterialCache::GetInstance()->LoadMaterial(path), nullptr) << c.what;
        EXPECT_EQ(MaterialCache::GetInstance()->Size(), 0u) << c.what;
        // Only the path is required in the message, so its wording can change without breaking
        // this test.
        EXPECT_NE(VeltraTest::ConsoleText().find(path), std::string::npos) << c.what << ": " << VeltraTest::ConsoleText();
    }
}

// Loading a name that is already cached writes into the existing object, so whoever holds the
// pointer sees the new values without asking the cache again.
TEST_F(MaterialFile, ReloadUpdatesTheSharedObjectInPlace) {
    MaterialCache* cache = MaterialCache::GetInstance();
    auto first = cache->LoadMaterial(LoadFromText(
        "Brick.material", "<M><MaterialName name=\"Brick\"/><shininess value=\"8\"/><renderingMode value=\"1\"/></M>"));
    ASSERT_NE(first, nullptr);
    // Overwrites the file on disk with other elements but the same MaterialName, so the second
    // load lands on the same key.
    auto second = cache->LoadMaterial(
        LoadFromText("Brick.material", "<M><MaterialName name=\"Brick\"/><diffuse r=\"1\" g=\"0\" b=\"0\" a=\"1\"/></M>"));
    // Checks identity: a new object under the old key would leave first with stale values.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->diffuse, Vector4(1, 0, 0, 1));
    // Fields whose elements are now missing are back at their defaults.
    EXPECT_EQ(first->shininess, 32.0f);
    EXPECT_EQ(first->renderingMode, 0);
    EXPECT_EQ(cache->Size(), 1u);
}

// A reload replaces the fields but not the name, whether the cached material came from a file or
// was made with Create.
TEST_F(MaterialFile, ReloadKeepsTheNameOfTheCachedMaterial) {
    MaterialCache* cache = MaterialCache::GetInstance();
    auto nameless = cache->LoadMaterial(LoadFromText("A.material", "<M><shininess value=\"2\"/></M>"));
    auto other = cache->LoadMaterial(LoadFromText("B.material", "<M><shininess value=\"3\"/></M>"));
    // Two different files without a MaterialName share one entry, so the second load overwrites
    // the first: shininess goes from 2 to 3 in the object both pointers hold.
    EXPECT_EQ(other, nameless); // both under the empty key
    EXPECT_EQ(nameless->name, "Uninitialized Material");
    EXPECT_EQ(nameless->shininess, 3.0f);

    // A model's material of the same name is updated by the file and keeps its own name.
    auto modelMaterial = cache->Create("Stone");
    // Changes the name on the object only; the cache key is still "Stone". That is how the load
    // below finds this material, and why an overwritten name would be noticed.
    modelMaterial->name = "Stone as the model named it";
    auto fromFile = cache->LoadMaterial(LoadFromText("Stone.material", "<M><MaterialName name=\"Stone\"/><shininess value=\"5\"/></M>"));
    EXPECT_EQ(fromFile, modelMaterial);
    EXPECT_EQ(modelMaterial->name, "Stone as the model named it");
    EXPECT_EQ(modelMaterial->shininess, 5.0f);
}

// While a name is taken, Create appends another "0" to it; it does not count up. The third "Metal"
// finds both "Metal" and "Metal0" in use and becomes "Metal00".
TEST_F(MaterialCacheNames, CreateMakesTheNameUnique) {
    MaterialCache* cache = MaterialCache::GetInstance();
    auto metal = cache->Create("Metal");
    auto metal0 = cache->Create("Metal");
    auto metal00 = cache->Create("Metal");
    EXPECT_EQ(metal->name, "Metal");
    EXPECT_EQ(metal0->name, "Metal0");
    EXPECT_EQ(metal00->name, "Metal00");
    EXPECT_EQ(cache->Find("Metal00"), metal00);
    // A created material starts with the same defaults as one read from a file with only a name.
    ExpectFields(*metal00, {}, "created material");
    EXPECT_EQ(cache->Find("metal"), nullptr); // exact, case-sensitive
}

// What a model's own material of a name resolves to before the model makes one: files and
// earlier models win for real names; the empty name and the importer's "DefaultMaterial" are
// not shared between models, but a material file named DefaultMaterial still wins.
TEST_F(MaterialCacheNames, FindForModelSharesRealNamesOnly) {
    // The same name can give different answers depending on where the earlier material came from:
    // "DefaultMaterial" resolves if a file supplied it and not if a model did. The empty name
    // resolves in neither case.
    const struct {
        const char* what;
        const char* name;
        bool fromFile;  // the earlier material came from a material file, else from a model
        // Whether FindForModel should return the earlier material; false expects null although
        // that material is in the cache.
        bool resolves;
    } cases[] = {
        {"a model's named material", "Bark", false, true},
        {"a file's named material", "Bark", true, true},
        {"the importer's stand-in from a model", "DefaultMaterial", false, false},
        {"a material file named DefaultMaterial", "DefaultMaterial", true, true},
        {"an unnamed model material", "", false, false},
        {"a material file without a name", "", true, false},
        {"names are exact", "defaultmaterial", false, true},
    };
    for (const auto& c : cases) {
        MaterialCache::DestroyInstance();
        MaterialCache* cache = MaterialCache::GetInstance();
        std::shared_ptr<Material> earlier;
        if (c.fromFile) {
            // Tests the first character, so an empty name leaves the whole element out and the
            // file becomes one without a name.
            const std::string element = *c.name ? std::string("<MaterialName name=\"") + c.name + "\"/>" : "";
            earlier = cache->LoadMaterial(LoadFromText("Earlier.material", "<M>" + element + "</M>"));
        } else {
            earlier = cache->Create(c.name);
        }
        ASSERT_NE(earlier, nullptr) << c.what;
        EXPECT_EQ(cache->FindForModel(c.name), c.resolves ? earlier : nullptr) << c.what;
        // Find has no special cases, so a null from FindForModel comes from its own rule and not
        // from a missing entry.
        EXPECT_EQ(cache->Find(c.name), earlier) << c.what << ": Find itself is unchanged";
    }
}

// The preference for a file's DefaultMaterial must end when that entry is removed. If the cache
// still remembered the name as coming from a file, the model's material created afterwards would
// be shared between models.
TEST_F(MaterialCacheNames, ARemovedMaterialFileNoLongerWinsForTheStandIn) {
    MaterialCache* cache = MaterialCache::GetInstance();
    const std::string path = LoadFromText("DefaultMaterial.material", "<M><MaterialName name=\"DefaultMaterial\"/></M>");
    auto fromFile = cache->LoadMaterial(path);
    EXPECT_EQ(cache->FindForModel("DefaultMaterial"), fromFile);
    // Works because the file's stem and its MaterialName are the same here; Remove looks only at
    // the path.
    EXPECT_TRUE(cache->Remove(path));
    cache->Create("DefaultMaterial"); // a model's own afterwards
    EXPECT_EQ(cache->FindForModel("DefaultMaterial"), nullptr);
}

// Remove takes the text between the last '/' and the last '.' as the key, so
// "Materials/Brick.material" gives "Brick" and "Materials/Brick.old.material" gives "Brick.old".
// Without a slash, or without a dot after it, there is no key and nothing is erased.
TEST_F(MaterialCacheNames, RemoveKeysByTheStemAfterTheLastSlash) {
    const struct {
        const char* path;
        bool erased;
        const char* left; // a key still there afterwards, or null
    } cases[] = {
        {"Materials/Brick.material", true, nullptr},
        {"Assets//Materials/Brick.material", true, nullptr},
        {"Brick.material", false, "Brick"},         // no '/'
        {"Assets//Materials/Brick", false, "Brick"}, // no '.'
        {"Assets.old/Brick", false, "Brick"},       // the only '.' is in a folder name
        {"Materials/Stone.material", false, "Brick"},
        {"Materials/Brick.old.material", false, "Brick"}, // stem Brick.old
    };
    for (const auto& c : cases) {
        MaterialCache::DestroyInstance();
        MaterialCache* cache = MaterialCache::GetInstance();
        // The only entry, so a path that gives another stem, such as "Stone", has nothing to erase
        // and must leave this one alone.
        cache->Create("Brick");
        EXPECT_EQ(cache->Remove(c.path), c.erased) << c.path;
        // A refused removal must also leave the entry in place, and a successful one must really
        // take it out; the return value alone would show neither.
        if (c.left) EXPECT_NE(cache->Find(c.left), nullptr) << c.path;
        else EXPECT_EQ(cache->Find("Brick"), nullptr) << c.path;
    }
}

// The material is cached as "Plaster", from its MaterialName, but the path gives the stem "Wall".
// No such key exists, so Remove returns false and the material stays.
TEST_F(MaterialCacheNames, RemoveErasesByFileStemNotByMaterialName) {
    MaterialCache* cache = MaterialCache::GetInstance();
    const std::string path = LoadFromText("Wall.material", "<M><MaterialName name=\"Plaster\"/></M>");
    auto plaster = cache->LoadMaterial(path);
    EXPECT_FALSE(cache->Remove(path));
    EXPECT_EQ(cache->Find("Plaster"), plaster);
}

TEST_F(MaterialCacheNames, GetNamesSortsCaseInsensitively) {
    MaterialCache* cache = MaterialCache::GetInstance();
    // Created out of order and in mixed case, so neither insertion order nor a plain byte sort,
    // which would put "B2" before "_x", gives the expected list.
    for (const char* name : {"b", "A", "c", "_x", "B2"}) cache->Create(name);
    std::vector<std::string> names;
    for (const std::string* name : cache->GetNames()) names.push_back(*name);
    // Lowered, the names are "_x", "a", "b", "b2" and "c". The underscore (0x5F) comes before "a"
    // (0x61); had the comparison raised the letters to capitals instead, "_x" would come last.
    EXPECT_EQ(names, (std::vector<std::string>{"_x", "A", "b", "B2", "c"}));
    // The pointers are the cache's own keys.
    EXPECT_EQ(cache->Find(*cache->GetNames()[1])->name, "A");
}

// The comparison is a strict "comes before", as sorting needs: names that differ only in case give
// false both ways round and count as equal, and a prefix such as "a" comes before the longer "ab".
TEST(CompareNames, LowersBothThenComparesBytes) {
    const struct {
        const char* a;
        const char* b;
        bool before;
    } cases[] = {
        {"A", "b", true}, {"b", "A", false}, {"abc", "ABC", false}, {"ABC", "abc", false}, {"a", "ab", true},
        {"Z", "_", false}, // 'z' (0x7A) sorts after '_' (0x5F) once lowered
        {"", "a", true},   {"a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareNamesCaseInsensitive(c.a, c.b), c.before) << c.a << " < " << c.b;
}
