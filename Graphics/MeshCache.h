#pragma once
// Owns every imported model for the life of the program, filed by file stem (text between the
// last '/' and the last '.') in three maps: all models, static models and skeletal models.
// Every model in the static or skeletal map is also in the all map.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Singleton.h"

namespace VeltraGraphics {
class BaseMesh;
}

// MeshCache::GetInstance() -> MeshCache* (made on first use, destroyed at exit).
class MeshCache {
    VELTRA_SINGLETON(MeshCache)

public:
    using MeshPtr = std::shared_ptr<VeltraGraphics::BaseMesh>;

    // The model under the path's stem, or a new one imported, uploaded and filed as static or
    // skeletal by its animations. A file that fails to import is still filed, empty, as static.
    MeshPtr GetMesh(const std::string& path);
    // Each on its own map: the model under the stem, or a new one imported and filed there (and
    // in the all map unless the stem is there already). Empty when the import fails.
    MeshPtr GetStaticMesh(const std::string& path);
    MeshPtr GetSkeletalMesh(const std::string& path);
    // The static map's model under `name` unchanged, or empty.
    MeshPtr FindStaticMesh(const std::string& name) const;
    // The skeletal map's model under the argument's stem; throws std::runtime_error
    // "Could not GetModel: " + argument when there is none.
    MeshPtr GetModel(const std::string& nameOrPath) const;
    // Erases the stem from every map that holds it; false when the all map does not.
    bool Remove(const std::string& path);
    // The keys of each map, in case-insensitive order.
    std::vector<std::string> GetStaticMeshNames() const;
    std::vector<std::string> GetSkeletalMeshNames() const;

    size_t Size() const { return allMeshes_.size(); }
    bool HasStatic(const std::string& name) const { return staticMeshes_.count(name) != 0; }
    bool HasSkeletal(const std::string& name) const { return skeletalMeshes_.count(name) != 0; }

private:
    MeshCache() = default;
    ~MeshCache() = default;

    MeshPtr LoadInto(const std::string& path, std::unordered_map<std::string, MeshPtr>& map);

    std::unordered_map<std::string, MeshPtr> allMeshes_;
    std::unordered_map<std::string, MeshPtr> staticMeshes_;
    std::unordered_map<std::string, MeshPtr> skeletalMeshes_;
};
