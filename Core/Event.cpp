/*
 * Stores callbacks under event names and calls them in subscription order. A listener records what
 * it subscribed, and its destructor turns those records into removals. Removal only marks an
 * entry, so indexes stay valid during a dispatch; the sweep that erases marked entries belongs
 * outside callbacks.
 */
#include "Core/Event.h"

EventListener::~EventListener() {
    for (const auto& s : subscriptions) s.manager->Unsubscribe(s.name, this);
    subscriptions.clear();
}

void EventListener::Subscribe(const std::string& name, std::function<void(Event&)> callback) {
    EventManager* manager = EventManager::GetInstance();
    manager->Subscribe(name, this, std::move(callback));
    subscriptions.push_back({name, manager});
}

void EventManager::Subscribe(const std::string& name, EventListener* listener, std::function<void(Event&)> callback) {
    listeners[name].push_back({listener, std::make_shared<std::function<void(Event&)>>(std::move(callback)), false});
}

void EventManager::Dispatch(const std::string& name, Event& event) {
    auto it = listeners.find(name);
    if (it == listeners.end()) return;
    if (&event.name != &name) event.name = name;
    // Index loop: a callback may subscribe more entries and grow the vector.
    for (size_t i = 0; i < it->second.size(); ++i) {
        if (it->second[i].removed) continue;
        // This reference keeps the callable alive while it runs, even if its entry is erased
        // meanwhile.
        std::shared_ptr<std::function<void(Event&)>> hold = it->second[i].callback;
        (*hold)(event);
    }
}

void EventManager::Unsubscribe(const std::string& name, EventListener* listener) {
    auto it = listeners.find(name);
    if (it == listeners.end()) return;
    for (auto& e : it->second) {
        if (e.listener == listener && !e.removed) {
            e.listener = nullptr;
            e.removed = true;
            // One call removes one entry; a listener subscribed twice has two records, so its
            // destructor calls twice.
            return;
        }
    }
}

void EventManager::RemoveDeadListeners() {
    for (auto& [name, entries] : listeners) {
        std::erase_if(entries, [](const Entry& e) { return e.removed; });
    }
}
