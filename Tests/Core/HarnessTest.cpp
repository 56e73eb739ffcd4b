// The shared test fixtures themselves: headless ImGui, work folder, console and stream capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "Core/Console.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/ImGuiContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

using namespace VeltraTest;

// Tests the helpers that other tests stand on: ImGui frames without a renderer, a work folder with
// its own HOME, writers for asset files, and capture of the console and standard streams. The file
// tests write through a helper and read the result back by relative path, which works because the
// work folder is the current directory.
class HeadlessImGui : public ImGuiTest {};

TEST_F(HeadlessImGui, RunsWidgetFramesWithoutARenderer) {
    float value = 1.0f;
    bool flag = false;
    for (int frame = 0; frame < 3; ++frame) {
        BeginFrame();
        ImGui::DragFloat("value", &value);
        ImGui::Checkbox("flag", &flag);
        EndFrame();
    }
    // No mouse input is fed in, so the drag widget must leave its value alone.
    EXPECT_EQ(value, 1.0f);
    EXPECT_GT(ImGui::GetDrawData()->CmdListsCount, 0);
}

TEST(WorkFolder, EachTestStartsInItsOwnFolderWithItsOwnHome) {
    EXPECT_EQ(std::filesystem::current_path().string(), WorkDir());
    EXPECT_EQ(std::string(getenv("HOME")), HomeDir());
    EXPECT_TRUE(std::filesystem::is_empty(WorkDir()));
}

TEST(WorkFolder, WritesAssetsLevelsAndScripts) {
    WriteExtensionConfig({"png", "lua"});
    WriteLevel("level1", "<Scene/>");
    WriteLevel("level2", "<Scene/>", "Levels");
    WriteScript("door", "-- opens\n");
    EXPECT_EQ(ReadTextFile("Assets/extensionconfig.xml"),
              "<Extensions>\n    <Extension name=\"png\"/>\n    <Extension name=\"lua\"/>\n</Extensions>\n");
    EXPECT_EQ(ReadTextFile("level1.xml"), "<Level>\n<Scene/>\n</Level>\n");
    EXPECT_TRUE(FileExists("Levels/level2.xml"));
    // WriteScript puts the given text among the four function declarations, so both must be in the
    // file.
    const std::string script = ReadTextFile("Assets/Scripts/door.lua");
    for (const char* decl : {"function Expose(table)", "function Init(this,table)", "function Reset(this)",
                             "function Update(this,dt,table)", "-- opens"})
        EXPECT_NE(script.find(decl), std::string::npos) << decl;
    EXPECT_EQ(UserDir(), HomeDir() + "/Documents/Veltra");
}

TEST(ConsoleCapture, ConsoleKeepsLinesAndEchoesThemToStandardOutput) {
    // The capture must be in place before the first line is printed.
    StreamCapture capture;
    Console::GetInstance()->AddLine("Door1 Script Error! door 12");
    Console::GetInstance()->AddLog("%s %d", "count", 3);
    std::cerr << "to stderr\n";
    EXPECT_EQ(capture.Stdout(), "Door1 Script Error! door 12\ncount 3\n");
    EXPECT_EQ(capture.Stderr(), "to stderr\n");
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"Door1 Script Error! door 12", "count 3"}));
    // ConsoleText joins the lines with newlines and adds none at the end, unlike the echoed output
    // above.
    EXPECT_EQ(ConsoleText(), "Door1 Script Error! door 12\ncount 3");
    ClearConsole();
    EXPECT_TRUE(ConsoleLines().empty());
}

TEST(ConsoleCapture, ConsoleStaysBoundedWhenAScriptPrintsEveryFrame) {
    Console* c = Console::GetInstance();
    c->SetEcho(false);
    const std::string line(1000, 'x');
    // 3000 lines of over 1000 characters exceed 3,000,000, well past the 2,097,152 allowed below,
    // so older lines have to be dropped while the newest stays last.
    for (int i = 0; i < 3000; ++i) c->AddLine(line + std::to_string(i));
    auto lines = c->Lines();
    EXPECT_LT(lines.size(), 3000u);
    EXPECT_EQ(lines.back(), line + "2999");
    EXPECT_LE(c->Text().size(), 1u << 21);
}
