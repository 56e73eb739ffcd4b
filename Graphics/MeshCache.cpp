/*
 * Imports models on demand, uploads their parts to GL and shares them through three maps keyed by
 * file stem. GetMesh searches the map of all models and lets the model's animations choose the
 * second map, while LoadInto serves the static and skeletal getters, which name their map
 * themselves. A new import is uploaded at once, so these calls need a current GL context;
 * FindStaticMesh and GetModel import nothing.
 */
#include "Graphics/MeshCache.h"

#include <algorithm>
#include <stdexcept>

#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"

namespace {

void UploadParts(VeltraGraphics::BaseMesh& mesh) {
    for (auto& [materialIndex, part] : mesh.parts) part.buffer.Upload();
}

std::vector<std::string> SortedKeys(const std::unordered_map<std::string, MeshCache::MeshPtr>& map) {
    std::vector<std::string> names;
    names.reserve(map.size());
    for (const auto& [name, mesh] : map) names.push_back(name);
    // The hash map has no defined order, so the keys are sorted to give a repeatable list.
    std::sort(names.begin(), names.end(), CompareNamesCaseInsensitive);
    return names;
}

} // namespace

MeshCache::MeshPtr MeshCache::GetMesh(const std::string& path) {
    // Folder and extension drop out of the key: a/hero.fbx and b/hero.obj both give hero and share
    // one entry.
    const std::string key = GetFileStem(path);
    auto found = allMeshes_.find(key);
    if (found != allMeshes_.end()) return found->second;

    auto mesh = std::make_shared<VeltraGraphics::BaseMesh>();
    mesh->LoadMesh(path); // a failed import is kept, empty, so the file is not tried again
    UploadParts(*mesh);
    (mesh->hasAnimations ? skeletalMeshes_ : staticMeshes_)[key] = mesh;
    allMeshes_[key] = mesh;
    return mesh;
}

MeshCache::MeshPtr MeshCache::LoadInto(const std::string& path, std::unordered_map<std::string, MeshPtr>& map) {
    const std::string key = GetFileStem(path);
    auto found = map.find(key);
    if (found != map.end()) return found->second;

    auto mesh = std::make_shared<VeltraGraphics::BaseMesh>();
    // Nothing is filed before this check, so a failed import leaves the maps as they were and the
    // next call tries again.
    if (!mesh->LoadMesh(path)) return nullptr;
    UploadParts(*mesh);
    map[key] = mesh;
    allMeshes_.emplace(key, mesh); // an entry already filed under the key stays
    return mesh;
}

MeshCache::MeshPtr MeshCache::GetStaticMesh(const std::string& path) { return LoadInto(path, staticMeshes_); }

MeshCache::MeshPtr MeshCache::GetSkeletalMesh(const std::string& path) { return LoadInto(path, skeletalMeshes_); }

MeshCache::MeshPtr MeshCache::FindStaticMesh(const std::string& name) const {
    auto found = staticMeshes_.find(name);
    return found == staticMeshes_.end() ? nullptr : found->second;
}

MeshCache::MeshPtr MeshCache::GetModel(const std::string& nameOrPath) const {
    auto found = skeletalMeshes_.find(GetFileStem(nameOrPath));
    if (found == skeletalMeshes_.end()) throw std::runtime_error("Could not GetModel: " + nameOrPath);
    return found->second;
}

bool MeshCache::Remove(const std::string& path) {
    const std::string key = GetFileStem(path);
    if (!allMeshes_.count(key)) return false;
    // Both maps: GetStaticMesh files an animated model as static (and GetSkeletalMesh a still one
    // as skeletal), so the animation flag does not say which map holds the key.
    staticMeshes_.erase(key);
    skeletalMeshes_.erase(key);
    // Erasing drops the cache's references; a model that a caller still holds lives on until that
    // pointer goes.
    allMeshes_.erase(key);
    return true;
}

std::vector<std::string> MeshCache::GetStaticMeshNames() const { return SortedKeys(staticMeshes_); }

std::vector<std::string> MeshCache::GetSkeletalMeshNames() const { return SortedKeys(skeletalMeshes_); }
