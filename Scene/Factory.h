#pragma once
// The factory: owns the world's storage and drives its per-frame update. It keeps one
// component pool per component type, keyed by type name, and the pool of 2048 entities; it
// creates components by type name and returns them; it keeps the game progress ("save.dat").
//
// Seams for the systems that are built on top of this one:
// - Component pools: each component type joins `pools` through one line of the registration
//   list in Factory.cpp (RegisterComponentPools, called from the constructor), with its chunk
//   size and options. A type that does not exist yet is simply absent. The generic pass of
//   Update runs the map in name order; the fixed-order steps skip a pool that is not there yet.
// - Hooks (`hooks`): the work that other systems do at the factory's fixed points. Each is a
//   no-op while empty; InstallSystemHooks in Factory.cpp is where those systems fill them in.
// - The lists of all active components of one type (colliders, bodies, UI images) come from
//   GetPool(name)->GetAllActive(), cast by the system that owns the type.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <tinyxml2.h>

#include "Core/Singleton.h"
#include "Scene/ComponentPool.h"
#include "Scene/EntityPool.h"

namespace VeltraObject {

struct Achievement {
    std::string name;
    bool unlocked = false;
};

// How a pool takes part in the frame.
struct PoolOptions {
    bool manuallyUpdated = false;        // updated by name at a fixed point, skipped by the generic pass
    bool runsActionsWhilePaused = false; // entities carrying this type step their actions while paused
};

class Factory {
    VELTRA_SINGLETON(Factory)
public:
    // The fixed physics step, the single-precision value of 1/60.
    static constexpr float kPhysicsStep = 0.016666668f;
    static constexpr int kLevelCount = 4;

    struct Hooks {
        // One fixed physics step of dt seconds (PhysicsWorld::Step).
        std::function<void(float dt)> physicsStep;
        // A full garbage collection of the script state, after the scripts of the frame.
        std::function<void()> collectScriptGarbage;
    };

    bool HasComponentPool(const std::string& typeName) const { return pools.count(typeName) != 0; }
    BasePool* GetPool(const std::string& typeName) const;

    ComponentHandle GrabComponent(const std::string& typeName);
    void ReturnComponent(ComponentHandle& handle);
    // A component read from a level element: grabbed, made active, attached, then
    // RegisterProperties, Deserialise(element), Initialise. Unknown type names assert.
    void DeserialiseComponent(tinyxml2::XMLElement* element, const std::string& typeName, Handle<Entity>& entity);
    // A component made at run time: grabbed, made active, attached, then RegisterProperties,
    // Initialise, Start. When the entity already has one of that type, the new one goes back
    // to its pool and the existing one is returned.
    Component* AddComponentToEntity(Handle<Entity>& entity, const std::string& typeName);

    // The frame: fixed order, with fixed-step physics in the middle and scripts and audio last.
    void Update(float dt);
    // A paused frame: the UI pools, the paused-allowed scripts, the audio sources.
    void PausedUpdate(float dt);

    // Registers the pool of T under `typeName` (one line per component type; see Factory.cpp).
    template <class T>
    void RegisterPool(const std::string& typeName, unsigned chunkCapacity, PoolOptions options = {}) {
        auto pool = std::make_unique<ComponentPool<T>>(chunkCapacity);
        pool->manuallyUpdated = options.manuallyUpdated;
        if (options.runsActionsWhilePaused) entityPool.AddPausedActionType(std::type_index(typeid(T)));
        pools[typeName] = std::move(pool);
    }

    // Progress ("save.dat" in the per-user folder).
    void InitAchievements();
    void LoadGame();
    void SaveGame();
    static std::string SaveFilePath();
    // Options ("options.dat" in the per-user folder): read and applied once, by the first
    // Update (resolution, fullscreen, master volume, mute, gamma); written when missing.
    void LoadOptions();
    // Writes the render engine's resolution, fullscreen flag and gamma and the sound system's
    // master volume and mute.
    void SaveOptions();

    // Fields, in this order.
    std::map<std::string, std::unique_ptr<BasePool>> pools;
    EntityPool entityPool;
    std::array<bool, kLevelCount> levelUnlocked{};
    std::vector<Achievement> achievements;
    bool optionsLoaded = false;
    // Time owed to the physics world; whole steps are taken from it each frame.
    float physicsAccumulator = 0.0f;
    Hooks hooks;

private:
    Factory();
    ~Factory() = default;

    void RegisterComponentPools();
    void InstallSystemHooks();
    // Updates the named pool when it is registered (a fixed-order step).
    void UpdatePoolIfPresent(const char* typeName, float dt);
    // Hands a refused component straight back to its pool.
    void ReturnRefused(ComponentHandle& handle);
};

} // namespace VeltraObject
