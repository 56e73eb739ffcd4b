// The level file reader: the bytes become "level.xml", which is read into scenes as the scene
// manager's level load does; the components are started and the level is unloaded again. A script
// the seeds name ("Door", exposing a variable of every kind) lies in "Assets/Scripts/".
//
// Documented failures are exceptions (std::runtime_error): a document without a "Level" element
// and a full entity pool are assertion reports, and a script's Reset may fail when the level
// starts. They end the read; the level is unloaded all the same.
//
// Known elsewhere and left to their own mends, so that the target fuzzes the rest:
// - the "AudioSource" element reader loops over its "MapCount" however large it is: inputs with a
//   "MapCount" above 4096 are left out (returned as unwanted);
// - a collider or a rigid body on an entity without a Transform is used without one when the level
//   starts: for such inputs the level is read but not started.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <tinyxml2.h>

#include "FuzzSupport.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Scene.h"
#include "Scene/SceneManager.h"
#include "Scene/Serialiser.h"

namespace {

constexpr int64_t kLargestMapCount = 4096;

bool HasHugeMapCount(const tinyxml2::XMLElement* element) {
    for (; element; element = element->NextSiblingElement()) {
        if (std::string(element->Name()) == "MapCount") {
            int64_t count = 0;
            element->QueryInt64Attribute("val", &count);
            if (count > kLargestMapCount) return true;
        }
        if (HasHugeMapCount(element->FirstChildElement())) return true;
    }
    return false;
}

bool Named(const tinyxml2::XMLElement* component, const char* type) {
    const char* name = component->Attribute("Name");
    return name && std::string(name) == type;
}

// Whether some "Entity" element carries a physics component but no "Transform".
bool HasPhysicsWithoutTransform(const tinyxml2::XMLElement* element) {
    for (; element; element = element->NextSiblingElement()) {
        if (std::string(element->Name()) == "Entity") {
            bool physics = false, transform = false;
            for (const tinyxml2::XMLElement* c = element->FirstChildElement("Component"); c;
                 c = c->NextSiblingElement("Component")) {
                physics = physics || Named(c, "OBBCollider") || Named(c, "RigidBody");
                transform = transform || Named(c, "Transform");
            }
            if (physics && !transform) return true;
        }
        if (HasPhysicsWithoutTransform(element->FirstChildElement())) return true;
    }
    return false;
}

const char kScript[] = R"(function Expose(table)
    table.count = 5;
    table.speed = 0.5;
    table.open = false;
    table.label = "door";
    table.offset = VE.Vec2;
    table.target = VE.Vec3;
    table.colour = VE.Vec4;
end

function Init(this,table)
    table.offset = VE.Vec2(0, 0)
    table.target = VE.Vec3(0, 0, 0)
    table.colour = VE.Vec4(0, 0, 0, 0)
end

function Reset(this)
end

function Update(this,dt,table)
end
)";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    VeltraFuzz::WriteFile("Assets/Scripts/Door.lua", kScript);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool start = true;
    {
        tinyxml2::XMLDocument probe;
        if (probe.Parse(reinterpret_cast<const char*>(data), size) == tinyxml2::XML_SUCCESS) {
            if (HasHugeMapCount(probe.FirstChildElement())) return -1;
            start = !HasPhysicsWithoutTransform(probe.FirstChildElement());
        }
    }
    VeltraFuzz::WriteFile("level.xml", data, size);

    SceneManager* manager = SceneManager::GetInstance();
    try {
        VeltraObject::Serialiser::GetInstance()->DeserialiseEverything("", "level.xml");
        if (start) manager->StartScenes();
    } catch (const std::runtime_error&) {
    }
    // Every entity read went into a scene; the scenes give them all back.
    manager->UnloadAll();
    VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
    for (const VeltraObject::EntitySlot& slot : factory->entityPool.Slots())
        if (slot.inUse) std::abort();
    for (const auto& [typeName, pool] : factory->pools)
        if (pool->GetLiveCount() != 0) std::abort();
    VeltraFuzz::QuietConsole();
    return 0;
}
