#pragma once
// The abstract base of every component, with its reflection table: a concrete component
// registers some of its data members by name and type, and the base then writes them to a
// level file, reads them back, compares two components and draws inspector widgets for them.
// Components live only in the slots of their ComponentPool<T> (never made with new).
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <tinyxml2.h>

#include "Core/Event.h"
#include "Scene/Handle.h"
#include "VeltraMath.h"

namespace VeltraObject {
class Entity;
}

namespace ComponentData {

// The tag of a reflected member.
enum PropertyType : int {
    Bool = 0,
    Int = 1,
    Float = 2,
    UnsignedInt = 3,
    Vector2Type = 4,
    Vector3Type = 5,
    Vector4Type = 6,
    AnglesType = 7, // never used: Angles register as Vector3Type
    String = 8,
};

// One reflected member: its address inside this very component and its tag. `storage`
// tells an Angles member from a Vector3 one (both tag 5) so that each is reached as itself.
struct ModelBase {
    enum class Storage { Bool, Int, Float, UnsignedInt, Vector2, Vector3, Vector4, Angles, String };
    void* member = nullptr;
    int type = 0;
    Storage storage = Storage::Bool;
};

template <class T>
struct Model : ModelBase {
    T& Value() const { return *static_cast<T*>(member); }
};

using Properties = std::map<std::string, std::shared_ptr<ModelBase>>;

// Registers `member` under `name`, replacing an earlier entry of that name.
void Set(Properties& properties, const std::string& name, bool& member);
void Set(Properties& properties, const std::string& name, int& member);
void Set(Properties& properties, const std::string& name, float& member);
void Set(Properties& properties, const std::string& name, unsigned int& member);
void Set(Properties& properties, const std::string& name, VeltraMath::Vector2& member);
void Set(Properties& properties, const std::string& name, VeltraMath::Vector3& member);
void Set(Properties& properties, const std::string& name, VeltraMath::Vector4& member);
void Set(Properties& properties, const std::string& name, VeltraMath::Angles& member);
void Set(Properties& properties, const std::string& name, std::string& member);

// Same tag and equal values (floats with ==, so -0 equals +0 and NaN equals nothing).
bool ValueEquals(const ModelBase& a, const ModelBase& b);

} // namespace ComponentData

namespace VeltraObject {

class Component : public EventListener {
public:
    using Selection = std::vector<Handle<Entity>>;

    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    // The virtual interface, in this order.
    virtual void RegisterProperties() = 0;
    virtual void Initialise() = 0;
    virtual void Start() = 0;
    virtual void Update(float dt) = 0;
    virtual void DrawInspector();
    virtual void DrawMultiInspector(Selection& selection);
    virtual void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent);
    virtual void Deserialise(tinyxml2::XMLElement* element);
    virtual bool Equals(const Component& other) const;

    bool IsActiveComponent() const { return active; }
    void ActivateComponent() { active = true; }
    void DeactivateComponent() { active = false; }
    Handle<Entity> GetOwner() const { return ownerHandle; }

    // The editor's inspector-hook flag gates `inspectorHook` in DrawInspector. It is false
    // until an editor points this at its own flag.
    static bool (*InspectorHookEnabled)();

    Entity* ownerEntity = nullptr;
    Handle<Entity> ownerHandle;
    std::string typeName = "Default";
    bool active = false;
    bool keep = true;
    int poolIndex = 0;
    Component* self = nullptr;
    ComponentData::Properties properties;
    std::list<std::function<void(Component*)>> widgets;
    std::list<std::function<void(Selection&)>> multiWidgets;
    std::function<void()> inspectorHook = [] {};
};

// "class VeltraComponent::Transform" from a type: the run-time type name the way the engine
// reports it (demangled, with the class keyword).
std::string RuntimeTypeName(const std::type_info& type);
// The registered type name of a run-time type name: the part after the last ':', else the
// part after the first space, else the whole text.
std::string GetComponentTypeName(const std::string& runtimeTypeName);

} // namespace VeltraObject
