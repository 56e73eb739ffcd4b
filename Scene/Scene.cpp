/*
 * Reaches a scene's entities through their handles, passing over those the factory's entity pool
 * refuses, so a stale handle may stay listed until the scene manager erases it. Entities still in
 * `pending` are neither found nor submitted.
 */
#include "Scene/Scene.h"

#include "Core/Log.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"

namespace VeltraScene {

namespace {
// The entity of a scene handle, or null when the handle no longer names a live entity.
VeltraObject::Entity* Live(const Scene::EntityHandle& handle) {
    if (handle.IsNull()) return nullptr;
    if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) return nullptr;
    return handle.object;
}
} // namespace

Scene::EntityHandle Scene::FindEntityByName(const std::string& text) const {
    // Walked backwards so the newest duplicate wins: with matches at 0 and 2, the handle at 2 is
    // returned.
    for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
        const VeltraObject::Entity* e = Live(*it);
        if (e && e->name == text) return *it;
    }
    return EntityHandle();
}

std::vector<Scene::EntityHandle> Scene::FindEntitiesByName(const std::string& text) const {
    std::vector<EntityHandle> found;
    for (const EntityHandle& h : entities) {
        const VeltraObject::Entity* e = Live(h);
        if (e && e->name == text) found.push_back(h);
    }
    if (found.empty()) Log::GetInstance()->WriteLine("");
    return found;
}

void Scene::SubmitRenderables() {
    const SceneManager::Hooks& hooks = SceneManager::GetInstance()->hooks;
    const std::function<void(VeltraObject::Entity&)>* kinds[] = {
        &hooks.submitStaticMesh, &hooks.submitLight, &hooks.submitSkeletalMesh, &hooks.submitCanvas,
        &hooks.submitParticleSystem,
    };
    bool any = false;
    for (const auto* kind : kinds) any = any || static_cast<bool>(*kind);
    if (!any) return;
    // A hook must not add to or erase from `entities`, which would invalidate this loop's
    // iterators.
    for (const EntityHandle& h : entities) {
        VeltraObject::Entity* e = Live(h);
        if (!e || !e->active) continue;
        // The kind order holds within one entity only; the next entity starts again at static
        // meshes.
        for (const auto* kind : kinds)
            if (*kind) (*kind)(*e);
    }
}

void Scene::MergePending() {
    // May reallocate `entities`, so no iterator or reference into it survives this call.
    entities.insert(entities.end(), pending.begin(), pending.end());
    pending.clear();
}

} // namespace VeltraScene
