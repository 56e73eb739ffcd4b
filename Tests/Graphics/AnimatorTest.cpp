// The animator on small imported models whose clips move one bone along x by one unit per tick,
// so that a pose's x translation is the clip time in ticks: plays, poses before the advance, the
// end and whole-second callbacks, speed, pause, stop, posing at a time or tick, the duration
// functions, Lua callbacks from a bare Lua state through our binding layer, and the skeletal
// renderer's advance of its animator.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/FrameTimer.h"
#include "Core/Log.h"
#include "Dependencies/LuaBind/LuaBind.h"
#include "Graphics/Animator.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/SkeletalMeshRenderer.h"
#include "ModelTestSupport.h"
#include "Scene/Factory.h"
#include "Scripting/ScriptManager.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/TempFolder.h"

using VeltraGraphics::Animator;
using VeltraGraphics::BaseMesh;
using VeltraMath::Matrix4x4;

namespace {

// Seconds of clip time come from duration / ticksPerSecond: 50 ticks at 25 last 2 s. A rate of 0
// is allowed here and stands for a clip without a rate, which the tests expect to play at 25 ticks
// per second.
struct ClipSpec {
    const char* name;
    double ticksPerSecond;
    double duration; // ticks
};

// A one-bone model with the given clips; in each, the bone "Bone" moves along x from 0 at tick 0
// to `duration` at the clip's last tick.
std::unique_ptr<BaseMesh> MovingModel(const std::vector<ClipSpec>& clips, const std::string& file = "moving.assbin") {
    VeltraTest::TestScene scene;
    scene.meshes = {VeltraTest::Quad()};
    // Vertex 0 hangs on the bone with full weight. The offset matrix is the identity, as is the
    // node's below, so nothing but the animation channel moves the bone and its matrix can be read
    // as the clip's translation.
    scene.meshes[0].bones = {{"Bone", {{0, 1.0f}}, aiMatrix4x4()}};
    // Channels address nodes by name, so the scene needs a node called "Bone" besides the mesh's
    // bone of that name.
    scene.children.push_back({"Bone", aiMatrix4x4()});
    for (const ClipSpec& clip : clips) {
        VeltraTest::TestAnimation animation;
        animation.name = clip.name;
        animation.ticksPerSecond = clip.ticksPerSecond;
        animation.duration = clip.duration;
        // The position key's value equals its tick at both ends, so interpolation gives x = tick
        // in between: on a 50-tick clip, tick 12.5 gives x = 12.5. Rotation and scale have one
        // neutral key each and leave the translation as it is.
        animation.channels = {{"Bone",
                               {{0.0, aiVector3D(0, 0, 0)}, {clip.duration, aiVector3D(float(clip.duration), 0, 0)}},
                               {{0.0, aiQuaternion()}},
                               {{0.0, aiVector3D(1, 1, 1)}}}};
        scene.animations.push_back(animation);
    }
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the caller still gets a mesh object, perhaps an
    // empty one.
    EXPECT_TRUE(VeltraTest::WriteScene(scene, file, &error)) << error;
    // Animators are given this mesh as a plain pointer, so the caller must keep the returned owner
    // alive for as long as one of them uses it.
    auto mesh = std::make_unique<BaseMesh>();
    EXPECT_TRUE(mesh->LoadMesh(file));
    return mesh;
}

// Row 0, column 3 holds the x translation. at(0) throws when there are no bones yet, so a test
// that forgot to attach a model fails instead of reading past the end.
float PoseX(const Animator& animator) { return animator.GetBoneMatrices().at(0).At(0, 3); }

TEST(Animator, AttachingCopiesTheClipsAndGivesIdentityBones) {
    auto model = MovingModel({{"Move", 25, 50}});
    Animator animator;
    EXPECT_EQ(animator.GetMesh(), nullptr);
    EXPECT_FALSE(animator.IsPlayingAnimation());
    EXPECT_EQ(animator.GetSpeed(), 1.0f);
    EXPECT_TRUE(animator.GetBoneMatrices().empty());
    EXPECT_FALSE(animator.Play("Move", 1, false, "")) << "no model";

    animator.SetMesh(model.get());
    // The bones are there as soon as the model is attached, before any update, so a renderer that
    // reads them early gets the rest pose and not an empty list.
    EXPECT_EQ(animator.GetBoneMatrices(), std::vector<Matrix4x4>(1, Matrix4x4::Identity()));
    EXPECT_TRUE(animator.Play("Move", 1, false, ""));

    // A null model only clears the pointer; nothing plays or poses without one, and nothing
    // reaches for the model that was there.
    animator.SetMesh(nullptr);
    EXPECT_EQ(animator.GetMesh(), nullptr);
    EXPECT_FALSE(animator.Play("Move", 1, false, ""));
    EXPECT_FALSE(animator.SetToPoseTime("Move", 1.0f));
    // Detaching leaves the last bone matrices in place: the count is still the one bone of the old
    // model.
    EXPECT_EQ(animator.GetBoneMatrices().size(), 1u);
}

// The ending update is duration / rate / speed / 0.25: 50 ticks at 25 and speed 2 take 1 s, which
// is update 4. Steps and speeds are powers of two, so the float sums are exact and rounding cannot
// move the end to a neighbouring update.
TEST(Animator, ClipThatDoesNotLoopEndsOnTheUpdateWhoseAdvancedTimeReachesItsDuration) {
    const struct {
        const char* what;
        double ticksPerSecond;
        double duration;
        float speed;
        int endingUpdate; // updates of 0.25 s
    } cases[] = {
        {"50 ticks at 25, speed 1: 2 s", 25, 50, 1.0f, 8},
        {"the same at speed 2: 1 s", 25, 50, 2.0f, 4},
        {"0 ticks per second plays at 25", 0, 50, 1.0f, 8},
        {"5 ticks at 10: 0.5 s", 10, 5, 1.0f, 2},
        {"half speed: 4 s", 25, 50, 0.5f, 16},
    };
    for (const auto& c : cases) {
        auto model = MovingModel({{"Move", c.ticksPerSecond, c.duration}});
        Animator animator;
        animator.SetMesh(model.get());
        int ended = 0;
        ASSERT_TRUE(animator.PlayWithCallback("Move", c.speed, false, [&] { ++ended; })) << c.what;
        // Repeats the animator's fallback for a clip without a rate, as the expected pose below is
        // counted in ticks.
        const float rate = c.ticksPerSecond != 0 ? float(c.ticksPerSecond) : 25.0f;
        for (int update = 1; update < c.endingUpdate; ++update) {
            animator.Update(0.25f);
            EXPECT_EQ(ended, 0) << c.what << " update " << update;
            EXPECT_TRUE(animator.IsPlayingAnimation()) << c.what << " update " << update;
        }
        animator.Update(0.25f);
        EXPECT_EQ(ended, 1) << c.what;
        EXPECT_FALSE(animator.IsPlayingAnimation()) << c.what;
        // The last pose shown is the one before the ending advance.
        const float before = c.speed * 0.25f * float(c.endingUpdate - 1);
        EXPECT_NEAR(PoseX(animator), rate * before, 1e-4f) << c.what;
        const float time = animator.GetCurrentAnimationTime();
        EXPECT_NEAR(time, c.speed * 0.25f * float(c.endingUpdate), 1e-6f) << c.what;
        // Updates after the end must change nothing: neither a second call nor more clip time.
        for (int more = 0; more < 4; ++more) animator.Update(0.25f);
        EXPECT_EQ(ended, 1) << c.what << ": the native callback is dropped at the end";
        EXPECT_EQ(animator.GetCurrentAnimationTime(), time) << c.what;
    }
}

// The clip lasts 20 / 25 = 0.8 s, deliberately not a whole second, so that a call made on wrapping
// can be told from a call made on a whole second.
TEST(Animator, LoopingClipCallsBackAtEveryWholeSecondOfClipTimeAndItsTimeKeepsGrowing) {
    const struct {
        const char* what;
        float speed;
        // A whole second takes 1 / (0.125 * speed) updates: 8 at speed 1, 4 at speed 2 and 16 at
        // speed 0.5. At speed 0.5 the 24 updates reach 1.5 s, hence a single call.
        std::vector<int> calls; // the updates of 0.125 s that call back, up to update 24
    } cases[] = {
        {"a 0.8 s clip at speed 1: 1 s, 2 s, 3 s, not 0.8 s or 1.6 s", 1.0f, {8, 16, 24}},
        {"speed 2", 2.0f, {4, 8, 12, 16, 20, 24}},
        {"speed 0.5", 0.5f, {16}},
    };
    for (const auto& c : cases) {
        auto model = MovingModel({{"Move", 25, 20}});
        Animator animator;
        animator.SetMesh(model.get());
        std::vector<int> calls;
        // Declared outside the loop because the callback captures it by reference and records the
        // update that is running when it is called.
        int update = 0;
        ASSERT_TRUE(animator.PlayWithCallback("Move", c.speed, true, [&] { calls.push_back(update); })) << c.what;
        for (update = 1; update <= 24; ++update) {
            // Read before the update, since the pose belongs to the time before the advance. With
            // 0.875 s that is 21.875 ticks, which wraps to 1.875 on the 20-tick clip.
            const float before = animator.GetCurrentAnimationTime();
            animator.Update(0.125f);
            EXPECT_TRUE(animator.IsPlayingAnimation()) << c.what;
            // The pose wraps around the clip by itself.
            EXPECT_NEAR(PoseX(animator), std::fmod(25.0f * before, 20.0f), 1e-3f) << c.what << " update " << update;
        }
        EXPECT_EQ(calls, c.calls) << c.what;
        // 24 updates of 0.125 s are 3 s of real time, scaled by the speed. The sum is not reduced
        // to the clip's 0.8 s.
        EXPECT_EQ(animator.GetCurrentAnimationTime(), c.speed * 3.0f) << c.what;
    }

    // Long after many passes the time still grows and the pose stays on the clip.
    auto model = MovingModel({{"Move", 25, 20}});
    Animator animator;
    animator.SetMesh(model.get());
    int calls = 0;
    animator.PlayWithCallback("Move", 1.0f, true, [&] { ++calls; });
    // 8000 * 0.125 = 1000 s, or 25000 ticks, which is 1250 passes. Multiples of 0.125 of this size
    // are exact in a float, so the time can be compared for equality.
    for (int i = 0; i < 8000; ++i) animator.Update(0.125f);
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 1000.0f);
    EXPECT_EQ(calls, 1000);
    // The last update posed at 999.875 s and then advanced. An update of zero length poses at 1000
    // s without moving the time on.
    animator.Update(0.0f);
    EXPECT_NEAR(PoseX(animator), std::fmod(25000.0f, 20.0f), 1e-3f);
}

TEST(Animator, ThePoseIsTakenBeforeTheTimeAdvances) {
    auto model = MovingModel({{"Move", 25, 100}});
    Animator animator;
    animator.SetMesh(model.get());
    ASSERT_TRUE(animator.Play("Move", 1, false, ""));
    // The first update shows the clip's start: the pose is taken at 0 s, and the half second
    // counts from the next update on.
    animator.Update(0.5f);
    EXPECT_EQ(PoseX(animator), 0.0f);
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.5f);
    animator.Update(0.5f);
    EXPECT_NEAR(PoseX(animator), 12.5f, 1e-4f);
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 1.0f);
    // Speed scales the clip time that each real second adds.
    ASSERT_TRUE(animator.Play("Move", 3, false, ""));
    animator.Update(0.25f);
    animator.Update(0.25f);
    // The new play began at 0, and the first update added 0.25 * 3 = 0.75 s. The second posed
    // there, at 18.75 ticks, before it moved the time to 1.5 s.
    EXPECT_NEAR(PoseX(animator), 25.0f * 0.75f, 1e-4f);
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 1.5f);
}

TEST(Animator, PauseKeepsPoseAndTimeAndResumeContinuesFromThere) {
    auto model = MovingModel({{"Move", 25, 100}});
    Animator animator;
    animator.SetMesh(model.get());
    ASSERT_TRUE(animator.Play("Move", 1, false, ""));
    animator.Update(0.25f);
    animator.Update(0.25f);
    // The second update posed at 0.25 s, which is 6.25 ticks, while the time already stands at 0.5
    // s. The pause has to keep both values, though they belong to different moments.
    EXPECT_NEAR(PoseX(animator), 6.25f, 1e-4f);
    animator.PauseAnimation();
    EXPECT_FALSE(animator.IsPlayingAnimation());
    for (int i = 0; i < 3; ++i) animator.Update(0.25f);
    EXPECT_NEAR(PoseX(animator), 6.25f, 1e-4f);
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.5f);
    animator.ResumeAnimation();
    EXPECT_TRUE(animator.IsPlayingAnimation());
    // The first update after resuming poses at the kept 0.5 s, or 12.5 ticks. The 0.75 s of
    // updates during the pause have left no trace.
    animator.Update(0.25f);
    EXPECT_NEAR(PoseX(animator), 12.5f, 1e-4f);
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.75f);
    EXPECT_EQ(animator.GetCurrentAnimation(), "Move");
}

TEST(Animator, StopRunsTheInstalledNativeCallbackOnlyWhenAsked) {
    auto model = MovingModel({{"Move", 25, 50}});
    Animator animator;
    animator.SetMesh(model.get());
    int calls = 0;
    ASSERT_TRUE(animator.PlayWithCallback("Move", 1, false, [&] { ++calls; }));
    animator.Update(0.25f);
    animator.StopAnimation(false);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(animator.IsPlayingAnimation());
    // The clip has already been stopped by the call above, and the callback still runs: stopping
    // with true does not depend on a clip playing.
    animator.StopAnimation(true);
    EXPECT_EQ(calls, 1);
    animator.StopAnimation(true);
    EXPECT_EQ(calls, 2) << "the callback stays installed";
    // After the clip's end the callback is dropped.
    ASSERT_TRUE(animator.PlayWithCallback("Move", 1, false, [&] { ++calls; }));
    // Eight updates of 0.25 s reach the 2 s end, which makes the third call and drops the
    // callback, so the stop below has nothing left to run.
    for (int i = 0; i < 8; ++i) animator.Update(0.25f);
    EXPECT_EQ(calls, 3);
    animator.StopAnimation(true);
    EXPECT_EQ(calls, 3);
    // A play without a callback installs none.
    ASSERT_TRUE(animator.PlayWithCallback("Move", 1, false, nullptr));
    // Running to the end with no callback must neither fail nor call one that an earlier play
    // installed.
    for (int i = 0; i < 8; ++i) animator.Update(0.25f);
    EXPECT_FALSE(animator.IsPlayingAnimation());
    EXPECT_EQ(calls, 3);
}

// Both ways of posing name a moment of a clip, as seconds or as ticks. The time kept is in seconds
// in either case, so a tick is divided by the clip's own rate: tick 5 of "Slow" is 5 / 10 = 0.5 s.
TEST(Animator, PosingAtATimeOrATickMakesThatClipCurrentAndStops) {
    auto model = MovingModel({{"Move", 25, 100}, {"Slow", 10, 40}});
    Animator animator;
    animator.SetMesh(model.get());
    ASSERT_TRUE(animator.Play("Move", 1, true, ""));
    animator.Update(0.5f);

    const struct {
        const char* name;
        bool byTick;
        float value;
        float time;  // seconds
        float poseX; // ticks
    } cases[] = {
        {"Move", true, 50.0f, 2.0f, 50.0f}, // 50 ticks at 25 ticks per second: 2 s
        {"Move", false, 1.5f, 1.5f, 37.5f},
        {"Slow", true, 5.0f, 0.5f, 5.0f},
        {"Slow", false, 5.0f, 5.0f, 10.0f}, // 50 ticks wrap to 10 on a 40-tick clip
    };
    for (const auto& c : cases) {
        // Restarted for each case, so that a clip is really playing when the pose is set.
        // Otherwise the stop and the change of clip checked below could be left over from the case
        // before.
        ASSERT_TRUE(animator.Play("Move", 1, true, ""));
        const bool posed = c.byTick ? animator.SetToPoseTick(c.name, c.value) : animator.SetToPoseTime(c.name, c.value);
        EXPECT_TRUE(posed) << c.name << " " << c.value;
        EXPECT_FALSE(animator.IsPlayingAnimation());
        EXPECT_EQ(animator.GetCurrentAnimation(), c.name);
        // The time is kept as given even when the pose wraps: 5 s on the 4 s clip "Slow" stays 5
        // s, while its pose shows tick 10.
        EXPECT_NEAR(animator.GetCurrentAnimationTime(), c.time, 1e-6f) << c.name << " " << c.value;
        EXPECT_NEAR(PoseX(animator), c.poseX, 1e-4f) << c.name << " " << c.value;
        animator.Update(1.0f); // stopped: the pose stays
        EXPECT_NEAR(PoseX(animator), c.poseX, 1e-4f) << c.name << " " << c.value;
    }
    // A refused pose keeps the clip and time of the last case in the table, "Slow" at 5 s.
    EXPECT_FALSE(animator.SetToPoseTime("Nope", 1.0f));
    EXPECT_FALSE(animator.SetToPoseTick("Nope", 1.0f));
    EXPECT_EQ(animator.GetCurrentAnimation(), "Slow");
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 5.0f);
}

TEST(Animator, DurationFunctionsKeepTheUnitsScriptsKnowThemBy) {
    auto model = MovingModel({{"Move", 25, 50}, {"Unrated", 0, 30}, {"Slow", 10, 40}});
    Animator animator;
    animator.SetMesh(model.get());
    // No clip yet: 25 ticks per second, duration 0.
    EXPECT_EQ(animator.GetDuration(), 0.0f);
    EXPECT_EQ(animator.GetDurationInTicks(), 0.0f);
    // Without a clip the fallback rate applies: 2 s * 25 = 50 ticks.
    EXPECT_EQ(animator.ConvertToTicks(2.0f, true), 50.0f);

    const struct {
        const char* name;
        float duration;        // GetDuration: ticks
        float durationSeconds; // GetDurationInTicks: seconds
        float rate;
    } cases[] = {{"Move", 50, 2, 25}, {"Unrated", 30, 1.2f, 25}, {"Slow", 40, 4, 10}};
    for (const auto& c : cases) {
        ASSERT_TRUE(animator.Play(c.name, 1, true, ""));
        animator.Update(0.5f);
        EXPECT_EQ(animator.GetDuration(), c.duration) << c.name;
        EXPECT_NEAR(animator.GetDurationInTicks(), c.durationSeconds, 1e-6f) << c.name;
        EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.5f) << c.name;
        EXPECT_EQ(animator.GetCurrentAnimationTimeInTicks(), c.rate * 0.5f) << c.name;
        // With true the given seconds are converted. With false, on the next line, the argument is
        // ignored and the current clip time of 0.5 s is converted instead.
        EXPECT_EQ(animator.ConvertToTicks(3.0f, true), c.rate * 3.0f) << c.name;
        EXPECT_EQ(animator.ConvertToTicks(3.0f, false), c.rate * 0.5f) << c.name;
    }
}

TEST(Animator, PlayingAnUnknownClipLeavesTheCurrentOnePlaying) {
    auto model = MovingModel({{"Move", 25, 50}});
    Animator animator;
    animator.SetMesh(model.get());
    ASSERT_TRUE(animator.Play("Move", 1.5f, true, "door"));
    EXPECT_EQ(animator.GetPlayString(), "door");
    EXPECT_EQ(animator.GetSpeed(), 1.5f);
    EXPECT_TRUE(animator.IsLooping());
    // 0.5 s at speed 1.5 makes 0.75 s of clip time, the value that has to survive the refused
    // plays.
    animator.Update(0.5f);
    // Each argument differs from the running play's, so a refused call that stored its speed, loop
    // flag or string before looking up the clip would show below.
    EXPECT_FALSE(animator.Play("Nope", 2, false, "other"));
    EXPECT_FALSE(animator.PlayWithCallback("Nope", 2, false, [] {}));
    EXPECT_TRUE(animator.IsPlayingAnimation());
    EXPECT_EQ(animator.GetCurrentAnimation(), "Move");
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.75f);
    EXPECT_EQ(animator.GetSpeed(), 1.5f);
    EXPECT_TRUE(animator.IsLooping());
    EXPECT_EQ(animator.GetPlayString(), "door");

    // A new play starts over: time 0, and the whole seconds count from 0 again.
    int calls = 0;
    // 0.75 s plus 3 * 0.5 * 1.5 s brings the old play to exactly 3 s, so whole seconds have
    // already been counted when the new play begins.
    for (int i = 0; i < 3; ++i) animator.Update(0.5f); // 3 s of clip time
    ASSERT_TRUE(animator.PlayWithCallback("Move", 1, true, [&] { ++calls; }));
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.0f);
    animator.Update(0.5f);
    EXPECT_EQ(calls, 0);
    animator.Update(0.5f);
    EXPECT_EQ(calls, 1);
}

TEST(Animator, WithoutAModelUpdateAndGetDurationReportAndThrow) {
    const struct {
        const char* signature;
        int line;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*call)(Animator&);
    } cases[] = {
        {"void __thiscall VeltraGraphics::Animator::Update(float)", 169, [](Animator& a) { a.Update(0.1f); }},
        {"float __thiscall VeltraGraphics::Animator::GetDuration(void)", 147, [](Animator& a) { a.GetDuration(); }},
    };
    // The log file is compared as a whole, so the reports are collected in the order of the cases.
    // Anything else logged during this test would make the comparison fail.
    std::string expectedLog;
    for (const auto& c : cases) {
        Animator animator; // stopped, too: the check comes first
        try {
            c.call(animator);
            FAIL() << c.signature << ": no throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "\"Animator trying to update without an attached skeletal mesh.\"");
        }
        // Signature, line number and file name are fixed text of the report. They are compared
        // character by character and do not follow from where the check stands in the source.
        expectedLog += std::string("Expression \"pMesh_\" crashed in function \"") + c.signature + "\" at line " +
                       std::to_string(c.line) +
                       " in file named \"Graphics\\Animator.cpp\"\n"
                       "Comments: \"Animator trying to update without an attached skeletal mesh.\"\n";
    }
    EXPECT_EQ(VeltraTest::ReadTextFile(Log::GetInstance()->Path()), expectedLog);
}

// ---- Lua callbacks, from a bare state with the animator's Lua-facing operations bound ----

class AnimatorLua : public ::testing::Test {
protected:
    AnimatorLua() : L(luaL_newstate()) {
        // The chunks need the standard library: error for failing callbacks and setmetatable for
        // the finaliser test.
        luaL_openlibs(L);
        VeltraLua::getGlobalNamespace(L)
            .beginNamespace("VE")
            .beginClass<Animator>("Animator")
            .addFunction("SetToPoseTick", &Animator::SetToPoseTick)
            .addFunction("SetToPoseTime", &Animator::SetToPoseTime)
            .addFunction("PlayAnimation", &Animator::PlayAnimation)
            .addFunction("StopAnimation", &Animator::StopAnimation)
            .addFunction("PauseAnimation", &Animator::PauseAnimation)
            .addFunction("ResumeAnimation", &Animator::ResumeAnimation)
            .addFunction("IsPlayingAnimation", &Animator::IsPlayingAnimation)
            .addFunction("GetDuration", &Animator::GetDuration)
            .addFunction("GetDurationInTicks", &Animator::GetDurationInTicks)
            .addFunction("ConvertToTicks", &Animator::ConvertToTicks)
            .addFunction("PlayAnimationCallback", &Animator::PlayAnimationCallback)
            .addFunction("GetCurrentAnimation", &Animator::GetCurrentAnimation)
            .addFunction("GetCurrentAnimationTime", &Animator::GetCurrentAnimationTime)
            .addFunction("GetCurrentAnimationTimeInTicks", &Animator::GetCurrentAnimationTimeInTicks)
            .addFunction("ResetCallback", &Animator::ResetCallback)
            .endClass()
            .endNamespace();
        // "Move" lasts 20 / 25 = 0.8 s and is played looping, mostly to watch whole seconds.
        // "Once" lasts 50 / 25 = 2 s and is played to its end.
        model = MovingModel({{"Move", 25, 20}, {"Once", 25, 50}});
        animator = std::make_unique<Animator>();
        animator->SetMesh(model.get());
        // The class has to be registered before an object of it is handed to Lua. The global gets
        // the bare address and the unique_ptr stays the owner, so a test that replaces the
        // animator must set the global again.
        VeltraLua::LuaRef::setGlobal(L, "animator", animator.get());
    }
    ~AnimatorLua() override {
        // The animator may hold a reference to a Lua function, which it has to give back to an
        // open state. Left to the member's own destruction, that would come after lua_close.
        animator.reset();
        lua_close(L);
    }

    // Runs a chunk as the script file "Assets/Scripts/<file>"; "" on success, else the error.
    std::string Run(const std::string& code, const std::string& file = "Door.lua") {
        // The leading "@" tells Lua that the rest is a file name, so error messages begin with
        // "Assets/Scripts/Door.lua:" and the line, as they do for a script loaded from disk.
        const std::string chunk = "@Assets/Scripts/" + file;
        if (luaL_loadbuffer(L, code.data(), code.size(), chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            // A failed load and a failed run both leave their message on top of the stack. It is
            // copied before the pop, since Lua's pointer holds only while the value is on the
            // stack.
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        return "";
    }
    // Run discards what a chunk returns, so chunks put their results into globals and the tests
    // fetch them here.
    template <class T>
    T Global(const char* name) {
        return VeltraLua::LuaRef::getGlobal(L, name).cast<T>();
    }
    void Updates(int count, float dt) {
        for (int i = 0; i < count; ++i) animator->Update(dt);
    }

    lua_State* L;
    // Declared before the animator and therefore destroyed after it, because the animator points
    // to this model.
    std::unique_ptr<BaseMesh> model;
    std::unique_ptr<Animator> animator;
};

TEST_F(AnimatorLua, ScriptsPlayWithACallbackThatRunsAtWholeSecondsOrAtTheEnd) {
    ASSERT_EQ(Run("calls = 0\n"
                  "played = animator:PlayAnimationCallback('Move', 1, true, function() calls = calls + 1 end)\n"
                  "playing = animator:IsPlayingAnimation()\n"
                  "current = animator:GetCurrentAnimation()\n"),
              "");
    EXPECT_TRUE(Global<bool>("played"));
    EXPECT_TRUE(Global<bool>("playing"));
    EXPECT_EQ(Global<std::string>("current"), "Move");
    // The stack height is noted so that the checks below notice a callback that leaves values
    // behind.
    const int top = lua_gettop(L);
    // Seven updates reach 0.875 s, past the clip's 0.8 s wrap but short of the first whole second.
    Updates(7, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 0) << "the 0.8 s pass is no call";
    Updates(1, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 1);
    Updates(16, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 3);
    EXPECT_EQ(lua_gettop(L), top);

    // The end of a clip that does not loop calls back once and stops; the reference is kept
    // for the next play.
    ASSERT_EQ(Run("calls = 0\n"
                  "animator:PlayAnimationCallback('Once', 2, false, function() calls = calls + 1 end)\n"),
              "");
    // At speed 2 each update adds 0.25 s: seven reach 1.75 s, and the eighth reaches the 2 s end.
    Updates(7, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 0);
    Updates(1, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 1);
    Updates(4, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 1);
    ASSERT_EQ(Run("playing = animator:IsPlayingAnimation()\n"
                  "time = animator:GetCurrentAnimationTime()\n"
                  "animator:PlayAnimation('Once', 4, false, '')\n"),
              "");
    EXPECT_FALSE(Global<bool>("playing"));
    EXPECT_EQ(Global<float>("time"), 2.0f);
    // Four updates at speed 4 cover the 2 s. PlayAnimation was given no function, so the second
    // call shows that the Lua callback outlives a clip's end, unlike the native one.
    Updates(4, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 2);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(AnimatorLua, ResetCallbackReplacesTheFunctionAndNilCallsNothing) {
    ASSERT_EQ(Run("first, second = 0, 0\n"
                  "animator:PlayAnimationCallback('Move', 1, true, function() first = first + 1 end)\n"),
              "");
    // Each batch of eight updates crosses one whole second: the first goes to the first function,
    // the second to its replacement and the third to nil, which must be passed over quietly.
    Updates(8, 0.125f);
    ASSERT_EQ(Run("animator:ResetCallback(function() second = second + 1 end)\n"), "");
    Updates(8, 0.125f);
    ASSERT_EQ(Run("animator:ResetCallback(nil)\n"), "");
    Updates(8, 0.125f);
    EXPECT_EQ(Global<int>("first"), 1);
    EXPECT_EQ(Global<int>("second"), 1);
    EXPECT_TRUE(animator->GetLuaCallback().isNil());
    // An unknown clip still takes the function, and plays nothing.
    ASSERT_EQ(Run("ok = animator:PlayAnimationCallback('Nope', 1, true, function() second = 100 end)\n"), "");
    EXPECT_FALSE(Global<bool>("ok"));
    EXPECT_TRUE(animator->GetLuaCallback().isFunction());
    EXPECT_EQ(animator->GetCurrentAnimation(), "Move");
}

TEST_F(AnimatorLua, StopCallsOnlyTheNativeCallbackNeverTheLuaOne) {
    ASSERT_EQ(Run("calls = 0\n"
                  "animator:PlayAnimationCallback('Once', 1, false, function() calls = calls + 1 end)\n"
                  "animator:StopAnimation(true)\n"
                  "playing = animator:IsPlayingAnimation()\n"),
              "");
    EXPECT_EQ(Global<int>("calls"), 0);
    EXPECT_FALSE(Global<bool>("playing"));
    // 20 updates would be 2.5 s, past the 2 s clip, so a clip that was still running would reach
    // its end and call back here.
    Updates(20, 0.125f);
    EXPECT_EQ(Global<int>("calls"), 0);
}

TEST_F(AnimatorLua, ScriptsReadTheDurationsAndTimesInTheirUnits) {
    ASSERT_EQ(Run("animator:PlayAnimation('Once', 1, false, 'x')\n"), "");
    animator->Update(0.5f);
    // The order of the lines in the chunk matters: `current` converts the clip time of 0.5 s, and
    // the posing after it changes both clip and time.
    ASSERT_EQ(Run("duration = animator:GetDuration()\n"
                  "seconds = animator:GetDurationInTicks()\n"
                  "ticks = animator:GetCurrentAnimationTimeInTicks()\n"
                  "time = animator:GetCurrentAnimationTime()\n"
                  "given = animator:ConvertToTicks(1.5, true)\n"
                  "current = animator:ConvertToTicks(1.5, false)\n"
                  "posed = animator:SetToPoseTick('Move', 10)\n"
                  "after = animator:GetCurrentAnimationTime()\n"
                  "posedTime = animator:SetToPoseTime('Nope', 1)\n"),
              "");
    EXPECT_EQ(Global<float>("duration"), 50.0f);
    EXPECT_EQ(Global<float>("seconds"), 2.0f);
    EXPECT_EQ(Global<float>("ticks"), 12.5f);
    EXPECT_EQ(Global<float>("time"), 0.5f);
    EXPECT_EQ(Global<float>("given"), 37.5f);
    EXPECT_EQ(Global<float>("current"), 12.5f);
    EXPECT_TRUE(Global<bool>("posed"));
    // Tick 10 of "Move" is 10 / 25 = 0.4 s. The refused pose of an unknown clip that follows
    // leaves the bone at tick 10.
    EXPECT_EQ(Global<float>("after"), 0.4f);
    EXPECT_FALSE(Global<bool>("posedTime"));
    EXPECT_NEAR(PoseX(*animator), 10.0f, 1e-4f);
}

// A failing callback is a script error on the console, under the owner's name while the
// owner's handle is valid, and the animation goes on.
TEST_F(AnimatorLua, AnErrorInACallbackGoesToTheConsoleAndTheGameGoesOn) {
    VeltraObject::EntityPool& pool = VeltraObject::Factory::GetInstance()->entityPool;
    const VeltraObject::Handle<VeltraObject::Entity> door = pool.GrabEntity();
    door.object->name = "Door";
    animator->owner = door;
    // The error call stands on the fourth line of this chunk, which is the line number expected in
    // the console text below.
    ASSERT_EQ(Run("calls = 0\n"
                  "animator:PlayAnimationCallback('Move', 1, true, function()\n"
                  "  calls = calls + 1\n"
                  "  error('hinge broke')\n"
                  "end)\n"),
              "");
    const int top = lua_gettop(L);
    // 16 updates cross two whole seconds, so the callback fails twice and the same line is
    // reported twice.
    EXPECT_NO_THROW(Updates(16, 0.125f));
    EXPECT_EQ(Global<int>("calls"), 2) << "the next whole second still calls back";
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(animator->GetCurrentAnimationTime(), 2.0f);
    EXPECT_TRUE(animator->IsPlayingAnimation());
    // Lua's "Assets/Scripts/Door.lua:4: hinge broke" is taken apart into file name, line and
    // message, with the owner's name put in front.
    const std::string line = "Entity (Door) Script Error! (Door.lua) at Line : 4 ( hinge broke ) ";
    EXPECT_EQ(VeltraTest::ConsoleLines(), (std::vector<std::string>{line, line}));

    // The end callback of a clip that does not loop: reported, and the clip has stopped.
    VeltraTest::ClearConsole();
    ASSERT_EQ(Run("animator:PlayAnimationCallback('Once', 1, false, function() local t = nil; return t.x end)\n",
                  "Lamp.lua"),
              "");
    EXPECT_NO_THROW(Updates(16, 0.125f));
    EXPECT_FALSE(animator->IsPlayingAnimation());
    ASSERT_EQ(VeltraTest::ConsoleLines().size(), 1u);
    const std::string lamp = VeltraTest::ConsoleLines()[0];
    // Only the beginning is compared, as the rest of Lua's message describes the indexed variable.
    // rfind with position 0 matches at the start or not at all.
    EXPECT_EQ(lamp.rfind("Entity (Door) Script Error! (Lamp.lua) at Line : 1 ( attempt to index", 0), 0u) << lamp;

    // Without an owner, or once the owner's slot has gone back to the pool, the Lua text itself.
    for (bool returned : {false, true}) {
        VeltraTest::ClearConsole();
        if (returned) {
            pool.ReturnEntity(door);
            // The first pass replaced the owner with an empty handle, so the old one is put back.
            // It still refers to the slot, which has been returned and no longer counts as valid.
            animator->owner = door;
        } else {
            animator->owner = VeltraObject::Handle<VeltraObject::Entity>();
        }
        ASSERT_EQ(Run("animator:PlayAnimationCallback('Move', 1, true, function() error('loose') end)\n"), "");
        Updates(8, 0.125f);
        EXPECT_EQ(VeltraTest::ConsoleText(), "Assets/Scripts/Door.lua:1: loose") << returned;
    }
}

// The clip's state moves on before its callbacks run, so a callback can start the next clip.
TEST_F(AnimatorLua, ACallbackThatPlaysAClipStartsItCleanly) {
    // From the end of a clip that does not loop: the next clip plays.
    ASSERT_EQ(Run("ended = 0\n"
                  "animator:PlayAnimationCallback('Once', 2, false, function()\n"
                  "  ended = ended + 1\n"
                  "  animator:PlayAnimation('Move', 1, true, '')\n"
                  "end)\n"),
              "");
    // At speed 2 the eighth update ends the clip, and the callback starts "Move" from inside that
    // update. The rest of the update must not stop the new clip or add time to it, hence the time
    // of exactly 0 below.
    Updates(8, 0.125f);
    EXPECT_EQ(Global<int>("ended"), 1);
    EXPECT_TRUE(animator->IsPlayingAnimation());
    EXPECT_EQ(animator->GetCurrentAnimation(), "Move");
    EXPECT_TRUE(animator->IsLooping());
    EXPECT_EQ(animator->GetCurrentAnimationTime(), 0.0f);
    animator->Update(0.125f);
    EXPECT_EQ(animator->GetCurrentAnimationTime(), 0.125f);

    // From a whole second of a looping clip, restarting it: the restarted clip's next call comes
    // at its own first whole second, not at once.
    ASSERT_EQ(Run("restarts = 0\n"
                  "animator:PlayAnimationCallback('Move', 1, true, function()\n"
                  "  restarts = restarts + 1\n"
                  "  if restarts < 3 then animator:PlayAnimation('Move', 1, true, '') end\n"
                  "end)\n"),
              "");
    std::vector<int> callsAt;
    // Every restart sets the clip time back to 0, so the calls stay eight updates apart. Had the
    // whole-second mark been stored after the callback ran, it would belong to the old pass and
    // disturb the restarted one.
    for (int update = 1; update <= 24; ++update) {
        const int before = Global<int>("restarts");
        animator->Update(0.125f);
        if (Global<int>("restarts") != before) callsAt.push_back(update);
    }
    EXPECT_EQ(callsAt, (std::vector<int>{8, 16, 24}));

    // A native end callback that plays again keeps the callback that play installs.
    int native = 0;
    // The callback has to be taken out before it is called. Dropping it afterwards would throw
    // away the one that the inner play has just installed, and `native` would stay at 1 and never
    // reach 11. The Lua function from above is still installed, but with `restarts` at 3 or more
    // it plays nothing.
    ASSERT_TRUE(animator->PlayWithCallback("Once", 2, false, [&] {
        ++native;
        if (native == 1) animator->PlayWithCallback("Once", 2, false, [&] { native += 10; });
    }));
    Updates(8, 0.125f);
    EXPECT_EQ(native, 1);
    EXPECT_TRUE(animator->IsPlayingAnimation());
    Updates(8, 0.125f);
    EXPECT_EQ(native, 11);
    EXPECT_FALSE(animator->IsPlayingAnimation());
}

TEST_F(AnimatorLua, TheCallbacksReferenceIsReleasedWithTheAnimatorOrBeforeItsStateCloses) {
    // The callback holds a table whose finaliser marks its collection.
    const char* setup = "collected = 0\n"
                        "local guard = setmetatable({}, {__gc = function() collected = collected + 1 end})\n"
                        "animator:ResetCallback(function() return guard end)\n";
    ASSERT_EQ(Run(setup), "");
    // A full collection while the animator still holds the function must leave the guard alone.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Global<int>("collected"), 0);
    animator.reset();
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Global<int>("collected"), 1);

    // Before a state closes, every animator holding a function of it lets go.
    animator = std::make_unique<Animator>();
    Animator other;
    VeltraLua::LuaRef::setGlobal(L, "animator", animator.get());
    ASSERT_EQ(Run(setup), "");
    // A second state shows that the release goes by state: the animator that holds a value of
    // another state has to keep it.
    lua_State* elsewhere = luaL_newstate();
    other.ResetCallback(VeltraLua::LuaRef(elsewhere, 5));
    Animator::ReleaseLuaCallbacks(L);
    EXPECT_EQ(animator->GetLuaCallback().state(), nullptr);
    EXPECT_EQ(other.GetLuaCallback().state(), elsewhere);
    // `other` lives until the end of the test, so it has to let go of its value before the state
    // that value belongs to is closed.
    other.ResetCallback(VeltraLua::LuaRef());
    lua_close(elsewhere);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The setup chunk set the counter back to 0, so this 1 is the second guard. It was freed while
    // its animator is still alive, by the release alone.
    EXPECT_EQ(Global<int>("collected"), 1);
}

TEST(AnimatorScriptState, TheScriptManagerTakesTheCallbacksBackBeforeItClosesItsState) {
    Animator animator;
    lua_State* L = ScriptManager::GetInstance()->GetState();
    ASSERT_EQ(luaL_dostring(L, "return function() end"), LUA_OK);
    // The chunk leaves its function on the stack, and popFromStack takes it off while making the
    // reference, so the shared state's stack ends as it began.
    animator.ResetCallback(VeltraLua::LuaRef::popFromStack(L));
    ASSERT_EQ(animator.GetLuaCallback().state(), L);
    // The animator outlives the manager and its state here. A reference kept past this point would
    // later be released into a closed state.
    ScriptManager::DestroyInstance();
    EXPECT_EQ(animator.GetLuaCallback().state(), nullptr);
}

} // namespace

// ---- The skeletal renderer drives its animator ----

namespace {

TEST(SkeletalRendererAnimation, EveryRendererOfAModelAdvancesItsAnimatorByTheFrameTime) {
    auto model = MovingModel({{"Move", 25, 100}});
    Animator animator;
    animator.SetMesh(model.get());
    ASSERT_TRUE(animator.Play("Move", 1, false, ""));
    // Renderers take the frame time from this shared timer, as their Update has no argument.
    FrameTimer::GetInstance()->dt = 0.25f;

    // Two sub-mesh renderers of one model: two advances per drawn frame.
    SkeletalMeshRenderer first, second;
    first.part = second.part = &model->parts.at(0).second;
    first.animator = second.animator = &animator;
    // The first renderer poses at 0 s and advances to 0.25 s. The second then poses at 0.25 s, or
    // 6.25 ticks, and advances to 0.5 s, so the two show different moments within one frame.
    first.Update();
    second.Update();
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.5f);
    ASSERT_EQ(first.boneMatrices.size(), 1u);
    ASSERT_EQ(second.boneMatrices.size(), 1u);
    EXPECT_EQ(first.boneMatrices[0].At(0, 3), 0.0f) << "the pose before the first advance";
    EXPECT_NEAR(second.boneMatrices[0].At(0, 3), 6.25f, 1e-4f);
    // Each renderer keeps its own copy of the pose it was given, and the animator holds the
    // latest, which is the second renderer's.
    EXPECT_EQ(second.boneMatrices, animator.GetBoneMatrices());

    // A renderer without a part does nothing; one without an animator keeps its bones.
    SkeletalMeshRenderer noPart;
    noPart.animator = &animator;
    noPart.Update();
    EXPECT_EQ(animator.GetCurrentAnimationTime(), 0.5f);
    EXPECT_TRUE(noPart.boneMatrices.empty());
    SkeletalMeshRenderer noAnimator;
    noAnimator.part = first.part;
    // A translation along y can come neither from the clip, which moves along x, nor from a reset
    // to identity, so finding it unchanged shows that the bones were not touched.
    noAnimator.boneMatrices = {Matrix4x4::Translation(0, 1, 0)};
    noAnimator.Update();
    EXPECT_EQ(noAnimator.boneMatrices, std::vector<Matrix4x4>{Matrix4x4::Translation(0, 1, 0)});
}

} // namespace
