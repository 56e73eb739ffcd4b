#pragma once
// The memory of the script state. Lua's objects are small and many; taken from the general heap
// they end up between the engine's own allocations, and the collection that runs every frame then
// walks memory with a cache miss per object. This allocator serves small blocks from 64 KiB chunks
// of their own, one free list per 16-byte size class, so the script heap stays compact. Larger
// blocks go to the general heap. The chunks are released with the allocator, after the state that
// used them is closed.
#include <cstddef>
#include <vector>

class LuaAllocator {
public:
    static constexpr size_t kGrain = 16;
    static constexpr size_t kLargestSmall = 512;
    static constexpr size_t kChunkBytes = 64 * 1024;

    LuaAllocator() = default;
    LuaAllocator(const LuaAllocator&) = delete;
    LuaAllocator& operator=(const LuaAllocator&) = delete;
    ~LuaAllocator();

    // The lua_Alloc function; `ud` is the allocator.
    static void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize);

    size_t ChunkCount() const { return chunks_.size(); }

private:
    static size_t ClassOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain; }
    void* Take(size_t sizeClass);
    void Give(void* block, size_t sizeClass);
    void* Reallocate(void* block, size_t oldSize, size_t newSize);

    void* free_[kLargestSmall / kGrain + 1] = {};
    char* cursor_ = nullptr;
    size_t left_ = 0;
    std::vector<void*> chunks_;
};
