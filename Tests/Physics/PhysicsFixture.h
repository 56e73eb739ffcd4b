#pragma once
// A physics test world: entities with a Transform, an OBBCollider and a RigidBody made through
// the factory, and frames that run the pools and one fixed step the way the factory does.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Physics/Collider.h"
#include "Physics/PhysicsWorld.h"
#include "Physics/RigidBody.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "Support/Engine/EngineReset.h"

namespace PhysicsTest {

using VeltraComponent::OBBCollider;
using VeltraComponent::RigidBody;
using VeltraComponent::Transform;
using VeltraMath::Vector3;
using VeltraPhysics::PhysicsWorld;
using EntityHandle = VeltraObject::Handle<VeltraObject::Entity>;

constexpr float kStep = 0.016666668f;

struct Box {
    EntityHandle handle;
    VeltraObject::Entity* entity = nullptr;
    Transform* transform = nullptr;
    OBBCollider* collider = nullptr;
    RigidBody* body = nullptr;

    Vector3 Position() const { return transform->worldPosition_; }
    Vector3& Velocity() const { return body->velocity_; }
};

// What to make: Desc().At(p).Size(s).Turned(r).Static() and so on.
struct BoxDesc {
    Vector3 position;
    Vector3 size{1.0f, 1.0f, 1.0f};
    Vector3 rotation;              // radians
    std::optional<float> mass = 5; // none: no rigid body (a static box)
    bool collider = true;
    std::string name = "Box";

    BoxDesc& At(const Vector3& p) { position = p; return *this; }
    BoxDesc& Size(const Vector3& s) { size = s; return *this; }
    BoxDesc& Turned(const Vector3& r) { rotation = r; return *this; }
    BoxDesc& Mass(float m) { mass = m; return *this; }
    BoxDesc& Static() { mass.reset(); return *this; }
    BoxDesc& NoCollider() { collider = false; return *this; }
    BoxDesc& Named(const std::string& n) { name = n; return *this; }
};
inline BoxDesc Desc() { return BoxDesc(); }

class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory = VeltraObject::Factory::GetInstance();
        world = PhysicsWorld::GetInstance();
    }
    void TearDown() override { VeltraTest::ResetEngine(); }

    Box Add(const BoxDesc& desc) {
        Box box;
        box.handle = factory->entityPool.GrabEntity();
        box.entity = box.handle.object;
        box.entity->name = desc.name;
        box.transform = static_cast<Transform*>(factory->AddComponentToEntity(box.handle, "Transform"));
        box.transform->SetPositionV(desc.position);
        box.transform->SetScale(desc.size);
        box.transform->SetRotation(desc.rotation);
        if (desc.collider)
            box.collider = static_cast<OBBCollider*>(factory->AddComponentToEntity(box.handle, "OBBCollider"));
        if (desc.mass) {
            box.body = static_cast<RigidBody*>(factory->AddComponentToEntity(box.handle, "RigidBody"));
            box.body->SetMass(*desc.mass);
        }
        return box;
    }

    // A static floor (no rigid body) whose top face is at y = top.
    Box AddFloor(float top = 0.0f, float width = 2000.0f, float thickness = 100.0f) {
        return Add(Desc().At({0, top - thickness / 2, 0}).Size({width, thickness, width}).Static().Named("Floor"));
    }

    // The physics part of a frame: the three manual pools in the factory's order, then one step.
    void Frame() {
        for (const char* pool : {"Transform", "RigidBody", "OBBCollider"}) factory->GetPool(pool)->Update(kStep);
        world->Step(kStep);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    VeltraObject::Factory* factory = nullptr;
    PhysicsWorld* world = nullptr;
};

} // namespace PhysicsTest
