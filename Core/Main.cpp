// Program entry of the game: run from the game's folder (it holds "splashScreen.xml" and "Assets/").
#include "Core/Application.h"
#include "Core/EngineHooks.h"
#include "Platform/Window/WinTypes.h"

int main() {
    Veltra::InstallEngineHooks();
    return wWinMain(nullptr, nullptr, nullptr, Platform::SW_SHOWNORMAL);
}
