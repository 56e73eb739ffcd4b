#pragma once
// The scene manager owns the scenes of the current level and runs the level state machine:
// it loads a level file, unloads the level, or reloads it, always at a frame boundary. Each
// steady frame it also feeds the audio listener from the main camera, steps the entities'
// front actions, runs the factory's update (or the paused one), returns the entities marked
// for destruction and submits the renderables of every active scene.
//
// Level states: 0 running, 1 load, 2 unload, 3 reload.
//
// Seams for the systems built on top of this one (`hooks`, each a no-op while empty; the
// systems fill them in InstallSystemHooks in SceneManager.cpp):
// - findCamera / setListener: the main camera of the active scene's "MainCamera" entity and
//   the 3D listener set from it (camera and sound system);
// - setListenerFromEntity: while findCamera is empty, the listener from that entity's Transform;
// - releaseChannelGroups: the sound system's channel groups, released on a level change;
// - clearContactPairs: the physics world's pair map, emptied when a level is unloaded or
//   reloaded;
// - testKeyPressed: the pressed edge of the K key (Input), which dispatches the "Test" event;
// - submit*: per active entity of every active scene, the render submission of each component
//   kind, in this order: static mesh, light, skeletal mesh, canvas, particle system (each hook
//   finds its component by exact type; the light hook keeps the render engine's 80-light cap).
// The window procedure calls RequestClose on a close request, PauseAll on focus loss, and sets
// windowActive; the main loop sets nextState to kUnload on WM_QUIT and ends on quitRequested.
#include <functional>
#include <string>
#include <vector>

#include "Core/Singleton.h"
#include "Scene/Handle.h"
#include "Scene/Scene.h"

class CameraComponent;

class SceneManager {
    VELTRA_SINGLETON(SceneManager)
public:
    using EntityHandle = VeltraObject::Handle<VeltraObject::Entity>;
    using SceneHandle = VeltraObject::Handle<VeltraScene::Scene>;

    struct Hooks {
        std::function<CameraComponent*(VeltraObject::Entity&)> findCamera;
        std::function<void(CameraComponent&)> setListener;
        // Until a camera component exists: the listener from the "MainCamera" entity itself.
        std::function<void(VeltraObject::Entity&)> setListenerFromEntity;
        std::function<void()> releaseChannelGroups;
        std::function<void()> clearContactPairs;
        std::function<bool()> testKeyPressed;
        std::function<void(VeltraObject::Entity&)> submitStaticMesh;
        std::function<void(VeltraObject::Entity&)> submitLight;
        std::function<void(VeltraObject::Entity&)> submitSkeletalMesh;
        std::function<void(VeltraObject::Entity&)> submitCanvas;
        std::function<void(VeltraObject::Entity&)> submitParticleSystem;
    };

    static constexpr int kRunning = 0;
    static constexpr int kLoad = 1;
    static constexpr int kUnload = 2;
    static constexpr int kReload = 3;

    // The start-up request: the level `name` from the working directory.
    void LoadLevel(const std::string& name);
    // The scripts' request. Another level is read from the folder of the current one; the
    // current level's name asks for a reload and returns true. The last request of a frame wins.
    bool ChangeLevel(const std::string& name);
    // One frame of the state machine and the steady work.
    void Update(float dt);

    SceneHandle CreateScene();
    void LoadCurrentLevel();
    void StartScenes();
    void DestroyMarkedEntities();
    void UnloadAll();
    void PauseAll();

    // The window's close request: raises `destructivePrompt` for the level's scripts to answer.
    // With no level loaded (no scene, as after a level file that could not be read), or a level
    // without any script handler, nothing could answer it, so the game is asked to quit instead.
    void RequestClose();
    bool HasLevel() const { return !scenes.empty(); }
    // The active scene's last entity of that name, else the null handle.
    EntityHandle FindEntityByName(const std::string& name) const;

    // Fields.
    CameraComponent* mainCamera = nullptr;
    std::vector<SceneHandle> scenes;
    SceneHandle activeScene;
    int32_t currentState = kUnload;
    int32_t previousState = kUnload;
    int32_t nextState = kUnload;
    std::string currentLevel = "NullLevel";
    std::string previousLevel = "NullLevel";
    std::string nextLevel = "NullLevel";
    std::string levelPath;
    int32_t sceneCounter = 0;
    bool windowActive = false;
    bool quitRequested = false;
    bool destructivePrompt = false;
    bool paused = false;
    Hooks hooks;

private:
    SceneManager();
    ~SceneManager();

    void InstallSystemHooks();
    void FeedListenerFromMainCamera();
    void ReturnSceneEntities(VeltraScene::Scene& scene);
    void ReleaseChannelGroups();
    void ClearContactPairs();

    std::string loadedLevelPath_; // the file the current level was read from
};
