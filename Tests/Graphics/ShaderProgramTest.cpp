// Shader programs, compute shaders, the shader cache and the text-file reader.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Graphics/ShaderProgram.h"
#include "Support/Engine/GLContext.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

namespace {

using VeltraGraphics::ShaderProgram;
using VeltraTest::WriteTextFile;

// The plain stages pass nothing but gl_Position between them, so they link with or without the
// geometry stage.
const char* kVertex = "#version 430 core\nlayout(location = 0) in vec3 aPosition;\n"
                      "void main() { gl_Position = vec4(aPosition, 1.0); }\n";
const char* kFragment = "#version 430 core\nout vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n";
const char* kGeometry = "#version 430 core\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
                        "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; "
                        "EmitVertex(); } EndPrimitive(); }\n";
// The version line is valid and the body is not, so the same file fails to compile as any stage.
const char* kBroken = "#version 430 core\nvoid main() { this is not glsl }\n";

// One uniform of each setter's type, all used.
const char* kUniformFragment = "#version 430 core\n"
                               "uniform int Count;\nuniform float Scale;\nuniform vec3 Tint;\n"
                               "uniform vec4 Colour;\nuniform mat4 Transform;\nout vec4 FragColor;\n"
                               "void main() { FragColor = Transform * Colour * Scale * float(Count) + "
                               "vec4(Tint, 0.0); }\n";

// Four invocations per work group, one value each. Element 5 becomes 5 x 3 + 1 = 16, so a value
// written to the wrong index shows up.
const char* kComputeSource = "#version 430 core\nlayout(local_size_x = 4) in;\n"
                             "layout(std430, binding = 0) buffer Values { uint values[]; };\n"
                             "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u + 1u; }\n";

// The initial GL_FALSE is also the answer when the query fails, for instance for id 0, because GL
// then leaves the variable untouched.
GLint LinkStatus(GLuint program) {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked;
}

// Counts the shaders still attached after the build, so the stage-count test relies on Build not
// detaching them once linked.
GLint AttachedShaders(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    return count;
}

// Searching backwards from position 0 can match at the very start alone, so the rest of the text
// is not scanned.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(ReadTextFileTest, EveryLineEndsWithALineBreak) {
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"first\nsecond\n", "first\nsecond\n\n"},  // a final line break reads as one more empty line
        {"first\nsecond", "first\nsecond\n"},
        {"first\r\nsecond\r\n", "first\nsecond\n\n"},  // CRLF files read as a text-mode stream gives them
        {"", "\n"},
    };
    for (const auto& c : cases) {
        WriteTextFile("file.txt", c.content);
        EXPECT_EQ(::ReadTextFile("file.txt"), c.expected) << c.content;
    }
    // A missing file gives an empty string while an empty file gives one line break, so the two
    // results can be told apart.
    EXPECT_EQ(::ReadTextFile("missing.txt"), "");
}

// No GL context exists here: creating a program makes no GL call.
TEST(ShaderProgramCreateTest, ReadsTheSourcesWithoutGL) {
    // The contents are plain words, not GLSL, which is enough because Create reads the files and
    // leaves compiling to Build.
    WriteTextFile("a.vert", "vertex");
    WriteTextFile("a.frag", "fragment");
    WriteTextFile("a.geom", "geometry");
    auto threeStages = ShaderProgram::Create("a.vert", "a.frag", "a.geom");
    EXPECT_EQ(threeStages->GetVertexSource(), "vertex\n");
    EXPECT_EQ(threeStages->GetFragmentSource(), "fragment\n");
    EXPECT_EQ(threeStages->GetGeometrySource(), "geometry\n");
    EXPECT_EQ(threeStages->GetVertexPath(), "a.vert");
    EXPECT_EQ(threeStages->GetFragmentPath(), "a.frag");
    EXPECT_EQ(threeStages->GetGeometryPath(), "a.geom");
    // The id stays 0 until Build has run.
    EXPECT_EQ(threeStages->GetProgram(), 0u);

    // An empty path and a path to no file both leave the geometry source empty, yet the path is
    // kept as it was given.
    for (const char* geometry : {"", "missing.geom"}) {
        auto twoStages = ShaderProgram::Create("a.vert", "a.frag", geometry);
        EXPECT_EQ(twoStages->GetGeometrySource(), "") << geometry;
        EXPECT_EQ(twoStages->GetGeometryPath(), geometry);
    }
}

class ShaderProgramTest : public VeltraTest::GLTest {
protected:
    // Writes the same five files for each test, under the relative paths the tests pass to Load.
    // The Missing names used below are deliberately not among them.
    void SetUp() override {
        GLTest::SetUp();
        WriteTextFile("Shaders/Plain.vert", kVertex);
        WriteTextFile("Shaders/Plain.frag", kFragment);
        WriteTextFile("Shaders/Plain.geom", kGeometry);
        WriteTextFile("Shaders/Broken.glsl", kBroken);
        WriteTextFile("Shaders/Uniforms.frag", kUniformFragment);
    }
    // Dropping the cache lets the next test reuse a name and get a fresh build. It comes before
    // the base tear-down because the cached programs delete their GL objects when destroyed.
    void TearDown() override {
        ShaderCache::DestroyInstance();
        GLTest::TearDown();
    }
};

TEST_F(ShaderProgramTest, CacheKeepsTheFirstProgramOfAName) {
    // Capturing starts before both loads, so the empty output checked below covers the first build
    // as well as the second call.
    VeltraTest::StreamCapture capture;
    auto first = ShaderCache::GetInstance()->Load("UIShader", "Shaders/Plain.vert", "Shaders/Plain.frag", "");
    // The second paths would fail to compile if they were read.
    auto second =
        ShaderCache::GetInstance()->Load("UIShader", "Shaders/Broken.glsl", "Shaders/Broken.glsl", "Shaders/Broken.glsl");
    EXPECT_EQ(capture.Stdout(), "");
    // The name alone is the key: the second call returns the same object, and its different paths
    // are ignored.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetVertexPath(), "Shaders/Plain.vert");
    EXPECT_NE(first->GetProgram(), 0u);
    EXPECT_EQ(LinkStatus(first->GetProgram()), GL_TRUE);

    // The reverse case: identical paths under a new name are built again into a separate program.
    auto other = ShaderCache::GetInstance()->Load("Other", "Shaders/Plain.vert", "Shaders/Plain.frag", "");
    EXPECT_NE(other, first);
    EXPECT_NE(other->GetProgram(), first->GetProgram());
}

TEST_F(ShaderProgramTest, GeometryPathDecidesTheStageCount) {
    auto two = ShaderCache::GetInstance()->Load("Two", "Shaders/Plain.vert", "Shaders/Plain.frag", "");
    auto three = ShaderCache::GetInstance()->Load("Three", "Shaders/Plain.vert", "Shaders/Plain.frag", "Shaders/Plain.geom");
    EXPECT_EQ(AttachedShaders(two->GetProgram()), 2);
    EXPECT_EQ(AttachedShaders(three->GetProgram()), 3);
    EXPECT_EQ(LinkStatus(three->GetProgram()), GL_TRUE);
}

// A stage that fails prints its log under its path, the link failure is printed under the
// fragment path, and the program keeps its non-zero id.
TEST_F(ShaderProgramTest, FailedStageKeepsTheProgramAndPrintsTheLogs) {
    const struct {
        const char* vertex;
        const char* fragment;
        const char* geometry;
        const char* failing;  // the path whose compile log comes first
    } cases[] = {
        {"Shaders/Broken.glsl", "Shaders/Plain.frag", "", "Shaders/Broken.glsl"},
        {"Shaders/Missing.vert", "Shaders/Plain.frag", "", "Shaders/Missing.vert"},
        {"Shaders/Plain.vert", "Shaders/Missing.frag", "", "Shaders/Missing.frag"},
        {"Shaders/Plain.vert", "Shaders/Plain.frag", "Shaders/Broken.glsl", "Shaders/Broken.glsl"},
    };
    // The counter gives each case its own name. A repeated name would return the earlier program
    // from the cache and print nothing.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // A new capture per case keeps one case's output out of the next one's checks.
        VeltraTest::StreamCapture capture;
        auto program = ShaderCache::GetInstance()->Load("Case" + std::to_string(n++), c.vertex, c.fragment, c.geometry);
        const std::string out = capture.Stdout();
        EXPECT_TRUE(StartsWith(out, std::string(c.failing) + ": ")) << out;
        // The link message has a line break right after the colon, while a compile log has a
        // space. That keeps them apart when the fragment stage is the failing one and both start
        // with the same path.
        const std::string link = std::string(c.fragment) + ":\n Failed to link program: ";
        EXPECT_NE(out.find(link), std::string::npos) << out;
        // The first ": " ends the compile log's path prefix, at position 19 for
        // Shaders/Broken.glsl, so the link message has to come later.
        EXPECT_LT(out.find(": "), out.find(link)) << "compile log before the link message";
        EXPECT_NE(program->GetProgram(), 0u);
        EXPECT_EQ(LinkStatus(program->GetProgram()), GL_FALSE);
    }
    // Mesa mirrors compile failures into debug output; here they are the expected result.
    Context().ClearErrors();
}

TEST_F(ShaderProgramTest, SettersReachTheUniformsByName) {
    auto program = ShaderCache::GetInstance()->Load("Uniforms", "Shaders/Plain.vert", "Shaders/Uniforms.frag", "");
    const GLuint id = program->GetProgram();
    // Stops here on a failed link, since glUseProgram would reject the program and the checks
    // after it would mean nothing.
    ASSERT_EQ(LinkStatus(id), GL_TRUE);
    glUseProgram(id);

    VeltraMath::Matrix4x4 transform;
    // The values run from 1 to 16 in storage order. If the setter transposed the matrix, the
    // second float read back would be 5 instead of 2.
    for (int i = 0; i < 16; ++i) transform[i] = static_cast<float>(i + 1);  // distinct: catches a transpose
    program->SetInt("Count", -7);
    program->SetFloat("Scale", 2.5f);
    program->SetVector3("Tint", {1.0f, 2.0f, 3.0f});
    program->SetVector4("Colour", {4.0f, 5.0f, 6.0f, 7.0f});
    program->SetMatrix4("Transform", transform);

    GLint count = 0;
    glGetUniformiv(id, glGetUniformLocation(id, "Count"), &count);
    EXPECT_EQ(count, -7);
    const struct {
        const char* name;
        std::vector<float> expected;
    } floats[] = {
        {"Scale", {2.5f}},
        {"Tint", {1.0f, 2.0f, 3.0f}},
        {"Colour", {4.0f, 5.0f, 6.0f, 7.0f}},
        {"Transform", std::vector<float>(transform.Data(), transform.Data() + 16)},
    };
    for (const auto& f : floats) {
        // Sixteen floats hold the largest uniform in the table, the matrix. GL writes as many as
        // the uniform has, and the resize drops the unused tail: Tint keeps 3.
        std::vector<float> value(16, 0.0f);
        glGetUniformfv(id, glGetUniformLocation(id, f.name), value.data());
        value.resize(f.expected.size());
        // Exact comparison is possible because the floats are stored and returned without any
        // arithmetic.
        EXPECT_EQ(value, f.expected) << f.name;
    }

    // Names the program lacks are ignored without a GL error (checked at tear-down).
    program->SetInt("Missing", 1);
    program->SetFloat("Missing", 1.0f);
    program->SetVector3("Missing", {});
    program->SetVector4("Missing", {});
    program->SetMatrix4("Missing", transform);
    glUseProgram(0);
}

TEST_F(ShaderProgramTest, DestructorDeletesTheProgram) {
    // Created directly and not through the cache, so this handle is the sole owner and reset()
    // really destroys the program. Build then has to be called by hand.
    auto program = ShaderProgram::Create("Shaders/Plain.vert", "Shaders/Plain.frag", "");
    program->Build();
    // The id is copied first, because the object that holds it is gone after the reset.
    const GLuint id = program->GetProgram();
    EXPECT_EQ(glIsProgram(id), GL_TRUE);
    program.reset();
    // The id becomes invalid at once because the program was never made current; GL would merely
    // mark a program in use for later deletion.
    EXPECT_EQ(glIsProgram(id), GL_FALSE);
}

// Without a current context GL creates nothing: the build reports the stage it could not make.
TEST_F(ShaderProgramTest, RefusedShaderObjectThrows) {
    auto program = ShaderProgram::Create("Shaders/Plain.vert", "Shaders/Plain.frag", "");
    // The context is remembered so that it can be made current again after the build attempt.
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(Context().Window(), nullptr);
    std::string message;
    // The exception is caught and its message kept for later, so the context is restored before
    // anything is checked.
    try {
        program->Build();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // Needed before the fixture's tear-down, which makes GL calls of its own.
    SDL_GL_MakeCurrent(Context().Window(), context);
    EXPECT_EQ(message, "Failed to create vertex shader: Shaders/Plain.vert");
    // The failed build leaves the id at 0. The message names the vertex stage because that is the
    // first shader object requested.
    EXPECT_EQ(program->GetProgram(), 0u);
}

TEST_F(ShaderProgramTest, ComputeShaderBuildsAWorkingProgram) {
    WriteTextFile("Shaders/Fill.comp", kComputeSource);
    ComputeShader shader;
    EXPECT_EQ(shader.GetProgram(), 0u);
    ASSERT_TRUE(shader.Load("Shaders/Fill.comp"));
    EXPECT_EQ(shader.GetPath(), "Shaders/Fill.comp");
    // Starts before Build so that the empty output shows a successful build prints nothing.
    VeltraTest::StreamCapture capture;
    shader.Build();
    EXPECT_EQ(capture.Stdout(), "");
    ASSERT_EQ(LinkStatus(shader.GetProgram()), GL_TRUE);

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    // Room for 8 values: two work groups of four invocations. The contents are undefined until the
    // shader writes them.
    glBufferData(GL_SHADER_STORAGE_BUFFER, 8 * sizeof(GLuint), nullptr, GL_DYNAMIC_COPY);
    // Binding 0 matches the one declared in the shader's Values block.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    glUseProgram(shader.GetProgram());
    // Two groups of four run with global ids 0 to 7, one for each element of the buffer.
    glDispatchCompute(2, 1, 1);
    // Shader writes to a storage buffer are not automatically visible to later commands. This bit
    // covers reads through glGetBufferSubData, so without it the values could be stale.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    GLuint values[8] = {};
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof values, values);
    // Runs from 1 for element 0 to 22 for element 7.
    for (GLuint i = 0; i < 8; ++i) EXPECT_EQ(values[i], i * 3 + 1);
    glUseProgram(0);
    glDeleteBuffers(1, &buffer);
}

// A missing file still loads (true): the compile log, the link failure and the program log
// are the report, and the program keeps its id.
TEST_F(ShaderProgramTest, ComputeShaderFromAMissingFileReportsWhenBuilt) {
    ComputeShader shader;
    EXPECT_TRUE(shader.Load("Shaders/Missing.comp"));
    EXPECT_EQ(shader.GetSource(), "");
    EXPECT_EQ(shader.GetPath(), "Shaders/Missing.comp");
    VeltraTest::StreamCapture capture;
    shader.Build();
    const std::string out = capture.Stdout();
    EXPECT_TRUE(StartsWith(out, "Shaders/Missing.comp: ")) << out;
    // Build prints this marker with the link failure. Searching on from its position separates the
    // program log from the compile log, which starts with the same path.
    const size_t hello = out.find("\nHello?\n");
    // Asserted because the next search starts at this position.
    ASSERT_NE(hello, std::string::npos) << out;
    EXPECT_NE(out.find("Shaders/Missing.comp: ", hello), std::string::npos) << "program log after the link failure";
    EXPECT_NE(shader.GetProgram(), 0u);
    EXPECT_EQ(LinkStatus(shader.GetProgram()), GL_FALSE);
    // The failed build is the expected result here too, so its errors are cleared before the
    // tear-down check sees them.
    Context().ClearErrors();
}

TEST_F(ShaderProgramTest, ComputeShaderDestructorDeletesTheProgram) {
    WriteTextFile("Shaders/Fill.comp", kComputeSource);
    // Declared outside the block so that the id outlives the shader and can be queried after its
    // destructor has run.
    GLuint id = 0;
    {
        ComputeShader shader;
        shader.Load("Shaders/Fill.comp");
        shader.Build();
        id = shader.GetProgram();
        EXPECT_EQ(glIsProgram(id), GL_TRUE);
    }
    EXPECT_EQ(glIsProgram(id), GL_FALSE);
}

} // namespace
