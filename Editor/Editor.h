#pragma once
// The editor state. In the game build the editor's own pass does not run: the object is made on
// the first frame (by the main loop's first timing), the main loop writes the frame-phase timings
// into it and clears its drag flag, and it is destroyed at exit, shutting the UI library down.
#include <GL/glew.h>

#include "Core/Singleton.h"

class Editor {
    VELTRA_SINGLETON(Editor)
public:
    // Frame-phase slots, in the order the main loop measures them.
    enum ProfileSlot {
        kFrameTime = 0,
        kMessagePump = 1,
        kInput = 2,
        kSceneUpdate = 3,
        kUnused4 = 4,
        kAudioUpdate = 5,
        kEmptyPhase = 6,
        kUnused7 = 7,
        kRender = 8,
        kUnused9 = 9,
        kProfileSlotCount = 10,
    };

    // Each phase's share of the frame: ratio slot i - 1 = time slot i / frame time, for i = 1..9.
    // A frame measured as 0 ms gives shares of 0.
    void ComputeProfileShares();

    // General flags. The inspector hook runs only while inspectorHookEnabled is set; the gizmo
    // tools pick handles only while editingEnabled is set. Nothing sets either in the game build.
    int generalValue = 0;
    bool inspectorHookEnabled = false;
    bool generalFlagA = true;
    bool generalFlagB = false;
    float generalScale = 1.0f;
    bool panelFlagA = false;
    bool editingEnabled = false;
    bool panelFlagB = true;
    bool panelFlagC = true;
    bool panelFlagD = false;

    // Frame timing, in milliseconds: the total and the nine phase slots, then the nine shares.
    float profileTimes[kProfileSlotCount] = {};
    float profileShares[kProfileSlotCount - 1] = {};

    // Set while an editor drag runs; cleared by the main loop when the left or right mouse button
    // is released.
    bool dragging = false;

    // The UI library's GL objects that the editor's own pass would make (none in the game build).
    GLuint uiVertexArray = 0;
    GLuint uiVertexBuffer = 0;
    GLuint uiIndexBuffer = 0;
    GLuint uiVertexShader = 0;
    GLuint uiFragmentShader = 0;
    GLuint uiProgram = 0;
    GLuint uiFontTexture = 0;

private:
    Editor() = default;
    // Releases whichever UI GL objects exist, then shuts the UI library down.
    ~Editor();
};
