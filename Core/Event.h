#pragma once
// Named events: listeners subscribe callbacks under a name; dispatch calls the live ones.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Singleton.h"

class EventManager;

class Event {
public:
    Event() = default;
    explicit Event(int id_) : id(id_) {}
    Event(const Event&) = default;
    virtual ~Event() = default;
    virtual Event& operator=(const Event& other) {
        id = other.id;
        name = other.name;
        return *this;
    }

    int id = 0;
    std::string name;
};

// Base of components and scripts: unsubscribes from everything it recorded when destroyed.
class EventListener {
public:
    EventListener() = default;
    EventListener(const EventListener&) : subscriptions() {}   // subscriptions belong to one object
    EventListener& operator=(const EventListener&) { return *this; }
    virtual ~EventListener();

    // Registers `callback` under `name` with the manager and records the subscription.
    void Subscribe(const std::string& name, std::function<void(Event&)> callback);

    struct Subscription {
        std::string name;
        EventManager* manager;
    };
    std::vector<Subscription> subscriptions;
};

class EventManager {
    VELTRA_SINGLETON(EventManager)
public:
    struct Entry {
        EventListener* listener;
        std::shared_ptr<std::function<void(Event&)>> callback;
        bool removed;
    };

    void Subscribe(const std::string& name, EventListener* listener, std::function<void(Event&)> callback);
    void Dispatch(const std::string& name, Event& event);
    void Unsubscribe(const std::string& name, EventListener* listener);
    void RemoveDeadListeners();

    const std::map<std::string, std::vector<Entry>>& Listeners() const { return listeners; }

private:
    EventManager() = default;
    ~EventManager() = default;

    std::map<std::string, std::vector<Entry>> listeners;
};
