#pragma once
// Process-wide services: made on first use in zero-filled storage, destroyed at exit in
// reverse order of creation (each destroyer is registered with atexit once its object exists).
#include <cstring>
#include <new>
#include <typeinfo>

namespace Veltra {

namespace detail {
void RegisterDestroyer(void (*destroy)(), const char* typeName);
void UnregisterDestroyer(void (*destroy)());
}

// Names of the singletons alive now, oldest first (for diagnostics and tests).
const char* const* LiveSingletonNames(int* count);

// Test seam: destroys every live singleton in reverse order of creation, so the next use
// makes a fresh one. Never called by the engine itself.
void DestroyAllSingletonsForTests();

template <class T>
class Singleton {
public:
    static T* Get() {
        if (!instance_) Create();
        return instance_;
    }
    static bool Exists() { return instance_ != nullptr; }

    // The exit-time destroyer: does nothing when the object was never made.
    static void Destroy() {
        T* object = instance_;
        if (!object) return;
        instance_ = nullptr;
        detail::UnregisterDestroyer(&Destroy);
        object->~T();
        ::operator delete(static_cast<void*>(object), std::align_val_t(alignof(T)));
    }

private:
    static void Create() {
        void* storage = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
        std::memset(storage, 0, sizeof(T));
        T* object = nullptr;
        try {
            object = new (storage) T();
        } catch (...) {
            // A throwing constructor leaves the singleton unmade; the next call tries again.
            ::operator delete(storage, std::align_val_t(alignof(T)));
            throw;
        }
        if (instance_) {
            // The constructor reached its own getter; keep the first object.
            object->~T();
            ::operator delete(storage, std::align_val_t(alignof(T)));
            return;
        }
        instance_ = object;
        detail::RegisterDestroyer(&Destroy, typeid(T).name());
    }

    static inline T* instance_ = nullptr;
};

} // namespace Veltra

// Declares the accessor of a singleton class: `static T* GetInstance()`, made on first use.
#define VELTRA_SINGLETON(T)                                          \
public:                                                              \
    static T* GetInstance() { return ::Veltra::Singleton<T>::Get(); } \
    static void DestroyInstance() { ::Veltra::Singleton<T>::Destroy(); } \
    friend class ::Veltra::Singleton<T>;
