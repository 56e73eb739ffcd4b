/*
 * Reads GLSL text from files and turns it into linked GL programs, either from vertex, fragment
 * and optional geometry stages or from a single compute stage. Reading and building are separate
 * steps: the first touches only files and keeps the text, the second makes the GL calls and needs
 * a current context. Compile and link messages go to stdout and do not throw; the graphics build
 * throws only when GL cannot create an object. ShaderCache joins both steps and shares one built
 * program per name. The uniform setters write to the program in use, so theirs must be bound
 * first.
 */
#include "Graphics/ShaderProgram.h"

#include <GL/glew.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

// Globals are constructed at program start, so their GL objects have to come later, from Load and
// then Build with a context current.
ComputeShader ParticleSimulationShader;
ComputeShader ParticleEmitterShaders[2];

// The path through the loop decides the line ends: "a\r\nb" comes back as "a\nb\n", and "a\n" as
// "a\n\n". A file that cannot be opened gives an empty string, because the stream is already
// failed and the loop never runs.
std::string ReadTextFile(const std::string& path) {
    std::string result;
    std::ifstream file(path);
    std::string line;
    // A file that ends with a line break gives one more "\n": the last read finds an empty line.
    while (file.good()) {
        std::getline(file, line);
        // "\r\n" line ends read as "\n", as a text-mode stream gives them.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result += line;
        result += "\n";
    }
    return result;
}

namespace {

// GL's length counts the terminating null, and the spare zeroed byte keeps the buffer terminated
// in any case. The string returned stops at the first null.
std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.data();
}

// Sets the source and compiles; a failed stage only prints its log and goes on to the link.
void CompileStage(GLuint shader, const std::string& source, const std::string& path) {
    const GLchar* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    // GL copies the text during this call, so the source string need not outlive it. The explicit
    // length means GL does not search for a terminator.
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // The test is on the log, not on the compile status, so warnings from a stage that compiled
    // are printed too.
    if (logLength > 0) {
        std::printf("%s: %s\n", path.c_str(), ShaderLog(shader).c_str());
        std::fflush(stdout);
    }
}

} // namespace

namespace VeltraGraphics {

ShaderProgram::ShaderProgram(std::string vertexSource_, std::string fragmentSource_, std::string geometrySource_,
                             std::string vertexPath_, std::string fragmentPath_, std::string geometryPath_)
    : vertexSource(std::move(vertexSource_)), fragmentSource(std::move(fragmentSource_)),
      geometrySource(std::move(geometrySource_)), vertexPath(std::move(vertexPath_)),
      fragmentPath(std::move(fragmentPath_)), geometryPath(std::move(geometryPath_)) {}

ShaderProgram::~ShaderProgram() {
    if (program != 0) glDeleteProgram(program);
}

std::shared_ptr<ShaderProgram> ShaderProgram::Create(const std::string& vertexPath, const std::string& fragmentPath,
                                                     const std::string& geometryPath) {
    std::string vertex = ReadTextFile(vertexPath);
    std::string fragment = ReadTextFile(fragmentPath);
    // ReadTextFile gives "\n" even for an empty file; only an empty path means no geometry stage.
    std::string geometry = geometryPath.empty() ? std::string() : ReadTextFile(geometryPath);
    return std::make_shared<ShaderProgram>(std::move(vertex), std::move(fragment), std::move(geometry), vertexPath,
                                           fragmentPath, geometryPath);
}

// The sources are kept, so this can run again. Each throw first deletes the shaders made so far
// and leaves the previous program in place, since the member is replaced only at the end.
void ShaderProgram::Build() {
    GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    if (vertex == 0) throw std::runtime_error("Failed to create vertex shader: " + vertexPath);
    CompileStage(vertex, vertexSource, vertexPath);

    GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    if (fragment == 0) {
        glDeleteShader(vertex);
        throw std::runtime_error("Failed to create fragment shader: " + fragmentPath);
    }
    CompileStage(fragment, fragmentSource, fragmentPath);

    GLuint geometry = 0;
    if (!geometrySource.empty()) {
        geometry = glCreateShader(GL_GEOMETRY_SHADER);
        if (geometry == 0) {
            glDeleteShader(vertex);
            glDeleteShader(fragment);
            throw std::runtime_error("Failed to create geometry shader: " + geometryPath);
        }
        CompileStage(geometry, geometrySource, geometryPath);
    }

    GLuint id = glCreateProgram();
    if (id == 0) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        if (geometry != 0) glDeleteShader(geometry);
        throw std::runtime_error("Failed to create shader program: " + vertexPath + ", " + fragmentPath);
    }
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    if (geometry != 0) glAttachShader(id, geometry);
    glLinkProgram(id);

    GLint linked = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) {
        std::printf("%s:\n Failed to link program: %s", fragmentPath.c_str(), ProgramLog(id).c_str());
        std::fflush(stdout);
    }

    // Deleting an attached shader only marks it; GL frees it once the program that holds it is
    // deleted, so the linked program stays usable.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (geometry != 0) glDeleteShader(geometry);
    // A rebuild replaces the old program rather than leaking it.
    if (program != 0) glDeleteProgram(program);
    program = id;
}

// A name the linked program does not use gives location -1, and GL silently ignores a write to it.
// The same holds for the other setters.
void ShaderProgram::SetInt(const char* name, int32_t value) const {
    glUniform1i(glGetUniformLocation(program, name), value);
}

void ShaderProgram::SetFloat(const char* name, float value) const {
    glUniform1f(glGetUniformLocation(program, name), value);
}

void ShaderProgram::SetVector3(const char* name, const VeltraMath::Vector3& value) const {
    const GLfloat v[3] = {value.x, value.y, value.z};
    glUniform3fv(glGetUniformLocation(program, name), 1, v);
}

void ShaderProgram::SetVector4(const char* name, const VeltraMath::Vector4& value) const {
    const GLfloat v[4] = {value.x, value.y, value.z, value.w};
    glUniform4fv(glGetUniformLocation(program, name), 1, v);
}

void ShaderProgram::SetMatrix4(const char* name, const VeltraMath::Matrix4x4& value) const {
    // GL_FALSE means no transpose: GL takes the first four floats as the first column.
    glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, value.Data());
}

} // namespace VeltraGraphics

std::shared_ptr<VeltraGraphics::ShaderProgram> ShaderCache::Load(const std::string& name,
                                                                 const std::string& vertexPath,
                                                                 const std::string& fragmentPath,
                                                                 const std::string& geometryPath) {
    auto found = programs.find(name);
    // The name alone is the key: a second call with the same name and other paths returns the
    // first program and reads no file.
    if (found != programs.end()) return found->second;
    auto program = VeltraGraphics::ShaderProgram::Create(vertexPath, fragmentPath, geometryPath);
    program->Build();
    // Stored only after Build returns, so a throw leaves no entry and the next call tries again.
    programs.emplace(name, program);
    return program;
}

ComputeShader::~ComputeShader() {
    if (program != 0) glDeleteProgram(program);
    program = 0;
}

// Replaces the text only; a program built earlier stays in use until the next Build.
bool ComputeShader::Load(const std::string& path_) {
    path = path_;
    source = ReadTextFile(path);
    return true;
}

void ComputeShader::Build() {
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    CompileStage(shader, source, path);

    GLuint id = glCreateProgram();
    if (program != 0) glDeleteProgram(program);
    program = id;
    glAttachShader(id, shader);
    glLinkProgram(id);

    GLint linked = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) std::printf("Hello?\n");
    std::string log = ProgramLog(id);
    // Prints after a successful link as well, whenever the driver left a message.
    if (!log.empty()) std::printf("%s: %s\n", path.c_str(), log.c_str());
    std::fflush(stdout);

    glDeleteShader(shader);
}
