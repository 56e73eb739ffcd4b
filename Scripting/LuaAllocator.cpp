#include "Scripting/LuaAllocator.h"

#include <cstdlib>
#include <cstring>

LuaAllocator::~LuaAllocator() {
    for (void* chunk : chunks_) std::free(chunk);
}

void* LuaAllocator::Take(size_t sizeClass) {
    if (void* block = free_[sizeClass]) {
        std::memcpy(&free_[sizeClass], block, sizeof(void*));
        return block;
    }
    const size_t bytes = sizeClass * kGrain;
    if (left_ < bytes) {
        // The rest of the old chunk (less than one block of this class) is left unused.
        char* chunk = static_cast<char*>(std::malloc(kChunkBytes));
        if (!chunk) return nullptr;
        try {
            chunks_.push_back(chunk);
        } catch (...) {  // no room to remember it: never hand it out
            std::free(chunk);
            return nullptr;
        }
        cursor_ = chunk;
        left_ = kChunkBytes;
    }
    void* block = cursor_;
    cursor_ += bytes;
    left_ -= bytes;
    return block;
}

void LuaAllocator::Give(void* block, size_t sizeClass) {
    std::memcpy(block, &free_[sizeClass], sizeof(void*));
    free_[sizeClass] = block;
}

void* LuaAllocator::Reallocate(void* block, size_t oldSize, size_t newSize) {
    // Lua passes a type tag, not a size, in oldSize when block is null.
    const bool oldSmall = block != nullptr && oldSize <= kLargestSmall;
    if (newSize == 0) {
        if (oldSmall) Give(block, ClassOf(oldSize));
        else std::free(block);
        return nullptr;
    }
    if (!block) return newSize <= kLargestSmall ? Take(ClassOf(newSize)) : std::malloc(newSize);
    if (!oldSmall && newSize > kLargestSmall) return std::realloc(block, newSize);
    if (oldSmall && newSize <= kLargestSmall && ClassOf(oldSize) == ClassOf(newSize)) return block;

    void* moved = newSize <= kLargestSmall ? Take(ClassOf(newSize)) : std::malloc(newSize);
    if (!moved) {
        // Lua requires a shrink to succeed: the old block is large enough. When it is freed later
        // under its smaller size it joins a smaller class (or, from the general heap, is kept).
        return newSize <= oldSize ? block : nullptr;
    }
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    if (oldSmall) Give(block, ClassOf(oldSize));
    else std::free(block);
    return moved;
}

void* LuaAllocator::Allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    return static_cast<LuaAllocator*>(ud)->Reallocate(block, oldSize, newSize);
}
