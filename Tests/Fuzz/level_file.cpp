// The level file reader: the bytes become "level.xml", which is read into scenes as the scene
// manager's level load does; the components are started and the level is unloaded again. A script
// the seeds name ("Door", exposing a variable of every kind) lies in "Assets/Scripts/".
//
// Documented failures are exceptions (std::runtime_error): a document without a "Level" element
// and a full entity pool are assertion reports. They end the read; the level is unloaded all the
// same.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Scene.h"
#include "Scene/SceneManager.h"
#include "Scene/Serialiser.h"

namespace {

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
    VeltraFuzz::WriteFile("level.xml", data, size);

    SceneManager* manager = SceneManager::GetInstance();
    try {
        VeltraObject::Serialiser::GetInstance()->DeserialiseEverything("", "level.xml");
        manager->StartScenes();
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
