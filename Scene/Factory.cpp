/*
 * Keeps the component pools by type name and drives them, the physics steps and the script garbage
 * collection through each frame. A component is grabbed from its pool, attached to an entity and
 * only then set up; if the entity already has that type, it goes straight back. Returns find the
 * pool through the component's own typeName. A running frame updates some pools by name in a fixed
 * order around the rest, while a paused frame touches a smaller set and leaves physics alone.
 */
#include "Scene/Factory.h"

#include "Audio/AudioSource.h"
#include "Components/CameraComponent.h"
#include "Components/Canvas.h"
#include "Components/LightComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Components/UIImage.h"
#include "Components/UIText.h"
#include "Core/Assert.h"
#include "Core/Log.h"
#include "Core/UserFolder.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsWorld.h"
#include "Physics/RigidBody.h"
#include "Scene/Entity.h"
#include "Scene/Transform.h"
#include "Scripting/LuaScriptHandler.h"
#include "Scripting/ScriptManager.h"

namespace VeltraObject {

// The component pools, in this order, with their chunk sizes. Each component type adds its
// line here when it is built; the full list is, in order:
//   Transform 1000 (manual), RigidBody 50 (manual), OBBCollider 300 (manual),
//   AudioSource 100 (manual), LightComponent 100, StaticMeshComponent 400,
//   SkeletalMeshComponent 50, LuaScriptHandler 256 (manual), CameraComponent 10,
//   ParticleSystem 50, Canvas 50 (actions while paused), UIImage 250 (actions while paused),
//   UIText 180.
void Factory::RegisterComponentPools() {
    // The name is the key for lookups, including the one made when a component is returned, so it
    // must equal the component's typeName. A manually updated pool is skipped by the general loop
    // in Update and has to be called by name.
    RegisterPool<VeltraComponent::Transform>("Transform", 1000, {.manuallyUpdated = true});
    RegisterPool<VeltraComponent::RigidBody>("RigidBody", 50, {.manuallyUpdated = true});
    RegisterPool<VeltraComponent::OBBCollider>("OBBCollider", 300, {.manuallyUpdated = true});
    RegisterPool<VeltraComponent::AudioSource>("AudioSource", 100, {.manuallyUpdated = true});
    RegisterPool<LightComponent>("LightComponent", 100);
    RegisterPool<StaticMeshComponent>("StaticMeshComponent", 400);
    RegisterPool<SkeletalMeshComponent>("SkeletalMeshComponent", 50);
    RegisterPool<LuaScriptHandler>("LuaScriptHandler", 256, {.manuallyUpdated = true});
    RegisterPool<CameraComponent>("CameraComponent", 10);
    // This option makes entities with the component step their actions during a pause. UIText is
    // registered without it, so text alone does not keep an entity's queue running.
    RegisterPool<Canvas>("Canvas", 50, {.runsActionsWhilePaused = true});
    RegisterPool<UIImage>("UIImage", 250, {.runsActionsWhilePaused = true});
    RegisterPool<UIText>("UIText", 180);
}

// Where other systems plug their work into the factory's frame:
//   hooks.physicsStep          = PhysicsWorld::Step
//   hooks.collectScriptGarbage = a full (protected) lua_gc on the script manager's state
void Factory::InstallSystemHooks() {
    // Looks the physics world up at each call, so installing the hook does not touch it.
    hooks.physicsStep = [](float dt) { VeltraPhysics::PhysicsWorld::GetInstance()->Step(dt); };
    hooks.collectScriptGarbage = [] {
        // With no script manager there is nothing to collect, and the hook does nothing.
        if (Veltra::Singleton<ScriptManager>::Exists()) ScriptManager::GetInstance()->CollectGarbage();
    };
}

Factory::Factory() {
    RegisterComponentPools();
    InstallSystemHooks();
    Veltra::EnsureUserFolder(); // an existing folder or a failure is not an error here
    InitAchievements();
    LoadGame();
}

BasePool* Factory::GetPool(const std::string& typeName) const {
    // Uses find because indexing a map with an unknown name would insert an empty entry. The
    // returned pointer is borrowed; the map keeps the pool.
    auto it = pools.find(typeName);
    return it == pools.end() ? nullptr : it->second.get();
}

// An unknown name is an assertion failure here, where GetPool answers null, so callers unsure of a
// name should test it first.
ComponentHandle Factory::GrabComponent(const std::string& typeName) {
    auto it = pools.find(typeName);
    if (it == pools.end())
        Veltra::AssertFailed("\"There is no such componentPool!\"",
                             "class ComponentHandle __thiscall VeltraObject::Factory::GrabComponent(const class "
                             "std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)",
                             245, "Scene\\Factory");
    return it->second->GrabComponent();
}

// A handle without a component is ignored, which must be settled before typeName is read through
// it.
void Factory::ReturnComponent(ComponentHandle& handle) {
    if (!handle.component) return;
    auto it = pools.find(handle.component->typeName);
    if (it == pools.end())
        Veltra::AssertFailed("\"There is no such componentPool!\"",
                             "void __thiscall VeltraObject::Factory::ReturnComponent(class ComponentHandle &)", 259,
                             "Scene\\Factory");
    it->second->ReturnComponent(handle);
}

void Factory::ReturnRefused(ComponentHandle& handle) {
    // Refused components were never attached: no owner, nothing else refers to them.
    ReturnComponent(handle);
}

// The entity handle must hold an object, because its pointer is used without a test.
void Factory::DeserialiseComponent(tinyxml2::XMLElement* element, const std::string& typeName, Handle<Entity>& entity) {
    if (!HasComponentPool(typeName))
        Veltra::AssertFailed("\"There is no such registered Component!\"",
                             "void __thiscall VeltraObject::Factory::DeserialiseComponent(class tinyxml2::XMLElement "
                             "*,const class std::basic_string<char,struct std::char_traits<char>,class "
                             "std::allocator<char> > &,class VeltraObject::Handle<class VeltraObject::Entity> &)",
                             271, "Scene\\Factory");
    ComponentHandle handle = GrabComponent(typeName);
    Component* component = handle.component;
    component->active = true;
    // On a duplicate the element is left unread, and the component already on the entity keeps its
    // values.
    if (!entity.object->AddComponent(component)) {
        ReturnRefused(handle);
        return;
    }
    // The order matters: properties are registered before the element is read, and Initialise runs
    // with the loaded values in place. Start is not called here, unlike in AddComponentToEntity.
    component->RegisterProperties();
    component->Deserialise(element);
    component->Initialise();
}

Component* Factory::AddComponentToEntity(Handle<Entity>& entity, const std::string& typeName) {
    if (!HasComponentPool(typeName))
        Veltra::AssertFailed("\"There is no such registered Component!\"",
                             "class VeltraObject::Component *__thiscall VeltraObject::Factory::AddComponentToEntity(class "
                             "VeltraObject::Handle<class VeltraObject::Entity> &,const class std::basic_string<char,struct "
                             "std::char_traits<char>,class std::allocator<char> > &)",
                             296, "Scene\\Factory");
    Entity& owner = entity.Get();
    ComponentHandle handle = GrabComponent(typeName);
    Component* component = handle.component;
    component->active = true;
    if (!owner.AddComponent(component)) {
        // Taken before the component goes back to its pool, so that the object is not read
        // afterwards. The reference stays good because type information lives as long as the
        // program.
        const std::type_info& type = typeid(*component);
        ReturnRefused(handle);
        // Refusal means that a component of exactly this type is present, so asking twice for the
        // same type yields the first one, without running its setup again.
        for (Component* existing : owner.components)
            if (existing && typeid(*existing) == type) return existing;
        return nullptr;
    }
    component->RegisterProperties();
    component->Initialise();
    // A component made at run time starts at once, after its owner, properties and initial state
    // are set.
    component->Start();
    return component;
}

void Factory::UpdatePoolIfPresent(const char* typeName, float dt) {
    if (BasePool* pool = GetPool(typeName)) pool->Update(dt);
}

void Factory::Update(float dt) {
    // Options are loaded on the first running frame and not in the constructor; the flag keeps
    // later frames from loading them again.
    if (!optionsLoaded) {
        LoadOptions();
        optionsLoaded = true;
    }
    UpdatePoolIfPresent("Transform", dt);
    UpdatePoolIfPresent("RigidBody", dt);
    UpdatePoolIfPresent("OBBCollider", dt);
    // Skips the manually updated pools, since those called by name would otherwise run twice in
    // one frame.
    for (auto& [name, pool] : pools)
        if (!pool->manuallyUpdated) pool->Update(dt);
    physicsAccumulator += dt;
    // Physics advances in fixed steps whatever the frame time. Starting from zero, a frame of 2.5
    // steps runs two and carries half a step over; another such frame then makes 3 and runs three.
    // The time is subtracted even when no hook is set, as the loop would not end otherwise.
    while (physicsAccumulator >= kPhysicsStep) {
        if (hooks.physicsStep) hooks.physicsStep(kPhysicsStep);
        physicsAccumulator -= kPhysicsStep;
    }
    // Scripts run after the physics steps and so see this frame's results. Garbage collection
    // follows once they are done.
    UpdatePoolIfPresent("LuaScriptHandler", dt);
    UpdatePoolIfPresent("AudioSource", dt);
    if (hooks.collectScriptGarbage) hooks.collectScriptGarbage();
}

// The physics accumulator is not fed here, so a long pause causes no burst of steps when the game
// resumes.
void Factory::PausedUpdate(float dt) {
    UpdatePoolIfPresent("Canvas", dt);
    UpdatePoolIfPresent("UIImage", dt);
    // Scripts get their separate paused entry point, while the other pools named here receive the
    // ordinary Update.
    if (BasePool* scripts = GetPool("LuaScriptHandler")) scripts->PausedUpdate(dt);
    UpdatePoolIfPresent("AudioSource", dt);
    if (hooks.collectScriptGarbage) hooks.collectScriptGarbage();
}

} // namespace VeltraObject
