/*
 * Runs a clip clock against one attached mesh, has the mesh fill the bone matrices for the current
 * time, and fires the native and Lua callbacks. SetMesh has to come first, because the play and
 * pose calls look names up in the clip table it copies. Update then poses, advances and decides on
 * callbacks, while the stop and pose calls end playback. Each living animator also sits in a
 * shared set, through which Lua references are dropped before their state closes.
 */
#include "Graphics/Animator.h"

#include <climits>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "Core/Assert.h"
#include "Core/Console.h"
#include "Core/Singleton.h"
#include "Scene/Factory.h"
#include "Scripting/LuaScriptHandler.h"
#include "Scripting/Script.h"

namespace VeltraGraphics {

namespace {

constexpr const char* kSourceFile = "Graphics\\Animator.cpp";
constexpr const char* kNoMeshComment = "\"Animator trying to update without an attached skeletal mesh.\"";

// Every animator alive, so that the script state can take its references back before it closes.
std::unordered_set<Animator*>& LiveAnimators() {
    // Built on first use, so an animator constructed during static initialisation still finds the
    // set ready.
    static std::unordered_set<Animator*> animators;
    return animators;
}

// The integer part of `seconds`, held to the int range; `fallback` for a value that is no number.
int WholeSeconds(float seconds, int fallback) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(seconds)) return fallback;
    // INT_MAX rounds up to 2147483648 as a float, so `>=` is needed to keep that value from the
    // cast.
    if (seconds >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (seconds <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(seconds);
}

} // namespace

Animator::Animator() { LiveAnimators().insert(this); }

Animator::~Animator() {
    LiveAnimators().erase(this);
    luaCallback_ = VeltraLua::LuaRef();
}

void Animator::ReleaseLuaCallbacks(lua_State* state) {
    for (Animator* animator : LiveAnimators())
        if (animator->luaCallback_.state() == state) animator->luaCallback_ = VeltraLua::LuaRef();
}

void Animator::SetMesh(BaseMesh* mesh) {
    // A null mesh leaves the old clip table in place, which is why the play calls test pMesh_ as
    // well as the name.
    pMesh_ = mesh;
    if (!mesh) return;
    animations_ = mesh->animationInfos;
    boneMatrices_.assign(mesh->boneCount, VeltraMath::Matrix4x4::Identity());
}

bool Animator::Play(const std::string& name, float speed, bool loop, const std::string& extra) {
    // The empty lambda also displaces the native callback of an earlier play.
    if (!PlayWithCallback(name, speed, loop, [] {})) return false;
    playString_ = extra;
    return true;
}

bool Animator::PlayWithCallback(const std::string& name, float speed, bool loop, NativeCallback callback) {
    if (!pMesh_ || animations_.find(name) == animations_.end()) return false;
    currentTime_ = 0.0f;
    speed_ = speed;
    currentAnimation_ = name;
    loop_ = loop;
    // Counting from 0 keeps a looping clip from calling back before its time reaches 1 s.
    lastWholeSecond_ = 0;
    playing_ = true;
    nativeCallback_ = std::move(callback);
    return true;
}

void Animator::Update(float dt) {
    if (!pMesh_)
        Veltra::AssertFailedWithComment("pMesh_", "void __thiscall VeltraGraphics::Animator::Update(float)", 169,
                                        kSourceFile, kNoMeshComment);
    if (!playing_) return;

    // The frame shows the pose at the time before this frame's advance.
    pMesh_->BoneTransform(currentTime_, currentAnimation_, boneMatrices_);
    currentTime_ += speed_ * dt;
    const Clip clip = CurrentClip();
    const float ticks = clip.tickRate * currentTime_;

    // The state moves on before the callbacks run, so that a callback that plays a clip (the
    // next one, or this one again) starts it cleanly instead of having it stopped or called
    // back at once.
    if (loop_) {
        // At speed 2, a frame of 0.3 s takes the time from 0.9 to 1.5, so the whole second goes
        // from 0 to 1 and the callbacks run. A jump from 0.9 to 3.2 still runs them once.
        const int whole = WholeSeconds(ticks / clip.tickRate, lastWholeSecond_);
        if (whole == lastWholeSecond_) return;
        lastWholeSecond_ = whole;
        if (nativeCallback_) {
            NativeCallback callback = nativeCallback_; // a play inside it replaces the member
            callback();
        }
        CallLuaCallback();
    } else if (clip.duration <= ticks) {
        playing_ = false;
        // Moving the callback out first means that one installed by a play inside it is not wiped
        // afterwards. The explicit reset is needed because a moved-from std::function has an
        // unspecified value.
        NativeCallback callback = std::move(nativeCallback_);
        nativeCallback_ = nullptr;
        if (callback) callback();
        CallLuaCallback(); // the reference is kept
    }
}

bool Animator::PlayAnimationCallback(const std::string& name, float speed, bool loop, VeltraLua::LuaRef function) {
    luaCallback_ = std::move(function);
    return Play(name, speed, loop, "");
}

void Animator::StopAnimation(bool callCallback) {
    playing_ = false;
    if (callCallback && nativeCallback_) {
        // The copy keeps the function alive if it starts another play, and the flag was cleared
        // earlier so that such a play keeps running. The member stays installed.
        NativeCallback callback = nativeCallback_;
        callback();
    }
}

bool Animator::SetToPoseTime(const std::string& name, float time) {
    if (!pMesh_ || animations_.find(name) == animations_.end()) return false;
    pMesh_->BoneTransform(time, name, boneMatrices_);
    currentAnimation_ = name;
    currentTime_ = time;
    playing_ = false;
    return true;
}

bool Animator::SetToPoseTick(const std::string& name, float ticks) {
    auto clip = animations_.find(name);
    if (clip == animations_.end()) return false;
    // 50 ticks at 25 ticks per second become 2 s. A missing model is caught by SetToPoseTime.
    return SetToPoseTime(name, ticks / TickRate(clip->second.ticksPerSecond));
}

void Animator::ResetCallback(VeltraLua::LuaRef function) { luaCallback_ = std::move(function); }

float Animator::GetDuration() {
    if (!pMesh_)
        Veltra::AssertFailedWithComment("pMesh_", "float __thiscall VeltraGraphics::Animator::GetDuration(void)", 147,
                                        kSourceFile, kNoMeshComment);
    return CurrentClip().duration;
}

float Animator::GetDurationInTicks() const {
    const Clip clip = CurrentClip();
    return clip.duration / clip.tickRate;
}

float Animator::ConvertToTicks(float time, bool useGiven) const {
    return CurrentClip().tickRate * (useGiven ? time : currentTime_);
}

float Animator::GetCurrentAnimationTimeInTicks() const { return CurrentClip().tickRate * currentTime_; }

Animator::Clip Animator::CurrentClip() const {
    auto clip = animations_.find(currentAnimation_);
    if (clip == animations_.end()) return {TickRate(0.0), 0.0f};
    return {TickRate(clip->second.ticksPerSecond), static_cast<float>(clip->second.duration)};
}

void Animator::CallLuaCallback() {
    if (!IsSet(luaCallback_)) return;
    lua_State* L = luaCallback_.state();
    // Taken before the push, so it is the stack height without the function.
    const int base = lua_gettop(L);
    luaCallback_.push(L);
    std::string error;
    if (!CallScriptFunction(L, base, 0, &error)) Console::GetInstance()->AddLine(CallbackErrorLine(error));
}

std::string Animator::CallbackErrorLine(const std::string& error) const {
    const VeltraObject::Entity* entity = owner.object;
    if (!entity) return error;
    // A pooled entity counts only while the handle is still valid (the slot may be reused).
    if (Veltra::Singleton<VeltraObject::Factory>::Exists()) {
        const VeltraObject::EntityPool& pool = VeltraObject::Factory::GetInstance()->entityPool;
        // A slot of -1 skips the validity test, and the entity is then named straight from the
        // pointer.
        if (pool.SlotOf(entity) != -1 && !pool.IsValid(owner)) return error;
    }
    return ComposeScriptErrorLine(entity->name, error);
}

} // namespace VeltraGraphics
