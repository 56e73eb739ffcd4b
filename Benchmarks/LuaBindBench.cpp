// A bound method call against a hand-written lua_CFunction reached the same way: both live in the
// same class metatable (so the same __index lookup finds them) and make the same checks (the receiver
// is a mutable object of the class, the argument a number). Each benchmark iteration runs a Lua loop
// of kCalls calls; items/s is calls per second.
//
// The BM_Paired_* benchmarks run the hand-written and the bound loop alternately in every iteration
// and report ratio = bound / hand from the fastest loop of each side, which stays meaningful on a
// busy machine where the separate timings drift.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "Dependencies/LuaBind/LuaBind.h"

namespace {

constexpr int kCalls = 1000;

struct Accumulator {
    double total = 0.0;
    void Add(float v) { total += v; }
    double Total() const { return total; }
};

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 Scaled(float s) const { return {x * s, y * s, z * s}; }
};

struct Base {
    virtual ~Base() = default;
    int hits = 0;
    void Hit(int n) { hits += n; }
};
struct Derived : Base {};

using VeltraLua::Detail::InfoOf;
using VeltraLua::Detail::Object;

// The receiver check written out by hand: our userdata, of exactly this class, not const.
template <class T>
T* HandReceiver(lua_State* L) {
    void* ud = lua_touserdata(L, 1);
    if (ud == nullptr || lua_rawlen(L, 1) < sizeof(Object) || !lua_getmetatable(L, 1))
        luaL_argerror(L, 1, "object expected");
    const void* mt = lua_topointer(L, -1);
    lua_settop(L, -2);
    auto* object = static_cast<Object*>(ud);
    if (object->metatable != mt || object->type != &InfoOf<T>() || object->isConst)
        luaL_argerror(L, 1, "object expected");
    return static_cast<T*>(object->object);
}

int HandAdd(lua_State* L) {
    Accumulator* accumulator = HandReceiver<Accumulator>(L);
    accumulator->Add(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int HandScaled(lua_State* L) {
    const Vec3* v = HandReceiver<Vec3>(L);
    const Vec3 result = v->Scaled(static_cast<float>(luaL_checknumber(L, 2)));
    VeltraLua::push(L, result);
    return 1;
}

double AddNumbers(double a, double b) {
    return a + b;
}

int HandAddNumbers(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
    return 1;
}

Accumulator gAccumulator;
Derived gDerived;

lua_State* MakeState() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    using namespace VeltraLua;
    getGlobalNamespace(L)
        .beginNamespace("VE")
            .beginClass<Accumulator>("Accumulator")
                .addFunction("Add", &Accumulator::Add)
                .addCFunction("HandAdd", &HandAdd)
                .addProperty("Total", &Accumulator::Total)
            .endClass()
            .beginClass<Vec3>("Vec3")
                .addConstructor<void (*)(float, float, float)>()
                .addFunction("Scaled", &Vec3::Scaled)
                .addCFunction("HandScaled", &HandScaled)
                .addData("x", &Vec3::x)
            .endClass()
            .beginClass<Base>("Base")
                .addFunction("Hit", &Base::Hit)
            .endClass()
            .deriveClass<Derived, Base>("Derived")
            .endClass()
            .addFunction("AddNumbers", &AddNumbers)
            .addCFunction("HandAddNumbers", &HandAddNumbers)
        .endNamespace();
    LuaRef::setGlobal(L, "accumulator", &gAccumulator);
    LuaRef::setGlobal(L, "derived", &gDerived);
    LuaRef::setGlobal(L, "vector", Vec3(1, 2, 3));
    return L;
}

// Compiles `body` into a Lua function that runs it n times; leaves the function on the stack.
bool PushLoop(lua_State* L, const char* body) {
    const std::string code = std::string("return function(n) local acc, vec, der, VE = accumulator, vector, derived, VE "
                                         "local x = 0 for i = 1, n do ") +
                             body + " end return x end";
    return luaL_dostring(L, code.c_str()) == LUA_OK;
}

bool CallLoop(lua_State* L, int loop) {
    lua_pushvalue(L, loop);
    lua_pushinteger(L, kCalls);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) return false;
    lua_pop(L, 1);
    return true;
}

// Runs `body` kCalls times per iteration inside one Lua function.
void RunLoop(benchmark::State& state, const char* body) {
    lua_State* L = MakeState();
    if (!PushLoop(L, body)) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int loop = lua_gettop(L);
    for (auto _ : state) {
        if (!CallLoop(L, loop)) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    lua_close(L);
}

// Alternates the two loops; reports nanoseconds per call of each (fastest loop) and their ratio.
void RunPaired(benchmark::State& state, const char* handBody, const char* boundBody) {
    using Clock = std::chrono::steady_clock;
    lua_State* L = MakeState();
    if (!PushLoop(L, handBody) || !PushLoop(L, boundBody)) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int hand = lua_gettop(L) - 1;
    const int bound = lua_gettop(L);
    double bestHand = std::numeric_limits<double>::max();
    double bestBound = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool handOk = CallLoop(L, hand);
        const auto t1 = Clock::now();
        const bool boundOk = CallLoop(L, bound);
        const auto t2 = Clock::now();
        if (!handOk || !boundOk) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        bestHand = std::min(bestHand, std::chrono::duration<double, std::nano>(t1 - t0).count());
        bestBound = std::min(bestBound, std::chrono::duration<double, std::nano>(t2 - t1).count());
    }
    state.counters["hand_ns"] = bestHand / kCalls;
    state.counters["bound_ns"] = bestBound / kCalls;
    state.counters["ratio"] = bestBound / bestHand;
    lua_close(L);
}

void BM_EmptyLoop(benchmark::State& state) { RunLoop(state, "x = x + 1"); }
void BM_HandWritten_Method(benchmark::State& state) { RunLoop(state, "acc:HandAdd(1.5)"); }
void BM_Bound_Method(benchmark::State& state) { RunLoop(state, "acc:Add(1.5)"); }
void BM_HandWritten_ValueResult(benchmark::State& state) { RunLoop(state, "x = vec:HandScaled(2)"); }
void BM_Bound_ValueResult(benchmark::State& state) { RunLoop(state, "x = vec:Scaled(2)"); }
void BM_HandWritten_FreeFunction(benchmark::State& state) { RunLoop(state, "x = VE.HandAddNumbers(x, 1)"); }
void BM_Bound_FreeFunction(benchmark::State& state) { RunLoop(state, "x = VE.AddNumbers(x, 1)"); }
// Informational: a base-class method on a derived object (lookup through the base, upcast), a
// getter property and a data member read.
void BM_Bound_BaseMethod(benchmark::State& state) { RunLoop(state, "der:Hit(1)"); }
void BM_Bound_Property(benchmark::State& state) { RunLoop(state, "x = acc.Total"); }
void BM_Bound_DataMember(benchmark::State& state) { RunLoop(state, "x = vec.x"); }

void BM_Paired_Method(benchmark::State& state) { RunPaired(state, "acc:HandAdd(1.5)", "acc:Add(1.5)"); }
void BM_Paired_ValueResult(benchmark::State& state) { RunPaired(state, "x = vec:HandScaled(2)", "x = vec:Scaled(2)"); }
void BM_Paired_FreeFunction(benchmark::State& state) {
    RunPaired(state, "x = VE.HandAddNumbers(x, 1)", "x = VE.AddNumbers(x, 1)");
}

BENCHMARK(BM_Paired_Method);
BENCHMARK(BM_Paired_ValueResult);
BENCHMARK(BM_Paired_FreeFunction);
BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_HandWritten_Method);
BENCHMARK(BM_Bound_Method);
BENCHMARK(BM_HandWritten_ValueResult);
BENCHMARK(BM_Bound_ValueResult);
BENCHMARK(BM_HandWritten_FreeFunction);
BENCHMARK(BM_Bound_FreeFunction);
BENCHMARK(BM_Bound_BaseMethod);
BENCHMARK(BM_Bound_Property);
BENCHMARK(BM_Bound_DataMember);

}  // namespace

BENCHMARK_MAIN();
