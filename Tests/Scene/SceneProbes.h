#pragma once
// Probe components and actions for the object-model tests: they record what the engine calls.
#include <string>
#include <vector>

#include "Scene/ActionQueue.h"
#include "Scene/Component.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"

namespace SceneProbes {

// Every call made on any probe, in order ("Start Cam", "Update Cam 0.5", ...).
inline std::vector<std::string>& Trace() {
    static auto* trace = new std::vector<std::string>(); // outlives the exit-time teardown
    return *trace;
}

inline std::string OwnerName(const VeltraObject::Component* c) {
    return c->ownerEntity ? c->ownerEntity->name : std::string("-");
}

class Probe : public VeltraObject::Component {
public:
    Probe() { typeName = "Probe"; }
    ~Probe() override { Trace().push_back("Destroy " + label_); }
    void RegisterProperties() override {
        ComponentData::Set(properties, "label_", label_);
        Trace().push_back("RegisterProperties");
    }
    void Initialise() override { Trace().push_back("Initialise " + label_); }
    void Start() override { Trace().push_back("Start " + label_); }
    void Update(float dt) override {
        ++updates;
        Trace().push_back("Update " + label_ + " " + std::to_string(dt));
    }

    std::string label_;
    int updates = 0;
};

// A second type, registered to keep its entities' actions running while paused.
class UiProbe : public Probe {
public:
    UiProbe() { typeName = "UiProbe"; }
};

// An action that finishes after `frames` updates and records each one.
class CountingAction : public ActionTypes {
public:
    CountingAction(std::string name, int frames) : ActionTypes(2), name_(std::move(name)), left_(frames) {}
    ~CountingAction() override { Trace().push_back("Delete " + name_); }
    bool Update(float) override {
        Trace().push_back("Step " + name_);
        return --left_ <= 0;
    }
    ActionTypes* Clone() const override { return new CountingAction(name_ + "'", left_); }

    std::string name_;
    int left_;
};

// Registers the probe pools on the factory (once per test process).
inline void RegisterProbes(unsigned capacity = 8) {
    auto* factory = VeltraObject::Factory::GetInstance();
    if (!factory->HasComponentPool("Probe")) factory->RegisterPool<Probe>("Probe", capacity);
    if (!factory->HasComponentPool("UiProbe"))
        factory->RegisterPool<UiProbe>("UiProbe", capacity, {.runsActionsWhilePaused = true});
}

// A grabbed entity with the given name.
inline VeltraObject::Handle<VeltraObject::Entity> MakeEntity(const std::string& name) {
    auto handle = VeltraObject::Factory::GetInstance()->entityPool.GrabEntity();
    handle.object->name = name;
    return handle;
}

} // namespace SceneProbes
