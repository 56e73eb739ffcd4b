// Materials on a real context: the uniforms and texture units of Material::Bind on the G-buffer
// program, the maps a material file names, and map paths that would leave the asset folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Graphics/Material.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/Texture.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"

using VeltraGraphics::Material;
using VeltraGraphics::Texture;

namespace {

const std::string kShaders = std::string(VELTRA_SOURCE_DIR) + "/Game/Assets/Shaders/";

// A 4x4 DXT1 DDS file of one level, its one block a solid colour (RGB565 `colour`).
void WriteDDS(const std::string& path, uint16_t colour) {
    // A DDS file opens with a 4-byte magic and a 124-byte header, 128 bytes together; one DXT1
    // block of 4x4 texels takes the last 8. Fields not set below stay zero.
    std::vector<unsigned char> bytes(128 + 8, 0);
    // Copies the value in the byte order of the host, which matches the format on a little-endian
    // machine.
    auto put32 = [&](size_t offset, uint32_t v) { std::memcpy(&bytes[offset], &v, 4); };
    std::memcpy(bytes.data(), "DDS ", 4);
    put32(4, 124);
    put32(8, 0x1007);
    put32(12, 4);
    put32(16, 4);
    put32(20, 8);
    put32(76, 32);
    put32(80, 4);
    std::memcpy(&bytes[84], "DXT1", 4);
    // Both end colours of the block are the same and the four index bytes after them stay zero, so
    // each of the 16 texels picks the first colour.
    std::memcpy(&bytes[128], &colour, 2);
    std::memcpy(&bytes[130], &colour, 2);
    // A bare name such as "outside.dds" has an empty parent path, and then there is no folder to
    // make.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be loaded straight away.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Gives each test the G-buffer program, loaded and in use, and helpers that read uniforms and
// texture bindings back from GL. The tests can then check what Bind really set instead of trusting
// its calls.
class MaterialGL : public VeltraTest::GLTest {
protected:
    void SetUp() override {
        // The base class goes first: loading a shader program needs its context.
        GLTest::SetUp();
        program = ShaderCache::GetInstance()->Load("DeferredGPass", kShaders + "DeferredGPass.vert",
                                                   kShaders + "DeferredGPass.frag", "");
        // Plain glUniform calls act on the program in use, so this one has to be current before a
        // test sets uniforms or binds a material.
        glUseProgram(program->GetProgram());
    }
    // Undoes SetUp in reverse: the caches go first and the base class last. The next test then
    // finds no material, texture or program left over from this one.
    void TearDown() override {
        MaterialCache::DestroyInstance();
        TextureCache::DestroyInstance();
        ShaderCache::DestroyInstance();
        GLTest::TearDown();
    }

    GLint Int(const char* name) {
        // A value no test expects. If the uniform is missing, the caller's comparison fails too
        // instead of passing on a chance zero.
        GLint value = -12345;
        const GLint location = glGetUniformLocation(program->GetProgram(), name);
        // The location is -1 when the linked program has no active uniform of that name, which
        // includes one the shader declares but doesn't use.
        EXPECT_GE(location, 0) << name;
        if (location >= 0) glGetUniformiv(program->GetProgram(), location, &value);
        return value;
    }
    std::vector<float> Floats(const char* name, int count) {
        // glGetUniformfv writes as many floats as the uniform has, whatever the caller asked for.
        // Sixteen is room for a 4x4 matrix, the largest float uniform this could meet; the vector
        // is cut to count afterwards.
        std::vector<float> value(16, -1.0f);
        const GLint location = glGetUniformLocation(program->GetProgram(), name);
        EXPECT_GE(location, 0) << name;
        if (location >= 0) glGetUniformfv(program->GetProgram(), location, value.data());
        value.resize(count);
        return value;
    }
    static GLuint BoundOnUnit(int unit) {
        GLint id = 0;
        // The binding query answers for the active unit only, so the unit is selected first. Unit
        // 0 is made active again afterwards, so the helper leaves that state as the tests expect
        // it.
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
        glActiveTexture(GL_TEXTURE0);
        return static_cast<GLuint>(id);
    }

    std::shared_ptr<VeltraGraphics::ShaderProgram> program;
};

// The index in both arrays is also the texture unit: diffuse 0, specular 1, normal 2, emissive 3.
// The loops below rely on that order.
const char* const kCounts[4] = {"InputMaterial.diffuseMapCount", "InputMaterial.specularMapCount",
                                "InputMaterial.normalMapCount", "InputMaterial.emissiveMapCount"};
const char* const kSamplers[4] = {"InputMaterial.diffuseMap1", "InputMaterial.specularMap1",
                                  "InputMaterial.normalMap", "InputMaterial.emissiveMap"};

} // namespace

TEST_F(MaterialGL, BindWithoutMapsSetsTheColoursAndZeroCountsAndBindsNoTexture) {
    // Textures already on units 0-3 stay there.
    GLuint sentinels[4] = {};
    // Four distinct texture names, one for each unit, so a unit that was rebound or cleared shows
    // up in the comparison below.
    glGenTextures(4, sentinels);
    for (int unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, sentinels[unit]);
    }
    glActiveTexture(GL_TEXTURE0);
    // Uniforms start at zero after linking. Setting the counts to 7 first means a zero read back
    // later can only have been written by Bind.
    for (const char* count : kCounts) program->SetInt(count, 7);

    Material m("Plain");
    m.ambient = {0.3f, 0.2f, 0.1f};
    m.diffuse = {0.5f, 0.25f, 0.75f, 0.5f};
    m.specular = {0.9f, 0.8f, 0.7f};
    m.emissive = {0.05f, 0.1f, 0.15f};
    m.shininess = 12.0f;
    m.Bind(*program);

    // "InputMaterial.ambient" is not used by this program, so only the others can be read back.
    EXPECT_EQ(Floats("InputMaterial.diffuse", 4), (std::vector<float>{0.5f, 0.25f, 0.75f, 0.5f}));
    EXPECT_EQ(Floats("InputMaterial.specular", 3), (std::vector<float>{0.9f, 0.8f, 0.7f}));
    EXPECT_EQ(Floats("InputMaterial.emissive", 3), (std::vector<float>{0.05f, 0.1f, 0.15f}));
    EXPECT_EQ(Floats("InputMaterial.shininess", 1), (std::vector<float>{12.0f}));
    for (int unit = 0; unit < 4; ++unit) {
        EXPECT_EQ(Int(kCounts[unit]), 0) << kCounts[unit];
        EXPECT_EQ(BoundOnUnit(unit), sentinels[unit]) << "unit " << unit;
    }
    // Deleting a bound texture also unbinds it, so the four units end up empty.
    glDeleteTextures(4, sentinels);
}

// Follows four maps from the XML to the GPU: the material file names them, the cache loads them,
// and Bind puts each on its own unit, with the sampler pointing there and a count of 1.
TEST_F(MaterialGL, MapsFromTheFileGoToTheirUnitsWithCountOne) {
    const char* files[4] = {"Textures/albedo.dds", "Textures/spec.dds", "Textures/normal.dds", "Textures/glow.dds"};
    // Gives the files four different colours: 0x1111, 0x2222, 0x3333 and 0x4444.
    for (int i = 0; i < 4; ++i) WriteDDS(std::string("Assets/") + files[i], static_cast<uint16_t>(0x1111 * (i + 1)));
    VeltraTest::WriteAsset("Materials/Mapped.material",
                           "<Material><MaterialName name=\"Mapped\"/>"
                           "<diffuseMap filepath=\"Textures/albedo.dds\"/><specularMap filepath=\"Textures/spec.dds\"/>"
                           "<normalMap filepath=\"Textures/normal.dds\"/><emissiveMap filepath=\"Textures/glow.dds\"/>"
                           "</Material>");
    auto m = MaterialCache::GetInstance()->LoadMaterial("Assets//Materials/Mapped.material");
    ASSERT_NE(m, nullptr);
    const std::shared_ptr<Texture> maps[4] = {m->diffuseMap, m->specularMap, m->normalMap, m->emissiveMap};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(maps[i], nullptr) << files[i];
        EXPECT_NE(maps[i]->GetId(), 0u) << files[i];
        // The file says "Textures/albedo.dds" and the texture holds "Assets/Textures/albedo.dds":
        // the asset folder is put in front, with one slash, although the material's own path has
        // two.
        EXPECT_EQ(maps[i]->GetPath(), std::string("Assets/") + files[i]);
        EXPECT_EQ(maps[i]->GetWrapMode(), 0) << "material maps repeat";
    }
    // The texture cache files a map under its name without folder or extension, and returns the
    // same object the material holds.
    EXPECT_EQ(TextureCache::GetInstance()->Find("albedo"), m->diffuseMap);

    m->Bind(*program);
    for (int unit = 0; unit < 4; ++unit) {
        EXPECT_EQ(Int(kCounts[unit]), 1) << kCounts[unit];
        // A sampler uniform holds a unit number, not a texture id, so this expects 0 to 3 while
        // the next line compares the ids bound there.
        EXPECT_EQ(Int(kSamplers[unit]), unit) << kSamplers[unit];
        EXPECT_EQ(BoundOnUnit(unit), maps[unit]->GetId()) << "unit " << unit;
    }
}

// A default-built Texture is a non-null pointer with no GL texture behind it. The count depends on
// the pointer alone, so it is 1 for the normal map and 0 for the map left null.
TEST_F(MaterialGL, AnUnbuiltMapPrintsTheTextureMessageAndStillCountsOne) {
    Material m("Unbuilt");
    m.normalMap = std::make_shared<Texture>();
    VeltraTest::StreamCapture capture;
    m.Bind(*program);
    const std::string out = capture.Stdout();
    EXPECT_NE(out.find("Attempting to bind unbuilt texture: \n"), std::string::npos) << out;
    EXPECT_EQ(Int("InputMaterial.normalMapCount"), 1);
    EXPECT_EQ(Int("InputMaterial.diffuseMapCount"), 0);
}

// One map doesn't exist; the other starts with the right magic but is 13 bytes long, far short of
// a header. Either failure costs only that map, and the material still loads.
TEST_F(MaterialGL, AMissingOrBrokenDDSMapLeavesTheMapEmpty) {
    VeltraTest::WriteAsset("Textures/short.dds", "DDS too short");
    VeltraTest::WriteAsset("Materials/Holes.material",
                           "<M><MaterialName name=\"Holes\"/><diffuseMap filepath=\"Textures/none.dds\"/>"
                           "<specularMap filepath=\"Textures/short.dds\"/></M>");
    auto m = MaterialCache::GetInstance()->LoadMaterial("Assets//Materials/Holes.material");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->diffuseMap, nullptr);
    EXPECT_EQ(m->specularMap, nullptr);
}

// A material file names its maps relative to the asset folder. One that climbs out of it or is
// absolute is refused with a console line, even when the file it names exists.
TEST_F(MaterialGL, MapPathsOutsideTheAssetFolderAreRefused) {
    // Lies in the working folder beside Assets and is a valid texture. A null map below therefore
    // means the path was refused, not that the file couldn't be read.
    WriteDDS("outside.dds", 0xF800);
    WriteDDS("Assets/Textures/inside.dds", 0x07E0);
    const std::string absolute = std::filesystem::absolute("outside.dds").string();
    // The refused paths climb out directly, climb out after entering a folder, use a backslash,
    // end on the asset folder itself, or are absolute. The two that load show that a plain
    // relative path and a leading "./" still work.
    const struct {
        std::string filepath;
        bool loads;
    } cases[] = {
        {"../outside.dds", false},
        {"Textures/../../outside.dds", false},
        {"..\\outside.dds", false},
        {"Textures/..", false},
        {absolute, false},
        {"Textures/inside.dds", true},
        {"./Textures/inside.dds", true},
    };
    // Both caches are emptied for each case, so a texture loaded by one can't answer for the next,
    // and the console is cleared so that its text belongs to this case alone.
    for (const auto& c : cases) {
        MaterialCache::DestroyInstance();
        TextureCache::DestroyInstance();
        VeltraTest::ClearConsole();
        VeltraTest::WriteAsset("Materials/Escape.material", "<M><MaterialName name=\"Escape\"/><diffuseMap filepath=\"" +
                                                                c.filepath + "\"/></M>");
        auto m = MaterialCache::GetInstance()->LoadMaterial("Assets//Materials/Escape.material");
        // A refused map path doesn't refuse the material; only its map stays empty.
        ASSERT_NE(m, nullptr) << c.filepath;
        if (c.loads) {
            ASSERT_NE(m->diffuseMap, nullptr) << c.filepath;
            EXPECT_NE(m->diffuseMap->GetId(), 0u) << c.filepath;
            EXPECT_EQ(VeltraTest::ConsoleText(), "") << c.filepath;
        } else {
            EXPECT_EQ(m->diffuseMap, nullptr) << c.filepath;
            // Looks under the key the file would have had, to show that it wasn't loaded into the
            // cache and then merely left off the material.
            EXPECT_EQ(TextureCache::GetInstance()->Find("outside"), nullptr) << c.filepath;
            const std::string console = VeltraTest::ConsoleText();
            // The console text must hold the material file, the path exactly as that file wrote
            // it, and the reason, so the bad entry can be found from the message.
            EXPECT_NE(console.find("Assets//Materials/Escape.material"), std::string::npos) << console;
            EXPECT_NE(console.find(c.filepath), std::string::npos) << console;
            EXPECT_NE(console.find("outside the asset folder"), std::string::npos) << console;
        }
    }
}
