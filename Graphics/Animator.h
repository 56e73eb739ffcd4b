#pragma once
// Plays the clips of one skinned model: which clip, its time, speed and looping, and the bone
// matrices of the current pose. Time is kept in seconds of clip time; a clip's figures are in
// ticks at its tick rate (the file's ticks per second, or 25 when the file gives 0).
//
// Callbacks: a native function object (every play installs one; Play's does nothing) and a Lua
// function held by registry reference. A looping clip calls them each time its clip time passes
// a whole second (1 s, 2 s, ...), however long the clip is; a clip that does not loop calls them
// once, at its end, and stops. A Lua error inside the Lua callback goes to the Console as a
// script error of the owner entity, and the animation goes on.
//
// The Lua-facing operations keep the names scripts use, with their units as they are:
// GetDuration answers ticks, GetDurationInTicks seconds.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Dependencies/LuaBind/LuaRef.h"
#include "Graphics/BaseMesh.h"
#include "Scene/Handle.h"
#include "VeltraMath.h"

namespace VeltraGraphics {

class Animator {
public:
    using NativeCallback = std::function<void()>;

    Animator();
    ~Animator(); // releases the Lua callback's reference
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // Attaches the model (not owned): copies its clip table, one identity bone matrix per bone.
    // A null model only clears the pointer.
    void SetMesh(BaseMesh* mesh);
    BaseMesh* GetMesh() const { return pMesh_; }

    // Starts the clip at time 0 with a no-op native callback and keeps `extra`. False, with
    // nothing changed, without a model or for a name the model has no clip of.
    bool Play(const std::string& name, float speed, bool loop, const std::string& extra);
    // The same with the given native callback (an empty one counts as none installed).
    bool PlayWithCallback(const std::string& name, float speed, bool loop, NativeCallback callback);

    // One frame of `dt` real seconds: poses the bones at the clip time before the advance, then
    // advances and runs the loop or end callbacks. Without a model: assertion report and throw.
    void Update(float dt);

    // ---- Operations scripts call ----
    bool PlayAnimation(const std::string& name, float speed, bool loop, const std::string& extra) {
        return Play(name, speed, loop, extra);
    }
    // Replaces the Lua callback with `function` (even when the play fails), then plays.
    bool PlayAnimationCallback(const std::string& name, float speed, bool loop, VeltraLua::LuaRef function);
    void PauseAnimation() { playing_ = false; }
    void ResumeAnimation() { playing_ = true; }
    // Runs the installed native callback when `callCallback` is set (never the Lua one); stops.
    void StopAnimation(bool callCallback);
    // Poses the bones at `time` seconds (or `ticks` at the clip's tick rate) of the named clip,
    // makes it the current clip at that time, and stops. False for an unknown clip or without a
    // model.
    bool SetToPoseTime(const std::string& name, float time);
    bool SetToPoseTick(const std::string& name, float ticks);
    void ResetCallback(VeltraLua::LuaRef function);
    bool IsPlayingAnimation() const { return playing_; }
    const std::string& GetCurrentAnimation() const { return currentAnimation_; }
    // The current clip's duration in ticks. Without a model: assertion report and throw.
    float GetDuration();
    // The current clip's duration in seconds.
    float GetDurationInTicks() const;
    // Tick rate times `time` when `useGiven` is set, else times the current time.
    float ConvertToTicks(float time, bool useGiven) const;
    float GetCurrentAnimationTimeInTicks() const;
    float GetCurrentAnimationTime() const { return currentTime_; }

    const std::vector<VeltraMath::Matrix4x4>& GetBoneMatrices() const { return boneMatrices_; }
    bool IsLooping() const { return loop_; }
    float GetSpeed() const { return speed_; }
    const std::string& GetPlayString() const { return playString_; }
    const VeltraLua::LuaRef& GetLuaCallback() const { return luaCallback_; }

    // The entity whose name a failing Lua callback is reported under (set by the owning
    // component); none reports the bare Lua error text.
    VeltraObject::Handle<VeltraObject::Entity> owner;

    // Drops the Lua callbacks of every animator that holds one in `state`: called before the
    // state closes, so that no animator later releases a reference into a closed state.
    static void ReleaseLuaCallbacks(lua_State* state);

private:
    struct Clip {
        float tickRate;
        float duration; // ticks
    };
    // The current clip's figures; a name missing from the table reads 0 ticks per second (so
    // 25) and duration 0.
    Clip CurrentClip() const;
    static float TickRate(double ticksPerSecond) {
        return static_cast<float>(ticksPerSecond != 0.0 ? ticksPerSecond : 25.0);
    }
    void CallLuaCallback();
    std::string CallbackErrorLine(const std::string& error) const;

    BaseMesh* pMesh_ = nullptr;
    bool playing_ = false;
    bool loop_ = false;
    float speed_ = 1.0f;
    float currentTime_ = 0.0f;
    std::string currentAnimation_;
    std::unordered_map<std::string, AnimationInfo> animations_;
    NativeCallback nativeCallback_;
    VeltraLua::LuaRef luaCallback_;
    std::string playString_;
    std::vector<VeltraMath::Matrix4x4> boneMatrices_;
    int lastWholeSecond_ = 0;
};

} // namespace VeltraGraphics
