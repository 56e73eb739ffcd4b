// Our physics world against Bullet on the same scenes: a 20-layer pyramid of 210 boxes and
// piles of 250, 1,000 and 2,000 boxes falling onto a floor. Both engines use boxes, 10 solver iterations, a fixed step
// of 1/60 s, no deactivation, mass 5, friction 0.5 and restitution 0 for every contact.
//
// Our world works in centimetres (gravity -980); Bullet is tuned for metres, so it gets the same
// scene scaled by 1/100 (gravity -9.8) and its heights are reported back in centimetres.
// Friction: we combine two bodies by the geometric mean (a static floor without a body takes
// the box's value), Bullet by the product, so each Bullet body gets sqrt(0.5) to make every
// pair's coefficient 0.5. Restitution 0 combines to 0 in both. Our bodies get a horizontal
// speed limit far above anything reached, so that they move sideways as freely as Bullet's.
//
// Each benchmark iteration builds its scene, then times 600 steps; the reported time is the
// processor time of the stepping thread per step (both engines step on one thread), which a
// busy machine disturbs less than the wall clock. After the runs, a summary gives both engines'
// times, the ratio and each scene's outcome: the height of the scene's top box before, at its
// lowest during and after the 600 steps, and the deepest overlap of two boxes during the run.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Physics/Collider.h"
#include "Physics/PhysicsWorld.h"
#include "Physics/RigidBody.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"

namespace {

constexpr int kSteps = 600;
constexpr float kStep = 0.016666668f;
constexpr float kMass = 5.0f;
constexpr float kFriction = 0.5f;
constexpr float kRestitution = 0.0f;
constexpr float kBoxSize = 100.0f; // centimetres

struct BoxDesc {
    VeltraMath::Vector3 centre;
    VeltraMath::Vector3 size;
    bool dynamic;
};

struct SceneDesc {
    std::vector<BoxDesc> boxes;
    size_t top = 0; // the box whose height is the scene's outcome
};

BoxDesc Floor() { return {{0, -50, 0}, {6000, 100, 6000}, false}; }

// Layer L (from 0 at the bottom) holds 20 - L boxes, each layer centred on the one below.
SceneDesc Pyramid() {
    SceneDesc scene;
    scene.boxes.push_back(Floor());
    const float gap = 2.0f;
    for (int layer = 0; layer < 20; ++layer) {
        const int count = 20 - layer;
        for (int i = 0; i < count; ++i) {
            const float x = (static_cast<float>(i) - static_cast<float>(count - 1) / 2.0f) * (kBoxSize + gap);
            scene.boxes.push_back({{x, kBoxSize / 2 + kBoxSize * static_cast<float>(layer), 0},
                                   {kBoxSize, kBoxSize, kBoxSize},
                                   true});
        }
    }
    scene.top = scene.boxes.size() - 1;
    return scene;
}

// A grid of 10 layers of nx x nz boxes, 50 cm apart, the lowest layer 150 cm above the floor.
SceneDesc FallingBoxes(int nx, int nz) {
    SceneDesc scene;
    scene.boxes.push_back(Floor());
    const float pitch = 150.0f;
    for (int y = 0; y < 10; ++y)
        for (int z = 0; z < nz; ++z)
            for (int x = 0; x < nx; ++x)
                scene.boxes.push_back({{(static_cast<float>(x) - static_cast<float>(nx - 1) / 2.0f) * pitch,
                                        200.0f + pitch * static_cast<float>(y),
                                        (static_cast<float>(z) - static_cast<float>(nz - 1) / 2.0f) * pitch},
                                       {kBoxSize, kBoxSize, kBoxSize},
                                       true});
    scene.top = scene.boxes.size() - 1;
    return scene;
}
SceneDesc FallingBoxes250() { return FallingBoxes(5, 5); }
SceneDesc FallingBoxes1000() { return FallingBoxes(10, 10); }
SceneDesc FallingBoxes2000() { return FallingBoxes(20, 10); }

struct Outcome {
    double secondsPerStep = 0;
    float topBefore = 0;
    float topAfter = 0;
    float topLowest = 0;     // the top box's lowest height during the run
    float deepestOverlap = 0; // the deepest contact between two boxes during the run, cm
};
std::map<std::string, Outcome>& Results() {
    static std::map<std::string, Outcome> results;
    return results;
}

// ---- Our world ----

class VeltraScene {
public:
    explicit VeltraScene(const SceneDesc& desc) : factory_(VeltraObject::Factory::GetInstance()) {
        for (const BoxDesc& box : desc.boxes) {
            VeltraObject::Handle<VeltraObject::Entity> handle = factory_->entityPool.GrabEntity();
            auto* transform =
                static_cast<VeltraComponent::Transform*>(factory_->AddComponentToEntity(handle, "Transform"));
            transform->SetPositionV(box.centre);
            transform->SetScale(box.size);
            factory_->AddComponentToEntity(handle, "OBBCollider");
            if (box.dynamic) {
                auto* body =
                    static_cast<VeltraComponent::RigidBody*>(factory_->AddComponentToEntity(handle, "RigidBody"));
                body->SetMass(kMass);
                body->SetFriction(kFriction);
                body->SetRestitution(kRestitution);
                body->SetMaxVelocity(1.0e6f);
            }
            entities_.push_back(handle);
            transforms_.push_back(transform);
        }
        top_ = transforms_[desc.top];
        // The frame before the first step: every transform, body and collider up to date.
        UpdatePools();
    }
    ~VeltraScene() {
        for (auto& handle : entities_) factory_->entityPool.ReturnEntity(handle);
        VeltraPhysics::PhysicsWorld::GetInstance()->ClearPairs();
    }

    // The physics part of a factory frame of one fixed step.
    void Step() {
        UpdatePools();
        VeltraPhysics::PhysicsWorld::GetInstance()->Step(kStep);
    }
    float TopHeight() const { return top_->worldPosition_.y; }
    float DeepestOverlap() const {
        float deepest = 0.0f;
        VeltraPhysics::PhysicsWorld::GetInstance()->Pairs().ForEach(
            [&](const VeltraPhysics::CollisionPair&, VeltraPhysics::ContactManifold& m) {
                for (uint32_t k = 0; k < m.contactCount; ++k)
                    deepest = std::max(deepest, m.contacts[k].normalRow.penetration);
            });
        return deepest;
    }

private:
    void UpdatePools() {
        for (const char* pool : {"Transform", "RigidBody", "OBBCollider"}) factory_->GetPool(pool)->Update(kStep);
    }

    VeltraObject::Factory* factory_;
    std::vector<VeltraObject::Handle<VeltraObject::Entity>> entities_;
    std::vector<VeltraComponent::Transform*> transforms_;
    VeltraComponent::Transform* top_ = nullptr;
};

// ---- Bullet ----

class BulletScene {
public:
    explicit BulletScene(const SceneDesc& desc)
        : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &solver_, &configuration_) {
        world_.setGravity(btVector3(0, -9.8f, 0));
        world_.getSolverInfo().m_numIterations = 10;
        for (const BoxDesc& box : desc.boxes) {
            auto shape = std::make_unique<btBoxShape>(btVector3(box.size.x, box.size.y, box.size.z) * 0.005f);
            const btScalar mass = box.dynamic ? kMass : 0.0f;
            btVector3 inertia(0, 0, 0);
            if (box.dynamic) shape->calculateLocalInertia(mass, inertia);
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3(box.centre.x, box.centre.y, box.centre.z) * 0.01f);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
            info.m_startWorldTransform = start;
            info.m_friction = std::sqrt(kFriction);
            info.m_restitution = kRestitution;
            auto body = std::make_unique<btRigidBody>(info);
            body->setActivationState(DISABLE_DEACTIVATION);
            world_.addRigidBody(body.get());
            shapes_.push_back(std::move(shape));
            bodies_.push_back(std::move(body));
        }
        top_ = bodies_[desc.top].get();
    }
    ~BulletScene() {
        for (auto& body : bodies_) world_.removeRigidBody(body.get());
    }

    void Step() { world_.stepSimulation(kStep, 0); }
    float TopHeight() const { return top_->getWorldTransform().getOrigin().y() * 100.0f; }
    float DeepestOverlap() {
        float deepest = 0.0f;
        for (int i = 0; i < dispatcher_.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
            for (int k = 0; k < m->getNumContacts(); ++k)
                deepest = std::max(deepest, -m->getContactPoint(k).getDistance() * 100.0f);
        }
        return deepest;
    }

private:
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    std::vector<std::unique_ptr<btBoxShape>> shapes_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    btRigidBody* top_ = nullptr;
};

// ---- The benchmarks ----

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class Engine>
void RunScene(benchmark::State& state, SceneDesc (*make)(), const std::string& key) {
    const SceneDesc desc = make();
    Outcome outcome;
    for (auto _ : state) {
        Engine scene(desc);
        outcome.topBefore = scene.TopHeight();
        outcome.topLowest = outcome.topBefore;
        outcome.deepestOverlap = 0;
        // Only the steps are timed; the outcome is read between them.
        double stepping = 0;
        for (int i = 0; i < kSteps; ++i) {
            const double start = ThreadSeconds();
            scene.Step();
            stepping += ThreadSeconds() - start;
            outcome.topLowest = std::min(outcome.topLowest, scene.TopHeight());
            outcome.deepestOverlap = std::max(outcome.deepestOverlap, scene.DeepestOverlap());
        }
        const double perStep = stepping / kSteps;
        outcome.topAfter = scene.TopHeight();
        state.SetIterationTime(perStep);
        if (outcome.secondsPerStep == 0 || perStep < outcome.secondsPerStep) outcome.secondsPerStep = perStep;
    }
    state.counters["top_before_cm"] = outcome.topBefore;
    state.counters["top_after_cm"] = outcome.topAfter;
    state.counters["top_lowest_cm"] = outcome.topLowest;
    state.counters["deepest_overlap_cm"] = outcome.deepestOverlap;
    Results()[key] = outcome;
}

void BM_Pyramid_Veltra(benchmark::State& state) { RunScene<VeltraScene>(state, Pyramid, "pyramid/Veltra"); }
void BM_Pyramid_Bullet(benchmark::State& state) { RunScene<BulletScene>(state, Pyramid, "pyramid/Bullet"); }
void BM_Falling_Veltra(benchmark::State& state) { RunScene<VeltraScene>(state, FallingBoxes1000, "falling/Veltra"); }
void BM_Falling_Bullet(benchmark::State& state) { RunScene<BulletScene>(state, FallingBoxes1000, "falling/Bullet"); }
void BM_Falling250_Veltra(benchmark::State& state) { RunScene<VeltraScene>(state, FallingBoxes250, "falling250/Veltra"); }
void BM_Falling250_Bullet(benchmark::State& state) { RunScene<BulletScene>(state, FallingBoxes250, "falling250/Bullet"); }
void BM_Falling2000_Veltra(benchmark::State& state) {
    RunScene<VeltraScene>(state, FallingBoxes2000, "falling2000/Veltra");
}
void BM_Falling2000_Bullet(benchmark::State& state) {
    RunScene<BulletScene>(state, FallingBoxes2000, "falling2000/Bullet");
}

BENCHMARK(BM_Pyramid_Veltra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Pyramid_Bullet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Falling_Veltra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Falling_Bullet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Falling250_Veltra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Falling250_Bullet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Falling2000_Veltra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Falling2000_Bullet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintSummary() {
    const auto& results = Results();
    std::printf("\n%-12s %-8s %9s %11s %11s %11s %9s\n", "scene", "engine", "ms/step", "top before", "top lowest",
                "top after", "deepest");
    for (const char* scene : {"pyramid", "falling250", "falling", "falling2000"}) {
        const auto ours = results.find(std::string(scene) + "/Veltra");
        const auto theirs = results.find(std::string(scene) + "/Bullet");
        for (const auto& it : {ours, theirs}) {
            if (it == results.end()) continue;
            const std::string engine = it->first.substr(it->first.find('/') + 1);
            std::printf("%-12s %-8s %9.3f %11.1f %11.1f %11.1f %9.2f\n", scene, engine.c_str(),
                        it->second.secondsPerStep * 1e3, it->second.topBefore, it->second.topLowest,
                        it->second.topAfter, it->second.deepestOverlap);
        }
        if (ours != results.end() && theirs != results.end())
            std::printf("%-12s Veltra / Bullet time per step: %.2f\n", scene,
                        ours->second.secondsPerStep / theirs->second.secondsPerStep);
    }
    std::printf("(thread processor time per step, best of the iterations; heights of the top box's centre in cm,\n"
                " floor top at 0, its lowest during the run; deepest: the deepest overlap of two boxes during the\n"
                " run, cm; falling: 1,000 boxes, falling250 and falling2000: 250 and 2,000)\n");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
