#pragma once
// Component pools. Every component lives in a pool of its concrete type: zero-filled chunks of
// fixed capacity, a free list through the free slots, construction in place on grab and
// destruction in place on return. A pool never moves a component, so entities hold components
// by plain pointer. BasePool is the type-free face the factory keeps its pools under.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "Scene/Component.h"
#include "Scene/Handle.h"

class BasePool {
public:
    virtual ~BasePool() = default;
    virtual void Update(float dt) = 0;
    virtual void PausedUpdate(float dt) = 0;
    virtual ComponentHandle GrabComponent() = 0;
    virtual void ReturnComponent(ComponentHandle& handle) = 0;
    virtual unsigned GetChunkCapacity() const = 0;
    virtual unsigned GetTotalSlots() const = 0;
    virtual std::vector<VeltraObject::Component*> GetAllActive() = 0;
    virtual int GetLiveCount() const = 0;
    virtual int GetTotalGrabs() const = 0;
    virtual int GetSize() const = 0;

    // Set by the factory for the pools it updates by name at fixed points of the frame; its
    // generic pass over all pools skips them.
    bool manuallyUpdated = false;
};

// What differs between pools, per component type. A component type that needs another rule
// specialises this next to its own declaration (before any ComponentPool<T> is made):
// - `IsLive`: whether Update runs the component and GetAllActive lists it (the camera pool
//   tests the camera's own flag);
// - `kHasPausedUpdate` / `PausedUpdate`: the paused-frame work of one in-use component (the
//   script handler pool runs its pause-menu scripts).
template <class T>
struct ComponentPoolTraits {
    static bool IsLive(const T& component) { return component.active; }
    static constexpr bool kHasPausedUpdate = false;
    static void PausedUpdate(T&, float) {}
};

namespace ComponentPoolDetail {
// The chunk allocator (tests replace it to make an allocation fail). Returns null on failure.
using ChunkAllocator = void* (*)(size_t bytes);
void* AllocateChunk(size_t bytes);
void FreeChunk(void* chunk);
void SetChunkAllocatorForTests(ChunkAllocator allocator); // null restores the default
[[noreturn]] void ChunkAllocationFailed(const std::string& signature, int line);
void LogComponentPoolLeak(const std::string& runtimeTypeName);
} // namespace ComponentPoolDetail

template <class T>
class ComponentPool final : public BasePool {
    static_assert(std::is_base_of_v<VeltraObject::Component, T>, "pools hold components");
    static_assert(sizeof(T) >= sizeof(void*), "a free slot keeps its link in the first word");

public:
    // A slot: the storage of one T, then its index and in-use flag.
    struct Slot {
        alignas(T) unsigned char storage[sizeof(T)];
        int32_t index;
        bool inUse;
    };

    explicit ComponentPool(unsigned capacity) : chunkCapacity_(capacity < 1 ? 1u : capacity) {
        AddChunk("__thiscall ComponentPool<" + VeltraObject::RuntimeTypeName(typeid(T)) + ">::ComponentPool(unsigned int)",
                 155);
    }

    ~ComponentPool() override {
        if (grabCount_ != returnCount_) ComponentPoolDetail::LogComponentPoolLeak(VeltraObject::RuntimeTypeName(typeid(T)));
        // Components still in use are not destroyed: their memory goes with the chunk.
        for (void* chunk : chunks_) ComponentPoolDetail::FreeChunk(chunk);
    }

    ComponentPool(const ComponentPool&) = delete;
    ComponentPool& operator=(const ComponentPool&) = delete;

    void Update(float dt) override {
        // By index: an update may grab from this pool and grow it (chunks never move).
        for (size_t i = 0; i < slots_.size(); ++i) {
            Slot* slot = slots_[i];
            if (!slot->inUse) continue;
            T* component = Object(slot);
            if (ComponentPoolTraits<T>::IsLive(*component)) component->Update(dt);
        }
    }

    void PausedUpdate(float dt) override {
        if constexpr (ComponentPoolTraits<T>::kHasPausedUpdate) {
            for (size_t i = 0; i < slots_.size(); ++i) {
                Slot* slot = slots_[i];
                if (slot->inUse) ComponentPoolTraits<T>::PausedUpdate(*Object(slot), dt);
            }
        } else {
            (void)dt;
        }
    }

    ComponentHandle GrabComponent() override {
        if (!freeHead_)
            AddChunk("class ComponentHandle __thiscall ComponentPool<" + VeltraObject::RuntimeTypeName(typeid(T)) +
                         ">::GrabComponent(void)",
                     339);
        Slot* slot = freeHead_;
        freeHead_ = NextOf(slot);
        const int32_t index = slot->index;
        std::memset(slot->storage, 0, sizeof(void*)); // the whole storage is zero now
        T* component = new (slot->storage) T();
        slot->inUse = true;
        ++grabCount_;
        ++liveCount_;
        component->poolIndex = index;
        component->self = component;
        return ComponentHandle{component, index};
    }

    void ReturnComponent(ComponentHandle& handle) override {
        if (!handle.component) return;
        // The slot is found by address before the object is touched: a second return of the
        // same component (its storage already cleared) or one from another pool would corrupt
        // the free list, and must not be read as a T.
        Slot* slot = SlotHolding(handle.component);
        if (!slot || !slot->inUse) {
            handle.component = nullptr;
            return;
        }
        T* component = Object(slot);
        component->~T();
        std::memset(slot->storage, 0, sizeof(T));
        SetNext(slot, freeHead_);
        freeHead_ = slot;
        slot->inUse = false;
        ++returnCount_;
        --liveCount_;
        handle.component = nullptr;
    }

    unsigned GetChunkCapacity() const override { return chunkCapacity_; }
    unsigned GetTotalSlots() const override { return static_cast<unsigned>(chunks_.size()) * chunkCapacity_; }

    std::vector<VeltraObject::Component*> GetAllActive() override {
        std::vector<VeltraObject::Component*> result;
        result.reserve(slots_.size());
        for (Slot* slot : slots_) {
            if (!slot->inUse) continue; // a free slot holds no object
            T* component = Object(slot);
            if (ComponentPoolTraits<T>::IsLive(*component)) result.push_back(component);
        }
        return result;
    }

    int GetLiveCount() const override { return liveCount_; }
    int GetTotalGrabs() const override { return grabCount_; }
    int GetSize() const override { return liveCount_; }

    // Inspection.
    const std::vector<Slot*>& Slots() const { return slots_; }
    const std::vector<Slot*>& ChunkStarts() const { return chunkStarts_; }
    int GetTotalReturns() const { return returnCount_; }
    Slot* FreeHead() const { return freeHead_; }
    static Slot* NextOf(const Slot* slot) {
        Slot* next = nullptr;
        std::memcpy(&next, slot->storage, sizeof next);
        return next;
    }

private:
    static T* Object(Slot* slot) { return std::launder(reinterpret_cast<T*>(slot->storage)); }
    static void SetNext(Slot* slot, Slot* next) { std::memcpy(slot->storage, &next, sizeof next); }

    // The slot whose storage holds `address`, or null when no chunk of this pool does.
    Slot* SlotHolding(const void* address) const {
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        const std::uintptr_t chunkBytes = static_cast<std::uintptr_t>(chunkCapacity_) * sizeof(Slot);
        for (Slot* start : chunkStarts_) {
            const auto begin = reinterpret_cast<std::uintptr_t>(start);
            if (at >= begin && at - begin < chunkBytes) return start + (at - begin) / sizeof(Slot);
        }
        return nullptr;
    }

    // One zero-filled allocation of (C + 1) slots; the spare slot pays for the alignment.
    void AddChunk(const std::string& failingSignature, int failingLine) {
        const size_t slotSize = sizeof(Slot);
        const size_t count = static_cast<size_t>(chunkCapacity_) + 1;
        if (count > SIZE_MAX / slotSize) ComponentPoolDetail::ChunkAllocationFailed(failingSignature, failingLine);
        const size_t bytes = count * slotSize;
        void* raw = ComponentPoolDetail::AllocateChunk(bytes);
        if (!raw) ComponentPoolDetail::ChunkAllocationFailed(failingSignature, failingLine);
        std::memset(raw, 0, bytes);
        void* start = raw;
        size_t space = bytes;
        std::align(alignof(Slot) < 8 ? 8 : alignof(Slot), chunkCapacity_ * slotSize, start, space);
        chunks_.push_back(raw);
        Slot* first = static_cast<Slot*>(start);
        chunkStarts_.push_back(first);
        const int32_t base = static_cast<int32_t>((chunks_.size() - 1) * chunkCapacity_);
        slots_.reserve(slots_.size() + chunkCapacity_);
        for (unsigned k = 0; k < chunkCapacity_; ++k) {
            Slot* slot = first + k;
            slot->index = base + static_cast<int32_t>(k);
            slot->inUse = false;
            SetNext(slot, k + 1 < chunkCapacity_ ? first + k + 1 : nullptr);
            slots_.push_back(slot);
        }
        freeHead_ = first;
    }

    std::vector<void*> chunks_;
    std::vector<Slot*> chunkStarts_;
    std::vector<Slot*> slots_;
    Slot* freeHead_ = nullptr;
    unsigned chunkCapacity_;
    int grabCount_ = 0;
    int returnCount_ = 0;
    int liveCount_ = 0;
};
