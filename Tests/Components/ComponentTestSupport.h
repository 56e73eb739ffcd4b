#pragma once
// Entities and components for the scene-component tests: entities from the factory's pool with
// a Transform, and components attached the way the level reader attaches them (grabbed, made
// active, attached, RegisterProperties, Deserialise of an element, Initialise).
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "Support/Engine/EngineReset.h"

namespace ComponentTest {

using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;

// An active entity with a Transform.
inline Handle<Entity> MakeEntity(const std::string& name = "Entity") {
    Factory* factory = Factory::GetInstance();
    Handle<Entity> e = factory->entityPool.GrabEntity();
    e.object->active = true;
    e.object->name = name;
    factory->AddComponentToEntity(e, "Transform");
    return e;
}

// The component `typeName` read from `xml` (a "Component" element) onto the entity.
template <class T>
T* ReadComponent(Handle<Entity>& entity, const std::string& typeName, const std::string& xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    Factory::GetInstance()->DeserialiseComponent(document.RootElement(), typeName, entity);
    return entity.object->GetComponent<T>();
}

// The element a component writes, as compact text.
inline std::string WriteComponent(VeltraObject::Component& component) {
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("Entity");
    document.InsertEndChild(root);
    component.Serialise(document, root);
    if (!root->FirstChildElement()) return std::string();
    tinyxml2::XMLPrinter printer(nullptr, true);
    root->FirstChildElement()->Accept(&printer);
    return printer.CStr();
}

} // namespace ComponentTest
