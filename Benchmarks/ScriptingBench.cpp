// One frame of 2,000 scripted entities: the factory's update, which runs every script handler's
// Update(this, dt, table) through the handler pool and then a full Lua collection. Two scripts: one
// that only does arithmetic on its table, and one that also makes a Vec3 per call (garbage the
// frame's collection then frees). items/s is entities per second.
//
// Runs in a temporary working folder with its own HOME, so the engine's per-user files stay there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <tinyxml2.h>

#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scripting/LuaScriptHandler.h"
#include "Scripting/ScriptManager.h"

namespace {

constexpr int kEntities = 2000;
constexpr float kFrame = 1.0f / 60.0f;

const char* const kScripts[][2] = {
    {"Counter",
     "function Expose(table)\n table.speed = 2;\nend\n"
     "function Init(this,table)\n table.speed = 2\n table.t = 0\nend\n"
     "function Reset(this)\nend\n"
     "function Update(this,dt,table)\n table.t = table.t + dt * table.speed\nend\n"},
    {"Mover",
     "function Expose(table)\n table.velocity = VE.Vec3;\nend\n"
     "function Init(this,table)\n table.velocity = VE.Vec3(1, 0, 0)\n table.pos = VE.Vec3(0, 0, 0)\nend\n"
     "function Reset(this)\nend\n"
     "function Update(this,dt,table)\n table.pos = table.pos + table.velocity * dt\nend\n"},
};

void EnterScratchFolder() {
    static bool entered = false;
    if (entered) return;
    entered = true;
    char pattern[] = "/tmp/veltra-scripting-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder || chdir(folder) != 0) {
        std::perror("scratch folder");
        std::exit(1);
    }
    setenv("HOME", folder, 1);
    setenv("XDG_CONFIG_HOME", folder, 1);
    std::filesystem::create_directories("Assets/Scripts");
    for (const auto& script : kScripts) std::ofstream("Assets/Scripts/" + std::string(script[0]) + ".lua") << script[1];
}

// 2,000 entities, each with a handler running `script`; returns them to the pool afterwards.
class ScriptedWorld {
public:
    explicit ScriptedWorld(const char* script) {
        EnterScratchFolder();
        ScriptManager::GetInstance();
        VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
        const std::string xml = std::string("<Component Name=\"LuaScriptHandler\"><Lua scripts=\"1\"/><Script filename=\"") +
                                script + "\" variables=\"0\"/></Component>";
        tinyxml2::XMLDocument document;
        document.Parse(xml.c_str());
        for (int i = 0; i < kEntities; ++i) {
            auto handle = factory->entityPool.GrabEntity();
            handle.object->name = "Scripted";
            factory->DeserialiseComponent(document.RootElement(), "LuaScriptHandler", handle);
            handles_.push_back(handle);
        }
    }
    ~ScriptedWorld() {
        for (auto& handle : handles_) VeltraObject::Factory::GetInstance()->entityPool.ReturnEntity(handle);
    }

private:
    std::vector<VeltraObject::Handle<VeltraObject::Entity>> handles_;
};

void RunFrames(benchmark::State& state, const char* script) {
    ScriptedWorld world(script);
    VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
    for (auto _ : state) factory->Update(kFrame);
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.counters["entities"] = kEntities;
}

void BM_ScriptFrame_Arithmetic(benchmark::State& state) { RunFrames(state, "Counter"); }
void BM_ScriptFrame_Vec3(benchmark::State& state) { RunFrames(state, "Mover"); }

BENCHMARK(BM_ScriptFrame_Arithmetic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFrame_Vec3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
