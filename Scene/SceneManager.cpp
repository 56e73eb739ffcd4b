#include "Scene/SceneManager.h"

#include <filesystem>

#include "Audio/SoundSystem.h"
#include "Components/CameraComponent.h"
#include "Components/Canvas.h"
#include "Components/LightComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Core/Event.h"
#include "Core/Input.h"
#include "Core/Log.h"
#include "Graphics/RenderEngine.h"
#include "Physics/PhysicsWorld.h"
#include "Scene/Component.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Serialiser.h"
#include "Scene/Transform.h"

using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraScene::Scene;

namespace {
// The entity of a scene's handle, or null when the handle does not name a live entity.
Entity* Live(const SceneManager::EntityHandle& handle) {
    if (handle.IsNull()) return nullptr;
    if (!Factory::GetInstance()->entityPool.IsValid(handle)) return nullptr;
    return handle.object;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}
} // namespace

SceneManager::SceneManager() { InstallSystemHooks(); }

SceneManager::~SceneManager() {
    // Scenes still loaded at exit: their entities go with the factory.
    for (SceneHandle& h : scenes) delete h.object;
    scenes.clear();
}

// Where other systems plug their work into the scene manager's frame:
//   hooks.findCamera           = the entity's CameraComponent
//   hooks.setListener          = SoundSystem 3D listener from the camera (position, up, -front, no velocity)
//   hooks.releaseChannelGroups = SoundSystem::ReleaseChannelGroups
//   hooks.setListenerFromEntity = the listener from the entity's Transform (until the camera exists)
//   hooks.clearContactPairs    = empty the PhysicsWorld's pair map
//   hooks.testKeyPressed       = Input's pressed edge of 'K'
//   hooks.submit*              = RenderEngine submission of each component kind
void SceneManager::InstallSystemHooks() {
    hooks.testKeyPressed = [] { return Input::GetInstance()->pressed[static_cast<size_t>('K')]; };
    hooks.clearContactPairs = [] { VeltraPhysics::PhysicsWorld::GetInstance()->ClearPairs(); };
    // Without a sound system there are no groups and no listener to set.
    hooks.releaseChannelGroups = [] {
        if (Veltra::Singleton<SoundSystem>::Exists()) SoundSystem::GetInstance()->ReleaseChannelGroups();
    };
    hooks.findCamera = [](Entity& entity) { return entity.GetComponent<CameraComponent>(); };
    hooks.setListener = [](CameraComponent& camera) {
        if (!Veltra::Singleton<SoundSystem>::Exists()) return;
        const Camera& c = camera.GetCamera();
        SoundSystem::GetInstance()->SetListenerFromCamera(c.position, c.front, c.up);
    };
    hooks.submitStaticMesh = [](Entity& entity) {
        if (StaticMeshComponent* mesh = entity.GetComponent<StaticMeshComponent>()) SubmitStaticMesh(*mesh);
    };
    hooks.submitSkeletalMesh = [](Entity& entity) {
        if (SkeletalMeshComponent* mesh = entity.GetComponent<SkeletalMeshComponent>()) SubmitSkeletalMesh(*mesh);
    };
    hooks.submitCanvas = [](Entity& entity) {
        if (Canvas* canvas = entity.GetComponent<Canvas>()) SubmitCanvas(*canvas);
    };
    hooks.submitLight = [](Entity& entity) {
        if (LightComponent* light = entity.GetComponent<LightComponent>()) SubmitLight(*light);
    };
    hooks.setListenerFromEntity = [](Entity& entity) {
        VeltraComponent::Transform* transform = entity.GetTransform();
        if (transform && Veltra::Singleton<SoundSystem>::Exists())
            SoundSystem::GetInstance()->SetListenerFromTransform(*transform);
    };
}

void SceneManager::ReleaseChannelGroups() {
    if (hooks.releaseChannelGroups) hooks.releaseChannelGroups();
}

void SceneManager::ClearContactPairs() {
    if (hooks.clearContactPairs) hooks.clearContactPairs();
}

void SceneManager::LoadLevel(const std::string& name) {
    nextState = kLoad;
    currentState = kLoad;
    nextLevel = previousLevel = currentLevel = name;
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    levelPath = folder + "/" + name + ".xml";
}

bool SceneManager::ChangeLevel(const std::string& name) {
    if (name == currentLevel) {
        // A reload of the current level; it also cancels a change asked for earlier this frame.
        nextState = kReload;
        nextLevel = currentLevel;
        levelPath = loadedLevelPath_;
        return true;
    }
    ReleaseChannelGroups();
    nextState = kLoad;
    nextLevel = name;
    levelPath = FolderOf(levelPath) + "/" + name + ".xml";
    return false;
}

SceneManager::SceneHandle SceneManager::CreateScene() {
    Scene* scene = new Scene();
    SceneHandle handle(scene, sceneCounter, static_cast<uint32_t>(sceneCounter));
    if (scenes.empty()) activeScene = handle;
    scenes.push_back(handle);
    ++sceneCounter;
    return handle;
}

void SceneManager::LoadCurrentLevel() {
    if (currentLevel == "NullLevel") {
        Log::GetInstance()->WriteLine("");
        return;
    }
    loadedLevelPath_ = levelPath;
    VeltraObject::Serialiser::GetInstance()->DeserialiseEverything("", levelPath);
    for (SceneHandle& h : scenes) h.object->MergePending();
    ++sceneCounter;
}

void SceneManager::FeedListenerFromMainCamera() {
    if (activeScene.IsNull()) return;
    const EntityHandle found = activeScene.Get().FindEntityByName("MainCamera");
    Entity* entity = Live(found);
    mainCamera = (entity && hooks.findCamera) ? hooks.findCamera(*entity) : nullptr;
    if (mainCamera && hooks.setListener) hooks.setListener(*mainCamera);
    else if (entity && !hooks.findCamera && hooks.setListenerFromEntity) hooks.setListenerFromEntity(*entity);
}

void SceneManager::StartScenes() {
    for (SceneHandle& h : scenes) {
        Scene& scene = *h.object;
        scene.MergePending();
        for (size_t i = 0; i < scene.entities.size(); ++i) {
            Entity* e = Live(scene.entities[i]);
            if (!e) continue;
            // By index: a Start may add components to its own entity.
            for (size_t c = 0; c < e->components.size(); ++c)
                if (e->components[c]) e->components[c]->Start();
        }
    }
    FeedListenerFromMainCamera();
}

void SceneManager::DestroyMarkedEntities() {
    VeltraObject::EntityPool& pool = Factory::GetInstance()->entityPool;
    for (SceneHandle& h : scenes) {
        Scene& scene = *h.object;
        if (!scene.active) continue;
        // By index: returning an entity marks its children, which may come later in the list.
        for (size_t i = 0; i < scene.entities.size();) {
            const EntityHandle handle = scene.entities[i];
            Entity* e = Live(handle);
            if (!e) {
                Log::GetInstance()->WriteLine("");
                scene.entities.erase(scene.entities.begin() + static_cast<long>(i));
                continue;
            }
            if (!e->alive) {
                pool.ReturnEntity(handle);
                scene.entities.erase(scene.entities.begin() + static_cast<long>(i));
                continue;
            }
            ++i;
        }
        for (const EntityHandle& handle : scene.entities)
            if (Entity* e = Live(handle)) e->RemoveMarkedComponents();
        scene.MergePending();
    }
}

void SceneManager::ReturnSceneEntities(Scene& scene) {
    VeltraObject::EntityPool& pool = Factory::GetInstance()->entityPool;
    for (std::vector<EntityHandle>* list : {&scene.entities, &scene.pending}) {
        for (const EntityHandle& handle : *list) {
            if (handle.IsNull()) Log::GetInstance()->WriteLine("");
            else pool.ReturnEntityRecursive(handle);
        }
        list->clear();
    }
}

void SceneManager::UnloadAll() {
    activeScene = SceneHandle();
    // The next level's shadows are fitted to its own renderers, never to this level's box.
    if (Veltra::Singleton<RenderEngine>::Exists()) RenderEngine::GetInstance()->ResetSceneBounds();
    mainCamera = nullptr; // its component goes back to the pool with the level
    for (SceneHandle& h : scenes) {
        ClearContactPairs();
        ReturnSceneEntities(*h.object);
    }
    for (SceneHandle& h : scenes) delete h.object;
    scenes.clear();
}

void SceneManager::PauseAll() {
    paused = true;
    for (SceneHandle& h : scenes) h.object->paused = true;
}

void SceneManager::RequestClose() {
    // The level's scripts answer the prompt; with no level, or a level without a single script
    // handler, nothing ever could, and the window must still close.
    const BasePool* scripts = VeltraObject::Factory::GetInstance()->GetPool("LuaScriptHandler");
    if (HasLevel() && scripts && scripts->GetLiveCount() > 0) destructivePrompt = true;
    else quitRequested = true;
}

SceneManager::EntityHandle SceneManager::FindEntityByName(const std::string& name) const {
    if (activeScene.IsNull()) return EntityHandle();
    return activeScene.object->FindEntityByName(name);
}

void SceneManager::Update(float dt) {
    if (currentState == kUnload) {
        UnloadAll();
        return;
    }
    if (currentState != previousState) {
        if (currentState == kLoad) {
            ReleaseChannelGroups();
            LoadCurrentLevel();
            currentState = kRunning;
            nextState = kRunning;
            previousState = kLoad;
        } else if (currentState == kReload) {
            // The scenes are emptied and the level file is read again, so the level restarts
            // as it was loaded rather than staying empty. Its sources start again in fresh
            // channel groups, as after a change of level.
            ReleaseChannelGroups();
            UnloadAll();
            LoadCurrentLevel();
            currentState = previousState;
            nextState = previousState;
        }
        StartScenes();
    }
    if (currentState == nextState) {
        if (hooks.testKeyPressed && hooks.testKeyPressed()) {
            Event test(0);
            EventManager::GetInstance()->Dispatch("Test", test);
        }
        if (windowActive) {
            FeedListenerFromMainCamera();
            Factory* factory = Factory::GetInstance();
            if (paused) {
                factory->entityPool.UpdateUIActionQueues(dt);
                factory->PausedUpdate(dt);
            } else {
                factory->entityPool.UpdateActionQueues(dt);
                factory->Update(dt);
            }
        }
        DestroyMarkedEntities();
        for (SceneHandle& h : scenes)
            if (h.object->active) h.object->SubmitRenderables();
    }
    if (nextState != currentState && nextState != kReload) {
        previousLevel = currentLevel;
        UnloadAll();
    }
    previousState = currentState;
    currentState = nextState;
    currentLevel = nextLevel;
}
