// The audio source's inspectors in a headless ImGui frame: buttons and clip lists are pressed by
// ID the way keyboard navigation presses them, the volume field is dragged with the mouse.
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>

#include "AudioTestSupport.h"
#include "Scene/Factory.h"
#include "Support/Engine/EngineReset.h"
#include "Support/Engine/ImGuiContext.h"

namespace AudioTest {
namespace {

constexpr int kEnterKey = 13;
constexpr int kAKey = 65;

class InspectorTest : public VeltraTest::ImGuiTest {
protected:
    void SetUp() override {
        VeltraTest::ImGuiTest::SetUp();
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnterKey;
        ImGui::GetIO().KeyMap[ImGuiKey_A] = kAKey;
        sound = StartManualSoundSystem();
        LoadTestClip("bell", 4800, 0.5f);
        LoadTestClip("drum", 4800, 0.5f);
        speaker = MakeSpeaker("Speaker");
        source = speaker.object->GetComponent<AudioSource>();
    }
    void TearDown() override {
        VeltraTest::ImGuiTest::TearDown();
        VeltraTest::ResetEngine();
    }

    // The ID of a path of names, starting from a window's name.
    static ImGuiID IdOf(const std::vector<std::string>& path) {
        ImGuiID id = ImHashStr(path[0].c_str());
        for (size_t i = 1; i < path.size(); ++i) id = ImHashStr(path[i].c_str(), 0, id);
        return id;
    }
    void Draw() {
        BeginFrame("Test");
        if (selection) source->DrawMultiInspector(*selection);
        else source->DrawInspector();
        EndFrame();
    }
    // Presses the item in the next frame (and draws one more, to settle popups).
    void Press(const std::vector<std::string>& path) {
        ImGui::ActivateItem(IdOf(path));
        Draw();
        Draw();
    }
    // The name of the open popup window, or empty.
    static std::string OpenPopup() {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return "";
        return g.OpenPopupStack.back().Window->Name;
    }
    // The new-tag field: focus it, type, and confirm with Enter.
    void TypeNewTag(const char* text) {
        const ImGuiID field = IdOf({"Test", "AudioSource", "##NewTag"});
        const std::optional<ImVec2> at = Find(field);
        ASSERT_TRUE(at.has_value());
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = true;
        Draw();
        io.MouseDown[0] = false;
        Draw();
        ASSERT_EQ(ImGui::GetCurrentContext()->ActiveId, field);
        // Ctrl+A first: the field's buffer is shared by every inspector and keeps its text.
        io.KeyCtrl = true;
        io.KeysDown[kAKey] = true;
        Draw();
        io.KeyCtrl = false;
        io.KeysDown[kAKey] = false;
        io.AddInputCharactersUTF8(text);
        Draw();
        ImGui::GetIO().KeysDown[kEnterKey] = true;
        Draw();
        ImGui::GetIO().KeysDown[kEnterKey] = false;
        Draw();
    }
    // A point over the item, found by hovering (nullopt when it is not drawn).
    std::optional<ImVec2> Find(ImGuiID id) {
        ImGuiIO& io = ImGui::GetIO();
        for (float x : {70.0f, 100.0f, 150.0f, 250.0f})
            for (float y = 2; y < 600; y += 3) {
                io.MousePos = ImVec2(x, y);
                Draw();
                if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame == id || ImGui::GetCurrentContext()->HoveredId == id)
                    return io.MousePos;
            }
        return std::nullopt;
    }

    SoundSystem* sound = nullptr;
    EntityHandle speaker;
    AudioSource* source = nullptr;
    std::vector<EntityHandle>* selection = nullptr;
};

TEST_F(InspectorTest, DeleteTagRemovesThePairOnceTheListIsDrawn) {
    AddPair(source, "a", "bell");
    AddPair(source, "b", "bell");
    Draw();
    Press({"Test", "AudioSource", "a", "Delete Tag"});
    EXPECT_EQ(source->pairs.count("a"), 0u);
    EXPECT_EQ(source->pairs.count("b"), 1u);
}

TEST_F(InspectorTest, ChangeClipListsTheCachedClipsAndSetsTheChosenOne) {
    AddPair(source, "a", "bell");
    Draw();
    Press({"Test", "AudioSource", "a", "Change Clip"});
    const std::string popup = OpenPopup();
    ASSERT_FALSE(popup.empty());
    Press({popup, "drum"});
    EXPECT_EQ(source->pairs["a"].clipName, "drum");
    EXPECT_TRUE(OpenPopup().empty());
}

TEST_F(InspectorTest, ANewTagConfirmedByEnterOffersTheClipsAndAddsAStreamingPair) {
    Draw();
    TypeNewTag("gong");
    const std::string popup = OpenPopup();
    ASSERT_FALSE(popup.empty());
    Press({popup, "bell"});
    ASSERT_EQ(source->pairs.count("gong"), 1u);
    EXPECT_EQ(source->pairs["gong"].clipName, "bell");
    EXPECT_TRUE(source->pairs["gong"].stream);

    // The tag is now present, so Add Tag offers nothing.
    Press({"Test", "AudioSource", "Add Tag"});
    EXPECT_TRUE(OpenPopup().empty());
}

TEST_F(InspectorTest, TheMultiInspectorAddsTheTagToEverySelectedSource) {
    EntityHandle second = MakeSpeaker("Second");
    EntityHandle bare = VeltraObject::Factory::GetInstance()->entityPool.GrabEntity();
    std::vector<EntityHandle> chosen{speaker, second, bare};
    selection = &chosen;
    Draw();
    TypeNewTag("horn");
    Press({"Test", "AudioSource", "Add Tag"});
    const std::string popup = OpenPopup();
    ASSERT_FALSE(popup.empty());
    Press({popup, "drum"});
    for (const EntityHandle& h : {speaker, second}) {
        AudioSource* s = h.object->GetComponent<AudioSource>();
        ASSERT_EQ(s->pairs.count("horn"), 1u) << h.object->name;
        EXPECT_EQ(s->pairs["horn"].clipName, "drum");
    }
}

TEST_F(InspectorTest, DraggingTheVolumeAlsoSetsThePlayingChannel) {
    AddPair(source, "a", "bell", true);
    source->PlayClip("a");
    const std::optional<ImVec2> at = Find(IdOf({"Test", "AudioSource", "a", "Volume Modifier"}));
    ASSERT_TRUE(at.has_value());
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    Draw();
    for (int i = 0; i < 10; ++i) {
        io.MousePos.x -= 5;
        Draw();
    }
    io.MouseDown[0] = false;
    Draw();
    const float volume = source->pairs["a"].volume;
    EXPECT_LT(volume, 0.8f);
    float channelVolume = 0.0f;
    ASSERT_EQ(source->pairs["a"].channel->getVolume(&channelVolume), FMOD_OK);
    EXPECT_EQ(channelVolume, volume);
}

} // namespace
} // namespace AudioTest
