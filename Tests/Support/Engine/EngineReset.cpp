/*
 * Cleans up in a fixed order: levels are unloaded first, then entities still marked in use go back
 * to the pool, and only then may the singletons be destroyed. The cleanup runs from ResetEngine
 * and from a global gtest environment after the last test.
 */
#include "Support/Engine/EngineReset.h"

#include <gtest/gtest.h>

#include "Core/Singleton.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"

namespace VeltraTest {

void ReturnKeptEntities() {
    // Exists() is asked first, since GetInstance() would otherwise make a fresh manager just to
    // empty it.
    if (Veltra::Singleton<SceneManager>::Exists()) SceneManager::GetInstance()->UnloadAll();
    if (!Veltra::Singleton<VeltraObject::Factory>::Exists()) return;
    VeltraObject::EntityPool& pool = VeltraObject::Factory::GetInstance()->entityPool;
    auto& slots = pool.Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].inUse) continue;
        // The handle is rebuilt from the slot's own address, index and current generation.
        pool.ReturnEntity({&slots[i].entity, static_cast<int32_t>(i), slots[i].generation});
    }
}

void ResetEngine() {
    ReturnKeptEntities();
    Veltra::DestroyAllSingletonsForTests();
}

namespace {
class ReturnKeptEntitiesAtTheEnd : public testing::Environment {
    void TearDown() override { ReturnKeptEntities(); }
};

// Environments end after the last test of the process (each process runs one test).
const bool g_added = (testing::AddGlobalTestEnvironment(new ReturnKeptEntitiesAtTheEnd), true);
} // namespace

} // namespace VeltraTest
