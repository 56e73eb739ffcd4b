#pragma once
// GL programs built from GLSL files of the asset folder.
//
// VeltraGraphics::ShaderProgram: vertex + fragment (+ optional geometry) stages, shared by name
// through ShaderCache. Compile logs and link failures are printed to standard output; a program
// that fails to compile or link keeps its non-zero id and simply draws nothing.
// ComputeShader: one compute stage. ReadTextFile supplies the sources.
//
// Users check the id before glUseProgram and throw "Cannot bind unbuilt shader." when it is 0.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "Core/Singleton.h"
#include "Matrix4x4.h"
#include "Vector.h"

// The whole file, every line followed by "\n"; empty when the file cannot be opened.
std::string ReadTextFile(const std::string& path);

namespace VeltraGraphics {

class ShaderProgram {
public:
    ShaderProgram(std::string vertexSource, std::string fragmentSource, std::string geometrySource,
                  std::string vertexPath, std::string fragmentPath, std::string geometryPath);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Reads the three files (an empty geometry path gives no geometry stage). No GL call.
    static std::shared_ptr<ShaderProgram> Create(const std::string& vertexPath, const std::string& fragmentPath,
                                                 const std::string& geometryPath);

    // Compiles and links; needs a current GL context. Throws std::runtime_error when GL
    // refuses to create a shader or program object.
    void Build();

    // 0 until built.
    uint32_t GetProgram() const { return program; }
    const std::string& GetVertexSource() const { return vertexSource; }
    const std::string& GetFragmentSource() const { return fragmentSource; }
    const std::string& GetGeometrySource() const { return geometrySource; }
    const std::string& GetVertexPath() const { return vertexPath; }
    const std::string& GetFragmentPath() const { return fragmentPath; }
    const std::string& GetGeometryPath() const { return geometryPath; }

    // Setters for the program in use; the location is looked up on every call, and a name the
    // program lacks (location -1) is ignored.
    void SetInt(const char* name, int32_t value) const;
    void SetFloat(const char* name, float value) const;
    void SetVector3(const char* name, const VeltraMath::Vector3& value) const;
    void SetVector4(const char* name, const VeltraMath::Vector4& value) const;
    void SetMatrix4(const char* name, const VeltraMath::Matrix4x4& value) const;

private:
    uint32_t program = 0;
    std::string vertexSource;
    std::string fragmentSource;
    std::string geometrySource;
    std::string vertexPath;
    std::string fragmentPath;
    std::string geometryPath;
};

} // namespace VeltraGraphics

// Programs by a name of the caller's choosing; entries live until exit.
// ShaderCache::GetInstance() -> ShaderCache* (made on first use).
class ShaderCache {
    VELTRA_SINGLETON(ShaderCache)

public:

    // The cached program for the name (paths ignored), or a new one created, built and cached.
    std::shared_ptr<VeltraGraphics::ShaderProgram> Load(const std::string& name, const std::string& vertexPath,
                                                        const std::string& fragmentPath,
                                                        const std::string& geometryPath);

private:
    ShaderCache() = default;
    ~ShaderCache() = default;
    std::unordered_map<std::string, std::shared_ptr<VeltraGraphics::ShaderProgram>> programs;
};

class ComputeShader {
public:
    ComputeShader() = default;
    ~ComputeShader();
    ComputeShader(const ComputeShader&) = delete;
    ComputeShader& operator=(const ComputeShader&) = delete;

    // Stores the path and reads the source; returns true even when the file is missing
    // (the compile log then reports it).
    bool Load(const std::string& path);
    // Compiles and links; needs a current GL context.
    void Build();

    // 0 until built.
    uint32_t GetProgram() const { return program; }
    const std::string& GetSource() const { return source; }
    const std::string& GetPath() const { return path; }

private:
    uint32_t program = 0;
    std::string source;
    std::string path;
};

// The particle system's compute programs, for the whole run: loaded and built by the render
// engine's initialisation, used by the particle renderer.
extern ComputeShader ParticleSimulationShader;   // "Shaders/ParticleSystem.comp"
extern ComputeShader ParticleEmitterShaders[2];  // 0 "Shaders/ParticleEmitDefault.comp", 1 "Shaders/ParticleEmitBoxVolume.comp"
