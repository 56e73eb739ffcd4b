/*
 * Keeps the live singletons in creation order, for listing their names and for tearing them down
 * in tests. Creation appends an entry and destruction removes it, so the last entry is the newest
 * object.
 */
#include "Core/Singleton.h"

#include <cstdlib>
#include <vector>

namespace Veltra {
namespace {
struct Entry {
    void (*destroy)();
    const char* name;
};

// Kept in a function so that it exists before the first singleton and outlives the last.
std::vector<Entry>& Live() {
    static std::vector<Entry>* live = new std::vector<Entry>();
    return *live;
}
std::vector<const char*>& Names() {
    static std::vector<const char*>* names = new std::vector<const char*>();
    return *names;
}
}

namespace detail {
void RegisterDestroyer(void (*destroy)(), const char* typeName) {
    Live().push_back({destroy, typeName});
    std::atexit(destroy);
}

void UnregisterDestroyer(void (*destroy)()) {
    auto& live = Live();
    for (auto it = live.begin(); it != live.end(); ++it) {
        if (it->destroy == destroy) {
            live.erase(it);
            return;
        }
    }
}
} // namespace detail

// The array is shared and rebuilt by each call, so an earlier result must not be used after a new
// call.
const char* const* LiveSingletonNames(int* count) {
    auto& names = Names();
    names.clear();
    for (const auto& e : Live()) names.push_back(e.name);
    *count = static_cast<int>(names.size());
    return names.data();
}

// Each destroyer takes its own entry off the list, which is what ends the loop.
void DestroyAllSingletonsForTests() {
    auto& live = Live();
    while (!live.empty()) live.back().destroy();
}

} // namespace Veltra
