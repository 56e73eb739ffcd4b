/*
 * Holds the parts of the pools that need no component type: chunk memory behind a replaceable
 * allocator, and failure and leak reports.
 */
#include "Scene/ComponentPool.h"

#include <cstdlib>

#include "Core/Assert.h"
#include "Core/Log.h"

namespace ComponentPoolDetail {

namespace {
// The nothrow form returns null on failure, which AddChunk tests for.
void* DefaultAllocate(size_t bytes) { return ::operator new[](bytes, std::nothrow); }
ChunkAllocator g_allocator = &DefaultAllocate;
} // namespace

void* AllocateChunk(size_t bytes) { return g_allocator(bytes); }

// Pairs with operator new[], so a replacement allocator must get its memory from there too.
void FreeChunk(void* chunk) { ::operator delete[](chunk); }

void SetChunkAllocatorForTests(ChunkAllocator allocator) { g_allocator = allocator ? allocator : &DefaultAllocate; }

void ChunkAllocationFailed(const std::string& signature, int line) {
    Veltra::AssertFailed("\"ComponentPool gave up allocating a chunk: how many components are you trying to create?\"",
                         signature, line, "Scene\\ComponentPool");
}

void LogComponentPoolLeak(const std::string& runtimeTypeName) {
    Log::GetInstance()->WriteLine("ComponentPool of type " + runtimeTypeName + " potentially leaking! ");
}

} // namespace ComponentPoolDetail
