/*
 * Turns phase times into fractions of the frame and, on destruction, releases the UI's GL objects
 * before shutting the UI library down.
 */
#include "Editor/Editor.h"

#include "Core/UIContext.h"

void Editor::ComputeProfileShares() {
    float frame = profileTimes[kFrameTime];
    // 4 ms in slot 8 of a 16 ms frame stores 0.25 in profileShares[7].
    for (int i = 1; i < kProfileSlotCount; ++i) profileShares[i - 1] = frame > 0.0f ? profileTimes[i] / frame : 0.0f;
}

Editor::~Editor() {
    if (uiVertexArray) glDeleteVertexArrays(1, &uiVertexArray);
    if (uiVertexBuffer) glDeleteBuffers(1, &uiVertexBuffer);
    if (uiIndexBuffer) glDeleteBuffers(1, &uiIndexBuffer);
    // Detached first because GL only flags a still-attached shader for deletion.
    if (uiProgram && uiVertexShader) glDetachShader(uiProgram, uiVertexShader);
    if (uiProgram && uiFragmentShader) glDetachShader(uiProgram, uiFragmentShader);
    if (uiVertexShader) glDeleteShader(uiVertexShader);
    if (uiFragmentShader) glDeleteShader(uiFragmentShader);
    if (uiProgram) glDeleteProgram(uiProgram);
    if (uiFontTexture) glDeleteTextures(1, &uiFontTexture);
    if (Veltra::Singleton<UIContext>::Exists()) UIContext::GetInstance()->Shutdown();
}
