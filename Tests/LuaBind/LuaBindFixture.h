#pragma once
// A Lua state with a small API registered through the binding layer, and the classes behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Dependencies/LuaBind/LuaBind.h"

namespace LuaBindTest {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vec3 operator-(const Vec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float Sum() const { return x + y + z; }
    void Scale(float s) { x *= s; y *= s; z *= s; }
};

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    Vec2() = default;
    Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator*(float s) const { return {x * s, y * s}; }
};

// Counts live instances, to see who destroys what.
struct Tracked {
    static inline int live = 0;
    static inline int destroyed = 0;
    int id = 0;
    explicit Tracked(int id_) : id(id_) { ++live; }
    Tracked(const Tracked& other) : id(other.id) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() {
        --live;
        ++destroyed;
    }
    int Id() const { return id; }
    static void Reset() { live = destroyed = 0; }
};

struct Box {
    Tracked item{7};
    Tracked& Item() { return item; }
};

struct Component {
    virtual ~Component() = default;
    bool active = true;
    int id = 0;
    virtual std::string Kind() const { return "component"; }
    int GetId() const { return id; }
    bool IsActive() const { return active; }
    void SetActive(bool value) { active = value; }
};

struct Transform : Component {
    Vec3 position;
    Vec3 scale{1, 1, 1};
    std::string Kind() const override { return "transform"; }
    Vec3& Position() { return position; }
    const Vec3& GetPosition() const { return position; }
    Vec3 PositionCopy() const { return position; }
    void SetPosition(const Vec3& p) { position = p; }
    void SetPositionF(float x, float y, float z) { position = {x, y, z}; }
    const Vec3& GetScale() const { return scale; }
    void SetScale(const Vec3& s) {
        if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) throw std::invalid_argument("scale must not be zero");
        scale = s;
    }
};

// A second, independent base: in Button it sits at a non-zero offset, so an upcast moves the pointer.
struct Tagged {
    int tag = 0;
    int GetTag() const { return tag; }
};

struct Button : Component, Tagged {
    std::string label = "ok";
    std::string Kind() const override { return "button"; }
};

// Has setters and const getters; handed out as a const reference.
struct Lens {
    float fov = 60.0f;
    Vec3 target;
    float GetFov() const { return fov; }
    void SetFov(float f) { fov = f; }
    void SetTarget(const Vec3& t) { target = t; }
    void SetTarget(float x, float y, float z) { target = {x, y, z}; }
    Vec3 GetTarget() const { return target; }
};

struct Rig {
    Lens lens;
    Component* attached = nullptr;
    void Attach(Component* c) { attached = c; }
    int ReadTag(const Tagged* t) const { return t == nullptr ? -1 : t->tag; }
    const Lens& GetLens() const { return lens; }
    Lens& EditLens() { return lens; }
    Lens* Find(bool found) { return found ? &lens : nullptr; }
};

// Never registered: reaches Lua as a userdata without members.
struct Secret {
    static inline int live = 0;
    int value = 0;
    explicit Secret(int v) : value(v) { ++live; }
    Secret(const Secret& other) : value(other.value) { ++live; }
    ~Secret() { --live; }
};

enum class Mode { Off = 0, Slow = 2, Fast = 5 };

struct alignas(32) Wide {
    float lanes[8] = {};
    Wide() = default;
    std::uintptr_t Address() const { return reinterpret_cast<std::uintptr_t>(this); }
};

// The objects the tests hand to Lua by pointer.
struct World {
    Transform transform;
    Button button;
    Rig rig;
    Component plain;
};

class LuaBindFixture : public ::testing::Test {
protected:
    LuaBindFixture();
    ~LuaBindFixture() override;

    // Runs a chunk in protected mode; "" on success, else the Lua error text.
    std::string Run(const std::string& code);
    // Runs "return <expression>" and gives tostring of the first result, or "error: <text>".
    std::string Eval(const std::string& expression);

    lua_State* L;
    World world;
};

// Registers the test API into L's table "VE"; world is what VE.GetWorld... functions hand out.
void RegisterTestApi(lua_State* L, World* world);

}  // namespace LuaBindTest
